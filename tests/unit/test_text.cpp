// Unit tests of the text helpers and number reading.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "testutil.h"

static std::string encode(const char *src, int size)
{
    char buf[LINE_SIZE];
    URLencode(src, buf, size);
    return buf;
}

static std::string decode(std::string text)
{
    std::string copy = text;
    URLdecode(&copy[0]);
    return copy.c_str();
}

TEST(Text, URLencodeCases)
{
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
    for (int c = 1; c < 256; c++)
        all += (char)c;
    char buf[LINE_SIZE];
    URLencode(all.c_str(), buf, sizeof buf);
    URLdecode(buf);
    EXPECT_EQ(std::string(buf), all);
}

TEST(Text, Zapdots)
{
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
    EXPECT_EQ(readdigits("2147483648", &end), -1);
    EXPECT_EQ(readdigits("2147483647", &end), INT_MAX);
    EXPECT_EQ(addsat(INT_MAX, 1), INT_MAX);
    EXPECT_EQ(addsat(-1, 1), 0);
}
