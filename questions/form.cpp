// form.cpp: the input form of an unanswered question, and the hidden fields that carry the
// answers of an answered one on to the next request.
//
// Field names: q<question> for a radio button (value: the row number), q<question>p<row> for a
// check box ("on") and a text box (the typed text).
#include "questions.h"

// The text box of row i; its initial text is the author's HTML and is written as it stands.
static void printtextbox(FILE *out, int index, int i, const Response *r)
{
    if (r->initial)
        fprintf(out, "<input name=\"q%dp%d\" type=text size=20 value=\"%s\">", index, i, r->initial);
    else
        fprintf(out, "<input name=\"q%dp%d\" type=text size=20>", index, i);
}

void formatquestion(FILE *out, int index, const Question *q)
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
        fprintf(out, "<tr><td align=right valign=top width=\"5%%\">");
        if (r->style & STYLE_SINGLE)
            fprintf(out, "<input name=\"q%d\" type=radio value=%d>", index, i);
        else if (r->style & STYLE_MULTIPLE)
            fprintf(out, "<input name=\"q%dp%d\" type=checkbox value=on>", index, i);
        else if (r->style & STYLE_EDIT)
            printtextbox(out, index, i, r);
        fprintf(out, "</td><td align=left width=\"95%%\">");
        if ((r->style & STYLE_SINGLE) && (r->style & STYLE_EDIT)) {
            printtextbox(out, index, i, r);
            fprintf(out, "&nbsp;");
        }
        if (r->prompt)
            fprintf(out, "%s", r->prompt);
        fprintf(out, "</td></tr>\n");
    }
    fprintf(out, "</table></center>\n");
}

// A hidden field q<index>p<i> carrying the learner's text, escaped so that it comes back as it
// was sent.
static void printhiddentext(FILE *out, int index, int i, const char *answer)
{
    fprintf(out, "<input name=\"q%dp%d\" type=hidden value=\"", index, i);
    HTMLescape(out, answer);
    fprintf(out, "\">");
}

void printrecordans(FILE *out, int index, const Question *q)
{
    int n = q->nresp > MAX_ROWS ? MAX_ROWS : q->nresp;
    for (int i = 0; i < n; i++) {
        const Response *r = &q->resp[i];
        if ((r->style & STYLE_EXTRA) || !r->answer)
            continue;
        if (r->style & STYLE_SINGLE)
            fprintf(out, "<input name=\"q%d\" type=hidden value=\"%d\">", index, i);
        if (r->style & STYLE_EDIT)
            printhiddentext(out, index, i, r->answer);
        if (r->style & STYLE_MULTIPLE)
            printhiddentext(out, index, i, r->answer);
    }
}
