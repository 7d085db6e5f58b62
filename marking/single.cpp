// single.cpp: marking a single-choice question (radio buttons, some with a text box).
//
// The chosen row and the correct row decide the feedback: a tick for the right choice, a cross
// for a wrong one followed by an arrow at the right answer. A radio row with a text box is right
// only when its typed text is accepted by the row's test or by one of the "+" rows that follow
// it.
#include "marking.h"


// Points for a right answer: a mark of 0 is worth one point, a mark below 0 nothing.
static int earned(double mark)
{
    if (mark > 0)
        return scoretoint(mark);
    return mark == 0 ? 1 : 0;
}

void marksingle(const Question *q, Marking *m)
{
    startmarking(m, ROWS_SINGLE);
    int n = rowsinuse(q);
    int correct = -1;
    int chosen = -1;
    for (int i = 0; i < n; i++) {
        if (q->resp[i].style & STYLE_CORRECT)
            correct = i;
        if (q->resp[i].style & STYLE_CHOSEN)
            chosen = i;
    }
    if (correct < 0 || chosen < 0)
        return;

    const Response *right = &q->resp[correct];

    if (chosen == correct && !(right->style & STYLE_EDIT)) {
        markrow(m, 1, NULL, right->prompt);
        noterow(m, right->explain);
        // The author's mark counts whatever its sign; only 0 means "one point".
        m->score = right->mark == 0 ? 1 : scoretoint(right->mark);
        return;
    }

    if (chosen == correct) {
        int matched = acceptedby(q, n, correct, right->answer);
        if (matched >= 0) {
            const Response *r = &q->resp[matched];
            m->matched = matched;
            markrow(m, r->mark >= 0, right->answer, NULL);
            if (r->mark < 0)
                crossrow(m, correct);
            noterow(m, (r->style & STYLE_EXTRA) && r->explain ? r->explain : right->explain);
            m->score = earned(r->mark);
            return;
        }
        refusedanswer(m, right, right->answer);
        crossrow(m, correct);
        return;
    }

    const Response *wrong = &q->resp[chosen];
    m->wrongchoice = 1;
    markrow(m, 0, NULL, wrong->prompt);
    crossrow(m, chosen);
    noterow(m, wrong->explain);
    arrowrow(m, (right->style & STYLE_EDIT) ? right : NULL, right->prompt);
    noterow(m, right->missed);
}

int formatsingle(FILE *out, const Question *q)
{
    Marking m;
    marksingle(q, &m);
    printmarking(out, &m);
    return m.score;
}
