// answers.cpp: the answer fields, whose names begin with 'q'.
//
//   qN     value: a row number M     row M of question N was chosen (radio button)
//   qNpM   value: the answer text    row M of question N was ticked or filled in
//   qNc    value: a weight           accepted; changes nothing
//
// N is the question's position in queslist. The first answer field of a request loads the
// quiz named by the latest iname field.
#include <stdlib.h>
#include <string.h>

#include "../questions/questions.h"
#include "request.h"

void setanswerfield(const char *name, const char *value)
{
    if (nq == 0)
        nq = loadquestions(filename, queslist);

    const char *after;
    int n = readdigits(name + 1, &after);  // -1 when the digits exceed an int: out of range
    int m;
    if (*after == 'p') {
        const char *rest;
        m = readdigits(after + 1, &rest);
    } else if (*after == 'c') {
        // A weight field. No page prints one, and whatever its value it records nothing: a
        // weight of 0, or one without digits, is not taken as an answer for row 0.
        return;
    } else {
        const char *rest;
        m = readdigits(value, &rest);
    }

    if (n < 0 || n >= nq || n >= MAX_QUESTIONS || value[0] == '\0')
        return;
    Question *q = &queslist[n];
    if (m < 0 || m >= q->nresp || m >= MAX_ROWS)
        return;
    Response *r = &q->resp[m];
    if (r->initial && strcmp(value, r->initial) == 0)
        return;  // a text box sent back with its initial text unchanged

    q->answered = 1;
    r->style |= STYLE_CHOSEN;
    free(r->answer);  // the last field for a row is its answer
    r->answer = strsave(value);
}
