// rows.cpp: the table rows of the feedback that the three marking functions share.
//
// A mark row holds a tick or a cross, an arrow row points at the right answer, a note row holds
// an author's text. Single-choice feedback writes narrower arrow and note rows than the others.
#include "marking.h"


int rowsinuse(const Question *q)
{
    if (q->nresp < 0)
        return 0;
    return q->nresp > MAX_ROWS ? MAX_ROWS : q->nresp;
}

// A feedback icon. The accessible build says what it means in its alternative text; the
// spacer of the note rows gets an empty one, so that it is passed over.
static void printicon(FILE *out, const char *icon, const char *alt)
{
    if (accessible)
        FPRINTF(out, "<img src=\"%s/icons/%s.gif\" alt=\"%s\">", iconprefix, icon, alt);
    else
        FPRINTF(out, "<img src=\"%s/icons/%s.gif\">", iconprefix, icon);
}

void markrowstart(FILE *out, int tick)
{
    FPRINTF(out, "<tr><td align=right valign=top width=20>");
    if (tick)
        printicon(out, "tick", "Correct");
    else
        printicon(out, "cross", "Wrong");
    FPRINTF(out, "</td><td align=left valign=top width=\"100%%\">");
}

void arrowrowstart(FILE *out, int form)
{
    if (form == ROWS_SINGLE) {
        FPRINTF(out, "<tr><td align=right valign=top>");
        printicon(out, "arrow", "The expected answer");
        FPRINTF(out, "</td><td align=left valign=top>");
    } else {
        FPRINTF(out, "<tr><td align=right valign=top width=20>");
        printicon(out, "arrow", "The expected answer");
        FPRINTF(out, "</td><td align=left valign=top width=\"100%%\">");
    }
}

void rowend(FILE *out)
{
    FPRINTF(out, "</td></tr>\n");
}

// The prompt is the author's HTML; it is written through "%s", never used as a format.
void printprompt(FILE *out, const char *text)
{
    if (text)
        FPRINTF(out, "%s", text);
}

// The learner's answer in brackets; it came with the request, so it is escaped.
void printanswer(FILE *out, const char *answer)
{
    FPRINTF(out, "[");
    HTMLescape(out, answer ? answer : "");
    FPRINTF(out, "] ");
}

// A note row; written only when the text exists.
void noterow(FILE *out, const char *text, int form)
{
    if (!text)
        return;
    if (form == ROWS_SINGLE)
        FPRINTF(out, "<tr><td>");
    else
        FPRINTF(out, "<tr><td align=right valign=top width=20>");
    printicon(out, "null", "");
    if (form == ROWS_MULTIPLE)
        FPRINTF(out, "</td><td align=left valign=top width=\"100%%\">%s</td></tr>\n", text);
    else
        FPRINTF(out, "</td><td align=left valign=top>%s</td></tr>\n", text);
}

// The feedback of a typed answer that no pattern of its row accepted: a cross with the answer
// and the row's prompt, an arrow with the first alternative of the row's list, and the row's
// missed text.
void refusedanswer(FILE *out, const Response *row, const char *answer, int arrowform, int noteform)
{
    markrowstart(out, 0);
    printanswer(out, answer);
    printprompt(out, row->prompt);
    rowend(out);
    arrowrowstart(out, arrowform);
    printfirstalternative(out, row->match);
    printprompt(out, row->prompt);
    rowend(out);
    noterow(out, row->missed, noteform);
}
