// single.cpp: marking a single-choice question (radio buttons, some with a text box).
//
// The chosen row and the correct row decide the feedback: a tick for the right choice, a cross
// for a wrong one followed by an arrow at the right answer. A radio row with a text box is right
// only when its typed text is accepted by the row's pattern list or by one of the "+" rows that
// follow it.
#include "marking.h"

#include "../request/request.h"

static int rowcount(const Question *q)
{
    if (q->nresp < 0)
        return 0;
    return q->nresp > MAX_ROWS ? MAX_ROWS : q->nresp;
}

// Mark row: tick or cross icon, then the contents between markstart and rowend.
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
    FPRINTF(out, "<tr><td align=right valign=top>");
    FPRINTF(out, "<img src=\"%s/icons/arrow.gif\">", iconprefix);
    FPRINTF(out, "</td><td align=left valign=top>");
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

// The learner's answer in brackets; it came with the request, so it is escaped.
static void answerbracket(FILE *out, const char *answer)
{
    FPRINTF(out, "[");
    HTMLescape(out, answer ? answer : "");
    FPRINTF(out, "] ");
}

static void noterow(FILE *out, const char *text)
{
    if (text)
        FPRINTF(out, "<tr><td><img src=\"%s/icons/null.gif\"></td><td align=left valign=top>%s</td></tr>\n",
                iconprefix, text);
}

// Points for a right answer: a mark of 0 is worth one point, a mark below 0 nothing.
static int earned(double mark)
{
    if (mark > 0)
        return scoretoint(mark);
    return mark == 0 ? 1 : 0;
}

int formatsingle(FILE *out, Question *q)
{
    int n = rowcount(q);
    int correct = -1;
    int chosen = -1;
    for (int i = 0; i < n; i++) {
        if (q->resp[i].style & STYLE_CORRECT)
            correct = i;
        if (q->resp[i].style & STYLE_CHOSEN)
            chosen = i;
    }
    if (correct < 0 || chosen < 0)
        return 0;

    const Response *right = &q->resp[correct];

    if (chosen == correct && !(right->style & STYLE_EDIT)) {
        markstart(out, 1);
        prompt(out, right->prompt);
        rowend(out);
        noterow(out, right->explain);
        // The author's mark counts whatever its sign; only 0 means "one point".
        return right->mark == 0 ? 1 : scoretoint(right->mark);
    }

    if (chosen == correct) {
        int matched = -1;
        for (int r = correct; r < n; r++) {
            if (r > correct && !(q->resp[r].style & STYLE_EXTRA))
                break;
            if (textmatch(q->resp[r].match, right->answer) == 0) {
                matched = r;
                break;
            }
        }
        if (matched >= 0) {
            const Response *m = &q->resp[matched];
            markstart(out, m->mark >= 0);
            answerbracket(out, right->answer);
            rowend(out);
            noterow(out, (m->style & STYLE_EXTRA) && m->explain ? m->explain : right->explain);
            return earned(m->mark);
        }
        markstart(out, 0);
        answerbracket(out, right->answer);
        prompt(out, right->prompt);
        rowend(out);
        arrowstart(out);
        printfirstalternative(out, right->match);
        prompt(out, right->prompt);
        rowend(out);
        noterow(out, right->missed);
        return 0;
    }

    const Response *wrong = &q->resp[chosen];
    markstart(out, 0);
    prompt(out, wrong->prompt);
    rowend(out);
    noterow(out, wrong->explain);
    arrowstart(out);
    if (right->style & STYLE_EDIT)
        printfirstalternative(out, right->match);
    prompt(out, right->prompt);
    rowend(out);
    noterow(out, right->missed);
    return 0;
}
