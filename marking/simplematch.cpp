// simplematch.cpp: a small matcher for the alternatives that use only the common part of the
// pattern syntax: ordinary characters, '.', bracket lists, groups, and '*', '+' or '?' after an
// item. Compiling such an alternative with the regular-expression library costs far more than
// matching it, and a request marks many of them, so they are matched here instead.
//
// alternative -> item* ; item -> atom ('*' | '+' | '?')? ; atom -> char | '.' | list | '(' item+ ')'
//
// Anything else (a backslash, an anchor inside the alternative, a run of repeat operators, a
// repeat operator with nothing before it, an empty or unbalanced group, a list that holds '['
// or a byte outside printable ASCII, a ']' outside a list, an alternative longer than
// SIMPLE_MAX) is left to the library, so that this matcher never has to decide a case whose
// meaning is subtle. What it matches is what the library matches for "^alternative$" from the
// first character of the answer: the alternative must match a prefix of the answer that is
// followed by the end of the answer or by a line feed (where '$' matches).
#include <string.h>

#include "marking.h"

enum {
    SIMPLE_MAX = 256,                 // longest alternative matched here
    SIMPLE_STATES = 2 * SIMPLE_MAX + 2,
};

// A state of the automaton: a byte set to consume, a fork, a plain jump, or the end.
enum { S_SET, S_SPLIT, S_JUMP, S_END };

struct SimpleState {
    int kind;
    int out, out2;           // following states (out2: second branch of a fork)
    unsigned char set[32];   // S_SET: the bytes it consumes
};

// The automaton of the alternative being matched: working storage of one call of simplematch,
// built anew by each call, process-wide only so that no call allocates or clears it.
static SimpleState states[SIMPLE_STATES];
static int nstates;

// A piece of automaton under construction: its first state and the list of dangling exits,
// threaded through the `out` (or `out2`) fields they will be patched into.
struct Fragment {
    int start;
    int exits;  // head of the dangling list: state * 2 + (0: out, 1: out2); -1: none
};

static int newstate(int kind)
{
    if (nstates >= SIMPLE_STATES)
        return -1;
    SimpleState *s = &states[nstates];
    s->kind = kind;
    s->out = s->out2 = -1;
    memset(s->set, 0, sizeof s->set);
    return nstates++;
}

static int *exitslot(int e)
{
    return e & 1 ? &states[e >> 1].out2 : &states[e >> 1].out;
}

static void patch(int exits, int to)
{
    while (exits >= 0) {
        int *slot = exitslot(exits);
        int next = *slot;
        *slot = to;
        exits = next;
    }
}

static int joinexits(int a, int b)
{
    if (a < 0)
        return b;
    int e = a;
    for (;;) {
        int *slot = exitslot(e);
        if (*slot < 0) {
            *slot = b;
            return a;
        }
        e = *slot;
    }
}

static void addbyte(SimpleState *s, unsigned char c)
{
    s->set[c >> 3] |= (unsigned char)(1u << (c & 7));
}

static int inset(const SimpleState *s, unsigned char c)
{
    return s->set[c >> 3] & (1u << (c & 7));
}

static int isprintascii(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E;
}

// list -> '[' '^'? ']'? (byte | byte '-' byte)* '-'? ']'
// Returns the position after the list, or null when it is not one this matcher takes.
static const char *parselist(const char *p, SimpleState *s)
{
    p++;  // '['
    int negate = 0;
    if (*p == '^') {
        negate = 1;
        p++;
    }
    int first = 1;
    for (;;) {
        unsigned char c = (unsigned char)*p;
        if (c == 0 || c == '[' || c == '\\' || !isprintascii(c))
            return NULL;
        if (c == ']' && !first)
            break;
        if (c == '-' && !first && p[1] != ']')
            return NULL;  // a '-' that could begin or end a range: left to the library
        if (p[1] == '-' && p[2] != ']' && p[2] != 0) {
            unsigned char to = (unsigned char)p[2];
            if (to == '[' || to == '\\' || !isprintascii(to))
                return NULL;
            for (int b = c; b <= to; b++)
                addbyte(s, (unsigned char)b);  // a range that ends before it starts adds nothing
            p += 3;
            if (*p == '-' && p[1] != ']')
                return NULL;
        } else {
            addbyte(s, c);
            p++;
        }
        first = 0;
    }
    if (negate)
        for (int i = 0; i < 32; i++)
            s->set[i] = (unsigned char)~s->set[i];
    return p + 1;
}

static const char *parseseq(const char *p, Fragment *out, int depth);

// item -> atom quantifier?
static const char *parseitem(const char *p, Fragment *out, int depth)
{
    Fragment atom;
    unsigned char c = (unsigned char)*p;
    if (c == '(') {
        if (depth > 32)
            return NULL;
        p = parseseq(p + 1, &atom, depth + 1);
        if (!p || *p != ')')
            return NULL;
        p++;
    } else {
        int s = newstate(S_SET);
        if (s < 0)
            return NULL;
        if (c == '.') {
            memset(states[s].set, 0xFF, sizeof states[s].set);
            states[s].set['\n' >> 3] &= (unsigned char)~(1u << ('\n' & 7));
            p++;
        } else if (c == '[') {
            p = parselist(p, &states[s]);
            if (!p)
                return NULL;
        } else if (c == '\\' || c == '^' || c == '$' || c == ']' || c == ')' || c == '*' ||
                   c == '+' || c == '?' || c == 0) {
            return NULL;
        } else {
            addbyte(&states[s], c);
            p++;
        }
        atom.start = s;
        atom.exits = s * 2;
    }

    char q = *p;
    if (q != '*' && q != '+' && q != '?') {
        *out = atom;
        return p;
    }
    p++;
    if (*p == '*' || *p == '+' || *p == '?')
        return NULL;  // a run of repeat operators
    int fork = newstate(S_SPLIT);
    if (fork < 0)
        return NULL;
    states[fork].out = atom.start;
    if (q == '*') {          // fork -> atom -> fork; fork -> on
        patch(atom.exits, fork);
        out->start = fork;
        out->exits = fork * 2 + 1;
    } else if (q == '+') {   // atom -> fork -> atom; fork -> on
        patch(atom.exits, fork);
        out->start = atom.start;
        out->exits = fork * 2 + 1;
    } else {                 // fork -> atom -> on; fork -> on
        out->start = fork;
        out->exits = joinexits(atom.exits, fork * 2 + 1);
    }
    return p;
}

// seq -> item+ (up to ')' or the end)
static const char *parseseq(const char *p, Fragment *out, int depth)
{
    int have = 0;
    Fragment whole = {-1, -1};
    while (*p && *p != ')') {
        Fragment f;
        p = parseitem(p, &f, depth);
        if (!p)
            return NULL;
        if (!have) {
            whole = f;
            have = 1;
        } else {
            patch(whole.exits, f.start);
            whole.exits = f.exits;
        }
    }
    if (!have)
        return NULL;  // an empty alternative or group
    *out = whole;
    return p;
}

// Builds the automaton of an alternative. Returns 0 when the alternative is not one this
// matcher takes. With `groups` clear, an alternative with a group is not taken either (group
// numbers of the other alternatives must not change when this one is left out of the
// library's expression).
static int simplecompile(const char *alt, int groups)
{
    if (strlen(alt) > SIMPLE_MAX)
        return 0;
    if (!groups && strchr(alt, '('))
        return 0;
    nstates = 0;
    Fragment f;
    const char *end = parseseq(alt, &f, 0);
    if (!end || *end)
        return 0;  // a ')' without its '(' ends the parse early
    int fin = newstate(S_END);
    if (fin < 0)
        return 0;
    patch(f.exits, fin);
    return f.start + 1;  // 1-based, so that 0 means "not taken"
}

// The set of states being simulated, with the step at which each was last added: working
// storage of one call as above; `stamp` runs on from call to call, so that no call clears mark.
static int current[SIMPLE_STATES], next[SIMPLE_STATES];
static int mark[SIMPLE_STATES];
static int stamp;
static int stack[2 * SIMPLE_STATES + 2];  // every state taken pushes at most two more

// Starts a new set: a new stamp, so that no state counts as added yet.
static void newset(void)
{
    if (stamp == 0x7fffffff) {
        memset(mark, 0, sizeof mark);
        stamp = 0;
    }
    stamp++;
}

// Adds a state and every state reached from it without consuming a byte.
static void addstate(int *list, int *n, int s)
{
    int top = 0;
    stack[top++] = s;
    while (top > 0) {
        int t = stack[--top];
        if (t < 0 || mark[t] == stamp)
            continue;
        mark[t] = stamp;
        const SimpleState *st = &states[t];
        if (st->kind == S_SPLIT) {
            stack[top++] = st->out2;
            stack[top++] = st->out;
        } else if (st->kind == S_JUMP) {
            stack[top++] = st->out;
        } else {
            list[(*n)++] = t;
        }
    }
}

// Whether the automaton matches a prefix of the answer that ends at the end of the answer or
// before a line feed.
static int simpleaccepts(int start, const char *answer)
{
    int n = 0;
    newset();
    addstate(current, &n, start);
    for (const unsigned char *a = (const unsigned char *)answer;; a++) {
        if (*a == 0 || *a == '\n')
            for (int i = 0; i < n; i++)
                if (states[current[i]].kind == S_END)
                    return 1;
        if (*a == 0 || n == 0)
            return 0;
        int m = 0;
        newset();
        for (int i = 0; i < n; i++) {
            const SimpleState *st = &states[current[i]];
            if (st->kind == S_SET && inset(st, *a))
                addstate(next, &m, st->out);
        }
        memcpy(current, next, sizeof current[0] * (size_t)m);
        n = m;
    }
}

int simplematch(const char *alt, const char *answer, int groups, int *accepted)
{
    int start = simplecompile(alt, groups);
    if (!start)
        return 0;
    *accepted = simpleaccepts(start - 1, answer);
    return 1;
}
