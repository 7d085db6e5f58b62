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

#include "questions.h"

// What a tag does to the Question being read.
enum {
    TAG_QUESTION,
    TAG_ASK,
    TAG_HELP,
    TAG_COMMENT,
    TAG_CONGRAT,
    TAG_ENDROW,
    TAG_STYLE,
    TAG_CORRECT,
    TAG_NUMERIC,
    TAG_INITIAL,
    TAG_PROMPT,
    TAG_MATCH,
    TAG_EXPLAIN,
    TAG_MISSED,
    TAG_MARK,
    TAG_ENDQUESTION,
    TAG_NOTHING,  // ROW, ENDASK, /ASK and every unrecognised name
};

// The names are held in the table itself, and the table is aligned so that no name lies near
// the end of a memory page, where the C library's string comparison takes a slower path: the
// cost of reading a tag does not depend on where the program's constants happen to fall.
struct TagName {
    char name[16];  // at most 15 characters: see tagkey
    int action;
};

// Tag names are compared exactly and case-sensitively.
alignas(1024) static const TagName tagnames[] = {  // at most 32 entries: see tagindex
    {"QUESTION", TAG_QUESTION},
    {"ASK", TAG_ASK},
    {"HELP", TAG_HELP},
    {"COMMENT", TAG_COMMENT},
    {"CONGRAT", TAG_CONGRAT},
    {"ROW", TAG_NOTHING},
    {"ENDROW", TAG_ENDROW},
    {"/ROW", TAG_ENDROW},
    {"STYLE", TAG_STYLE},
    {"CORRECT", TAG_CORRECT},
    {"NUMERIC", TAG_NUMERIC},
    {"INITIAL", TAG_INITIAL},
    {"PROMPT", TAG_PROMPT},
    {"MATCH", TAG_MATCH},
    {"EXPLAIN", TAG_EXPLAIN},
    {"MISSED", TAG_MISSED},
    {"MARK", TAG_MARK},
    {"ENDASK", TAG_NOTHING},
    {"/ASK", TAG_NOTHING},
    {"ENDQUESTION", TAG_ENDQUESTION},
    {"/QUESTION", TAG_ENDQUESTION},
};

const char *scripttagname(int index, int *rowtag)
{
    if (index < 0 || index >= (int)(sizeof tagnames / sizeof tagnames[0]))
        return NULL;
    if (rowtag)
        *rowtag = tagnames[index].action >= TAG_STYLE && tagnames[index].action <= TAG_MARK;
    return tagnames[index].name;
}

void (*scripthook)(const ScriptEvent *event);

// Tells the observer what was just read; called only when scripthook is set.
static void tell(int event, const TextStream *in, int open, const char *name, const char *text,
                 const Question *q, int row)
{
    ScriptEvent e = {event, in, open, name, text, q, row};
    scripthook(&e);
}

static_assert(sizeof tagnames / sizeof tagnames[0] <= 32, "one bit per tag name");

// A tag name of at most 15 characters as the two words of its 16 bytes, padded with zeros: the
// keys of the table's names, and a name read is compared with a candidate in two steps.
struct TagKey {
    uint64_t lo, hi;
};

// The index of the tag names, built at the first tag read, in one block that no page boundary
// cuts: `byfirst` has a bit for each entry of tagnames that begins with the character, `keys`
// holds the keys of the entries.
alignas(2048) static struct {
    unsigned int byfirst[256];
    TagKey keys[32];
} tagindex;
static_assert(sizeof tagindex <= 2048, "the index within one aligned block");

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

// The key of the tag name of `len` characters at name, which has 16 bytes that may be read;
// as in a C string, the name ends at a zero byte within it (`zeros`: the name may hold one).
// Returns 0 when the name is empty or longer than any of the table's.
__attribute__((always_inline)) static inline int tagkey(const char *name, int len, int zeros,
                                                       TagKey *key)
{
    if (len > (int)sizeof(TagKey))
        len = (int)sizeof(TagKey);
    TagKey k, m = keepmask(len);
    memcpy(&k, name, sizeof k);
    if (zeros && (haszerobyte(k.lo | ~m.lo) || haszerobyte(k.hi | ~m.hi))) {
        len = (int)strnlen(name, (size_t)len);
        m = keepmask(len);
    }
    if (len == 0 || len >= (int)sizeof(TagKey))
        return 0;
    key->lo = k.lo & m.lo;
    key->hi = k.hi & m.hi;
    return 1;
}

// Inlined, as are clearrows and readupto: the reader runs them for every tag of every script.
// name holds the tag name read, of len characters, and 16 bytes that may be read; `zeros` as
// for tagkey.
__attribute__((always_inline)) static inline int tagaction(const char *name, int len, int zeros)
{
    if (!tagindex.byfirst[(unsigned char)'Q'])
        for (size_t i = 0; i < sizeof tagnames / sizeof tagnames[0]; i++) {
            tagindex.byfirst[(unsigned char)tagnames[i].name[0]] |= 1u << i;
            tagkey(tagnames[i].name, (int)strlen(tagnames[i].name), 0, &tagindex.keys[i]);
        }
    TagKey k;
    if (!tagkey(name, len, zeros, &k))
        return TAG_NOTHING;
    for (unsigned int set = tagindex.byfirst[(unsigned char)name[0]]; set; set &= set - 1) {
        int i = __builtin_ctz(set);
        if (tagindex.keys[i].lo == k.lo && tagindex.keys[i].hi == k.hi)
            return tagnames[i].action;
    }
    return TAG_NOTHING;
}

[[noreturn]] static void formaterror(void)
{
    error("Format error on input question script");
}

// The script being read, and its file while it is open. `scriptwhole`: the buffer holds all of
// the script, and the quiz's records take their texts from it in place (see scanscript).
static TextStream script;
static int scriptfd = -1;
static int scriptwhole;
static int scriptzeros;  // a script held whole has a zero byte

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

// Releases whatever a Question read earlier left in the rows beyond its counted ones (tags after
// its last ENDROW, or a Question cut off by the end of the file), so that a record filled again
// starts from empty rows. The learner's answers are left alone.
__attribute__((always_inline)) static inline void clearrows(Question *q)
{
    int rows = q->rows < MAX_ROWS ? q->rows : MAX_ROWS;
    for (int i = 0; i < rows; i++) {
        Response *r = &q->resp[i];
        if (r->initial || r->prompt || r->match || r->explain || r->missed) {
            releaseowned(r->initial);
            releaseowned(r->prompt);
            releaseowned(r->match);
            releaseowned(r->explain);
            releaseowned(r->missed);
            r->initial = r->prompt = r->match = r->explain = r->missed = NULL;
        }
        r->style = 0;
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

// placeupto: as readupto, for a script whose buffer holds all of it: finds the byte `stop`
// without copying what lies before it; *len is the number of those bytes, which stay where
// they are. Returns `stop` (consumed), TEXT_EOF, or READ_FULL when more than `max` bytes come
// before the stop or the end.
__attribute__((always_inline)) static inline int placeupto(TextStream *in, int stop, int max,
                                                          int *len)
{
    const unsigned char *start = in->buf + in->pos;
    size_t avail = in->len - in->pos;
    const unsigned char *hit = (const unsigned char *)memchr(start, stop, avail);
    size_t take = hit ? (size_t)(hit - start) : avail;
    if (take > (size_t)max)
        return READ_FULL;
    in->pos += take;
    *len = (int)take;
    if (!hit)
        return TEXT_EOF;
    in->pos++;
    return stop;
}

int scanscript(TextStream *in, Question *q)
{
    char name[TAGNAME_MAX + 1];
    memset(name, 0, sizeof(TagKey));  // every byte of a name's key is one written
    char scratch[TEXT_MAX + 1];
    // The texts of a script held whole in its buffer are ended in place and kept there: the
    // byte behind a text (its newline, the opening delimiter that ended it, which has been
    // consumed, or the spare byte behind the end of the script) becomes its terminator. The
    // text of ENDQUESTION is left as it is, since the next Question begins at the delimiter
    // behind it. An observer is shown copies, as from any other stream.
    const int placed = in == &script && scriptwhole && !scripthook;
    int row = 0;  // current row; MAX_ROWS once all rows are closed
    int open = '<';
    int close = '>';

    // A record of the quiz read on its own (the tests, the checker) counts as written to. It
    // takes its rows from the quiz's pool; any other record brings MAX_ROWS rows of its own.
    uintptr_t at = (uintptr_t)q, first = (uintptr_t)quiz.queslist;
    if (at >= first && at < first + sizeof quiz.queslist) {
        int index = (int)((at - first) / sizeof *q);
        if (index >= quiz.touched)
            quiz.touched = index + 1;
        quizrowsfor(q);
    } else if (!q->resp) {
        abort();  // a record without rows cannot be filled
    }
    freequestion(q);
    clearrows(q);
    claimrow(q, 0);

    int c = textgetc(in);
    if (c == '|')
        open = close = '|';
    if (c != TEXT_EOF)
        textungetc(in);

    // The opening delimiter that ended a text is kept here rather than put back on the stream;
    // only the one that ends the Question is put back, for the next Question to find.
    int pending = 0;
    for (;;) {
        // Skip to the next tag.
        if (pending) {
            pending = 0;
        } else {
            int skipped;
            if (readupto(in, open, NULL, 0, &skipped) == TEXT_EOF)
                return 0;
        }
        if (scripthook)
            tell(SCRIPT_OPEN, in, open, NULL, NULL, q, row);

        int len = 0;
        const char *tag = name;
        if (placed) {
            // The name stays where it is; its key is read from 16 bytes in the buffer, or
            // from a copy near the buffer's end.
            tag = (const char *)script.store + in->pos;
            if (placeupto(in, close, TAGNAME_MAX, &len) != close)
                formaterror();  // the file ended in the tag name, or the name is too long
            if (tag + sizeof(TagKey) > (const char *)script.store + sizeof script.store) {
                memcpy(name, tag, (size_t)len);
                tag = name;
            }
        } else {
            if (readupto(in, close, name, TAGNAME_MAX, &len) != close)
                formaterror();  // the file ended in the tag name, or the name is too long
            name[len] = '\0';
            if (scripthook)
                tell(SCRIPT_NAME, in, open, name, NULL, q, row);
        }

        int action = tagaction(tag, len, !placed || scriptzeros);
        char *text = scratch;
        if (placed) {
            text = (char *)script.store + in->pos;
            c = placeupto(in, open, TEXT_MAX, &len);
        } else {
            c = readupto(in, open, text, TEXT_MAX, &len);
        }
        if (c == READ_FULL)
            formaterror();  // a text longer than TEXT_MAX
        if (c == open) {
            if (action == TAG_ENDQUESTION)
                textungetc(in);  // the delimiter is still in the read-ahead
            else
                pending = 1;
        }
        if (action == TAG_ENDQUESTION) {
            if (scripthook) {
                if (len > 0 && text[len - 1] == '\n')
                    len--;
                text[len] = '\0';
                tell(SCRIPT_TEXT, in, open, name, text, q, row);
            }
            q->nresp = row;
            return 1;
        }
        if (len > 0 && text[len - 1] == '\n')
            len--;
        text[len] = '\0';
        if (scripthook)
            tell(SCRIPT_TEXT, in, open, name, text, q, row);

        if (action >= TAG_ENDROW && action <= TAG_MARK && row >= MAX_ROWS)
            formaterror();  // a row tag after the last row a Question can hold was closed
        Response *r = &q->resp[row < MAX_ROWS ? row : MAX_ROWS - 1];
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
        case TAG_ENDROW:
            row++;
            claimrow(q, row);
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
            if (r->match) {
                // A further pattern for the same row: it opens an extra row.
                if (row + 1 >= MAX_ROWS)
                    formaterror();
                row++;
                claimrow(q, row);
                r = &q->resp[row];
                r->style = STYLE_EXTRA;
            }
            settext(&r->match, text, placed);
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
        default:
            break;
        }
    }
}

// Reports the script of path as missing. The path holds the quiz name from the request, so it
// is escaped.
[[noreturn]] static void missingscript(const char *path)
{
    error("Missing script '%s'", HTMLescapestr(path));
}

void closescriptfile(void)
{
    if (scriptfd >= 0)
        close(scriptfd);
    scriptfd = -1;
}

// The quiz's records let go of the texts they hold in the script's buffer before it is filled
// again: each such text pointer becomes null.
void returnplaced(void)
{
    if (!scriptwhole)
        return;
    int n = quiz.touched < MAX_QUESTIONS ? quiz.touched : MAX_QUESTIONS;
    for (int i = 0; i < n; i++) {
        Question *q = &quiz.queslist[i];
        char **texts[] = {&q->question, &q->ask, &q->help, &q->comment, &q->congrat};
        for (char **t : texts)
            if (scripttextplaced(*t))
                *t = NULL;
        for (int j = 0; j < q->rows && j < MAX_ROWS; j++) {
            Response &r = q->resp[j];
            char **rowtexts[] = {&r.initial, &r.prompt, &r.match, &r.explain, &r.missed};
            for (char **t : rowtexts)
                if (scripttextplaced(*t))
                    *t = NULL;
        }
    }
    scriptwhole = 0;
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

// Scans the script held whole in the script's buffer into the quiz's records, in place.
static int scanwhole(void)
{
    scriptwhole = 1;
    scriptzeros = memchr(script.store, '\0', script.len) != NULL;
    return scanquestions(&script, quiz.queslist);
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
        quiz.nq = scanwhole();
        in->pos += script.pos;
    } else {
        quiz.nq = scanquestions(in, quiz.queslist);
    }
    return quiz.nq;
}

// Reads the script of the quiz called name into table. `refused`: the name was cut from a
// longer one and names no script.
static int loadscript(const char *name, int refused, Question *table)
{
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
    scriptfd = fd;   // an error page in the middle of the script leaves it to closescriptfile
    textopenfd(&script, fd);
    // A process that keeps parsed scripts reads the whole file first, to compare its bytes
    // with those it parsed; a script larger than the buffer is parsed every time.
    int whole = (table == quiz.queslist || scriptcaching) && textreadwhole(&script);
    int keep = whole && scriptcaching;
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
        count = scanwhole();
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
    return loadscript(name, 0, table);
}

void loadquiz(void)
{
    if (quiz.nq == 0)
        quiz.nq = loadscript(quiz.filename, quiz.filenametoolong, quiz.queslist);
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
