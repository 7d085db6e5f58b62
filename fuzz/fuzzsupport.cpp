// fuzzsupport.cpp: shared set-up and reset of the fuzz targets.
#include "fuzzsupport.h"

#include <stdlib.h>

#include "../flow/flow.h"
#include "../marking/marking.h"
#include "../request/request.h"

FILE *fuzzout;

void fuzzsetup(void)
{
    if (fuzzout)
        return;
    hooks.errorexit = throwerrorexit;
    fuzzout = fopen("/dev/null", "w");
    if (!fuzzout)
        abort();
    pageout = fuzzout;
    initmatching();
}

void fuzzreset(void)
{
    resetprocess();
    pageout = fuzzout;
}

int fuzzpatternheavy(const char *patterns)
{
    // Nesting depth of repetition operators: an operator right after another one, or after a
    // group that holds operators, repeats something already repeated.
    enum { LEVELS = 64 };
    int inner[LEVELS] = {0};    // deepest operator inside each open group
    int anchors[LEVELS] = {0};  // anchors inside each open group, nested groups included
    int level = 0;
    int last = 0;  // depth of what the next operator would repeat
    int deepest = 0, plus = 0, star = 0, question = 0, bars = 0;
    int anchoredgroups = 0, anchoredtotal = 0;  // groups repeated by '+' or '*' holding anchors
    for (const char *p = patterns; p && *p; p++) {
        int c = (unsigned char)*p;
        if (c == '\\' && p[1]) {
            p++;
            last = 0;
        } else if (c == '+' || c == '*' || c == '?') {
            plus += c == '+';
            star += c == '*';
            question += c == '?';
            last++;
            if (last > deepest)
                deepest = last;
            if (last > inner[level])
                inner[level] = last;
        } else if (c == '[') {
            // A bracket list, up to its ']' (one first in it, or after its '^', is one of its
            // characters): nothing in it opens or closes a group or repeats. Left open, it makes
            // the compile fail at once.
            const char *q = p + 1;
            if (*q == '^')
                q++;
            if (*q == ']')
                q++;
            while (*q && *q != ']')
                q++;
            p = *q ? q : q - 1;
            last = 0;
        } else if (c == '(') {
            if (level == LEVELS - 1)
                return 1;  // nested deeper than anyone writes
            level++;
            inner[level] = anchors[level] = 0;
            last = 0;
        } else if (c == ')' && level > 0) {
            last = inner[level];
            int held = anchors[level];
            int repeated = 0;
            for (const char *q = p + 1; *q == '+' || *q == '*' || *q == '?'; q++)
                repeated |= *q != '?';
            if (repeated && held > 0) {
                anchoredgroups++;
                anchoredtotal += held;
            }
            level--;
            if (last > inner[level])
                inner[level] = last;
            anchors[level] += held;
        } else {
            bars += c == '|';
            // Each alternative is anchored as "^alt$", so a '|' inside a group puts "$|^" there.
            anchors[level] += c == '|' ? 2 : c == '^' || c == '$' ? 1 : 0;
            last = 0;
        }
    }
    if (deepest > 3 || plus > 12 || plus + star > 30)
        return 1;
    // Anchors inside groups repeated by '+' or '*': the compiler's work grows with the cube of
    // their number in one group and multiplies with each further such group, nested or not.
    if (anchoredgroups > 2 || anchoredtotal > 16)
        return 1;
    // Many alternatives that may match the empty text, in a group that is repeated.
    long long cost = (long long)(bars + 1) * (1LL << plus) * (star + question + 1);
    return cost > 2048;
}

void fuzzfield(const char *name, const char *value)
{
    setformfield(name, value);
}
