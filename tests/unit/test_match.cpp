// test_match.cpp: accepting and refusing typed answers against pattern lists.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../../marking/marking.h"
#include "testutil.h"

// The program prepares the pattern buffer once at start-up; so does this test program.
[[maybe_unused]] static const int matchingready = (initmatching(), 0);

namespace {

struct PatternCase {
    const char *patterns;  // null: the row has no pattern list
    const char *answer;    // null: no answer text
    bool accepted;
};

const PatternCase patterncases[] = {
    {"red|green|blue", "green", true},
    {"red|green|blue", "blue", true},
    {"red|green|blue", "greenish", false},
    {"red|green|blue", "Green", false},
    {"red|green|blue", "green ", false},
    {"red | green", "red", true},
    {"red | green", "green", true},
    {"red | green", "red ", false},
    {"red||green", "green", true},
    {"red||green", "redgreen", false},
    {"|red|green|", "red", true},
    {"|red|green|", "green", true},
    {"|red|green|", "blue", false},
    {"New York", "New York", true},
    {"New York", "NewYork", false},
    {"colou?r", "color", true},
    {"colou?r", "colour", true},
    {"colou?r", "colouur", false},
    {"[0-9]+", "42", true},
    {"[0-9]+", "4 2", false},
    {"a{2}", "a{2}", true},
    {"a{2}", "aa", false},
    {"[[:digit:]]", "5", false},
    {"[[:digit:]]", "d]", true},
    {"*a", "a", true},
    {"a\\.b", "a.b", true},
    {"a\\.b", "axb", false},
    {"(ab)\\1", "abab", true},
    {"(ab)\\1", "abxy", false},
    {"\\w+", "abc9", true},
    {"\\w+", "ab-c", false},
    {"paris", "Paris", false},
    {"Paris", " Paris", false},
    {nullptr, "anything", true},
    {"", "anything", true},
    {"red", "", true},
    {"red", nullptr, true},
    {nullptr, nullptr, true},
    // Only separators: no alternative, so no condition, like an empty list.
    {"|", "anything", true},
    {"|||", "anything", true},
    // A line feed in the answer: a match up to the line feed counts, one after it does not.
    {"red|green", "red\nxyz", true},
    {"red|green", "xyz\nred", false},
    {"a.b", "a\nb", false},
    {"a[^x]b", "a\nb", true},
    {"a\nb", "a\nb", true},
    // A blank-only field becomes an alternative that only the empty text meets.
    {"red| |green", "x", false},
    {"red| |green", "green", true},
    // A run of repeat operators acts as one operator in every list, also where another
    // alternative holds a '[' inside brackets: "($x)?+" is "($x)*" and cannot match the x.
    {"a($x)?+", "ax", false},
    {"a($x)?+|[[]", "ax", false},
    {"a($x)?+|[[]", "a", true},
    {"a($x)?+|[[]", "[", true},
    // Bracket lists are read as the library reads them, and what stands in them is copied as
    // it is: a repeat operator there is a member of the list.
    {"[*+?]|[[]", "?", true},
    {"[*+?]|[[]", "+", true},
    {"[[.*.]+?]", "+", true},
    {"[[.*.]+?]", "?", true},
    {"[[.].]x]a($x)?+", "xa", true},
    {"[[.].]x]a($x)?+", "]ax", false},
    {"[[=+=]?*]", "?", true},
    {"[[=+=]?*]", "+", true},
    {"[\\]a($x)?+|[[]", "\\a", true},
    {"[\\]a($x)?+|[[]", "\\ax", false},
    {"[]?+]a($x)?+|[[]", "?ax", false},
    {"[]?+]a($x)?+|[[]", "+a", true},
    {"[a-]?+]x($x)?+|[[]", "-]x", true},
    {"[a-]?+]x($x)?+|[[]", "-]xx", false},
    // A list may run on across the "|" of the joined alternatives: "[|x?+|]" is the list of
    // "$|^x?+$|^" followed by "$".
    {"[|x?+|]", "+", true},
    {"[|x?+|]", "x", true},
    {"[|x?+|]", "xx", false},
};

std::string shown(const char *text)
{
    return text ? "\"" + std::string(text) + "\"" : "null";
}

TEST(Match, PatternTable)
{
    for (const PatternCase &c : patterncases) {
        bool failed = true;
        int result = 1;
        capture([&] { result = textmatch(c.patterns, c.answer); }, &failed);
        EXPECT_FALSE(failed) << shown(c.patterns);
        EXPECT_EQ(result == 0, c.accepted) << shown(c.patterns) << " on " << shown(c.answer);
    }
}

TEST(Match, ExpressionJoinsTrimmedAnchoredAlternatives)
{
    EXPECT_EQ(textmatch("| red | green||\tblue\n|", "blue"), 0);
    EXPECT_STREQ(lastexpression(), "^red$|^green$|^blue$");
}

TEST(Match, FaultyExpressionEndsWithErrorPage)
{
    for (const char *bad : {"(a", "a)", "red|(a"}) {
        bool failed = false;
        std::string page = capture([&] { textmatch(bad, "a"); }, &failed);
        EXPECT_TRUE(failed) << bad;
        EXPECT_NE(page.find("Faulty match expression: "), std::string::npos) << page;
    }
    // The pattern buffer recovers for the next answer.
    EXPECT_EQ(textmatch("(a)", "a"), 0);
    EXPECT_NE(textmatch("(a)", "b"), 0);
}

TEST(Match, RepeatedCompilesReuseOneBuffer)
{
    for (int i = 0; i < 2000; i++) {
        // A back reference is left to the library, so every call compiles.
        std::string patterns = "w" + std::to_string(i) + "|(x" + std::to_string(i) + ")\\1";
        ASSERT_EQ(textmatch(patterns.c_str(), ("w" + std::to_string(i)).c_str()), 0);
        ASSERT_NE(textmatch(patterns.c_str(), "w"), 0);
    }
    EXPECT_EQ(patternbuffersize(), 512u);
}

// Lists beyond the shared lines are matched whole, never cut into another expression.
TEST(Match, LongListsKeepEveryAlternative)
{
    std::string many;
    for (int i = 0; i < 1000; i++) {
        char word[8];
        snprintf(word, sizeof word, "k%03d", i);
        many += (i ? "|" : "") + std::string(word);
    }
    ASSERT_GT(many.size(), 4095u);
    EXPECT_EQ(textmatch(many.c_str(), "k999"), 0);
    EXPECT_EQ(textmatch(many.c_str(), "k000"), 0);
    EXPECT_NE(textmatch(many.c_str(), "k99"), 0);
    EXPECT_NE(textmatch(many.c_str(), "k1000"), 0);

    std::string longsecond = "x|" + std::string(300, 'b');
    EXPECT_EQ(textmatch(longsecond.c_str(), std::string(300, 'b').c_str()), 0);
    EXPECT_NE(textmatch(longsecond.c_str(), std::string(299, 'b').c_str()), 0);

    std::string longfirst = std::string(4094, 'c') + "|d";
    EXPECT_EQ(textmatch(longfirst.c_str(), std::string(4094, 'c').c_str()), 0);
    EXPECT_NE(textmatch(longfirst.c_str(), std::string(4093, 'c').c_str()), 0);
    EXPECT_EQ(textmatch(longfirst.c_str(), "d"), 0);
}

TEST(Match, ToptailTrimsWhiteSpaceOfTheCLocale)
{
    struct {
        const char *text;
        const char *trimmed;
    } cases[] = {
        {"  a b \t\n", "a b"},
        {"\v\f\rx\r", "x"},
        {" \t\n ", ""},
        {"", ""},
        {"\xa0x\xa0", "\xa0x\xa0"},
    };
    for (auto &c : cases) {
        std::string text = c.text;
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        char *result = toptail(buf.data());
        EXPECT_STREQ(result, c.trimmed);
        EXPECT_GE(result, buf.data());
    }
}

TEST(Match, FirstAlternativeAsStored)
{
    struct {
        const char *patterns;
        const char *first;  // null: nothing to show
    } cases[] = {
        {"Paris|paris", "Paris"},
        {"||Paris|x", "Paris"},
        {" Paris |x", " Paris "},
        {"Paris", "Paris"},
        {"", ""},
        {nullptr, nullptr},
        {"|", nullptr},
        {"|||", nullptr},
    };
    for (auto &c : cases) {
        char buf[64];
        std::string before = c.patterns ? c.patterns : "";
        const char *first = firstalternative(c.patterns, buf, sizeof buf);
        if (c.first) {
            EXPECT_STREQ(first, c.first) << shown(c.patterns);
        } else {
            EXPECT_EQ(first, nullptr) << shown(c.patterns);
        }
        if (c.patterns) {
            EXPECT_EQ(before, c.patterns);
        }
    }
    char small[4];
    EXPECT_STREQ(firstalternative("abcdef|x", small, sizeof small), "abc");
}

}  // namespace
