// match.cpp: accepting or refusing a typed answer against a row's pattern list.
//
// A pattern list is a MATCH text: alternatives separated by "|" (a run of "|" counts as one, and
// "|" at either end adds nothing). Each alternative is trimmed and anchored as "^alt$", the
// pieces are joined with "|" into one expression, compiled into the one pattern buffer `re` and
// searched over the whole answer. The answer is accepted when a match begins at its first
// character.
#include "marking.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "../request/request.h"

struct re_pattern_buffer re;

enum {
    RE_FIRST_BUFFER = 512,  // storage given to `re` before its first compile
};

// Working storage for pattern lists too long for the shared lines. Grows to the longest list
// seen and is then kept, so repeated calls allocate nothing new.
static char *longcopy;
static size_t longcopysize;
static char *longexpr;
static size_t longexprsize;

// A buffer of at least `need` bytes: `line` (LINE_SIZE bytes) when that is enough, otherwise
// the kept heap buffer *buf, enlarged when needed.
static char *workbuffer(char *line, char **buf, size_t *size, size_t need)
{
    if (need <= LINE_SIZE)
        return line;
    if (need > *size) {
        char *grown = (char *)realloc(*buf, need);
        if (!grown)
            error("Out of memory matching an answer");
        *buf = grown;
        *size = need;
    }
    return *buf;
}

// Gives `re` a fresh, empty buffer. The library keeps a compiled expression in storage that
// hangs off the buffer, and compiling again over it would strand that storage; so a buffer that
// holds a compiled expression is released first. A failed compile leaves no buffer at all.
static void resetpattern(void)
{
    if (re.buffer) {
        if (re.used)
            regfree(&re);
        else
            free(re.buffer);
    }
    memset(&re, 0, sizeof re);
    re.buffer = (struct re_dfa_t *)calloc(1, RE_FIRST_BUFFER);
    if (!re.buffer)
        error("Out of memory preparing the pattern buffer");
    re.allocated = RE_FIRST_BUFFER;
}

void initmatching(void)
{
    re_set_syntax(RE_CONTEXT_INDEP_ANCHORS | RE_CONTEXT_INDEP_OPS | RE_NO_BK_PARENS | RE_NO_BK_VBAR);
    resetpattern();
}

static int iswhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char *toptail(char *text)
{
    if (!text)
        return text;
    while (iswhite(*text))
        text++;
    char *end = text + strlen(text);
    while (end > text && iswhite(end[-1]))
        end--;
    *end = 0;
    return text;
}

// Number of alternatives in a pattern list: the non-empty fields between "|".
static size_t countalternatives(const char *patterns)
{
    size_t count = 0;
    for (const char *p = patterns; *p; p++)
        if (*p != '|' && (p == patterns || p[-1] == '|'))
            count++;
    return count;
}

int textmatch(const char *patterns, const char *answer)
{
    if (!patterns || !*patterns || !answer || !*answer)
        return 0;

    // A list made only of "|" has no alternative, so like an empty list it sets no condition.
    size_t alternatives = countalternatives(patterns);
    if (alternatives == 0)
        return 0;

    // The expression is never longer than the list plus "^", "$" and "|" for each alternative
    // (the separators of the list make room for the joining "|"s).
    size_t listlen = strlen(patterns);
    char *copy = workbuffer(sline, &longcopy, &longcopysize, listlen + 1);
    memcpy(copy, patterns, listlen + 1);
    size_t exprsize = listlen + 3 * alternatives + 1;
    char *expr = workbuffer(iline, &longexpr, &longexprsize, exprsize);

    size_t len = 0;
    char *p = copy;
    for (;;) {
        while (*p == '|')
            p++;
        if (!*p)
            break;
        char *field = p;
        while (*p && *p != '|')
            p++;
        if (*p)
            *p++ = 0;
        const char *alt = toptail(field);
        size_t altlen = strlen(alt);
        if (len > 0)
            expr[len++] = '|';
        expr[len++] = '^';
        memcpy(expr + len, alt, altlen);
        len += altlen;
        expr[len++] = '$';
    }
    expr[len] = 0;

    resetpattern();
    const char *failure = re_compile_pattern(expr, len, &re);
    if (failure)
        error("Faulty match expression: %s", failure);

    size_t answerlen = strlen(answer);
    if (answerlen > INT_MAX)
        return -1;
    int found = (int)re_search(&re, answer, (regoff_t)answerlen, 0, (regoff_t)answerlen, NULL);
    // -1: no match; -2: the library gave up. Both refuse, as does a match starting later.
    return found;
}

// The first alternative as an arrow row shows it: the text before the first "|" once leading
// "|"s are skipped, exactly as stored (blanks included), cut to fit `size` bytes. Null when the
// list is missing or made only of "|": there is no alternative to show.
const char *firstalternative(const char *patterns, char *buf, int size)
{
    if (!patterns || !buf || size <= 0)
        return NULL;
    const char *start = patterns;
    while (*start == '|')
        start++;
    if (!*start && start != patterns)
        return NULL;
    patterns = start;
    const char *end = strchr(patterns, '|');
    size_t len = end ? (size_t)(end - patterns) : strlen(patterns);
    if (len > (size_t)size - 1)
        len = (size_t)size - 1;
    memcpy(buf, patterns, len);
    buf[len] = 0;
    return buf;
}

void printfirstalternative(FILE *out, const char *patterns)
{
    if (!out || !patterns)
        return;
    // The first alternative is never longer than the list, so a buffer the size of the list
    // always holds it whole.
    char local[LINE_SIZE + 1];
    size_t need = strlen(patterns) + 1;
    if (need > INT_MAX)
        need = INT_MAX;
    char *buf = need <= sizeof local ? local : (char *)malloc(need);
    if (!buf)
        error("Out of memory showing an expected answer");
    const char *first = firstalternative(patterns, buf, (int)need);
    if (first)
        FPRINTF(out, "[%s] ", first);
    if (buf != local)
        free(buf);
}
