// Unit tests of the directive parameter reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "../../pages/pages.h"

// Runs getparamvalue() over short directive texts and compares everything it reports with expected
// lists. params() opens the text as a page stream, calls the reader until it returns a closing
// brace or the end of the text, and keeps each name, each value and the character that ended the
// read. The tests compare these entries in order, so a wrong stop shows up as well as a wrong
// value.
struct Param {
    std::string name, value;
    int end;
};

// Every parameter of a directive text that follows the directive name, as the handlers read them.
static std::vector<Param> params(const std::string &text)
{
    static PageStream in;
    pageopentext(&in, text.data(), text.size());
    std::vector<Param> out;
    char name[NAME_SIZE], value[NAME_SIZE];
    int c;
    // The body runs before the test, so even an empty text gives one entry: empty name, empty
    // value, PAGE_EOF.
    do {
        c = getparamvalue(&in, name, value);
        out.push_back({name, value, c});
    } while (c != '}' && c != PAGE_EOF);
    return out;
}

TEST(Params, Syntax)
{
    struct Case {
        const char *text;
        std::vector<Param> want;
    } cases[] = {
        {"Prompt=Next}", {{"Prompt", "Next", '}'}}},
        {" , Quiz=demo ,Pick=2}", {{"Quiz", "demo", ' '}, {"Pick", "2", '}'}}},
        {"Prompt = Next}", {{"Prompt", "", ' '}, {"=", "", ' '}, {"Next", "", '}'}}},
        {"subject='Help me, please', ADDRESS=x}",
         {{"subject", "Help me, please", '\''}, {"ADDRESS", "x", '}'}}},
        {"a=\"it's } here\"}", {{"a", "it's } here", '"'}, {"", "", '}'}}},
        {"Prompt=}", {{"Prompt", "}", PAGE_EOF}}},
        {"Prompt=} x}", {{"Prompt", "}", ' '}, {"x", "", '}'}}},
        {"=x}", {{"=x", "", '}'}}},
        {"a='open", {{"a", "open", PAGE_EOF}}},
        {"a=", {{"a", "", PAGE_EOF}}},
        {"}", {{"", "", '}'}}},
        {"", {{"", "", PAGE_EOF}}},
    };
    for (auto &c : cases) {
        auto got = params(c.text);
        // This must stop the test on a mismatch, since the loop below indexes both lists by the
        // size of one.
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].name, c.want[i].name) << c.text << " #" << i;
            EXPECT_EQ(got[i].value, c.want[i].value) << c.text << " #" << i;
            EXPECT_EQ(got[i].end, c.want[i].end) << c.text << " #" << i;
        }
    }
}

TEST(Params, LongNamesAndValuesAreCutAt255)
{
    // The character that overruns a name or value ends it and is dropped.
    std::string longname = std::string(255, 'n') + "XY=1}";
    auto got = params(longname);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, std::string(255, 'n'));
    EXPECT_EQ(got[0].end, 'X');
    EXPECT_EQ(got[1].name, "Y");
    EXPECT_EQ(got[1].value, "1");

    got = params("v=" + std::string(255, 'a') + "bc}");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].value, std::string(255, 'a'));
    EXPECT_EQ(got[0].end, 'b');
    EXPECT_EQ(got[1].name, "c");

    // The cut also ends the quoting: 'b' is dropped, and the next read takes the closing quote as
    // part of the name "c'".
    got = params("v='" + std::string(255, 'a') + "bc'}");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].value, std::string(255, 'a'));
    EXPECT_EQ(got[0].end, 'b');
    EXPECT_EQ(got[1].name, "c'");
}
