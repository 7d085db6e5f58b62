// answers.cpp: the answer fields, whose names begin with 'q'.
//
//   qN     value: a row number M     row M of question N was chosen (radio button)
//   qNpM   value: the answer text    row M of question N was ticked or filled in
//   qNc    value: a weight           accepted; changes nothing
//
// N is the question's position in the quiz. The first answer field of a request loads the
// quiz named by the latest iname field.
//
// A position names a question only in the script the page was made from. The page carries that
// script's identifiers (the field iqids, before its first answer field), so that an author's edit
// that inserts, deletes or moves questions while a learner is in the middle of a page (or holds a
// link back to it) does not move an answer to another question: each answer goes to the record
// that now has its question's identifier, the k-th record of an identifier for the k-th, and is
// left out where no record has it, or where the page carried only the hash of a long list.
#include <string.h>

#include "../questions/questions.h"
#include "request.h"

static_assert((int)MAX_MOVED == (int)MAX_QUESTIONS, "a position of every record of the quiz");

// The blank-separated items of an identifier list, at most MAX_QUESTIONS + 1 of them.
struct IdItems {
    int count;
    const char *start[MAX_QUESTIONS + 1];
    size_t len[MAX_QUESTIONS + 1];
};

static void splitids(const char *list, IdItems *items)
{
    items->count = 0;
    const char *p = list;
    while (items->count <= MAX_QUESTIONS) {
        const char *end = strchr(p, ' ');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        items->start[items->count] = p;
        items->len[items->count] = len;
        items->count++;
        if (!end)
            break;
        p = end + 1;
    }
}

static int sameitem(const IdItems *a, int i, const IdItems *b, int j)
{
    return a->len[i] == b->len[j] && memcmp(a->start[i], b->start[j], a->len[i]) == 0;
}

// Reads the positions of the page the answers come from against the script just loaded.
void mappositions(void)
{
    req.mapped = 1;
    if (!req.qids)
        return;  // a page made before the field: positions as they are
    const char *now = quizidentifiers();
    if (strcmp(now, req.qids) == 0)
        return;
    req.remap = 1;
    for (int i = 0; i < MAX_QUESTIONS; i++)
        req.moved[i] = -1;
    if (req.qids[0] == '#' || now[0] == '#')
        return;  // only a hash: where a question went cannot be told
    IdItems was, is;
    splitids(req.qids, &was);
    splitids(now, &is);
    int n = was.count < MAX_QUESTIONS ? was.count : MAX_QUESTIONS;
    for (int i = 0; i < n; i++) {
        int k = 0;  // earlier items of the same identifier
        for (int j = 0; j < i; j++)
            k += sameitem(&was, j, &was, i);
        for (int j = 0; j < is.count && j < MAX_QUESTIONS; j++) {
            if (sameitem(&is, j, &was, i) && k-- == 0) {
                req.moved[i] = j;
                break;
            }
        }
    }
}

void setanswerfield(const char *name, const char *value)
{
    loadquiz();
    if (!req.mapped && quiz.nq > 0)
        mappositions();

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
    if (req.remap && n >= 0) {
        if (n >= MAX_QUESTIONS || req.moved[n] < 0) {
            if (value[0])
                req.dropped = addsat(req.dropped, 1);
            return;
        }
        n = req.moved[n];
    }
    recordanswer(n, m, value);
}

int questionmisses(int n)
{
    if (n < 0 || n >= MAX_MISSES)
        return 0;
    if (!req.mapped && quiz.nq > 0)
        mappositions();
    if (!req.remap)
        return req.misses[n];
    // The misses fields are named by the positions of the page they came from, as the answer
    // fields are.
    for (int i = 0; i < MAX_MOVED && i < MAX_MISSES; i++)
        if (req.moved[i] == n)
            return req.misses[i];
    return 0;
}
