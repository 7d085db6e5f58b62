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

void markmultiple(const Question *q, Marking *m)
{
    startmarking(m, ROWS_MULTIPLE);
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
            markrow(m, correct, NULL, r->prompt);
            noterow(m, r->explain);
            if (!correct)
                crossrow(m, i);
            if (correct)
                sum += worth(r->mark, share);
        } else if (correct) {
            arrowrow(m, NULL, r->prompt);
            noterow(m, r->missed);
        }
    }
    m->score = scoretoint(sum);
}

// The text row that accepts an answer: the first text row not yet used, from the top, whose own
// test or that of one of its "+" rows accepts it. Sets *matched to the row whose test accepted.
// -1 when none does.
static int findtarget(const Question *q, int n, const unsigned char *used, const char *answer,
                      int *matched)
{
    for (int c = 0; c < n; c++) {
        if (!(q->resp[c].style & STYLE_EDIT) || used[c])
            continue;
        int r = acceptedby(q, n, c, answer);
        if (r >= 0) {
            *matched = r;
            return c;
        }
    }
    return -1;
}

void markedit(const Question *q, Marking *m)
{
    startmarking(m, ROWS_EDIT);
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
    int first = 1;
    for (int i = 0; i < n; i++) {
        const Response *box = &q->resp[i];
        if (!(box->style & STYLE_CHOSEN))
            continue;
        int matched = -1;
        int target = findtarget(q, n, used, box->answer, &matched);
        if (first)
            m->matched = matched;
        first = 0;
        if (target < 0) {
            refusedanswer(m, box, box->answer);
            crossrow(m, i);
            continue;
        }
        const Response *t = &q->resp[target];
        const Response *r = &q->resp[matched];
        used[target] = used[matched] = 1;
        int accepted = r->mark >= 0;
        markrow(m, accepted, box->answer, t->prompt);
        noterow(m, r->explain);
        if (!accepted) {
            arrowrow(m, t, t->prompt);
            noterow(m, t->missed);
            crossrow(m, i);
        }
        sum += worth(r->mark, share);
    }
    m->score = scoretoint(sum);
}

int formatmultiple(FILE *out, const Question *q)
{
    Marking m;
    markmultiple(q, &m);
    printmarking(out, &m);
    return m.score;
}

int formatedit(FILE *out, const Question *q)
{
    Marking m;
    markedit(q, &m);
    printmarking(out, &m);
    return m.score;
}

int acceptingrow(const Question *q, const char *answer)
{
    unsigned char used[MAX_ROWS] = {0};
    int matched = -1;
    findtarget(q, rowsinuse(q), used, answer, &matched);
    return matched;
}
