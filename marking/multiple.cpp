// multiple.cpp: marking multiple-choice (check boxes) and text-entry (text boxes) questions.
//
// Both sum their points in a double. A row that scores with a mark of 0 earns a share:
// SHARES_TOTAL (1.01) divided by the rows that can earn one, so that earning every share gives
// just over 1 and missing any gives less than 1 once truncated.
#include "marking.h"


// What a row that scores adds to the sum.
static double worth(double mark, double share)
{
    if (mark > 0)
        return mark;
    return mark == 0 ? share : 0;
}

int formatmultiple(FILE *out, const Question *q)
{
    int n = rowsinuse(q);
    int counted = 0;
    for (int i = 0; i < n; i++)
        if (q->resp[i].style & STYLE_CORRECT)
            counted++;
    double share = counted > 0 ? SHARES_TOTAL / counted : 0;

    double sum = 0;
    for (int i = 0; i < n; i++) {
        const Response *r = &q->resp[i];
        int chosen = r->style & STYLE_CHOSEN;
        int correct = r->style & STYLE_CORRECT;
        if (chosen) {
            markrowstart(out, correct);
            printprompt(out, r->prompt);
            rowend(out);
            noterow(out, r->explain, ROWS_MULTIPLE);
            if (correct)
                sum += worth(r->mark, share);
        } else if (correct) {
            arrowrowstart(out, ROWS_MULTIPLE);
            printprompt(out, r->prompt);
            rowend(out);
            noterow(out, r->missed, ROWS_MULTIPLE);
        }
    }
    return scoretoint(sum);
}

// The pattern row that accepts an answer: the first text row not yet used, from the top, whose
// own list or the list of one of its "+" rows accepts it. Sets *matched to the row whose list
// accepted. -1 when none does.
static int findtarget(const Question *q, int n, const unsigned char *used, const char *answer,
                      int *matched)
{
    for (int c = 0; c < n; c++) {
        if (!(q->resp[c].style & STYLE_EDIT) || used[c])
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

int formatedit(FILE *out, const Question *q)
{
    int n = rowsinuse(q);
    int counted = 0;
    for (int i = 0; i < n; i++)
        if (q->resp[i].style & STYLE_EDIT)
            counted++;
    double share = counted > 0 ? SHARES_TOTAL / counted : 0;

    // Each marking starts with every pattern row free, so a question marked twice in one
    // request (named twice on a page) gets the same feedback and score both times. The rows
    // used are the marking's own: the record, the quiz's, is only read.
    unsigned char used[MAX_ROWS] = {0};

    double sum = 0;
    for (int i = 0; i < n; i++) {
        const Response *box = &q->resp[i];
        if (!(box->style & STYLE_CHOSEN))
            continue;
        int matched = -1;
        int target = findtarget(q, n, used, box->answer, &matched);
        if (target < 0) {
            refusedanswer(out, box, box->answer, ROWS_MULTIPLE, ROWS_EDIT);
            continue;
        }
        const Response *t = &q->resp[target];
        const Response *m = &q->resp[matched];
        used[target] = used[matched] = 1;
        int accepted = m->mark >= 0;
        markrowstart(out, accepted);
        printanswer(out, box->answer);
        printprompt(out, t->prompt);
        rowend(out);
        noterow(out, m->explain, ROWS_EDIT);
        if (!accepted) {
            arrowrowstart(out, ROWS_MULTIPLE);
            printfirstalternative(out, t->match);
            printprompt(out, t->prompt);
            rowend(out);
            noterow(out, t->missed, ROWS_EDIT);
        }
        sum += worth(m->mark, share);
    }
    return scoretoint(sum);
}

int acceptingrow(const Question *q, const char *answer)
{
    unsigned char used[MAX_ROWS] = {0};
    int matched = -1;
    findtarget(q, rowsinuse(q), used, answer, &matched);
    return matched;
}
