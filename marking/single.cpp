// single.cpp: marking a single-choice question (radio buttons, some with a text box).
//
// The chosen row and the correct row decide the feedback: a tick for the right choice, a cross
// for a wrong one followed by an arrow at the right answer. A radio row with a text box is right
// only when its typed text is accepted by the row's pattern list or by one of the "+" rows that
// follow it.
#include "marking.h"


// Points for a right answer: a mark of 0 is worth one point, a mark below 0 nothing.
static int earned(double mark)
{
    if (mark > 0)
        return scoretoint(mark);
    return mark == 0 ? 1 : 0;
}

int formatsingle(FILE *out, const Question *q)
{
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
        return 0;

    const Response *right = &q->resp[correct];

    if (chosen == correct && !(right->style & STYLE_EDIT)) {
        markrowstart(out, 1);
        printprompt(out, right->prompt);
        rowend(out);
        noterow(out, right->explain, ROWS_SINGLE);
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
            markrowstart(out, m->mark >= 0);
            printanswer(out, right->answer);
            rowend(out);
            noterow(out, (m->style & STYLE_EXTRA) && m->explain ? m->explain : right->explain, ROWS_SINGLE);
            return earned(m->mark);
        }
        refusedanswer(out, right, right->answer, ROWS_SINGLE, ROWS_SINGLE);
        return 0;
    }

    const Response *wrong = &q->resp[chosen];
    markrowstart(out, 0);
    printprompt(out, wrong->prompt);
    rowend(out);
    noterow(out, wrong->explain, ROWS_SINGLE);
    arrowrowstart(out, ROWS_SINGLE);
    if (right->style & STYLE_EDIT)
        printfirstalternative(out, right->match);
    printprompt(out, right->prompt);
    rowend(out);
    noterow(out, right->missed, ROWS_SINGLE);
    return 0;
}
