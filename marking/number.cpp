// number.cpp: numeric answers, for the rows of a NUMBER tag.
//
// A NUMBER text is "V" (exactly V), "V:T" (V plus or minus T) or "L..H" (from L to H). A
// number, in the text and in an answer, is an optional sign, digits with at most one decimal
// mark, and an optional exponent ('e' or 'E', an optional sign, digits); blanks may stand around
// it. The decimal mark is '.', and also ',' when the NUMBER text itself writes its decimal mark
// as ','. An answer may be followed by a unit: one of the row's UNIT texts, with or without
// blanks between; without UNIT lines nothing may follow the number.
//
// The comparison allows for binary rounding (3.13 and 3.15 are within 3.14:0.01): a few units in
// the last place of the largest value involved. It is made in long double, whose range holds
// the sum and difference of any two doubles, so no bound overflows whatever the exponents.
#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "marking.h"

enum {
    NUMBER_SLACK_ULPS = 4,  // units in the last place allowed for binary rounding
    NUMBER_LOCAL = 128,     // a number of fewer characters is converted from the stack
};

static int isdigitchar(int c)
{
    return c >= '0' && c <= '9';
}

// Where the number that begins at p ends, looking no further than `end`: p itself when none
// does. `comma`: ',' is a decimal mark too.
static const char *scannumber(const char *p, const char *end, int comma)
{
    const char *start = p;
    if (p < end && (*p == '+' || *p == '-'))
        p++;
    int digits = 0, marks = 0;
    for (; p < end; p++) {
        if (isdigitchar(*p))
            digits++;
        else if ((*p == '.' || (comma && *p == ',')) && marks == 0)
            marks++;
        else
            break;
    }
    if (digits == 0)
        return start;
    // An 'e' that no digits follow is no exponent (it may begin a unit, as in "5eV").
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *e = p + 1;
        if (e < end && (*e == '+' || *e == '-'))
            e++;
        if (e < end && isdigitchar(*e)) {
            while (e < end && isdigitchar(*e))
                e++;
            p = e;
        }
    }
    return p;
}

// The value of the number in [start, end), its decimal comma read as a point. Returns 0 when it
// lies outside the range of a double (an overflow, or an underflow that loses it).
static int numbervalue(const char *start, const char *end, double *value)
{
    size_t len = (size_t)(end - start);
    char local[NUMBER_LOCAL];
    char *buf = len < sizeof local ? local : (char *)malloc(len + 1);
    if (!buf)
        error("Out of memory reading a number");
    for (size_t i = 0; i < len; i++)
        buf[i] = start[i] == ',' ? '.' : start[i];
    buf[len] = '\0';
    errno = 0;
    char *stop;
    double v = strtod(buf, &stop);
    int ok = errno != ERANGE && stop == buf + len && isfinite(v);
    if (buf != local)
        free(buf);
    *value = v;
    return ok;
}

// Skips blanks.
static const char *skipwhite(const char *p)
{
    while (iswhite((unsigned char)*p))
        p++;
    return p;
}

// Reads one number that stands alone between `from` and `to`, blanks around it allowed.
// Sets the span of the number itself.
static int onenumber(const char *from, const char *to, int comma, double *value,
                     const char **start, const char **end)
{
    const char *p = from;
    while (p < to && iswhite((unsigned char)*p))
        p++;
    const char *e = scannumber(p, to, comma);
    if (e == p)
        return 0;
    const char *rest = e;
    while (rest < to && iswhite((unsigned char)*rest))
        rest++;
    if (rest != to)
        return 0;
    *start = p;
    *end = e;
    return numbervalue(p, e, value);
}

int readnumbertext(const char *text, NumberText *nt)
{
    memset(nt, 0, sizeof *nt);
    if (!text)
        return NUMBER_NONUMBER;
    nt->comma = strchr(text, ',') != NULL;
    const char *end = text + strlen(text);
    const char *range = strstr(text, "..");
    const char *colon = strchr(text, ':');
    double a, b;
    if (range && !colon) {
        nt->kind = NUMBER_RANGE;
        if (!onenumber(text, range, nt->comma, &a, &nt->first, &nt->firstend) ||
            !onenumber(range + 2, end, nt->comma, &b, &nt->second, &nt->secondend))
            return NUMBER_NONUMBER;
        nt->low = a;
        nt->high = b;
        return a <= b ? NUMBER_OK : NUMBER_BACKWARDS;
    }
    if (colon && !range) {
        nt->kind = NUMBER_TOLERANCE;
        if (!onenumber(text, colon, nt->comma, &a, &nt->first, &nt->firstend) ||
            !onenumber(colon + 1, end, nt->comma, &b, &nt->second, &nt->secondend))
            return NUMBER_NONUMBER;
        nt->low = a;
        nt->high = b;
        return b >= 0 ? NUMBER_OK : NUMBER_NEGATIVE;
    }
    if (range || colon)
        return NUMBER_NONUMBER;
    nt->kind = NUMBER_EXACT;
    if (!onenumber(text, end, nt->comma, &a, &nt->first, &nt->firstend))
        return NUMBER_NONUMBER;
    nt->low = nt->high = a;
    return NUMBER_OK;
}

// The next unit of a list of line-feed-ended units at *u, without the blanks around it, as
// [*from, *to); moves *u past it. Returns 0 at the end of the list.
static int nextunit(const char **u, const char **from, const char **to)
{
    if (!**u)
        return 0;
    const char *stop = strchr(*u, '\n');
    if (!stop)
        stop = *u + strlen(*u);
    const char *f = *u, *t = stop;
    while (f < t && iswhite((unsigned char)*f))
        f++;
    while (t > f && iswhite((unsigned char)t[-1]))
        t--;
    *from = f;
    *to = t;
    *u = *stop ? stop + 1 : stop;
    return 1;
}

// Whether the text after a number, from p to its end, is one of the units: the line-feed-ended
// texts of `units`, each compared with its blanks around it left out; an empty one stands for
// no unit. Without units nothing may follow.
static int unitaccepts(const char *p, const char *units)
{
    p = skipwhite(p);
    size_t len = strlen(p);
    while (len > 0 && iswhite((unsigned char)p[len - 1]))
        len--;
    if (!units)
        return len == 0;
    const char *from, *to;
    for (const char *u = units; nextunit(&u, &from, &to);)
        if ((size_t)(to - from) == len && memcmp(from, p, len) == 0)
            return 1;
    return 0;
}

// Whether the number a lies within what the NUMBER text accepts.
static int inrange(const NumberText *nt, double a)
{
    long double x = a, low, high, largest;
    if (nt->kind == NUMBER_TOLERANCE) {
        long double v = nt->low, t = nt->high;
        largest = fabsl(v) > t ? fabsl(v) : t;
        low = v - t;
        high = v + t;
    } else {
        low = nt->low;
        high = nt->high;
        largest = fabsl(low) > fabsl(high) ? fabsl(low) : fabsl(high);
    }
    long double slack = largest * (NUMBER_SLACK_ULPS * (long double)DBL_EPSILON);
    return x >= low - slack && x <= high + slack;
}

int numberaccepts(const char *text, const char *units, const char *answer)
{
    NumberText nt;
    if (!answer || readnumbertext(text, &nt) != NUMBER_OK)
        return 0;
    const char *p = skipwhite(answer);
    const char *e = scannumber(p, p + strlen(p), nt.comma);
    double a;
    if (e == p || !unitaccepts(e, units) || !numbervalue(p, e, &a))
        return 0;
    return inrange(&nt, a);
}

int numberunitmiss(const char *text, const char *units, const char *answer)
{
    NumberText nt;
    if (!answer || !units || readnumbertext(text, &nt) != NUMBER_OK)
        return UNIT_FINE;
    const char *p = skipwhite(answer);
    const char *e = scannumber(p, p + strlen(p), nt.comma);
    double a;
    if (e == p || unitaccepts(e, units) || !numbervalue(p, e, &a) || !inrange(&nt, a))
        return UNIT_FINE;
    return *skipwhite(e) ? UNIT_WRONG : UNIT_MISSING;
}

void printnumber(FILE *out, const Response *row, const char *units)
{
    if (!out)
        return;
    NumberText nt;
    FPUTS(out, "[");
    if (readnumbertext(row->match, &nt) == NUMBER_NONUMBER || !nt.first) {
        HTMLescape(out, row->match ? row->match : "");
    } else {
        HTMLescapelen(out, nt.first, (size_t)(nt.firstend - nt.first));
        if (nt.kind == NUMBER_RANGE) {
            FPUTS(out, " to ");
            HTMLescapelen(out, nt.second, (size_t)(nt.secondend - nt.second));
        }
    }
    // The first unit that is not empty.
    const char *from, *to;
    for (const char *u = units ? units : ""; nextunit(&u, &from, &to);) {
        if (to > from) {
            FPUTS(out, " ");
            HTMLescapelen(out, from, (size_t)(to - from));
            break;
        }
    }
    FPUTS(out, "] ");
}
