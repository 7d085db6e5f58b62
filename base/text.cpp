// text.cpp: form encoding, path guarding, heap copies, HTML escaping and number reading.
#include <ctype.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base.h"

static const char hex[] = "0123456789ABCDEF";  // of %XX escapes

// Letters and digits stay, a blank becomes '+', every other byte becomes %XX. A three-character
// escape is written only when it fits whole, so the output never exceeds size - 1 characters.
void URLencode(const char *src, char *dst, int size)
{
    int budget = size;
    int n = 0;
    if (size < 1)
        return;
    for (const unsigned char *s = (const unsigned char *)src; *s; s++) {
        budget--;
        if (budget <= 0)
            break;
        unsigned char c = *s;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            dst[n++] = (char)c;
        } else if (c == ' ') {
            dst[n++] = '+';
        } else if (budget > 2) {
            budget -= 2;
            dst[n++] = '%';
            dst[n++] = hex[c >> 4];
            dst[n++] = hex[c & 15];
        }
    }
    dst[n] = '\0';
}

static int hexvalue(unsigned char c)
{
    if (c >= 0x41 && c <= 0x7F)
        return toupper(c) - 55;
    return c - 48;
}

// '+' is a blank and %XX a byte, with no check that X is a hexadecimal digit. A '%' with fewer
// than two characters after it is copied as it stands.
void URLdecode(char *text)
{
    char *r = text;
    while (*r && *r != '+' && *r != '%')
        r++;  // the bytes before the first coded one stay where they are
    char *w = r;
    while (*r) {
        char c = *r++;
        if (c == '+') {
            c = ' ';
        } else if (c == '%' && r[0] && r[1]) {
            int v = hexvalue((unsigned char)r[0]) * 16 + hexvalue((unsigned char)r[1]);
            c = (char)(unsigned char)(v & 255);
            r += 2;
        }
        *w++ = c;
    }
    *w = '\0';
}

// How many of the last `n` bytes of a text (the bytes are `last`, the text goes on after them)
// belong to a UTF-8 sequence that the end of those bytes cuts: a lead byte and the continuation
// bytes after it when fewer follow than it announces, otherwise 0. Bytes that are not UTF-8 are
// whole characters of their own.
static int brokensequence(const unsigned char *last, int n)
{
    int j = n - 1, cont = 0;
    while (j >= 0 && (last[j] & 0xC0) == 0x80 && cont < 3) {
        j--;
        cont++;
    }
    if (j < 0 || last[j] < 0xC0 || last[j] >= 0xF8)
        return 0;
    int need = last[j] >= 0xF0 ? 4 : last[j] >= 0xE0 ? 3 : 2;
    return cont + 1 < need ? cont + 1 : 0;
}

size_t textcut(const char *text, size_t len)
{
    size_t from = len > 3 ? len - 3 : 0;
    return len - (size_t)brokensequence((const unsigned char *)text + from, (int)(len - from));
}

// A form-encoded text is read in units: "%XX" (a '%' and whatever two characters follow, as
// URLdecode takes them) or one character; the text goes on after `len`, so a '%' always
// begins an escape. The cut falls at the start of the unit that `len` would split, then goes
// back over a UTF-8 sequence that the decoded text would end inside.
size_t formcut(const char *text, size_t len)
{
    size_t start[4] = {0, 0, 0, 0};  // where the last four whole units begin
    unsigned char byte[4] = {0, 0, 0, 0};
    int units = 0;
    size_t i = 0;
    while (i < len) {
        size_t width = text[i] == '%' ? 3 : 1;  // the text goes on: a '%' starts an escape
        if (i + width > len)
            break;
        unsigned char b = (unsigned char)text[i];
        if (width == 3)
            b = (unsigned char)((hexvalue((unsigned char)text[i + 1]) * 16 +
                                 hexvalue((unsigned char)text[i + 2])) & 255);
        else if (b == '+')
            b = ' ';
        memmove(start, start + 1, sizeof start - sizeof start[0]);
        memmove(byte, byte + 1, sizeof byte - sizeof byte[0]);
        start[3] = i;
        byte[3] = b;
        if (units < 4)
            units++;
        i += width;
    }
    int drop = brokensequence(byte + 4 - units, units);
    return drop ? start[4 - drop] : i;
}

static int keptplain(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char *URLencodesave(const char *src, size_t max, int *cut)
{
    const unsigned char *s = (const unsigned char *)src;
    size_t n = 0, out = 0;
    for (; s[n]; n++) {
        size_t width = keptplain(s[n]) || s[n] == ' ' ? 1 : 3;
        if (out + width > max)
            break;
        out += width;
    }
    *cut = s[n] != '\0';
    if (*cut) {
        size_t keep = textcut(src, n);
        for (size_t k = keep; k < n; k++)
            out -= keptplain(s[k]) || s[k] == ' ' ? 1 : 3;
        n = keep;
    }
    char *dst = (char *)malloc(out + 1);
    if (!dst)
        error("Out of memory");
    size_t w = 0;
    for (size_t k = 0; k < n; k++) {
        unsigned char c = s[k];
        if (keptplain(c)) {
            dst[w++] = (char)c;
        } else if (c == ' ') {
            dst[w++] = '+';
        } else {
            dst[w++] = '%';
            dst[w++] = hex[c >> 4];
            dst[w++] = hex[c & 15];
        }
    }
    dst[w] = '\0';
    return dst;
}

int URLencodeto(char *dst, size_t size, size_t *len, const char *src)
{
    size_t n = *len;
    for (const unsigned char *p = (const unsigned char *)src; *p; p++) {
        unsigned char c = *p;
        int plain = keptplain(c);
        size_t need = plain || c == ' ' ? 1 : 3;
        if (n > size || size - n < need)
            return 0;
        if (plain) {
            dst[n++] = (char)c;
        } else if (c == ' ') {
            dst[n++] = '+';
        } else {
            dst[n++] = '%';
            dst[n++] = hex[c >> 4];
            dst[n++] = hex[c & 15];
        }
    }
    *len = n;
    return 1;
}

// Every pair of dots becomes two underscores, so a name from the form cannot climb out.
void zapdots(char *path)
{
    for (char *p = path; p[0] && p[1]; p++) {
        if (p[0] == '.' && p[1] == '.') {
            p[0] = '_';
            p[1] = '_';
        }
    }
}

// Opens a page or question script: a regular file only, refused at once otherwise. The file is
// looked at before it is opened and opened without waiting, so that a FIFO, a device or a socket
// named by a request never blocks the process, and looked at again once open. The descriptor
// keeps O_NONBLOCK, which does nothing to a regular file's reads. Returns the descriptor, or -1.
int openregular(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

char *strsave(const char *text)
{
    size_t len = strlen(text) + 1;
    char *copy = (char *)malloc(len);
    if (!copy)
        error("Out of memory");
    memcpy(copy, text, len);
    return copy;
}

static const char *escapeof(unsigned char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&#34;";
    default: return NULL;
    }
}

// Writes text that came with the request, with & < > and " as entities. Nothing on a null stream.
void HTMLescape(FILE *out, const char *text)
{
    if (!out)
        return;
    const char *run = text;
    for (const char *p = text;; p++) {
        const char *e = escapeof((unsigned char)*p);
        if (e || !*p) {
            if (p > run)
                fwrite_unlocked(run, 1, (size_t)(p - run), out);
            if (!*p)
                break;
            fputs_unlocked(e, out);
            run = p + 1;
        }
    }
}

void HTMLescapelen(FILE *out, const char *text, size_t len)
{
    if (!out)
        return;
    const char *run = text;
    for (const char *p = text; p < text + len; p++) {
        const char *e = escapeof((unsigned char)*p);
        if (e) {
            if (p > run)
                fwrite_unlocked(run, 1, (size_t)(p - run), out);
            fputs_unlocked(e, out);
            run = p + 1;
        }
    }
    if (text + len > run)
        fwrite_unlocked(run, 1, (size_t)(text + len - run), out);
}

// The copies made for the message of an error page, released once it is out.
enum { ESCAPED_MAX = 8 };
static char *escaped[ESCAPED_MAX];
static int nescaped;

void releaseescaped(void)
{
    for (int i = 0; i < nescaped; i++) {
        free(escaped[i]);
        escaped[i] = NULL;
    }
    nescaped = 0;
}

// The same escaping into a heap copy, for messages of the error page.
char *HTMLescapestr(const char *text)
{
    if (nescaped == ESCAPED_MAX)
        releaseescaped();  // copies no message can still be using: one uses at most two
    size_t len = 1;
    for (const char *p = text; *p; p++) {
        const char *e = escapeof((unsigned char)*p);
        len += e ? strlen(e) : 1;
    }
    char *copy = (char *)malloc(len);
    if (!copy)
        error("Out of memory");
    char *w = copy;
    for (const char *p = text; *p; p++) {
        const char *e = escapeof((unsigned char)*p);
        if (e) {
            size_t n = strlen(e);
            memcpy(w, e, n);
            w += n;
        } else {
            *w++ = *p;
        }
    }
    *w = '\0';
    escaped[nescaped++] = copy;
    return copy;
}

// Reads a number as atoi does (leading blanks, a sign, digits), saturating at the ends of int.
int readint(const char *text)
{
    const char *p = text;
    while (iswhite((unsigned char)*p))
        p++;
    int negative = 0;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v <= (long long)INT_MAX + 1)
            v = v * 10 + (*p - '0');
        p++;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

// Reads a run of decimal digits: 0 when there is none, -1 when it does not fit an int, so that
// it selects nothing. *end is set after the run.
int readdigits(const char *text, const char **end)
{
    const char *p = text;
    long long v = 0;
    int over = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX) {
            over = 1;
            v = 0;
        }
        p++;
    }
    if (end)
        *end = p;
    return over ? -1 : (int)v;
}
