// match.cpp: accepting or refusing a typed answer against a row's pattern list.
//
// A pattern list is a MATCH text: alternatives separated by "|" (a run of "|" counts as one, and
// "|" at either end adds nothing). Each alternative is trimmed and anchored as "^alt$", the
// pieces are joined with "|" into one expression (see lastexpression), and the answer is accepted when
// a match of that expression begins at its first character.
//
// An alternative without any character that has a meaning of its own in the pattern syntax is a
// plain text; "^text$" matches from the first character exactly when the answer begins with the
// text and the text is followed by the end of the answer or by a line feed (where "$" matches),
// so plain alternatives are compared directly. The other alternatives, joined in their order, are
// compiled into the pattern buffer `re` and searched over the whole answer. Leaving the plain ones
// out of the compiled expression changes neither what it matches from the first character nor
// whether it compiles: a plain alternative holds no group and no construct that can fail, and the
// groups of the others keep their numbers. A list made only of plain alternatives compiles
// nothing.
#include "marking.h"
#include "../base/sanitizer.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <regex.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>


// Process-wide from here to the bound of the library's work: the buffers and compiled patterns
// below are kept from one request to the next (a FastCGI worker's), so that later requests
// allocate and compile less; what one request does is in MatchRequest.

// The pattern buffer of the next compile.
static struct re_pattern_buffer re;

enum {
    RE_FIRST_BUFFER = 512,  // storage given to `re` before its first compile
    KEPT_PATTERNS = 16,     // compiled expressions kept for answers matched against them again
};

// Working storage for pattern lists too long for the shared lines. Grows to the longest list
// seen and is then kept, so repeated calls allocate nothing new.
static char *longcopy;
static size_t longcopysize;
static char *longexpr;
static size_t longexprsize;
// The copy of a list, its joined expression and what is compiled of it, one after the other
// in one buffer, so that the short lists of most rows touch one page of it, not three.
static char worklines[3 * LINE_SIZE];
static const char *lastexpr = "";  // the expression of the latest list
static char *longcompiled;
static size_t longcompiledsize;

// Expressions compiled earlier, so that a pattern list tried against several answers (the text
// boxes of one question try the rows in turn) is compiled once. Found by the expression itself;
// the slots are reused in turn.
struct KeptPattern {
    char *expr;  // the compiled expression (heap copy); null: slot unused
    size_t len;
    int options;  // the row options it was compiled for (ROW_NOCASE, ROW_UTF8)
    struct re_pattern_buffer buf;
};
static KeptPattern kept[KEPT_PATTERNS];
static int keptnext;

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
// holds a compiled expression is released first. A failed compile leaves no buffer at all. An
// empty buffer of the first size is used again as it is: the compile initialises it.
static void resetpattern(void)
{
    if (re.buffer && !re.used && re.allocated == RE_FIRST_BUFFER && !re.fastmap && !re.translate)
        return;
    if (re.buffer && re.used) {
        regfree(&re);  // the translation table too
    } else {
        free(re.buffer);
        free(re.translate);  // a table given to a compile that failed
    }
    memset(&re, 0, sizeof re);
    re.buffer = (struct re_dfa_t *)calloc(1, RE_FIRST_BUFFER);
    if (!re.buffer)
        error("Out of memory preparing the pattern buffer");
    re.allocated = RE_FIRST_BUFFER;
}

static struct re_pattern_buffer *findkept(const char *expr, size_t len, int options)
{
    for (int i = 0; i < KEPT_PATTERNS; i++)
        if (kept[i].expr && kept[i].len == len && kept[i].options == options &&
            memcmp(kept[i].expr, expr, len) == 0)
            return &kept[i].buf;
    return NULL;
}

// Moves the expression just compiled into `re` to a slot of its own and gives `re` a fresh
// buffer. When no copy of the expression can be made, `re` itself is used.
static struct re_pattern_buffer *keepcompiled(const char *expr, size_t len, int options)
{
    char *copy = (char *)malloc(len + 1);
    if (!copy)
        return &re;
    memcpy(copy, expr, len);
    copy[len] = 0;
    KeptPattern *k = &kept[keptnext];
    keptnext = (keptnext + 1) % KEPT_PATTERNS;
    if (k->expr) {
        regfree(&k->buf);
        free(k->expr);
    }
    k->expr = copy;
    k->len = len;
    k->options = options;
    k->buf = re;
    memset(&re, 0, sizeof re);
    resetpattern();
    return &k->buf;
}

void forgetcompiled(void)
{
    for (int i = 0; i < KEPT_PATTERNS; i++) {
        if (!kept[i].expr)
            continue;
        regfree(&kept[i].buf);
        free(kept[i].expr);
        kept[i].expr = NULL;
        kept[i].len = 0;
    }
    keptnext = 0;
}

// The syntax is set at start-up; the buffer gets its storage before its first compile, so that a
// request that marks no typed answer allocates nothing for it.
const char *lastexpression(void)
{
    return lastexpr;
}

size_t patternbuffersize(void)
{
    return re.allocated;
}

static const reg_syntax_t patternsyntax =
    RE_CONTEXT_INDEP_ANCHORS | RE_CONTEXT_INDEP_OPS | RE_NO_BK_PARENS | RE_NO_BK_VBAR;

// The options of a row that change how its patterns compile and match.
enum { COMPILE_OPTIONS = ROW_NOCASE | ROW_UTF8 };

// The character type of UTF-8 text, for the rows that match characters instead of bytes; made at
// the first such row. Matching switches to it for the compile and the search of such a row and
// back to the C locale's bytes after them.
static locale_t utf8locale;

static locale_t useutf8(void)
{
    if (!utf8locale)
        utf8locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (!utf8locale)
        error("Faulty match expression: a UTF8 row needs the C.UTF-8 locale, which this server "
              "lacks");
    return uselocale(utf8locale);
}

// ---- the bound of the library's work ------------------------------------------------------
//
// A learner controls the answer, and with some patterns (back references after nested repeats)
// the library's time and memory grow exponentially with its length. So the compiles and
// searches of a request share one budget of CPU time (matchseconds), counted by a profiling
// timer that runs only while the library works, and the process may grow by at most
// matchmegabytes (its address space is bounded from the first compile on). When the timer runs
// out, its signal leaves the library where it stands and the request ends with an error page
// that names the question; as the library may have been stopped inside the heap, the page is
// written without it, and the process ends after it (a FastCGI worker too: matchingstopped).
// When the memory runs out, the library gives up, and the request ends the same way.

static sigjmp_buf boundjump;
static volatile sig_atomic_t bounded;  // the library works under the timer
static int stopped;  // a bound stopped the library in this process
// What each question's compiles and searches used of the budget in this request, in
// microseconds: the question that used most is the one the error page of the bound names.
enum { SPENT_MAX = 128 };
struct Spent {
    const Question *q;
    long usec;
};

// The matching of the request being served: set back by initmatching at the start of each.
struct MatchRequest {
    long budgetusec;                  // CPU microseconds left for the request; -1: none used yet
    long armedusec;                   // the budget the timer was started with
    const Question *matchedquestion;  // the question being marked
    Spent spent[SPENT_MAX];           // the first nspent of them
    int nspent;
    FILE *panelout;  // the panel being decided (decidingpanel)
    const Marking *panelmarking;
    const Question *takenback;  // the question whose answers the offer leaves out
    int panelwasopen;           // the panel of a question was being written
};
static MatchRequest thisrequest = {-1, 0, NULL, {}, 0, NULL, NULL, NULL, 0};

static void onbound(int)
{
    if (bounded)
        siglongjmp(boundjump, 1);
}

// A bound that cannot be set leaves the library unbounded on the learner's answer: the request
// ends before it is marked. (Before the library runs, so the heap is whole.)
[[noreturn]] static void unbounded(const char *what)
{
    bounded = 0;
    error("Answers cannot be marked on this server: the bound of matching could not be set (%s)",
          what);
}

// The address space is bounded once, at the first compile, by what the process holds then and
// matchmegabytes more. A build with AddressSanitizer keeps its shadow memory in the address
// space, so the bound would stop it at once: there the time bound alone holds.
static void boundmemory(void)
{
#if !NIVARO_ASAN
    static int done;
    if (done)
        return;
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        unbounded("/proc/self/statm");
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        unbounded("/proc/self/statm");
    buf[n] = '\0';
    char *end;
    unsigned long long pages = strtoull(buf, &end, 10);
    long pagesize = sysconf(_SC_PAGESIZE);
    if (end == buf || pagesize <= 0 || pages > (1ull << 40))
        unbounded("/proc/self/statm");
    unsigned long long limit =
        pages * (unsigned long long)pagesize + (unsigned long long)matchmegabytes * 1024 * 1024;
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) != 0)
        unbounded("getrlimit");
    if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > limit) {
        r.rlim_cur = (rlim_t)limit;
        if (setrlimit(RLIMIT_AS, &r) != 0)
            unbounded("setrlimit");
    }
    done = 1;
#endif
}

// Starts the timer for a compile or a search with what is left of the request's budget.
static void armbound(void)
{
    if (thisrequest.budgetusec < 0) {
        static int handled;
        if (!handled) {
            struct sigaction sa;
            memset(&sa, 0, sizeof sa);
            sa.sa_handler = onbound;
            sigemptyset(&sa.sa_mask);
            if (sigaction(SIGPROF, &sa, NULL) != 0)
                unbounded("sigaction");
            handled = 1;
        }
        thisrequest.budgetusec = (long)matchseconds * 1000000;
    }
    boundmemory();
    struct itimerval t;
    memset(&t, 0, sizeof t);
    t.it_value.tv_sec = thisrequest.budgetusec / 1000000;
    t.it_value.tv_usec = thisrequest.budgetusec % 1000000;
    thisrequest.armedusec = thisrequest.budgetusec;
    bounded = 1;  // before the timer starts: a budget nearly spent may run out at once
    if (setitimer(ITIMER_PROF, &t, NULL) != 0)
        unbounded("setitimer");
}

// Counts usec of the budget to the question being marked.
static void charge(long usec)
{
    for (int i = 0; i < thisrequest.nspent; i++) {
        if (thisrequest.spent[i].q == thisrequest.matchedquestion) {
            thisrequest.spent[i].usec += usec;
            return;
        }
    }
    if (thisrequest.nspent < SPENT_MAX)
        thisrequest.spent[thisrequest.nspent++] = Spent{thisrequest.matchedquestion, usec};
}

// The question whose matching used most of the budget; the one being marked on a tie.
static const Question *costliest(void)
{
    const Question *q = thisrequest.matchedquestion;
    long most = -1;
    for (int i = 0; i < thisrequest.nspent; i++) {
        const Spent *e = &thisrequest.spent[i];
        if (e->usec > most || (e->usec == most && e->q == thisrequest.matchedquestion)) {
            most = thisrequest.spent[i].usec;
            q = thisrequest.spent[i].q;
        }
    }
    return q;
}

// Stops the timer and keeps what is left of the budget.
static void disarmbound(void)
{
    struct itimerval zero, left;
    memset(&zero, 0, sizeof zero);
    memset(&left, 0, sizeof left);
    int failed = setitimer(ITIMER_PROF, &zero, &left);
    bounded = 0;
    if (failed != 0)
        unbounded("setitimer");
    long usec = (long)left.it_value.tv_sec * 1000000 + left.it_value.tv_usec;
    thisrequest.budgetusec = usec > 0 ? usec : 1;  // nothing left: the next call stops at once
    charge(thisrequest.armedusec - usec > 0 ? thisrequest.armedusec - usec : 0);
}


static void offer(void)
{
    if (hooks.matchingoffer && thisrequest.takenback)
        hooks.matchingoffer(pageout, thisrequest.takenback);
}

// Ends the request: the library took too long (or too much memory, `memory`) on this answer.
// The time named is that of the question whose matching used most of the request's budget (the
// one being marked used what was left when the timer ran out); the memory, the question being
// marked. The message is made in a buffer of its own and the page written without the heap:
// the panel being written is closed, and the learner is offered the page without that
// question's answers.
[[noreturn]] static void runaway(int memory)
{
    bounded = 0;
    stopped = memory ? MATCH_STOPPED_MEMORY : MATCH_STOPPED_TIME;
    thisrequest.panelwasopen = thisrequest.panelmarking && thisrequest.panelout;
    thisrequest.panelmarking = NULL;
    uselocale(LC_GLOBAL_LOCALE);
    if (!memory)
        charge(thisrequest.armedusec);
    thisrequest.takenback = memory ? thisrequest.matchedquestion : costliest();
    static char text[NAME_SIZE * 6 + 128];
    size_t n = 0;
    const Question *named = thisrequest.takenback;
    const char *id = named && named->question ? named->question : "";
    const char *parts[] = {"The pattern of question '", id,
                           memory ? "' needs too much memory for " : "' is too slow for ",
                           "this answer"};
    for (size_t i = 0; i < sizeof parts / sizeof parts[0]; i++) {
        for (const char *p = parts[i]; *p && n + 7 < sizeof text; p++) {
            // The identifier is the author's, escaped like any text of a message.
            const char *e = NULL;
            if (i == 1)
                e = *p == '&' ? "&amp;" : *p == '<' ? "&lt;" : *p == '>' ? "&gt;"
                    : *p == '"' ? "&#34;" : NULL;
            if (e) {
                size_t len = strlen(e);
                memcpy(text + n, e, len);
                n += len;
            } else {
                text[n++] = *p;
            }
        }
    }
    text[n] = '\0';
    if (thisrequest.panelwasopen && thisrequest.panelout == pageout)
        fputs("</table></center>\n", pageout);
    errormade(text, offer);
}

int matchingstopped(void)
{
    return stopped;
}

void matchingquestion(const Question *q)
{
    thisrequest.matchedquestion = q;
}

void decidingpanel(FILE *out, const Marking *m)
{
    thisrequest.panelout = out;
    thisrequest.panelmarking = m;
}

// A pattern list does not compile: the request ends with the library's message, after the rows
// of the panel decided so far.
[[noreturn]] static void faultypattern(const char *failure)
{
    if (thisrequest.panelmarking) {
        const Marking *m = thisrequest.panelmarking;
        thisrequest.panelmarking = NULL;
        printmarking(thisrequest.panelout, m);
    }
    error("Faulty match expression: %s", failure);
}

void initmatching(void)
{
    thisrequest.budgetusec = -1;  // each request has a budget of its own
    thisrequest.nspent = 0;
    thisrequest.matchedquestion = NULL;
    thisrequest.panelout = NULL;
    thisrequest.panelmarking = NULL;
    thisrequest.takenback = NULL;
    thisrequest.panelwasopen = 0;
    re_set_syntax(patternsyntax);
}

// Compiles an expression into `re` under the bound and keeps it, for a row of the given options:
// NOCASE through a translation table that folds the letters of the C locale (or the library's
// own case folding of characters for a UTF8 row), UTF8 in the UTF-8 locale. A list that does
// not compile ends the request with the library's message. What may fail on its own is done
// before the timer starts.
__attribute__((noinline)) static struct re_pattern_buffer *boundedcompile(const char *expr,
                                                                        size_t len, int options)
{
    resetpattern();
    if (options & ROW_NOCASE && !(options & ROW_UTF8)) {
        // The library owns the table from here on: regfree releases it with the pattern.
        char *table = (char *)malloc(256);
        if (!table)
            error("Out of memory compiling a pattern");
        for (int c = 0; c < 256; c++)
            table[c] = (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        re.translate = (RE_TRANSLATE_TYPE)table;
    }
    locale_t volatile was = (locale_t)0;  // kept across the jump of the bound
    if (options & ROW_UTF8) {
        was = useutf8();
        if (options & ROW_NOCASE)
            re_set_syntax(patternsyntax | RE_ICASE);
    }
    if (sigsetjmp(boundjump, 0))
        runaway(0);
    armbound();
    errno = 0;
    const char *failure = re_compile_pattern(expr, len, &re);
    int failed = errno;
    disarmbound();
    re_set_syntax(patternsyntax);
    if (options & ROW_UTF8)
        uselocale(was);
    if (failure && failed == ENOMEM)
        runaway(1);
    if (failure)
        faultypattern(failure);
    return keepcompiled(expr, len, options);
}

// Searches the answer under the bound; returns what re_search returns.
__attribute__((noinline)) static int boundedsearch(struct re_pattern_buffer *pattern,
                                                   const char *answer, size_t len, int options)
{
    locale_t volatile was = (locale_t)0;  // kept across the jump of the bound
    if (options & ROW_UTF8)
        was = useutf8();
    if (sigsetjmp(boundjump, 0))
        runaway(0);
    armbound();
    errno = 0;
    int found = (int)re_search(pattern, answer, (regoff_t)len, 0, (regoff_t)len, NULL);
    int failed = errno;
    disarmbound();
    if (options & ROW_UTF8)
        uselocale(was);
    if (found == -2 && failed == ENOMEM)
        runaway(1);
    return found;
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

// Characters with a meaning of their own in an alternative.
static int isplain(const char *alt)
{
    for (const char *p = alt; *p; p++) {
        switch (*p) {
        case '\\': case '.': case '[': case ']': case '*': case '+': case '?':
        case '(': case ')': case '^': case '$':
            return 0;
        default:
            break;
        }
    }
    return 1;
}

// "^alt$" for a plain alternative: from the first character of the answer.
// `nocase`: the letters of the C locale are compared without regard to case, as the translation
// table of a NOCASE row folds them.
static int plainmatch(const char *alt, size_t altlen, const char *answer, int nocase)
{
    int same = nocase ? strncasecmp(answer, alt, altlen) == 0 : strncmp(answer, alt, altlen) == 0;
    return same && (answer[altlen] == 0 || answer[altlen] == '\n');
}

// Where the bracket list that opens at expr[open] ('[') ends, read as the library reads it: an
// optional '^', then elements up to the ']' that closes the list. The first element may be a
// ']' of its own; "[." and "[=" open a collating or equivalence element that runs to ".]" or
// "=]", so a ']' inside one does not close the list; any other '[' (also "[:", there being no
// named classes) is an ordinary member; a backslash is an ordinary member. Returns the offset of
// the closing ']', or len when the list is not closed (the library then refuses the expression).
static size_t listend(const char *expr, size_t len, size_t open)
{
    enum { ELEMENT_NAME_MAX = 32 };  // the library's bound on the name of an element
    size_t p = open + 1;
    if (p < len && expr[p] == '^')
        p++;
    for (int first = 1;; first = 0) {
        if (p >= len)
            return len;
        if (!first && expr[p] == ']')
            return p;
        int equivalence = 0;
        for (int end = 0; end < 2; end++) {  // the start of a range, then its end
            if (expr[p] == '[' && p + 1 < len && (expr[p + 1] == '.' || expr[p + 1] == '=')) {
                char delim = expr[p + 1];
                equivalence = delim == '=';
                p += 2;
                if (p >= len)
                    return len;
                for (int n = 0;; n++) {
                    if (n >= ELEMENT_NAME_MAX)
                        return len;
                    char c = expr[p++];
                    if (p >= len)
                        return len;
                    if (c == delim && expr[p] == ']')
                        break;
                }
                p++;
            } else {
                p++;
            }
            if (p >= len)
                return len;
            // A '-' between two elements makes a range; one before the closing ']' (or after an
            // equivalence element) is read as an element of its own.
            if (end || equivalence || expr[p] != '-' || p + 1 >= len || expr[p + 1] == ']')
                break;
            p++;
        }
    }
}

// A run of repeat operators acts as one operator: '*' when the run holds a '*', or both a '+' and
// a '?'; otherwise '+' or '?'. The library would instead nest one repeat in the next, which
// costs time and memory exponential in the length of the run ("a?+++++++" is an author's slip
// that would stall the request), and it does not even match what the nesting means ("($x)?+"
// lets it match "x"), so each run is written as its one operator before compiling. Escaped
// characters and bracket lists are copied as they stand; the lists are read as the library
// reads them, also where one runs on across the '|' of the joined alternatives.
static size_t collapseruns(char *expr, size_t len)
{
    size_t w = 0;
    for (size_t r = 0; r < len;) {
        char c = expr[r];
        if (c == '\\') {
            expr[w++] = expr[r++];
            if (r < len)
                expr[w++] = expr[r++];
        } else if (c == '[') {
            size_t end = listend(expr, len, r);
            size_t to = end < len ? end + 1 : len;
            memmove(expr + w, expr + r, to - r);
            w += to - r;
            r = to;
        } else if (c == '*' || c == '+' || c == '?') {
            int star = 0, plus = 0, query = 0;
            while (r < len && (expr[r] == '*' || expr[r] == '+' || expr[r] == '?')) {
                star |= expr[r] == '*';
                plus |= expr[r] == '+';
                query |= expr[r] == '?';
                r++;
            }
            expr[w++] = star || (plus && query) ? '*' : plus ? '+' : '?';
        } else {
            expr[w++] = expr[r++];
        }
    }
    return w;
}

static size_t addalternative(char *expr, size_t len, const char *alt, size_t altlen)
{
    if (len > 0)
        expr[len++] = '|';
    expr[len++] = '^';
    memcpy(expr + len, alt, altlen);
    len += altlen;
    expr[len++] = '$';
    return len;
}

int textmatch(const char *patterns, const char *answer)
{
    return matchpattern(patterns, answer, 0);
}

int matchpattern(const char *patterns, const char *answer, int options)
{
    options &= COMPILE_OPTIONS;
    if (!patterns || !*patterns || !answer || !*answer)
        return 0;

    // A list made only of "|" has no alternative, so like an empty list it sets no condition.
    size_t alternatives = countalternatives(patterns);
    if (alternatives == 0)
        return 0;

    // The expression is never longer than the list plus "^", "$" and "|" for each alternative
    // (the separators of the list make room for the joining "|"s).
    size_t listlen = strlen(patterns);
    lastexpr = "";  // the buffers below may move
    size_t exprsize = listlen + 3 * alternatives + 1;
    char *copy, *expr, *compiled;
    if (listlen + 1 + 2 * exprsize <= sizeof worklines) {
        copy = worklines;
        expr = copy + listlen + 1;
        compiled = expr + exprsize;
    } else {
        copy = workbuffer(worklines, &longcopy, &longcopysize, listlen + 1);
        expr = workbuffer(worklines + LINE_SIZE, &longexpr, &longexprsize, exprsize);
        compiled = workbuffer(worklines + 2 * LINE_SIZE, &longcompiled, &longcompiledsize, exprsize);
    }
    memcpy(copy, patterns, listlen + 1);

    size_t len = 0;
    size_t compiledlen = 0;
    int accepted = 0;
    // A back reference counts groups across the whole expression: with one in the list, the
    // alternatives with groups stay in the library's expression so that no number changes.
    int groups = strchr(patterns, '\\') == NULL;
    int crossing = 0;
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
        len = addalternative(expr, len, alt, altlen);
        int simple = 0;
        if (!(options & ROW_UTF8) && isplain(alt)) {
            simple = plainmatch(alt, altlen, answer, options & ROW_NOCASE);
        } else if (options || !hooks.simplematching || !simplematch(alt, answer, groups, &simple)) {
            compiledlen = addalternative(compiled, compiledlen, alt, altlen);
            if (strpbrk(alt, "[]()"))
                crossing = 1;
            continue;
        }
        if (simple)
            accepted = 1;
    }
    expr[len] = 0;
    lastexpr = expr;
    if (crossing) {
        // A list or group of an alternative left to the library may run on into the following
        // alternatives of the joined expression ("[|x|]" is one list): then the expression is
        // only what it is whole, and it is compiled whole.
        memcpy(compiled, expr, len);
        compiledlen = len;
        accepted = 0;
    }
    if (compiledlen == 0)
        return accepted ? 0 : -1;
    compiledlen = collapseruns(compiled, compiledlen);
    compiled[compiledlen] = 0;

    // The rest is compiled even when a plain alternative accepted the answer: a list that does
    // not compile is faulty whatever the answer.
    struct re_pattern_buffer *pattern = findkept(compiled, compiledlen, options);
    if (!pattern)
        pattern = boundedcompile(compiled, compiledlen, options);
    if (accepted)
        return 0;

    size_t answerlen = strlen(answer);
    if (answerlen > INT_MAX)
        return -1;
    int found = boundedsearch(pattern, answer, answerlen, options);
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
    // always holds it whole; a short one (most are) on the stack.
    char local[NAME_SIZE];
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
