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

void markrowstart(FILE *out, int tick)
{
    FPRINTF(out, "<tr><td align=right valign=top width=20>");
    if (tick)
        FPRINTF(out, "<img src=\"%s/icons/tick.gif\">", iconprefix);
    else
        FPRINTF(out, "<img src=\"%s/icons/cross.gif\">", iconprefix);
    FPRINTF(out, "</td><td align=left valign=top width=\"100%%\">");
}

void arrowrowstart(FILE *out, int form)
{
    if (form == ROWS_SINGLE) {
        FPRINTF(out, "<tr><td align=right valign=top>");
        FPRINTF(out, "<img src=\"%s/icons/arrow.gif\">", iconprefix);
        FPRINTF(out, "</td><td align=left valign=top>");
    } else {
        FPRINTF(out, "<tr><td align=right valign=top width=20>");
        FPRINTF(out, "<img src=\"%s/icons/arrow.gif\">", iconprefix);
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
        FPRINTF(out, "<tr><td><img src=\"%s/icons/null.gif\"></td><td align=left valign=top>%s</td></tr>\n",
                iconprefix, text);
    else if (form == ROWS_MULTIPLE)
        FPRINTF(out,
                "<tr><td align=right valign=top width=20><img src=\"%s/icons/null.gif\"></td>"
                "<td align=left valign=top width=\"100%%\">%s</td></tr>\n",
                iconprefix, text);
    else
        FPRINTF(out,
                "<tr><td align=right valign=top width=20><img src=\"%s/icons/null.gif\"></td>"
                "<td align=left valign=top>%s</td></tr>\n",
                iconprefix, text);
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
