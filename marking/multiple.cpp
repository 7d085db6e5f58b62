// multiple.cpp: marking multiple-choice (check boxes) and text-entry (text boxes) questions.
//
// Both sum their points in a double. A row that scores with a mark of 0 earns a share: 1.01
// divided by the rows that can earn one, so that earning every share gives just over 1 and
// missing any gives less than 1 once truncated.
#include "marking.h"

#include "../request/request.h"

static int rowcount(const Question *q)
{
    if (q->nresp < 0)
        return 0;
    return q->nresp > MAX_ROWS ? MAX_ROWS : q->nresp;
}

static void markstart(FILE *out, int tick)
{
    FPRINTF(out, "<tr><td align=right valign=top width=20>");
    if (tick)
        FPRINTF(out, "<img src=\"%s/icons/tick.gif\">", iconprefix);
    else
        FPRINTF(out, "<img src=\"%s/icons/cross.gif\">", iconprefix);
    FPRINTF(out, "</td><td align=left valign=top width=\"100%%\">");
}

static void arrowstart(FILE *out)
{
    FPRINTF(out, "<tr><td align=right valign=top width=20>");
    FPRINTF(out, "<img src=\"%s/icons/arrow.gif\">", iconprefix);
    FPRINTF(out, "</td><td align=left valign=top width=\"100%%\">");
}

static void rowend(FILE *out)
{
    FPRINTF(out, "</td></tr>\n");
}

static void prompt(FILE *out, const char *text)
{
    if (text)
        FPRINTF(out, "%s", text);
}

static void answerbracket(FILE *out, const char *answer)
{
    FPRINTF(out, "[");
    HTMLescape(out, answer ? answer : "");
    FPRINTF(out, "] ");
}

// Note rows: the check-box form gives its text cell the full width, the text-box form does not.
static void choicenote(FILE *out, const char *text)
{
    if (text)
        FPRINTF(out,
                "<tr><td align=right valign=top width=20><img src=\"%s/icons/null.gif\"></td>"
                "<td align=left valign=top width=\"100%%\">%s</td></tr>\n",
                iconprefix, text);
}

static void editnote(FILE *out, const char *text)
{
    if (text)
        FPRINTF(out,
                "<tr><td align=right valign=top width=20><img src=\"%s/icons/null.gif\"></td>"
                "<td align=left valign=top>%s</td></tr>\n",
                iconprefix, text);
}

// What a row that scores adds to the sum.
static double worth(double mark, double share)
{
    if (mark > 0)
        return mark;
    return mark == 0 ? share : 0;
}

int formatmultiple(FILE *out, Question *q)
{
    int n = rowcount(q);
    int counted = 0;
    for (int i = 0; i < n; i++)
        if (q->resp[i].style & STYLE_CORRECT)
            counted++;
    double share = counted > 0 ? 1.01 / counted : 0;

    double sum = 0;
    for (int i = 0; i < n; i++) {
        const Response *r = &q->resp[i];
        int chosen = r->style & STYLE_CHOSEN;
        int correct = r->style & STYLE_CORRECT;
        if (chosen) {
            markstart(out, correct);
            prompt(out, r->prompt);
            rowend(out);
            choicenote(out, r->explain);
            if (correct)
                sum += worth(r->mark, share);
        } else if (correct) {
            arrowstart(out);
            prompt(out, r->prompt);
            rowend(out);
            choicenote(out, r->missed);
        }
    }
    return scoretoint(sum);
}

// The pattern row that accepts an answer: the first text row not yet used, from the top, whose
// own list or the list of one of its "+" rows accepts it. Sets *matched to the row whose list
// accepted. -1 when none does.
static int findtarget(const Question *q, int n, const char *answer, int *matched)
{
    for (int c = 0; c < n; c++) {
        int style = q->resp[c].style;
        if (!(style & STYLE_EDIT) || (style & STYLE_USED))
            continue;
        for (int r = c; r < n; r++) {
            if (r > c && !(q->resp[r].style & STYLE_EXTRA))
                break;
            if (textmatch(q->resp[r].match, answer) == 0) {
                *matched = r;
                return c;
            }
        }
    }
    return -1;
}

int formatedit(FILE *out, Question *q)
{
    int n = rowcount(q);
    int counted = 0;
    for (int i = 0; i < n; i++)
        if (q->resp[i].style & STYLE_EDIT)
            counted++;
    double share = counted > 0 ? 1.01 / counted : 0;

    // Each marking starts with every pattern row free, so a question marked twice in one
    // request (named twice on a page) gets the same feedback and score both times. The rows
    // consumed stay marked used afterwards.
    for (int i = 0; i < n; i++)
        q->resp[i].style &= ~STYLE_USED;

    double sum = 0;
    for (int i = 0; i < n; i++) {
        const Response *box = &q->resp[i];
        if (!(box->style & STYLE_CHOSEN))
            continue;
        int matched = -1;
        int target = findtarget(q, n, box->answer, &matched);
        if (target < 0) {
            markstart(out, 0);
            answerbracket(out, box->answer);
            prompt(out, box->prompt);
            rowend(out);
            arrowstart(out);
            printfirstalternative(out, box->match);
            prompt(out, box->prompt);
            rowend(out);
            editnote(out, box->missed);
            continue;
        }
        Response *t = &q->resp[target];
        Response *m = &q->resp[matched];
        t->style |= STYLE_USED;
        m->style |= STYLE_USED;
        int accepted = m->mark >= 0;
        markstart(out, accepted);
        answerbracket(out, box->answer);
        prompt(out, t->prompt);
        rowend(out);
        editnote(out, m->explain);
        if (!accepted) {
            arrowstart(out);
            printfirstalternative(out, t->match);
            prompt(out, t->prompt);
            rowend(out);
            editnote(out, t->missed);
        }
        sum += worth(m->mark, share);
    }
    return scoretoint(sum);
}
