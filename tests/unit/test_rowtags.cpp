// test_rowtags.cpp: the row tags beyond the STYLE letters: NUMBER with its tolerance, range,
// decimal comma and units; NOCASE, TRIM and UTF8 on pattern rows; how the loader reads them and
// how the marking shows them.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../../marking/marking.h"
#include "quiztest.h"

[[maybe_unused]] static const int matchingready = (initmatching(), 0);

namespace {

struct NumberCase {
    const char *text;   // the NUMBER text
    const char *units;  // the UNIT texts, each ended by a line feed; null: none
    const char *answer;
    bool accepted;
};

TEST(RowTags, NumbersTheirBoundsAndTheirUnits)
{
    const NumberCase cases[] = {
        // What a number is: sign, one decimal mark, exponent, blanks around it.
        {"3.14", nullptr, "3.14", true},
        {"3.14", nullptr, " 3.14 ", true},
        {"3.14", nullptr, "+3.14", true},
        {"3.14", nullptr, "314e-2", true},
        {"3.14", nullptr, "3.14E0", true},
        {"3.14", nullptr, "3.140", true},
        {"0.5", nullptr, ".5", true},
        {"-2", nullptr, "-2", true},
        {"3.14", nullptr, "3,14", false},
        {"3.14", nullptr, "3.14.1", false},
        {"3.14", nullptr, "3x14", false},
        {"3.14", nullptr, "0x3.2p0", false},
        {"3.14", nullptr, "3.15", false},
        {"0", nullptr, "inf", false},
        {"0", nullptr, "nan", false},
        {"0", nullptr, "", false},
        {"0", nullptr, "-", false},
        {"1000", nullptr, "1,000", false},
        {"1000", nullptr, "1 000", false},
        // A tolerance absorbs binary rounding at its edges, and no more.
        {"3.14:0.01", nullptr, "3.13", true},
        {"3.14:0.01", nullptr, "3.15", true},
        {"3.14:0.01", nullptr, "3.159", false},
        {"3.14:0.01", nullptr, "3.1299", false},
        {"3.14:0.01", nullptr, "3.1500001", false},
        {"3.14:0", nullptr, "3.14", true},
        // A range holds its ends.
        {"85..100", nullptr, "85", true},
        {"85..100", nullptr, "1e2", true},
        {"85..100", nullptr, "84.999", false},
        {"85..100", nullptr, "100.001", false},
        {"-1.5..-0.5", nullptr, "-1", true},
        // The decimal comma, when the text itself writes one.
        {"2,5:0,1", nullptr, "2,5", true},
        {"2,5:0,1", nullptr, "2.6", true},
        {"2,5:0,1", nullptr, "2,61", false},
        {"2,5..3,5", nullptr, "3", true},
        // Huge exponents fool no bound.
        {"1e308:1e308", nullptr, "1.7e308", true},
        {"1e308:1e308", nullptr, "1e309", false},
        {"1e308:1e308", nullptr, "-1e308", false},
        {"-1e308:1.7976931348623157e308", nullptr, "1e308", false},
        {"0", nullptr, "1e-400", false},
        {"0", nullptr, "1e99999999999999999999", false},
        // Units: given, with or without blanks, compared exactly; an empty one makes it optional.
        {"9.81", "m/s\nm/s^2\n", "9.81 m/s", true},
        {"9.81", "m/s\nm/s^2\n", "9.81m/s^2", true},
        {"9.81", "m/s\nm/s^2\n", "9.81", false},
        {"9.81", "m/s\nm/s^2\n", "9.81 M/S", false},
        {"9.81", "m/s\nm/s^2\n", "9.81 km/s", false},
        {"5", "\nm\n", "5", true},
        {"5", "\nm\n", "5 m ", true},
        {"5", "\nm\n", "5 cm", false},
        {"5", nullptr, "5 m", false},
        {"5", "eV\n", "5eV", true},
        {"50", "eV\n", "5e1 eV", true},
        // A text that is no number, or a bound the wrong way, accepts nothing.
        {"abc", nullptr, "abc", false},
        {"5..1", nullptr, "3", false},
        {"3:-1", nullptr, "3", false},
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(numberaccepts(c.text, c.units, c.answer) != 0, c.accepted)
            << "NUMBER " << c.text << " answer '" << c.answer << "'";
}

// What an answer whose number is right lacks: its unit, or a unit of the row's. Nothing is
// said of a wrong number, an accepted answer, a row without units or a text that is no number.
TEST(RowTags, ARightNumberWithoutItsUnitIsTold)
{
    struct { const char *text, *units, *answer; int unit; } cases[] = {
        {"9.81", "m/s\nm/s^2\n", "9.81", UNIT_MISSING},
        {"9.81", "m/s\nm/s^2\n", " 9.81  ", UNIT_MISSING},
        {"9.81:0.05", "m/s\n", "9.8", UNIT_MISSING},
        {"2,5", "kg\n", "2.5", UNIT_MISSING},
        {"85..100", "C\n", "1e2", UNIT_MISSING},
        {"9.81", "m/s\n", "9.81 km/h", UNIT_WRONG},
        {"9.81", "m/s\n", "9.81 M/S", UNIT_WRONG},
        {"50", "eV\n", "5e1 keV", UNIT_WRONG},
        {"5", "\nm\n", "5 cm", UNIT_WRONG},
        {"9.81", "m/s\n", "9.81 m/s", UNIT_FINE},
        {"5", "\nm\n", "5", UNIT_FINE},
        {"9.81", "m/s\n", "9.5", UNIT_FINE},
        {"9.81", "m/s\n", "9.5 km/h", UNIT_FINE},
        {"9.81", "m/s\n", "m/s", UNIT_FINE},
        {"9.81", "m/s\n", "", UNIT_FINE},
        {"9.81", "m/s\n", nullptr, UNIT_FINE},
        {"9.81", nullptr, "9.81 m/s", UNIT_FINE},
        {"abc", "m\n", "5", UNIT_FINE},
        {"5..1", "m\n", "3", UNIT_FINE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numberunitmiss(c.text, c.units, c.answer), c.unit)
            << "NUMBER " << c.text << " answer '" << (c.answer ? c.answer : "(none)") << "'";
}

TEST(RowTags, NumberTextsAreReadOrTold)
{
    struct {
        const char *text;
        int result;
        int kind;
    } cases[] = {
        {"3.14", NUMBER_OK, NUMBER_EXACT},         {" 3.14:0.01 ", NUMBER_OK, NUMBER_TOLERANCE},
        {"1 .. 2", NUMBER_OK, NUMBER_RANGE},       {"3:-0.5", NUMBER_NEGATIVE, NUMBER_TOLERANCE},
        {"5..1", NUMBER_BACKWARDS, NUMBER_RANGE},  {"abc", NUMBER_NONUMBER, -1},
        {"", NUMBER_NONUMBER, -1},                 {"1:2:3", NUMBER_NONUMBER, -1},
        {"1..2:3", NUMBER_NONUMBER, -1},           {"1e999", NUMBER_NONUMBER, -1},
        {"1,5 kg", NUMBER_NONUMBER, -1},
    };
    for (const auto &c : cases) {
        NumberText nt;
        EXPECT_EQ(readnumbertext(c.text, &nt), c.result) << c.text;
        if (c.kind >= 0) {
            EXPECT_EQ(nt.kind, c.kind) << c.text;
        }
    }
}

// A question of text rows, read from a script by the program's loader, answered in its first
// box and marked.
struct Marked {
    std::string panel;
    int score = 0;
    int matched = -1;
};

Marked markscript(const std::string &script, const char *answer, int box = 0)
{
    resetquestions();
    Marked m;
    TextStream in;
    textopentext(&in, script.data(), script.size());
    EXPECT_EQ(readquiz(&in), 1) << script;
    Question *q = &quiz.queslist[0];
    recordanswer(0, box, answer);
    Marking mk;
    m.panel = capture([&] {
        markedit(q, &mk);
        printmarking(pageout, &mk);
    });
    m.score = mk.score;
    m.matched = mk.matched;
    return m;
}

const std::string TICK = "tick.gif";
const std::string CROSS = "cross.gif";

bool ticked(const Marked &m)
{
    return m.panel.find(TICK) != std::string::npos && m.panel.find(CROSS) == std::string::npos;
}

TEST(RowTags, CaseBlanksAndCharactersOfPatternRows)
{
    struct {
        const char *tags;  // row tags after STYLE E
        const char *answer;
        bool accepted;
    } cases[] = {
        {"<MATCH>Paris", "PARIS", false},
        {"<NOCASE><MATCH>Paris", "PARIS", true},
        {"<NOCASE><MATCH>[P]ar(is)", "pARIS", true},
        {"<MATCH>Paris<NOCASE>", "paris", true},  // a row tag, wherever it stands in the row
        {"<NOCASE><MATCH>caf[eé]", "CAFÉ", false},  // bytes: É is no capital of é
        {"<MATCH>New York", "New   York", false},
        {"<TRIM><MATCH>New York", "New   York", true},
        {"<TRIM><MATCH>New York", "  New \t York ", true},
        {"<TRIM><MATCH>New.York", "New  York", true},
        {"<TRIM><MATCH>NewYork", "New York", false},
        {"<MATCH>[Cc]af[eé]", "café", false},
        {"<UTF8><MATCH>[Cc]af[eé]", "café", true},
        {"<UTF8><MATCH>CO.", "CO₂", true},
        {"<MATCH>CO.", "CO₂", false},
        {"<UTF8><MATCH>\\w+", "Ärger", true},
        {"<MATCH>\\w+", "Ärger", false},
        {"<UTF8><NOCASE><MATCH>café", "CAFÉ", true},
        {"<UTF8><MATCH>café", "CAFÉ", false},
    };
    for (const auto &c : cases) {
        std::string script = std::string("<QUESTION>q<ROW><STYLE>E") + c.tags + "<ENDROW><ENDQUESTION>";
        Marked m = markscript(script, c.answer);
        EXPECT_EQ(ticked(m), c.accepted) << c.tags << " answer '" << c.answer << "'\n" << m.panel;
    }
}

TEST(RowTags, ExtraRowsTakeTheirRowsOptionsAndUnits)
{
    // A known wrong value with its own mark and explanation, after a NUMBER with units: the
    // "+" row takes the units and the options of its row.
    const std::string script =
        "<QUESTION>g<ROW><STYLE>E<PROMPT>g:<NUMBER>9.81:0.05<UNIT>m/s<UNIT>m s-1"
        "<MISSED>About ten.<NUMBER>981:5<MARK>-1<EXPLAIN>That is in cm/s.<ENDROW><ENDQUESTION>";
    Marked slip = markscript(script, "981 m/s");
    EXPECT_EQ(slip.matched, 1);
    EXPECT_EQ(slip.score, 0);
    EXPECT_NE(slip.panel.find("That is in cm/s."), std::string::npos) << slip.panel;
    EXPECT_NE(slip.panel.find("[9.81 m/s] g:"), std::string::npos) << slip.panel;
    EXPECT_NE(slip.panel.find("About ten."), std::string::npos) << slip.panel;
    EXPECT_EQ(markscript(script, "981").matched, -1);
    Marked right = markscript(script, "9.8 m s-1");
    EXPECT_TRUE(ticked(right)) << right.panel;
    EXPECT_EQ(right.matched, 0);
    EXPECT_EQ(right.score, 1);

    const std::string nocase =
        "<QUESTION>c<ROW><STYLE>E<NOCASE><TRIM><MATCH>Paris<MATCH>lyon city<MARK>-1<ENDROW>"
        "<ENDQUESTION>";
    EXPECT_EQ(markscript(nocase, "LYON   City").matched, 1);
    EXPECT_EQ(markscript(nocase, "pARIS").matched, 0);
}

TEST(RowTags, TheExpectedAnswerOfANumberRow)
{
    struct {
        const char *tags;
        const char *shown;
    } cases[] = {
        {"<NUMBER>3.14:0.01", "[3.14] "},
        {"<NUMBER> 85 .. 100 <UNIT><UNIT>°C<UNIT>C", "[85 to 100 °C] "},
        {"<NUMBER>2,5<UNIT>m&amp;m", "[2,5 m&amp;m] "},
        {"<NUMBER>abc", "[abc] "},
        {"<MATCH>3\\.14|3,14", "[3\\.14] "},
        // SHOW gives the expected answer as the author means it, decoded like a PROMPT.
        {"<MATCH>H\\+<SHOW>H&lt;sup>+&lt;/sup>", "[H<sup>+</sup>] "},
        {"<SHOW>about 3<NUMBER>3:0.5<UNIT>m", "[about 3] "},
    };
    for (const auto &c : cases) {
        std::string script = std::string("<QUESTION>q<ROW><STYLE>E") + c.tags + "<ENDROW><ENDQUESTION>";
        Marked m = markscript(script, "999999");
        EXPECT_NE(m.panel.find(std::string("arrow.gif\"></td><td align=left valign=top "
                                           "width=\"100%\">") + c.shown + "</td>"),
                  std::string::npos)
            << c.tags << "\n" << m.panel;
    }
}

TEST(RowTags, TheLoaderReadsThemInBothForms)
{
    const char *scripts[] = {
        "<QUESTION>q<ROW><NOCASE><STYLE>E<NUMBER>1..2<UNIT>m<UNIT><MATCH>x<TRIM><UTF8><ENDROW>"
        "<ENDQUESTION>",
        "|QUESTION|q|ROW||NOCASE||STYLE|E|NUMBER|1..2|UNIT|m|UNIT||MATCH|x|TRIM||UTF8||ENDROW|"
        "|ENDQUESTION|",
    };
    for (const char *script : scripts) {
        resetquestions();
        TextStream in;
        textopentext(&in, script, strlen(script));
        ASSERT_EQ(readquiz(&in), 1) << script;
        const Question *q = &quiz.queslist[0];
        ASSERT_EQ(q->nresp, 2) << script;
        // STYLE replaces the flags, not the options; a NUMBER is a row's test as a MATCH is,
        // and the MATCH after it opens an extra row that holds the tags after it.
        EXPECT_EQ(q->resp[0].style, STYLE_EDIT);
        EXPECT_EQ(q->resp[0].options, ROW_NOCASE | ROW_NUMBER);
        EXPECT_STREQ(q->resp[0].match, "1..2");
        EXPECT_STREQ(q->resp[0].units, "m\n\n");
        EXPECT_EQ(q->resp[1].style, STYLE_EXTRA);
        EXPECT_EQ(q->resp[1].options, ROW_TRIM | ROW_UTF8);
        EXPECT_STREQ(q->resp[1].match, "x");
        EXPECT_EQ(q->resp[1].units, nullptr);
        EXPECT_EQ(testoptions(q, 0, 1), ROW_NOCASE | ROW_TRIM | ROW_UTF8);
    }
    resetquestions();
}

TEST(RowTags, WhatTheLearnerTypedIsKept)
{
    const std::string script =
        "<QUESTION>c<ROW><STYLE>E<TRIM><NOCASE><MATCH>new york<ENDROW><ENDQUESTION>";
    Marked m = markscript(script, "  NEW   York ");
    EXPECT_TRUE(ticked(m)) << m.panel;
    EXPECT_NE(m.panel.find("[  NEW   York ] "), std::string::npos) << m.panel;
    EXPECT_STREQ(quiz.queslist[0].resp[0].answer, "  NEW   York ");
    resetquestions();
}

}  // namespace
