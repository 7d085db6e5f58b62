// feedback.cpp: the feedback panel of an answered question, and its maximum score.
//
// The panel is a two-column table: the question text, the rows of the marking function for the
// question's kind (read from its first row), then the help text (score below the maximum), the
// congratulation (score equal to the maximum) and the comment (always).
#include "marking.h"

#include <limits.h>
#include <math.h>


int scoretoint(double value)
{
    if (isnan(value))
        return 0;
    if (value >= (double)INT_MAX)
        return INT_MAX;
    if (value <= (double)INT_MIN)
        return INT_MIN;
    return (int)value;
}

static void textrow(FILE *out, const char *text)
{
    if (text && *text)
    {
        FPUTS(out, "<tr><td colspan=2>");
        FPUTS(out, text);
        FPUTS(out, "</td></tr>\n");
    }
}

void markquestion(const Question *q, Marking *m)
{
    int kind = rowsinuse(q) > 0 ? q->resp[0].style : 0;
    if (kind & STYLE_SINGLE)
        marksingle(q, m);
    else if (kind & STYLE_MULTIPLE)
        markmultiple(q, m);
    else if (kind & STYLE_EDIT)
        markedit(q, m);
    else
        startmarking(m, ROWS_NONE);
}

// The panel of an answered question after `misses` earlier misses.
static int formatpanel(FILE *out, const Question *q, int misses)
{
    if (isExplorer)
        FPUTS(out, "<center><table border=0 bgcolor=\"#FFFFD0\" frame=box rules=none cols=2 "
                   "width=\"90%\" cellpadding=3>\n");
    else
        FPUTS(out, "<center><table border=0 bgcolor=\"#FFFFD0\" bordercolor=\"#FFFFD0\" cols=2 "
                   "width=\"90%\" cellpadding=3>\n");
    textrow(out, q->ask);

    Marking m;
    m.nrows = 0;
    decidingpanel(out, &m);
    markquestion(q, &m);
    decidingpanel(NULL, NULL);
    printmarking(out, &m);
    int score = m.score;

    int maximum = maxresponse(q);
    if (score < maximum)
        textrow(out, q->help);
    if (score == maximum)
        textrow(out, q->congrat);
    textrow(out, q->comment);
    FPUTS(out, "</table></center>\n");
    return misses > 0 ? penalisedscore(q, score, misses) : score;
}

int formatresponse(FILE *out, const Question *q)
{
    return formatpanel(out, q, 0);
}

int formatfinal(FILE *out, const Question *q, int misses)
{
    return formatpanel(out, q, misses);
}

int penalisedscore(const Question *q, int score, int misses)
{
    if (misses <= 0 || q->penalty <= 0)
        return score;
    long long less = (long long)score - (long long)q->penalty * misses;
    return less > 0 ? (int)less : 0;
}

int maxresponse(const Question *q)
{
    int n = rowsinuse(q);
    int counted = 0;
    for (int i = 0; i < n; i++) {
        int style = q->resp[i].style;
        if (style & STYLE_MULTIPLE) {
            if (style & STYLE_CORRECT)
                counted++;
        } else if (style & STYLE_EDIT) {
            counted++;
        }
    }
    double share = counted > 0 ? SHARES_TOTAL / counted : 0;

    double maximum = 0;
    for (int i = 0; i < n; i++) {
        int style = q->resp[i].style;
        double mark = q->resp[i].mark;
        if (style & STYLE_SINGLE) {
            // The correct radio button's worth replaces whatever was summed before it.
            if (style & STYLE_CORRECT) {
                if (mark > 0)
                    maximum = mark;
                else if (mark == 0)
                    maximum = 1;
            }
        } else if (style & STYLE_MULTIPLE) {
            if (style & STYLE_CORRECT) {
                if (mark > 0)
                    maximum += mark;
                else if (mark == 0)
                    maximum += share;
            }
        } else if (style & STYLE_EDIT) {
            if (mark > 0)
                maximum += mark;
            else if (mark == 0)
                maximum += share;
        }
    }
    return scoretoint(maximum);
}
