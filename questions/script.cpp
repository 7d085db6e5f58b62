// script.cpp: the question script loader (.qsc files) and the entity coding of script texts.
//
// A script is a sequence of Questions; a Question is a sequence of tags, each a tag name between
// an opening and a closing delimiter followed by its text, which runs to the next opening
// delimiter or the end of the file. Angle form: <NAME>text. Bar form: |NAME|text, chosen when a
// Question begins with '|'.
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "questions.h"

// The names are held in the table itself, and the table is aligned so that no name lies near
// the end of a memory page, where the C library's string comparison takes a slower path: the
// cost of reading a tag does not depend on where the program's constants happen to fall.
struct TagName {
    char name[16];  // at most 15 characters: see tagkey
    int action;     // TAG_ kind
    int rules;      // TAGRULE_ rules (the same for every name of a kind)
};

enum {
    R_ROW = TAGRULE_ROW,
    R_OPT = TAGRULE_OPTION,
    R_EXTRA = TAGRULE_EXTRAROW,
    R_NEXT = TAGRULE_NEXTROW,
    R_SKIM = TAGRULE_SKIM,
};

// The tags of the format: what each does, and the rules that the loader (applytag), its skim
// (skimquestion) and the checker (through ScriptEvent) read here. A new tag is a line here,
// a case of applytag, and a field of the record. Tag names are compared exactly and
// case-sensitively.
alignas(1024) static constexpr TagName tagnames[] = {  // at most TAGS_MAX entries: see TagSet
    {"QUESTION", TAG_QUESTION, R_SKIM},
    {"ASK", TAG_ASK, 0},
    {"HELP", TAG_HELP, 0},
    {"COMMENT", TAG_COMMENT, 0},
    {"CONGRAT", TAG_CONGRAT, 0},
    {"ROW", TAG_NOTHING, 0},
    {"ENDROW", TAG_ENDROW, R_NEXT | R_SKIM},
    {"/ROW", TAG_ENDROW, R_NEXT | R_SKIM},
    {"STYLE", TAG_STYLE, R_ROW},
    {"CORRECT", TAG_CORRECT, R_ROW},
    {"NUMERIC", TAG_NUMERIC, R_ROW},
    {"INITIAL", TAG_INITIAL, R_ROW},
    {"PROMPT", TAG_PROMPT, R_ROW},
    {"MATCH", TAG_MATCH, R_ROW | R_EXTRA | R_SKIM},
    {"EXPLAIN", TAG_EXPLAIN, R_ROW},
    {"MISSED", TAG_MISSED, R_ROW},
    {"MARK", TAG_MARK, R_ROW},
    {"NUMBER", TAG_NUMBER, R_ROW | R_OPT | R_EXTRA | R_SKIM},
    {"UNIT", TAG_UNIT, R_ROW | R_OPT},
    {"NOCASE", TAG_NOCASE, R_ROW | R_OPT},
    {"TRIM", TAG_TRIM, R_ROW | R_OPT},
    {"UTF8", TAG_UTF8, R_ROW | R_OPT},
    {"SHOW", TAG_SHOW, R_ROW},
    {"ENDASK", TAG_NOTHING, 0},
    {"/ASK", TAG_NOTHING, 0},
    {"ENDQUESTION", TAG_ENDQUESTION, R_SKIM},
    {"/QUESTION", TAG_ENDQUESTION, R_SKIM},
    {"TRIES", TAG_TRIES, 0},
    {"HINT", TAG_HINT, 0},
    {"PENALTY", TAG_PENALTY, 0},
};
enum { TAG_ENTRIES = sizeof tagnames / sizeof tagnames[0] };

// The rules of each kind, from the table.
struct KindRules {
    int of[TAG_KINDS];
};

constexpr KindRules makekindrules()
{
    KindRules k = {};
    for (const TagName &t : tagnames)
        k.of[t.action] |= t.rules;
    return k;
}

static constexpr KindRules kindrules = makekindrules();

constexpr bool samerules()  // every name of a kind has its kind's rules
{
    for (const TagName &t : tagnames)
        if (t.rules != kindrules.of[t.action])
            return false;
    // The skim takes these three as moving no row.
    return kindrules.of[TAG_NOTHING] == 0 && kindrules.of[TAG_ENDQUESTION] == TAGRULE_SKIM &&
           kindrules.of[TAG_QUESTION] == TAGRULE_SKIM;
}
static_assert(samerules(), "the rules belong to the kind of a tag");

int tagrules(int tag)
{
    return tag >= 0 && tag < TAG_KINDS ? kindrules.of[tag] : 0;
}

const char *scripttagname(int index, int *tag)
{
    if (index < 0 || index >= TAG_ENTRIES)
        return NULL;
    if (tag)
        *tag = tagnames[index].action;
    return tagnames[index].name;
}


// A set of entries of tagnames, one bit each. A word of 64 bits is read, masked and counted
// as fast as one of 32; a table of more entries than it holds needs a wider set (and the
// lookups below a loop over its words).
typedef uint64_t TagSet;
enum { TAGS_MAX = 64 };
static_assert((int)TAG_ENTRIES <= (int)TAGS_MAX, "one bit per tag name");

// A tag name of at most 15 characters as the two words of its 16 bytes, padded with zeros: the
// keys of the table's names, and a name read is compared with a candidate in two steps.
struct TagKey {
    uint64_t lo, hi;
};

// The index of the tag names, made by the compiler, in one block that no page boundary cuts:
// `byfirst` has a bit for each entry of tagnames that begins with the character, `bylength`
// one for each entry of that many characters, and `keys` holds the keys of the entries (the
// bytes of a name in the order of memory, as tagkey reads them). A name read is compared only
// with the entries whose bits it has in both, mostly one.
struct TagIndex {
    TagSet byfirst[256];
    TagSet bylength[16];
    TagSet skimmed;  // the entries whose tags the skim follows (TAGRULE_SKIM)
    TagKey keys[TAGS_MAX];
};

constexpr TagIndex maketagindex()
{
    TagIndex x = {};
    for (size_t i = 0; i < sizeof tagnames / sizeof tagnames[0]; i++) {
        const char *name = tagnames[i].name;
        int len = 0;
        while (name[len])
            len++;
        for (int b = 0; b < len; b++) {
            uint64_t byte = (unsigned char)name[b];
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            int shift = 8 * (b % 8);
#else
            int shift = 8 * (7 - b % 8);
#endif
            if (b < 8)
                x.keys[i].lo |= byte << shift;
            else
                x.keys[i].hi |= byte << shift;
        }
        x.byfirst[(unsigned char)name[0]] |= (TagSet)1 << i;
        x.bylength[len] |= (TagSet)1 << i;
        if (tagnames[i].rules & TAGRULE_SKIM)
            x.skimmed |= (TagSet)1 << i;
    }
    return x;
}

alignas(4096) static constexpr TagIndex tagindex = maketagindex();
static_assert(sizeof tagindex <= 4096, "the index within one aligned block");

// 16 bytes that keep a byte, then 16 that clear it: from byte 16 - n on, a mask of n bytes
// kept, whatever the order of bytes in a word.
static const unsigned char keepbytes[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                            0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

__attribute__((always_inline)) static inline TagKey keepmask(int n)
{
    TagKey m;
    memcpy(&m, keepbytes + 16 - n, sizeof m);
    return m;
}

// Whether a word holds a zero byte.
__attribute__((always_inline)) static inline int haszerobyte(uint64_t v)
{
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

// The key of the tag name of *len characters at name, which has 16 bytes that may be read;
// as in a C string, the name ends at a zero byte within it (`zeros`: the name may hold one),
// and *len becomes the length up to there. Returns 0 when the name is empty or longer than any
// of the table's.
__attribute__((always_inline)) static inline int tagkey(const char *name, int *len, int zeros,
                                                       TagKey *key)
{
    int n = *len < (int)sizeof(TagKey) ? *len : (int)sizeof(TagKey);
    TagKey k, m = keepmask(n);
    memcpy(&k, name, sizeof k);
    if (zeros && (haszerobyte(k.lo | ~m.lo) || haszerobyte(k.hi | ~m.hi))) {
        n = (int)strnlen(name, (size_t)n);
        m = keepmask(n);
    }
    if (n == 0 || n >= (int)sizeof(TagKey))
        return 0;
    key->lo = k.lo & m.lo;
    key->hi = k.hi & m.hi;
    *len = n;
    return 1;
}

// Inlined, as are clearrows and readupto: the reader runs them for every tag of every script.
// name holds the tag name read, of len characters, and 16 bytes that may be read; `zeros` as
// for tagkey. Returns the entry of tagnames, -1 for a name that is none.
__attribute__((always_inline)) static inline int tagentry(const char *name, int len, int zeros)
{
    TagKey k;
    if (!tagkey(name, &len, zeros, &k))
        return -1;
    TagSet set = tagindex.byfirst[(unsigned char)name[0]] & tagindex.bylength[len];
    for (; set; set &= set - 1) {
        int i = __builtin_ctzll(set);
        if (tagindex.keys[i].lo == k.lo && tagindex.keys[i].hi == k.hi)
            return i;
    }
    return -1;
}

__attribute__((always_inline)) static inline int tagaction(const char *name, int len, int zeros)
{
    int i = tagentry(name, len, zeros);
    return i >= 0 ? tagnames[i].action : TAG_NOTHING;
}

// Tells the observer what was just read; called only when scripthook is set. name, when given,
// holds 16 bytes that may be read.
static void tell(int event, const TextStream *in, int open, const char *name, const char *text,
                 const Question *q, int row)
{
    int i = name ? tagentry(name, (int)strnlen(name, sizeof(TagKey)), 1) : -1;
    int tag = i >= 0 ? tagnames[i].action : TAG_NOTHING;
    ScriptEvent e = {event, in, open, name, text, q, row, tag, kindrules.of[tag], i >= 0};
    hooks.scripthook(&e);
}

[[noreturn]] static void formaterror(void)
{
    error("Format error on input question script");
}

// The reader's buffer, process-wide: it holds the script being read (what the request read of
// it is in the Quiz record: scriptfile, scriptwhole, scriptzeros, skimtail).
static TextStream script;

int scripttextplaced(const char *text)
{
    uintptr_t at = (uintptr_t)text, first = (uintptr_t)script.store;
    return text && at >= first && at < first + sizeof script.store;
}

// Releases a text of a record unless it lies in the script's buffer.
static void releaseowned(char *text)
{
    if (!scripttextplaced(text))
        free(text);
}

// Replaces a text field of a record with text: the text itself when it lies in the script's
// buffer, otherwise a heap copy.
static void settext(char **field, char *text, int placed)
{
    releaseowned(*field);
    *field = placed ? text : strsave(text);
}

// Powers of ten that a double holds exactly.
static const double exactpowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
enum {
    EXACT_POWER_MAX = 22,   // the last of them
    EXACT_DIGITS_MAX = 15,  // digits whose number is always below 2^53, so exact in a double
};

// The mark of a MARK text: leading white space is skipped and the longest prefix made of an
// optional sign, digits with an optional decimal point and an optional exponent is converted;
// a text without such a prefix gives 0. The text is restored before returning.
//
// A number of at most 15 digits whose decimal point and exponent move it by at most 22 places
// is converted with one multiplication or division of two doubles that hold their values
// exactly, which rounds as strtod does; any other goes to strtod.
static double readmark(char *text)
{
    char *p = text;
    while (iswhite((unsigned char)*p))
        p++;
    char *start = p;
    int negative = *p == '-';
    if (*p == '+' || *p == '-')
        p++;
    int digits = 0;
    int after = 0;           // digits after the decimal point
    unsigned long long m = 0;  // the digits as a number, while there are few enough
    while (isdigit((unsigned char)*p)) {
        if (digits < EXACT_DIGITS_MAX)
            m = m * 10 + (unsigned long long)(*p - '0');
        p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (isdigit((unsigned char)*p)) {
            if (digits < EXACT_DIGITS_MAX)
                m = m * 10 + (unsigned long long)(*p - '0');
            p++;
            digits++;
            after++;
        }
    }
    if (digits == 0)
        return 0;
    int exponent = 0;
    int exact = digits <= EXACT_DIGITS_MAX;
    if (*p == 'e' || *p == 'E') {
        char *e = p + 1;
        int minus = *e == '-';
        if (*e == '+' || *e == '-')
            e++;
        if (isdigit((unsigned char)*e)) {
            int n = 0;
            while (isdigit((unsigned char)*e)) {
                if (n < 3)
                    exponent = exponent * 10 + (*e - '0');
                n++;
                e++;
            }
            if (n >= 3)
                exact = 0;  // far from the places an exact conversion reaches
            if (minus)
                exponent = -exponent;
            p = e;
        }
    }
    int places = exponent - after;
    if (exact && places >= -EXACT_POWER_MAX && places <= EXACT_POWER_MAX) {
        double v = (double)m;
        v = places >= 0 ? v * exactpowers[places] : v / exactpowers[-places];
        return negative ? -v : v;
    }
    char saved = *p;
    *p = '\0';
    double value = strtod(start, NULL);
    *p = saved;
    return value;
}

// A whole number written alone, blanks around it allowed; -1 for anything else.
static int readwhole(const char *text)
{
    const char *end;
    const char *p = text;
    while (iswhite((unsigned char)*p))
        p++;
    int n = readdigits(p, &end);
    while (iswhite((unsigned char)*end))
        end++;
    return end != p && *end == '\0' ? n : -1;
}

// TRIES N -> the answers a question takes: N from 2 to TRIES_MAX; 0 (marked at its first
// answer, as without the tag) for 1 and for anything else, which nivaro-check reports.
static int readtries(const char *text)
{
    int n = readwhole(text);
    return n >= 2 && n <= TRIES_MAX ? n : 0;
}

// PENALTY P -> the marks a right answer loses for each earlier miss: a whole number from 0;
// anything else is 0 (nivaro-check reports it).
static int readpenalty(const char *text)
{
    int n = readwhole(text);
    return n > 0 ? n : 0;
}

// Releases whatever a Question read earlier left in the rows beyond its counted ones (tags after
// its last ENDROW, or a Question cut off by the end of the file), so that a record filled again
// starts from empty rows. The learner's answers are left alone.
__attribute__((always_inline)) static inline void clearrows(Question *q)
{
    int rows = q->rows < MAX_ROWS ? q->rows : MAX_ROWS;
    for (int i = 0; i < rows; i++) {
        Response *r = &q->resp[i];
        for (ResponseText t : responsetexts) {
            releaseowned(r->*t);
            r->*t = NULL;
        }
        r->style = 0;
        r->options = 0;
        r->mark = 0;
    }
}

// readupto: moves the bytes of the script up to the byte `stop` into buf (when buf is not null;
// skipped otherwise), searching the read-ahead a block at a time. Returns `stop` (consumed, not
// stored), TEXT_EOF at the end of the script, or READ_FULL when `max` bytes were stored and the
// next byte is neither (left unread).
enum { READ_FULL = -2 };

__attribute__((always_inline)) static inline int readupto(TextStream *in, int stop, char *buf, int max,
                                                         int *len)
{
    int n = 0;
    for (;;) {
        if (in->pos < in->len) {
            const unsigned char *start = in->buf + in->pos;
            size_t avail = in->len - in->pos;
            const unsigned char *hit = (const unsigned char *)memchr(start, stop, avail);
            size_t take = hit ? (size_t)(hit - start) : avail;
            if (buf) {
                if (take > (size_t)(max - n)) {
                    take = (size_t)(max - n);
                    memcpy(buf + n, start, take);
                    in->pos += take;
                    *len = max;
                    return READ_FULL;
                }
                memcpy(buf + n, start, take);
                n += (int)take;
            }
            in->pos += take;
            if (hit) {
                in->pos++;
                *len = n;
                return stop;
            }
            continue;
        }
        int c = textfill(in);  // the next block, or the end
        if (c == TEXT_EOF) {
            *len = n;
            return c;
        }
        textungetc(in);
    }
}

// A Question being read: its record, its current row, the delimiters of its form, and where
// the texts of its tags are collected.
struct ScanState {
    Question *q;
    int row;  // current row; MAX_ROWS once all rows are closed
    int open, close;
    // The texts of a script held whole in its buffer are ended in place and kept there: the
    // byte behind a text (its newline, the opening delimiter that ended it, which has been
    // consumed, or the spare byte behind the end of the script) becomes its terminator. The
    // text of ENDQUESTION is left as it is, since the next Question begins at the delimiter
    // behind it. An observer is shown copies, as from any other stream.
    int placed;
    // The opening delimiter that ended a text is kept here rather than put back on the stream;
    // only the one that ends the Question is put back, for the next Question to find.
    int pending;
    int textlen;  // of the text just read, its newline removed
    char name[TAGNAME_MAX + 1];
    char scratch[TEXT_MAX + 1];
};

// The first byte c of the `limit` bytes from at in the script's buffer, as an offset from at;
// -1 when there is none. The bytes are compared 16 at a time where 16 lie within the buffer;
// what such a block holds behind the limit is never taken.
__attribute__((always_inline)) static inline long findbyte(size_t at, size_t limit, int c)
{
    const unsigned char *from = script.store + at;
#ifdef __SSE2__
    const __m128i want = _mm_set1_epi8((char)c);
    // The blocks that lie within the buffer begin below `blocks`.
    size_t blocks = at + 16 <= sizeof script.store ? sizeof script.store - 15 - at : 0;
    if (blocks > limit)
        blocks = limit;
    size_t i = 0;
    for (; i < blocks; i += 16) {
        __m128i block = _mm_loadu_si128((const __m128i *)(const void *)(from + i));
        unsigned int bits = (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(block, want));
        if (bits) {
            size_t found = i + (size_t)__builtin_ctz(bits);
            return found < limit ? (long)found : -1;
        }
    }
    for (; i < limit; i++)  // the last bytes of the buffer
        if (from[i] == c)
            return (long)i;
    return -1;
#else
    const unsigned char *hit = (const unsigned char *)memchr(from, c, limit);
    return hit ? (long)(hit - from) : -1;
#endif
}

// The delimiters of a Question's form, as the searches of a script held whole use them, and the
// end of the script (script.len, kept here so that a search need not read it again).
struct Delims {
    int open, close;
    size_t end;
#ifdef __SSE2__
    __m128i opening, closing;  // each byte the delimiter
#endif
};

__attribute__((always_inline)) static inline Delims delims(int open, int close)
{
    Delims d;
    d.open = open;
    d.close = close;
    d.end = script.len;
#ifdef __SSE2__
    d.opening = _mm_set1_epi8((char)open);
    d.closing = _mm_set1_epi8((char)close);
#endif
    return d;
}

// The first byte c at or after `at` (at most the end) in the script held whole, as a position;
// the end of the script when there is none.
__attribute__((always_inline)) static inline size_t nextbyte(size_t at, int c, size_t end)
{
    long hit = findbyte(at, end - at, c);
    return hit < 0 ? end : at + (size_t)hit;
}

__attribute__((always_inline)) static inline size_t nextbyte(size_t at, int c)
{
    return nextbyte(at, c, script.len);
}

// The tag name that begins at pos in the script held whole: returns where it ends (its closing
// delimiter, or the end of the script when there is none) and sets *action to the action of
// its tag when that is one of the entries of tagnames in `wanted`, TAG_NOTHING otherwise. A
// name of fewer than 16 characters is found, and compared, in the 16 bytes from its start.
// `near` has room for a key: the copy of a name near the buffer's end.
__attribute__((always_inline)) static inline size_t placedname(size_t pos, const Delims *d,
                                                              TagSet wanted, int zeros,
                                                              int *action, char *near)
{
    int close = d->close;
    const char *buf = (const char *)script.store;
    size_t end = d->end, nameend;
    *action = TAG_NOTHING;
#ifdef __SSE2__
    if (pos + 16 <= sizeof script.store && !zeros) {
        __m128i name = _mm_loadu_si128((const __m128i *)(const void *)(buf + pos));
        unsigned int bits =
            (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(name, d->closing));
        if (end - pos < 16)
            bits &= (1u << (end - pos)) - 1;  // none of the bytes behind the script
        if (bits) {
            int n = __builtin_ctz(bits);
            TagSet set = n > 0 ? tagindex.byfirst[(unsigned char)buf[pos]] &
                                     tagindex.bylength[n] & wanted
                               : 0;
            if (set) {
                __m128i keep =
                    _mm_loadu_si128((const __m128i *)(const void *)(keepbytes + 16 - n));
                __m128i key = _mm_and_si128(name, keep);
                for (; set; set &= set - 1) {
                    int i = __builtin_ctzll(set);
                    __m128i entry =
                        _mm_loadu_si128((const __m128i *)(const void *)&tagindex.keys[i]);
                    if (_mm_movemask_epi8(_mm_cmpeq_epi8(key, entry)) == 0xffff) {
                        *action = tagnames[i].action;
                        break;
                    }
                }
            }
            return pos + (size_t)n;
        }
        nameend = end - pos > 16 ? nextbyte(pos + 16, close, end) : end;
    } else {
        nameend = nextbyte(pos, close, end);
    }
#else
    nameend = nextbyte(pos, close, end);
#endif
    int namelen = nameend - pos <= (size_t)TAGNAME_MAX ? (int)(nameend - pos) : TAGNAME_MAX;
    if (nameend < end &&
        (zeros || (namelen < (int)sizeof(TagKey) &&
                         (tagindex.byfirst[(unsigned char)buf[pos]] & tagindex.bylength[namelen] &
                          wanted)))) {
        const char *key = buf + pos;
        if (pos + sizeof(TagKey) > sizeof script.store) {
            memcpy(near, key, (size_t)namelen);
            key = near;
        }
        *action = tagaction(key, namelen, zeros);
    }
    return nameend;
}

// The end of the text that begins at pos in the script held whole: the next opening delimiter,
// or the end of the script when there is none. The bytes are compared 16 at a time where 16
// lie within the buffer; a delimiter in what such a block holds behind the script is none.
__attribute__((always_inline)) static inline size_t placedtext(size_t pos, const Delims *d)
{
    int open = d->open;
#ifdef __SSE2__
    size_t end = d->end;
    const char *buf = (const char *)script.store;
    const __m128i opening = d->opening;
    for (size_t at = pos; at < end; at += 16) {
        if (at > sizeof script.store - 16) {
            while (at < end && buf[at] != open)
                at++;
            return at;
        }
        __m128i block = _mm_loadu_si128((const __m128i *)(const void *)(buf + at));
        unsigned int bits = (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(block, opening));
        if (bits) {
            size_t found = at + (size_t)__builtin_ctz(bits);
            return found < end ? found : end;
        }
    }
    return end;
#else
    return nextbyte(pos, open, d->end);
#endif
}

// readtag for a script held whole in its buffer (s->placed): the name and the text are found
// where they lie, each with one search bounded by its longest length, and nothing is copied.
// The text is ended in place, unless the Question is only skimmed: the buffer is then left as
// it is.
__attribute__((always_inline)) static inline int readplaced(ScanState *s, int *action, char **text)
{
    size_t pos = script.pos, end = script.len;
    const int open = s->open;
    if (s->pending) {
        s->pending = 0;
    } else {
        pos = nextbyte(pos, open);
        if (pos == end) {
            script.pos = end;
            return 0;
        }
        pos++;
    }

    // The name stays where it is.
    int act;
    Delims d = delims(open, s->close);
    size_t nameend = placedname(pos, &d, ~(TagSet)0, quiz.scriptzeros, &act, s->name);
    if (nameend == end || nameend - pos > (size_t)TAGNAME_MAX)
        formaterror();  // the file ended in the tag name, or the name is too long
    *action = act;
    pos = nameend + 1;

    // The text runs to the next opening delimiter or the end, at most TEXT_MAX bytes.
    size_t textend = placedtext(pos, &d);
    if (textend - pos > (size_t)TEXT_MAX)
        formaterror();  // a text longer than TEXT_MAX
    char *t = (char *)script.store + pos;
    size_t len = textend - pos;
    if (textend < end) {
        pos = textend;
        if (act != TAG_ENDQUESTION) {
            pos++;  // consumed: the next tag begins here
            s->pending = 1;
        }  // the delimiter behind ENDQUESTION is left for the next Question to find
    } else {
        pos = end;
    }
    script.pos = pos;
    *text = t;
    if (act != TAG_ENDQUESTION) {
        if (len > 0 && t[len - 1] == '\n')
            len--;
        s->textlen = (int)len;
        t[len] = '\0';  // its newline, the delimiter behind it, or the spare byte at the end
    }
    return 1;
}

// Reads the next tag of the Question: sets *action and *text (ended, one newline removed; the
// text of ENDQUESTION is only read). Returns 0 when the script ends before another tag.
__attribute__((always_inline)) static inline int readtag(TextStream *in, ScanState *s, int *action,
                                                        char **text)
{
    if (s->placed)
        return readplaced(s, action, text);
    if (s->pending) {
        s->pending = 0;
    } else {
        int skipped;
        if (readupto(in, s->open, NULL, 0, &skipped) == TEXT_EOF)
            return 0;
    }
    if (hooks.scripthook)
        tell(SCRIPT_OPEN, in, s->open, NULL, NULL, s->q, s->row);

    int len = 0;
    if (readupto(in, s->close, s->name, TAGNAME_MAX, &len) != s->close)
        formaterror();  // the file ended in the tag name, or the name is too long
    s->name[len] = '\0';
    if (hooks.scripthook)
        tell(SCRIPT_NAME, in, s->open, s->name, NULL, s->q, s->row);

    *action = tagaction(s->name, len, 1);
    char *t = s->scratch;
    int c = readupto(in, s->open, t, TEXT_MAX, &len);
    if (c == READ_FULL)
        formaterror();  // a text longer than TEXT_MAX
    if (c == s->open) {
        if (*action == TAG_ENDQUESTION)
            textungetc(in);  // the delimiter is still in the read-ahead
        else
            s->pending = 1;
    }
    if (*action != TAG_ENDQUESTION || hooks.scripthook) {
        if (len > 0 && t[len - 1] == '\n')
            len--;
        s->textlen = len;
        t[len] = '\0';
        if (hooks.scripthook)
            tell(SCRIPT_TEXT, in, s->open, s->name, t, s->q, s->row);
    }
    *text = t;
    return 1;
}

// Adds the text of a UNIT tag to the row's list of units, each ended by a line feed.
static void addunit(Response *r, const char *unit)
{
    size_t had = r->units ? strlen(r->units) : 0;
    size_t len = strlen(unit);
    char *units = (char *)malloc(had + len + 2);
    if (!units)
        error("Out of memory reading a question script");
    if (had)
        memcpy(units, r->units, had);
    memcpy(units + had, unit, len);
    units[had + len] = '\n';
    units[had + len + 1] = '\0';
    releaseowned(r->units);
    r->units = units;
}

// How a tag moves the current row: not at all, to the next row, or to the extra row it opens.
enum { MOVE_NONE, MOVE_NEXT, MOVE_EXTRA };

// The rule of the rows, for the full read and the skim alike: `tested`, the current row has a
// MATCH or NUMBER already. A tag that writes to the current row or closes it, after the last
// row a Question can hold was closed, is a format error, as is an extra row beyond that last
// row.
__attribute__((always_inline)) static inline int moverow(int action, int *row, int tested)
{
    int rules = kindrules.of[action];
    if (!(rules & TAGRULE_INROW))
        return MOVE_NONE;
    if (*row >= MAX_ROWS)
        formaterror();  // a row tag after the last row a Question can hold was closed
    if (rules & TAGRULE_NEXTROW) {
        (*row)++;
        return MOVE_NEXT;
    }
    if ((rules & TAGRULE_EXTRAROW) && tested) {
        if (*row + 1 >= MAX_ROWS)
            formaterror();  // no row left for the extra row
        (*row)++;
        return MOVE_EXTRA;
    }
    return MOVE_NONE;
}

// Applies one tag read by readtag to the Question. Returns 1 when the tag completes it.
__attribute__((always_inline)) static inline int applytag(ScanState *s, int action, char *text)
{
    Question *q = s->q;
    int placed = s->placed;
    if (action == TAG_ENDQUESTION) {
        q->nresp = s->row;
        return 1;
    }
    Response *r = &q->resp[s->row < MAX_ROWS ? s->row : MAX_ROWS - 1];
    int move = moverow(action, &s->row, r->match != NULL);  // r is read only for a row's tag
    if (move != MOVE_NONE) {
        claimrow(q, s->row);
        if (move == MOVE_EXTRA) {
            r = &q->resp[s->row];
            r->style = STYLE_EXTRA;
        }
    }
    switch (action) {
    case TAG_QUESTION:
        settext(&q->question, HTMLdecode(text), placed);
        break;
    case TAG_ASK:
        settext(&q->ask, HTMLdecode(text), placed);
        break;
    case TAG_HELP:
        settext(&q->help, HTMLdecode(text), placed);
        break;
    case TAG_COMMENT:
        settext(&q->comment, HTMLdecode(text), placed);
        break;
    case TAG_CONGRAT:
        settext(&q->congrat, HTMLdecode(text), placed);
        break;
    case TAG_TRIES:
        q->tries = readtries(text);
        break;
    case TAG_HINT:
        // Hints beyond the last miss that can show one are never shown: not kept.
        if (q->nhints < HINTS_MAX)
            settext(&q->hints[q->nhints++], HTMLdecode(text), placed);
        break;
    case TAG_PENALTY:
        q->penalty = readpenalty(text);
        break;
    case TAG_ENDROW:
        break;
    case TAG_STYLE:
        r->style = texttostyle(text);
        break;
    case TAG_CORRECT:
        r->style |= STYLE_CORRECT;
        break;
    case TAG_NUMERIC:
        r->style |= STYLE_NUMERIC;
        break;
    case TAG_INITIAL:
        settext(&r->initial, HTMLdecode(text), placed);
        break;
    case TAG_PROMPT:
        settext(&r->prompt, HTMLdecode(text), placed);
        break;
    case TAG_MATCH:
    case TAG_NUMBER:
        settext(&r->match, text, placed);
        if (action == TAG_NUMBER)
            r->options |= ROW_NUMBER;
        else
            r->options &= ~ROW_NUMBER;
        break;
    case TAG_EXPLAIN:
        settext(&r->explain, HTMLdecode(text), placed);
        break;
    case TAG_MISSED:
        settext(&r->missed, HTMLdecode(text), placed);
        break;
    case TAG_MARK:
        r->mark = readmark(text);
        break;
    case TAG_UNIT:
        addunit(r, HTMLdecode(text));
        break;
    case TAG_NOCASE:
        r->options |= ROW_NOCASE;
        break;
    case TAG_TRIM:
        r->options |= ROW_TRIM;
        break;
    case TAG_UTF8:
        r->options |= ROW_UTF8;
        break;
    case TAG_SHOW:
        settext(&r->show, HTMLdecode(text), placed);
        break;
    default:
        break;
    }
    return 0;
}

// The state of a Question about to be read from in into q, and its form from the byte at
// which it begins.
static void beginquestion(ScanState *s, TextStream *in, Question *q)
{
    memset(s->name, 0, sizeof(TagKey));  // every byte of a name's key is one written
    s->q = q;
    s->row = 0;
    s->open = '<';
    s->close = '>';
    s->placed = in == &script && quiz.scriptwhole && !hooks.scripthook;
    s->pending = 0;
    s->textlen = 0;
    int c = textgetc(in);
    if (c == '|')
        s->open = s->close = '|';
    if (c != TEXT_EOF)
        textungetc(in);
}

int scanscript(TextStream *in, Question *q)
{
    ScanState s;

    // A record of the quiz read on its own (the tests, the checker) counts as written to. It
    // takes its rows from the quiz's pool; any other record brings MAX_ROWS rows of its own.
    uintptr_t at = (uintptr_t)q, first = (uintptr_t)quiz.queslist;
    if (at >= first && at < first + sizeof quiz.queslist) {
        int index = (int)((at - first) / sizeof *q);
        if (index >= quiz.touched)
            quiz.touched = index + 1;
        quiz.hashed = 0;  // its identifier may change (quizquestion knows it does not)
        quizrowsfor(q);
    } else if (!q->resp) {
        abort();  // a record without rows cannot be filled
    }
    freequestion(q);
    clearrows(q);
    claimrow(q, 0);

    beginquestion(&s, in, q);
    int action;
    char *text;
    while (readtag(in, &s, &action, &text))
        if (applytag(&s, action, text))
            return 1;
    return 0;
}

// The skim of a script held whole, for the quiz's records: each Question is read tag by tag
// as readtag reads it, and everything for which the full read would refuse the script is
// refused here at once, but only the identifier is kept; the texts stay in the buffer as they
// are (an identifier is at most ended in place, at the newline that the full read removes), so
// that quizquestion can read the Question in full later, from where it begins.


// The identifier of a skimmed Question, ended and decoded as the full read gives it, where it
// cannot be ended in place: a copy behind the script in the buffer, a placed text like the
// others, or on the heap where no room is left there.
static void skimidentifier(Question *q, const char *text, size_t len)
{
    char *id;
    if (quiz.skimtail + len + 1 <= sizeof script.store) {
        id = (char *)script.store + quiz.skimtail;
        quiz.skimtail += len + 1;
    } else if (!(id = (char *)malloc(len + 1))) {
        error("Out of memory reading a question script");
    }
    memcpy(id, text, len);
    id[len] = '\0';
    releaseowned(q->question);
    q->question = HTMLdecode(id);
}

// Skims the next Question of the script held whole, from script.pos, into the empty record q.
// Returns 1 when the Question is complete, as scanscript does, and leaves script.pos where the
// next one begins. Of what applytag does, only the identifier and the moves of the current row
// are followed (ENDROW, and a further MATCH or NUMBER in a row that has one), with the format
// errors they can meet; only the names of those tags are compared, until the rows run out. A
// name of fewer than 16 characters is found, and compared, in the 16 bytes from its start.
static int skimquestion(Question *q)
{
    const char *buf = (const char *)script.store;
    size_t pos = script.pos, end = script.len;
    int open = '<', close = '>';
    if (pos < end && buf[pos] == '|')
        open = close = '|';
    pos = nextbyte(pos, open);  // the text before the first tag is skipped
    if (pos == end) {
        script.pos = end;
        return 0;
    }
    pos++;
    int row = 0;       // the current row
    int rowmatch = 0;  // it has a MATCH or NUMBER
    char near[sizeof(TagKey)] = {0};  // a name near the buffer's end, for its key
    const int zeros = quiz.scriptzeros;
    Delims d = delims(open, close);
    // The names compared: those of the tags the skim follows, and once the rows have run out,
    // where every row tag is a format error, all.
    TagSet wanted = tagindex.skimmed;
    for (;;) {
        int action;
        size_t nameend = placedname(pos, &d, wanted, zeros, &action, near);
        if (nameend == end || nameend - pos > (size_t)TAGNAME_MAX)
            formaterror();  // the file ended in the tag name, or the name is too long
        pos = nameend + 1;
        size_t textend = placedtext(pos, &d);
        if (textend - pos > (size_t)TEXT_MAX)
            formaterror();  // a text longer than TEXT_MAX
        if (action == TAG_NOTHING) {
            // most tags, which the skim does not follow
        } else if (action == TAG_ENDQUESTION) {
            script.pos = textend;  // at the delimiter that begins the next Question
            return 1;
        } else if (action != TAG_QUESTION) {
            int move = moverow(action, &row, rowmatch);
            if (move == MOVE_NEXT)
                rowmatch = 0;
            else if (kindrules.of[action] & TAGRULE_EXTRAROW)
                rowmatch = 1;
            if (row >= MAX_ROWS)
                wanted = ~(TagSet)0;
        } else {
            size_t n = textend - pos;
            if (n > 0 && buf[textend - 1] == '\n') {
                n--;
                if (!memchr(buf + pos, '&', n)) {
                    // Ended in place, at its newline, which the full read removes anyway;
                    // with nothing to decode, it reads the same identifier there again.
                    releaseowned(q->question);
                    q->question = (char *)script.store + pos;
                    q->question[n] = '\0';
                    n = (size_t)-1;
                }
            }
            if (n != (size_t)-1)
                skimidentifier(q, buf + pos, n);
        }
        if (textend == end) {
            script.pos = end;  // the file ends inside the Question
            return 0;
        }
        pos = textend + 1;
    }
}

Question *quizquestion(int n)
{
    if (n < 0 || n >= MAX_QUESTIONS)
        abort();  // no record of the quiz
    Question *q = &quiz.queslist[n];
    if (quiz.skimmedat[n]) {
        script.pos = (size_t)quiz.skimmedat[n] - 1;
        quiz.skimmedat[n] = 0;
        int hashed = quiz.hashed;
        scanscript(&script, q);
        quiz.hashed = hashed;  // the full read gives the identifier that the skim gave
    }
    return q;
}

// Reports the script of path as missing. The path holds the quiz name from the request, so it
// is escaped.
[[noreturn]] static void missingscript(const char *path)
{
    error("Missing script '%s'", HTMLescapestr(path));
}

void closescriptfile(void)
{
    if (quiz.scriptfile > 0)
        close(quiz.scriptfile - 1);
    quiz.scriptfile = 0;
}

// The quiz's records let go of the texts they hold in the script's buffer before it is filled
// again: each such text pointer becomes null.
void returnplaced(void)
{
    if (!quiz.scriptwhole)
        return;
    if (quiz.skimmed) {
        memset(quiz.skimmedat, 0, sizeof quiz.skimmedat);
        quiz.skimmed = 0;
    }
    quiz.hashed = 0;
    int n = quiz.touched < MAX_QUESTIONS ? quiz.touched : MAX_QUESTIONS;
    for (int i = 0; i < n; i++) {
        Question *q = &quiz.queslist[i];
        for (QuestionText t : questiontexts)
            if (scripttextplaced(q->*t))
                q->*t = NULL;
        for (char *&h : q->hints)
            if (scripttextplaced(h))
                h = NULL;
        for (int j = 0; j < q->rows && j < MAX_ROWS; j++)
            for (ResponseText t : responsetexts)
                if (scripttextplaced(q->resp[j].*t))
                    q->resp[j].*t = NULL;
    }
    quiz.scriptwhole = 0;
}

// Reads every Question of a script into table, as many as it holds.
static int scanquestions(TextStream *in, Question *table)
{
    int count = 0;
    while (count < MAX_QUESTIONS) {
        if (table == quiz.queslist && count >= quiz.touched) {
            // A record no load has written to is empty: its memory is written before it is
            // read, so that the first touch of each page costs one fault, not two.
            memset(&table[count], 0, sizeof table[count]);
            quiz.touched = count + 1;
        }
        if (!scanscript(in, &table[count]))
            break;
        count++;
    }
    return count;
}

// Scans the script held whole in the script's buffer into the quiz's records, in place; with
// `skim`, into records that are all empty, only skims them (quizquestion reads each in full).
static int scanwhole(int skim)
{
    quiz.scriptwhole = 1;
    quiz.scriptzeros = memchr(script.store, '\0', script.len) != NULL;
    if (!skim)
        return scanquestions(&script, quiz.queslist);
    quiz.skimtail = script.len + 1;
    int count = 0;
    while (count < MAX_QUESTIONS) {
        Question *q = &quiz.queslist[count];
        memset(q, 0, sizeof *q);  // written before it is read: one fault for each new page
        quiz.touched = count + 1;
        size_t at = script.pos;
        if (!skimquestion(q))
            break;
        quiz.skimmedat[count] = (int)at + 1;
        quiz.skimmed = 1;
        quiz.idhash[count] = identifierhash(q->question);
        count++;
        quiz.hashed = count;
    }
    return count;
}

int readquiz(TextStream *in)
{
    returnkept();
    returnplaced();
    size_t rest = in->len - in->pos;
    if (in->fd < 0 && rest < sizeof script.store) {
        // A text in memory is read as a script file that fits its buffer.
        memcpy(script.store, in->buf + in->pos, rest);
        script.store[rest] = '\0';
        textopentext(&script, (const char *)script.store, rest);
        quiz.nq = scanwhole(0);
        in->pos += script.pos;
    } else {
        quiz.nq = scanquestions(in, quiz.queslist);
    }
    return quiz.nq;
}

// Reads the script of the quiz called name into table. `refused`: the name was cut from a
// longer one and names no script. `skim`: the quiz's records may be only skimmed, when the
// script fits its buffer and the records are empty (scanwhole).
static int loadscript(const char *name, int refused, Question *table, int skim)
{
    if (table == quiz.queslist)
        quiz.hashed = 0;  // only a skim below hashes the identifiers
    char path[NAME_SIZE];
    int fits = 0;
    int prefix = snprintf(path, sizeof path, "%s/tutorial/", installroot);
    if (prefix >= 0 && prefix < (int)sizeof path) {
        int rest = (int)sizeof path - prefix;
        int n = snprintf(path + prefix, (size_t)rest, "%s.qsc", name);
        fits = n >= 0 && n < rest;
        zapdots(path + prefix);  // the quiz name cannot reach a parent directory
    }
    if (refused)
        fits = 0;

    // Only a regular file is a script: a FIFO or a device named by the quiz name is refused at
    // once rather than waited on.
    closescriptfile();
    int fd = fits ? openregular(path) : -1;
    if (fd < 0)
        missingscript(path);
    returnkept();    // a record read again releases only texts of its own
    returnplaced();  // and lets go of those in the buffer, which is filled again
    quiz.scriptfile = fd + 1;  // an error page in the middle of the script leaves it to closescriptfile
    textopenfd(&script, fd);
    // A process that keeps parsed scripts reads the whole file first, to compare its bytes
    // with those it parsed; a script larger than the buffer is parsed every time.
    int whole = (table == quiz.queslist || hooks.scriptcaching) && textreadwhole(&script);
    int keep = whole && hooks.scriptcaching;
    if (keep) {
        int kept = cachedscript(path, script.store, script.len, table);
        if (kept >= 0) {
            closescriptfile();
            return kept;
        }
    }
    int count;
    if (whole && table == quiz.queslist) {
        script.store[script.len] = '\0';
        count = scanwhole(skim && !hooks.scriptcaching && !hooks.scripthook && quiz.touched == 0);
    } else {
        count = scanquestions(&script, table);
    }
    closescriptfile();
    if (keep)
        keepscript(path, table, count);
    return count;
}

int loadquestions(const char *name, Question *table)
{
    return loadscript(name, 0, table, 0);
}

void loadquiz(void)
{
    if (quiz.nq == 0) {
        quiz.nq = loadscript(quiz.filename, quiz.filenametoolong, quiz.queslist, 1);
        memcpy(quiz.loadedname, quiz.filename, sizeof quiz.loadedname);
        quiz.idlistmade = 0;
    }
}

// The entities of script texts: decoded by HTMLdecode, written by HTMLencode.
struct Entity {
    const char *name;
    size_t len;
    char ch;
};
static const Entity entities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&#124;", 6, '|'}, {"&#34;", 5, '"'},
};

const char *scriptentity(int index, char *ch)
{
    if (index < 0 || index >= (int)(sizeof entities / sizeof entities[0]))
        return NULL;
    if (ch)
        *ch = entities[index].ch;
    return entities[index].name;
}

char *HTMLdecode(char *text)
{
    if (!text)
        return text;
    char *from = strchr(text, '&');
    if (!from)
        return text;
    char *to = from;
    while (*from) {
        int found = 0;
        if (*from == '&') {
            for (size_t i = 0; i < sizeof entities / sizeof entities[0]; i++) {
                if (strncmp(from, entities[i].name, entities[i].len) == 0) {
                    *to++ = entities[i].ch;
                    from += entities[i].len;
                    found = 1;
                    break;
                }
            }
        }
        if (!found)
            *to++ = *from++;
    }
    *to = '\0';
    return text;
}

const char *HTMLencode(const char *text)
{
    static char dstbuf[LINE_SIZE];
    size_t n = 0;
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '\r')
            continue;
        char one[2] = {*p, '\0'};
        const char *put = one;
        for (const Entity &e : entities)
            if (*p == e.ch)
                put = e.name;
        size_t len = strlen(put);
        if (n + len >= sizeof dstbuf)
            break;
        memcpy(dstbuf + n, put, len);
        n += len;
    }
    dstbuf[n] = '\0';
    return dstbuf;
}
