// answers.cpp: the answer fields, whose names begin with 'q'.
//
//   qN     value: a row number M     row M of question N was chosen (radio button)
//   qNpM   value: the answer text    row M of question N was ticked or filled in
//   qNc    value: a weight           accepted; changes nothing
//
// N is the question's position in the quiz. The first answer field of a request loads the
// quiz named by the latest iname field.
#include "../questions/questions.h"
#include "request.h"

void setanswerfield(const char *name, const char *value)
{
    loadquiz();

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
    recordanswer(n, m, value);
}
