// Unit tests of the text helpers and number reading.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "testutil.h"

// Checks the text helpers that encode and decode URLs, replace dots, escape HTML, read numbers and
// cut text at character boundaries. Most tests run a table of inputs and expected results in one
// loop and name the failing input. Two small wrappers turn the buffer-filling encoder and the
// in-place decoder into functions that return strings, so that results can be compared directly.
// Helpers that return allocated text are paired with free in the test that calls them.
static std::string encode(const char *src, int size)
{
    // The encoder is told size, not the real length of buf, so no size in a table may exceed
    // LINE_SIZE.
    char buf[LINE_SIZE];
    URLencode(src, buf, size);
    return buf;
}

// Decoding overwrites its argument, hence the writable copy. Returning through c_str() ends the
// result at the first zero byte, which is why "%00abc" is expected as "".
static std::string decode(std::string text)
{
    std::string copy = text;
    URLdecode(&copy[0]);
    return copy.c_str();
}

TEST(Text, URLencodeCases)
{
    // The size counts the ending zero: 6 leaves room for "abcde". An escape is written whole or
    // not at all: with size 5, "ab&cd" loses its %26, yet the c after it is still kept.
    struct { const char *src; int size; const char *want; } cases[] = {
        {"a b&c", 4096, "a+b%26c"},
        {"~", 4096, "%7E"},
        {"\xE9", 4096, "%E9"},
        {"", 4096, ""},
        {"abcdefgh", 6, "abcde"},
        {"ab&cd", 6, "ab%26"},
        {"ab&cd", 5, "abc"},
        {"+%-_.", 4096, "%2B%25%2D%5F%2E"},
        {"x", 1, ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(encode(c.src, c.size), c.want) << c.src << " size " << c.size;
}

TEST(Text, URLdecodeCases)
{
    // An escape cut short by the end of the text stays as it is. Digits are not checked: with z
    // counted on from a = 10 as 35, 35*16+35 = 595, whose low byte 83 is "S".
    struct { const char *src; const char *want; } cases[] = {
        {"a+b%26c", "a b&c"}, {"%41%62", "Ab"}, {"%4a", "J"}, {"%4A", "J"},
        {"100%25", "100%"},   {"%zz", "S"},     {"a%", "a%"}, {"a%4", "a%4"},
        {"%00abc", ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(decode(c.src), c.want) << c.src;
}

TEST(Text, EncodeDecodeRoundTrip)
{
    std::string all;
    // Starts at 1 because a zero byte would end the C string early.
    for (int c = 1; c < 256; c++)
        all += (char)c;
    char buf[LINE_SIZE];
    URLencode(all.c_str(), buf, sizeof buf);
    URLdecode(buf);
    EXPECT_EQ(std::string(buf), all);
}

TEST(Text, Zapdots)
{
    // Dots go in pairs from the left, so of three the last one stays, and a lone dot is untouched.
    struct { const char *src; const char *want; } cases[] = {
        {"../x", "__/x"}, {"a/.../b", "a/__./b"}, {".x.", ".x."}, {"a.b", "a.b"},
        {"....", "____"}, {"", ""}, {".", "."},
    };
    for (auto &c : cases) {
        std::string s = c.src;
        zapdots(&s[0]);
        EXPECT_EQ(s, c.want) << c.src;
    }
}

TEST(Text, StrsaveMakesDistinctCopy)
{
    const char *empty = "";
    char *copy = strsave(empty);
    EXPECT_NE(copy, empty);
    EXPECT_STREQ(copy, "");
    free(copy);
}

TEST(Text, HTMLescape)
{
    std::string out = capture([] { HTMLescape(pageout, "a&\"b<c>d' |\xE9"); });
    EXPECT_EQ(out, "a&amp;&#34;b&lt;c&gt;d' |\xE9");
    char *s = HTMLescapestr("<x-inj a='1'>\"");
    EXPECT_STREQ(s, "&lt;x-inj a='1'&gt;&#34;");
    free(s);
    HTMLescape(NULL, "nothing happens");
}

TEST(Text, ReadNumbers)
{
    EXPECT_EQ(readint(" -12x"), -12);
    EXPECT_EQ(readint("abc"), 0);
    EXPECT_EQ(readint("99999999999999999999"), INT_MAX);
    EXPECT_EQ(readint("-99999999999999999999"), INT_MIN);
    const char *end;
    EXPECT_EQ(readdigits("12p3", &end), 12);
    EXPECT_STREQ(end, "p3");
    EXPECT_EQ(readdigits("x", &end), 0);
    // One past INT_MAX gives -1, which tells overflow from the 0 for no digits; readint clamps
    // instead.
    EXPECT_EQ(readdigits("2147483648", &end), -1);
    EXPECT_EQ(readdigits("2147483647", &end), INT_MAX);
    EXPECT_EQ(addsat(INT_MAX, 1), INT_MAX);
    EXPECT_EQ(addsat(-1, 1), 0);
}

TEST(Text, CutsKeepWholeCharacters)
{
    // textcut: the text goes on after `len` bytes.
    struct { const char *text; size_t len; size_t want; } plain[] = {
        {"abc", 3, 3},
        {"ab\xC3\xA9", 3, 2},            // inside a two-byte character
        {"ab\xC3\xA9", 4, 4},
        {"a\xE6\x88\x91", 2, 1},         // after the lead byte of three
        {"a\xE6\x88\x91", 3, 1},
        {"a\xE6\x88\x91", 4, 4},
        {"\xF0\x9F\x98\x80", 3, 0},
        {"\xF0\x9F\x98\x80", 4, 4},
        {"\xE9t\xE9", 2, 2},             // a byte that is no UTF-8 is a character of its own,
        {"\xE9t\xE9", 3, 2},             // but at the cut it may begin one: left out
        {"a\x80\x80\x80\x80", 5, 5},     // stray continuation bytes too
        {"", 0, 0},
    };
    for (auto &c : plain)
        EXPECT_EQ(textcut(c.text, c.len), c.want) << c.text << " at " << c.len;

    // formcut: never inside an escape, never inside a character once decoded.
    struct { const char *text; size_t len; size_t want; } form[] = {
        {"ab%26cd", 7, 7},
        {"ab%26cd", 4, 2},
        {"ab%26cd", 3, 2},
        {"ab%26cd", 5, 5},
        {"%C3%A9x", 3, 0},
        {"%C3%A9x", 5, 0},
        {"%C3%A9x", 6, 6},
        {"a%E6%88%91", 9, 1},
        {"a%E6%88%91", 10, 10},
        {"a%F0%9F%98%80+", 13, 13},
        {"a%F0%9F%98%80+", 12, 1},
        {"%25%25", 5, 3},
        {"a+b", 2, 2},
        {"%E9t%E9", 4, 4},
        {"%E9t%E9", 7, 4},
    };
    // "%C3%A9x" cut at 5 first drops the broken second escape, then the lead byte C3 left alone,
    // giving 0.
    for (auto &c : form)
        EXPECT_EQ(formcut(c.text, c.len), c.want) << c.text << " at " << c.len;
}

TEST(Text, URLencodesaveKeepsAStartOfTheText)
{
    // Here max leaves out the ending zero: the 7 characters of "a+b%26c" fit in 7.
    struct { const char *src; size_t max; const char *want; int cut; } cases[] = {
        {"a b&c", 100, "a+b%26c", 0},
        {"a b&c", 7, "a+b%26c", 0},
        {"a b&c", 6, "a+b%26", 1},
        {"a b&c", 5, "a+b", 1},        // stops at the '&' that does not fit: a start of the text
        {"ab&cd", 4, "ab", 1},         // where URLencode would keep "abc"
        {"x\xC3\xA9y", 5, "x", 1},     // not half of the e acute
        {"x\xC3\xA9y", 7, "x%C3%A9", 1},
        {"\xF0\x9F\x98\x80", 11, "", 1},
        {"", 0, "", 0},
    };
    for (auto &c : cases) {
        // Starts at neither result, so the check fails unless the call sets it.
        int cut = -1;
        char *got = URLencodesave(c.src, c.max, &cut);
        EXPECT_STREQ(got, c.want) << c.src << " max " << c.max;
        EXPECT_EQ(cut, c.cut) << c.src << " max " << c.max;
        free(got);
    }
    // A text that fits is encoded exactly as URLencode encodes it.
    std::string all;
    for (int c = 1; c < 256; c++)
        all += (char)c;
    char buf[LINE_SIZE];
    URLencode(all.c_str(), buf, sizeof buf);
    int cut;
    // The limit is the exact encoded length, the tightest at which nothing may be cut.
    char *got = URLencodesave(all.c_str(), strlen(buf), &cut);
    EXPECT_STREQ(got, buf);
    EXPECT_EQ(cut, 0);
    free(got);
}
