// form.cpp: the input form of an unanswered question, and the hidden fields that carry the
// answers of an answered one on to the next request.
//
// Field names: q<question> for a radio button (value: the row number), q<question>p<row> for a
// check box ("on") and a text box (the typed text).
#include <string.h>

#include "questions.h"
#include "../base/lang.h"

// Whether a prompt gives a row's input a name: it holds something besides white space.
static int hasprompt(const Response *r)
{
    if (!r->prompt)
        return 0;
    for (const char *p = r->prompt; *p; p++)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            return 1;
    return 0;
}

// The names of the accessible build. The input of a row's first cell is named by the row's
// prompt, a <label> tied to it by the id q<question>r<row>; the text box beside a radio button
// is named by the same label, through its id q<question>l<row>. A row without a prompt names
// its input by its kind and row number.
enum { NAMED_CHOICE, NAMED_TEXT, NAMED_BESIDE };
static void printinputname(FILE *out, int index, int i, const Response *r, int how)
{
    if (!accessible)
        return;
    if (hasprompt(r)) {
        if (how == NAMED_BESIDE)
            fprintf(out, " aria-labelledby=\"q%dl%d\"", index, i);
        else
            fprintf(out, " id=\"q%dr%d\"", index, i);
    } else {
        fprintf(out, " aria-label=\"%s %d\"", tx(how == NAMED_CHOICE ? TX_CHOICE : TX_ANSWER), i + 1);
    }
}

// The row's prompt, the author's HTML, written as it stands; in the accessible build it is the
// label of the row's input.
static void printprompt(FILE *out, int index, int i, const Response *r, int hasinput)
{
    if (!r->prompt)
        return;
    if (!accessible || !hasinput || !hasprompt(r)) {
        fprintf(out, "%s", r->prompt);
        return;
    }
    if ((r->style & STYLE_SINGLE) && (r->style & STYLE_EDIT))
        fprintf(out, "<label for=\"q%dr%d\" id=\"q%dl%d\">%s</label>", index, i, index, i, r->prompt);
    else
        fprintf(out, "<label for=\"q%dr%d\">%s</label>", index, i, r->prompt);
}

// The text box of row i; its initial text is the author's HTML and is written as it stands.
static void printtextbox(FILE *out, int index, int i, const Response *r, int how)
{
    fprintf(out, "<input name=\"q%dp%d\" type=text size=20", index, i);
    if (r->initial)
        fprintf(out, " value=\"%s\"", r->initial);
    printinputname(out, index, i, r, how);
    fputc('>', out);
}

// The answer a row's box held, to be shown in it again: the row's typed text. A radio row with
// a text box holds its row number as the answer when its box was left empty: the box is then
// shown as it was first (null: with the row's initial text).
static const char *typedanswer(const Response *r, int i)
{
    if (!(r->style & STYLE_CHOSEN) || !r->answer)
        return NULL;
    if (r->style & STYLE_SINGLE) {
        const char *end;
        if (readdigits(r->answer, &end) == i && end != r->answer && *end == '\0')
            return NULL;
    }
    return r->answer;
}

// The text box of row i holding the learner's answer again, escaped: it came with the request.
static void printtypedbox(FILE *out, int index, int i, const Response *r, const char *typed, int how)
{
    fprintf(out, "<input name=\"q%dp%d\" type=text size=20 value=\"", index, i);
    HTMLescape(out, typed);
    fputc('"', out);
    printinputname(out, index, i, r, how);
    fputc('>', out);
}

// The cross beside an input whose answer missed, as the feedback rows show it.
static void printcross(FILE *out)
{
    fprintf(out, "<img src=\"%s/icons/cross.gif\"", iconprefix);
    if (accessible)
        fprintf(out, " alt=\"%s\"", tx(TX_WRONG));
    fputc('>', out);
}

// The form of a question, blank (again: null) or holding the learner's answers with a cross
// beside the rows in again->crossed.
static void printform(FILE *out, int index, const Question *q, const Again *again)
{
    if (isExplorer)
        fprintf(out, "<center><table border=0 bgcolor=\"#FFFFD0\" frame=box rules=none cols=2 "
                     "width=\"90%%\" cellpadding=3>\n");
    else
        fprintf(out, "<center><table border=0 bgcolor=\"#FFFFD0\" bordercolor=\"#FFFFD0\" cols=2 "
                     "width=\"90%%\" cellpadding=3>\n");
    if (q->ask && q->ask[0])
        fprintf(out, "<tr><td colspan=2>%s</td></tr>\n", q->ask);

    int n = q->nresp > MAX_ROWS ? MAX_ROWS : q->nresp;
    for (int i = 0; i < n; i++) {
        const Response *r = &q->resp[i];
        if (r->style & STYLE_EXTRA)
            continue;
        const char *typed = again ? typedanswer(r, i) : NULL;
        const char *checked = again && (r->style & STYLE_CHOSEN) ? " checked" : "";
        fprintf(out, "<tr><td align=right valign=top width=\"5%%\">");
        int hasinput = 1;
        if (r->style & STYLE_SINGLE) {
            fprintf(out, "<input name=\"q%d\" type=radio value=%d%s", index, i, checked);
            printinputname(out, index, i, r, NAMED_CHOICE);
            fputc('>', out);
        } else if (r->style & STYLE_MULTIPLE) {
            fprintf(out, "<input name=\"q%dp%d\" type=checkbox value=on%s", index, i, checked);
            printinputname(out, index, i, r, NAMED_CHOICE);
            fputc('>', out);
        } else if (r->style & STYLE_EDIT) {
            if (typed)
                printtypedbox(out, index, i, r, typed, NAMED_TEXT);
            else
                printtextbox(out, index, i, r, NAMED_TEXT);
        } else {
            hasinput = 0;
        }
        fprintf(out, "</td><td align=left width=\"95%%\">");
        // The cross leads the second cell, where the narrow first one cannot wrap it.
        if (again && again->crossed[i])
            printcross(out);
        if ((r->style & STYLE_SINGLE) && (r->style & STYLE_EDIT)) {
            if (typed)
                printtypedbox(out, index, i, r, typed, NAMED_BESIDE);
            else
                printtextbox(out, index, i, r, NAMED_BESIDE);
            fprintf(out, "&nbsp;");
        }
        printprompt(out, index, i, r, hasinput);
        fprintf(out, "</td></tr>\n");
    }
    if (again) {
        // The hint of this miss, then how many tries are left.
        if (again->misses >= 1 && again->misses <= q->nhints && again->misses <= HINTS_MAX &&
            q->hints[again->misses - 1] && q->hints[again->misses - 1][0])
            fprintf(out, "<tr><td colspan=2>%s</td></tr>\n", q->hints[again->misses - 1]);
        fprintf(out, "<tr><td colspan=2><b>%s</b> (%s)</td></tr>\n", tx(TX_TRY_AGAIN),
                triesleft(again->left));
    }
    fprintf(out, "</table></center>\n");
}

void formatquestion(FILE *out, int index, const Question *q)
{
    printform(out, index, q, NULL);
}

void formatagain(FILE *out, int index, const Question *q, const Again *again)
{
    printform(out, index, q, again);
}

// Writes the decimal digits of v at p, as %d does; returns the end.
static char *putdecimal(char *p, int v)
{
    char digits[16];
    int n = 0;
    unsigned int u = v < 0 ? 0u - (unsigned int)v : (unsigned int)v;
    do {
        digits[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        *p++ = '-';
    while (n)
        *p++ = digits[--n];
    return p;
}

// Writes text, the field name q<index>, and, when i is not negative, p<i>, then more: the
// hidden fields' markup put together without the formatted output of the C library.
static void putfield(FILE *out, const char *text, int index, int i, const char *more)
{
    char line[128];
    size_t len = strlen(text);
    memcpy(line, text, len);
    char *p = putdecimal(line + len, index);
    if (i >= 0) {
        *p++ = 'p';
        p = putdecimal(p, i);
    }
    fwrite_unlocked(line, 1, (size_t)(p - line), out);
    fputs_unlocked(more, out);
}

// A hidden field q<index>p<i> carrying the learner's text, escaped so that it comes back as it
// was sent.
static void printhiddentext(FILE *out, int index, int i, const char *answer)
{
    putfield(out, "<input name=\"q", index, i, "\" type=hidden value=\"");
    HTMLescape(out, answer);
    fputs_unlocked("\">", out);
}

void printrecordans(FILE *out, int index, const Question *q)
{
    int n = q->nresp > MAX_ROWS ? MAX_ROWS : q->nresp;
    for (int i = 0; i < n; i++) {
        const Response *r = &q->resp[i];
        if ((r->style & STYLE_EXTRA) || !r->answer)
            continue;
        if (r->style & STYLE_SINGLE) {
            char value[16];
            *putdecimal(value, i) = '\0';
            putfield(out, "<input name=\"q", index, -1, "\" type=hidden value=\"");
            fputs_unlocked(value, out);
            fputs_unlocked("\">", out);
        }
        if (r->style & STYLE_EDIT)
            printhiddentext(out, index, i, r->answer);
        if (r->style & STYLE_MULTIPLE)
            printhiddentext(out, index, i, r->answer);
    }
}
