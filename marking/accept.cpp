// accept.cpp: whether, and by which row, a typed answer is accepted. The one test that every
// marking of a typed answer and the tutorial checker go through.
//
// A row's test is its NUMBER text (ROW_NUMBER) or its pattern list; the "+" rows after a row
// hold further tests for it, each with its own mark and explanation. The options a row was given
// (NOCASE, TRIM, UTF8) hold for its "+" rows too, and a NUMBER "+" row without UNIT lines of its
// own takes the units of its row.
#include <stdlib.h>
#include <string.h>

#include "marking.h"

int testoptions(const Question *q, int owner, int r)
{
    return (q->resp[owner].options | q->resp[r].options) & ~ROW_NUMBER;
}

// The units that a NUMBER row r of owner row `owner` accepts.
static const char *unitsof(const Question *q, int owner, int r)
{
    return q->resp[r].units ? q->resp[r].units : q->resp[owner].units;
}

// The answer with every run of white space made one blank and none at its ends, in a buffer
// kept for the next answer.
static const char *collapsed(const char *answer)
{
    static char *buf;
    static size_t size;
    size_t need = strlen(answer) + 1;
    if (need > size) {
        char *grown = (char *)realloc(buf, need);
        if (!grown)
            error("Out of memory matching an answer");
        buf = grown;
        size = need;
    }
    size_t n = 0;
    int blank = 0;
    for (const char *p = answer; *p; p++) {
        if (iswhite((unsigned char)*p)) {
            blank = n > 0;
            continue;
        }
        if (blank)
            buf[n++] = ' ';
        blank = 0;
        buf[n++] = *p;
    }
    buf[n] = '\0';
    return buf;
}

int rowaccepts(const Question *q, int owner, int r, const char *answer)
{
    const Response *row = &q->resp[r];
    if (row->options & ROW_NUMBER)
        return numberaccepts(row->match, unitsof(q, owner, r), answer);
    int options = testoptions(q, owner, r);
    if ((options & ROW_TRIM) && answer)
        answer = collapsed(answer);
    return matchpattern(row->match, answer, options) == 0;
}

int acceptedby(const Question *q, int n, int owner, const char *answer)
{
    matchingquestion(q);
    for (int r = owner; r < n; r++) {
        if (r > owner && !(q->resp[r].style & STYLE_EXTRA))
            break;
        if (rowaccepts(q, owner, r, answer))
            return r;
    }
    return -1;
}

void printexpected(FILE *out, const Response *row)
{
    if (row->show) {
        // The author's own words for the answer, HTML as a PROMPT is.
        FPUTS(out, "[");
        FPUTS(out, row->show);
        FPUTS(out, "] ");
    } else if (row->options & ROW_NUMBER)
        printnumber(out, row, row->units);
    else
        printfirstalternative(out, row->match);
}
