// The matcher for common alternatives must give exactly the verdict of the regular-expression
// library: random pattern lists and answers, matched both ways.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testutil.h"
#include "../../marking/marking.h"

// 0 accepted, 1 refused, 2 the error page.
static int verdict(const std::string &patterns, const std::string &answer, int simple)
{
    hooks.simplematching = simple;
    bool failed = false;
    int result = 1;
    capture([&] { result = textmatch(patterns.c_str(), answer.c_str()) == 0 ? 0 : 1; }, &failed);
    hooks.simplematching = 1;
    return failed ? 2 : result;
}

static std::string draw(std::mt19937 &rng, const char *alphabet, int maxlen)
{
    size_t n = strlen(alphabet);
    int len = (int)(rng() % (unsigned)(maxlen + 1));
    std::string s;
    for (int i = 0; i < len; i++)
        s += alphabet[rng() % n];
    return s;
}

TEST(SimpleMatch, SameVerdictAsTheLibrary)
{
    initmatching();
    std::mt19937 rng(20261222);
    int taken = 0;
    for (int i = 0; i < 50000; i++) {
        std::string patterns = draw(rng, "ab.()*+?[]^-x|\n{", 9);
        std::string answer = draw(rng, "abx-\n{", 6);
        int fast = verdict(patterns, answer, 1);
        int slow = verdict(patterns, answer, 0);
        ASSERT_EQ(fast, slow) << "patterns '" << patterns << "' answer '" << answer << "'";
        int accepted = 0;
        taken += simplematch(patterns.c_str(), answer.c_str(), 1, &accepted);
    }
    // The draw must reach the matcher often enough to mean something.
    EXPECT_GT(taken, 2000);
}

TEST(SimpleMatch, CommonPatterns)
{
    initmatching();
    struct { const char *patterns, *answer; int want; } cases[] = {
        {"(the )?planet Jupiter", "the planet Jupiter", 0},
        {"(the )?planet Jupiter", "planet Jupiter", 0},
        {"(the )?planet Jupiter", "the planet", 1},
        {"[Qq]uiz=basics", "quiz=basics", 0},
        {"[Cc]heck[ -]?box(es)?", "Check-boxes", 0},
        {"[Cc]heck[ -]?box(es)?", "checkboxe", 1},
        {"[^a-z]+", "ABC\n", 0},
        {"a.c", "a\nc", 1},
        {"[^x]", "\n", 0},
        {"colou?r", "colour\nmore", 0},
        {"(ab)+", "ababa", 1},
        {"[z-a]", "m", 1},
        {"[]a]", "]", 0},
        {"[a-]x", "-x", 0},
        // A list left open in one alternative runs on through the joined expression: "[|xy|]"
        // is one list of single characters, so the plain alternative xy is no alternative.
        {"[|xy|]", "xy", 1},
        {"[|xy|]", "y", 0},
        {"(a|x|b)", "x", 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(verdict(c.patterns, c.answer, 1), c.want) << c.patterns << " / " << c.answer;
        EXPECT_EQ(verdict(c.patterns, c.answer, 0), c.want) << c.patterns << " / " << c.answer;
    }
}

// A run of repeat operators is one operator; compiled as the library would nest them, a long
// run takes exponential time and memory, so such a run must be matched as its one operator.
TEST(SimpleMatch, RunsOfRepeatOperators)
{
    initmatching();
    std::string longrun = "r?" + std::string(200, '+') + "x";
    struct { std::string patterns, answer; int want; } cases[] = {
        {longrun, "x", 0},
        {longrun, "rrx", 0},
        {longrun, "ry", 1},
        {"a+?b", "b", 0},
        {"a?+b", "aab", 0},
        {"a++b", "b", 1},
        {"a++b", "aaab", 0},
        {"(ab)??c", "abc", 0},
        {"(ab)??c", "ababc", 1},
        {"\\++a", "+++a", 0},
        {"[+*]+?x", "*+x", 0},
        {"[+*]+?x", "+", 1},
        {"+a", "a", 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(verdict(c.patterns, c.answer, 1), c.want) << c.patterns << " / " << c.answer;
    // Runs are collapsed in alternatives left to the library too (this one has a back reference).
    EXPECT_EQ(verdict("a" + std::string(100, '*') + "|(b" + std::string(100, '?') + ")\\1", "aaa", 1), 0);
}
