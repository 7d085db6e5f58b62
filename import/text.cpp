// text.cpp: small text helpers of the importer: escaping, UTF-8, places and identifiers.
#include <ctype.h>
#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "import.h"

std::string htmlescape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Returns 1 without touching *badoffset, or 0 with the offset of the first byte of the bad
// sequence, even when a later byte is the wrong one.
int validutf8(const std::string &bytes, long *badoffset)
{
    size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char c = (unsigned char)bytes[i];
        size_t len;
        unsigned long cp;
        if (c < 0x80) {
            i++;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 could only begin overlong forms, so the range starts at C2 and the
            // overlong check below needs no two-byte case.
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            *badoffset = (long)i;
            return 0;
        }
        // Must come before the loop, which reads up to bytes[i + len - 1].
        if (i + len > n) {
            *badoffset = (long)i;
            return 0;
        }
        for (size_t k = 1; k < len; k++) {
            unsigned char d = (unsigned char)bytes[i + k];
            if ((d & 0xC0) != 0x80) {
                *badoffset = (long)i;
                return 0;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are no UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            *badoffset = (long)i;
            return 0;
        }
        i += len;
    }
    return 1;
}

void lineandcolumn(const std::string &bytes, long offset, long *line, long *column)
{
    long l = 1, c = 1;
    if (offset > (long)bytes.size())
        offset = (long)bytes.size();
    for (long i = 0; i < offset; i++) {
        unsigned char b = (unsigned char)bytes[(size_t)i];
        if (b == '\n') {
            l++;
            c = 1;
        } else if ((b & 0xC0) != 0x80) {
            // Continuation bytes are skipped, so a multibyte character advances the column once,
            // at its lead byte.
            c++;
        }
    }
    *line = l;
    *column = c;
}

// Accents folded (é e), then letters, digits and '_' kept, every other run of characters one '_'; qN without a name.
std::string identifier(const std::string &given, size_t position)
{
    std::string name = asciifold(given);
    std::string out;
    int gap = 0;
    for (unsigned char c : name) {
        int keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_';
        if (keep) {
            if (gap)
                out += '_';
            gap = 0;
            out += (char)c;
        } else {
            gap = 1;
        }
    }
    if (gap && !out.empty())
        out += '_';
    // Left and right of the name alone, blanks make no '_'.
    size_t a = 0;
    while (a < name.size() && (name[a] == ' ' || name[a] == '\t' || name[a] == '\n'))
        a++;
    if (a > 0 && !out.empty() && out[0] == '_')
        out.erase(0, 1);
    size_t b = name.size();
    while (b > 0 && (name[b - 1] == ' ' || name[b - 1] == '\t' || name[b - 1] == '\n'))
        b--;
    if (b < name.size() && !out.empty() && out.back() == '_')
        out.pop_back();
    int letters = 0;
    for (char c : out)
        letters |= c != '_';
    if (!letters)
        return "q" + std::to_string(position);
    // The page's ASK cuts parameter values at 255 characters.
    if (out.size() > 200)
        out.resize(200);
    return out;
}

// Gives the shortest text, in the form chosen, that strtod reads back as exactly v: 0.1 fails as
// "0" and returns as "0.1".
std::string numbertext(double v)
{
    char buf[64];
    // Plain decimals where they are short enough, the exponent form beyond.
    if (fabs(v) < 1e15 && (v == 0 || fabs(v) >= 1e-6)) {
        for (int decimals = 0; decimals <= 17; decimals++) {
            snprintf(buf, sizeof buf, "%.*f", decimals, v);
            if (strtod(buf, NULL) == v)
                return buf;
        }
    }
    // Also reached by small values that need more than 17 decimals. Seventeen significant digits
    // restore any finite double; a NaN never compares equal and leaves the last text tried.
    for (int digits = 1; digits <= 17; digits++) {
        snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (strtod(buf, NULL) == v)
            break;
    }
    return buf;
}

// *v is written only on success, and the whole text between the outer blanks must be one number.
int readdouble(const std::string &text, double *v)
{
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\n' || text[a] == '\r'))
        a++;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\n' ||
                     text[b - 1] == '\r'))
        b--;
    if (a == b)
        return 0;
    std::string t = text.substr(a, b - a);
    // strtod alone would also take "0x1F", "inf" and "nan"; this refuses them.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return 0;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    char *end;
    double d = strtod(t.c_str(), &end);
    // *end catches leftovers such as "1-2", and "." where nothing was converted; ERANGE catches
    // "1e999".
    if (errno == ERANGE || *end != '\0' || !isfinite(d))
        return 0;
    *v = d;
    return 1;
}

std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\n' || s[a] == '\r'))
        a++;
    // Stopping at a makes a text of blanks alone come out empty.
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\n' || s[b - 1] == '\r'))
        b--;
    return s.substr(a, b - a);
}

// Accented letters as their plain ASCII letters (é e, ß ss, Œ OE), through iconv's
// transliteration, which follows the locale: the UTF-8 one of the C library, set for this call
// only. Where that locale is missing the text is given back as it is.
std::string asciifold(const std::string &text)
{
    int ascii = 1;
    for (unsigned char c : text)
        ascii &= c < 0x80;
    if (ascii)
        return text;
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (utf8 == (locale_t)0)
        return text;
    locale_t before = uselocale(utf8);
    iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
    std::string out;
    if (cd != (iconv_t)-1) {
        std::string in = text;
        char *from = &in[0];
        size_t left = in.size();
        char block[1024];
        while (left > 0) {
            char *to = block;
            size_t room = sizeof block;
            size_t r = iconv(cd, &from, &left, &to, &room);
            out.append(block, (size_t)(to - block));
            if (r == (size_t)-1 && errno != E2BIG) {
                // A character with no ASCII form: a '?' as iconv writes for the others.
                out += '?';
                from++;
                left--;
                while (left > 0 && ((unsigned char)*from & 0xC0) == 0x80) {
                    from++;
                    left--;
                }
            }
        }
        iconv_close(cd);
    } else {
        out = text;
    }
    uselocale(before);
    return out;
}

// The name of the files written for a bank: its file name without the extensions a bank has
// (.gift, .txt, .xml; else the last one), accents folded, and every run of characters other
// than ASCII letters, digits, '-' and '_' one '_', so that the name needs no quotes in a QUIZ
// and gains no ".htm" of its own in an address.
std::string filestem(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int stripped = 0;
    for (;;) {
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            break;
        std::string ext = name.substr(dot + 1);
        for (char &c : ext)
            c = (char)tolower((unsigned char)c);
        if (ext != "gift" && ext != "txt" && ext != "xml") {
            if (!stripped)
                name.erase(dot);
            break;
        }
        name.erase(dot);
        stripped = 1;
    }
    std::string folded = asciifold(name), out;
    for (unsigned char c : folded) {
        int keep = isalnum(c) || c == '-' || c == '_';
        if (keep)
            out += (char)c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    if (out.empty())
        out = "bank";
    if (out.size() > 200)
        out.resize(200);
    return out;
}
