// test_tries.cpp: questions that may be tried again: the TRIES, HINT and PENALTY tags as every
// way of reading a script gives them, the score less the penalty, the rows a miss crosses, and
// the form of a question shown again.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "../../marking/marking.h"
#include "quiztest.h"

[[maybe_unused]] static const int matchingready = (initmatching(), 0);

namespace {

class Tries : public ::testing::Test {
protected:
    void SetUp() override { resetquestions(); }
    void TearDown() override
    {
        hooks.scriptcaching = 0;
        resetquestions();
    }
};

// What a record holds of trying again.
std::string showtries(const Question &q)
{
    std::string s = "tries=" + std::to_string(q.tries) + " penalty=" + std::to_string(q.penalty);
    for (int i = 0; i < q.nhints; i++)
        s += " hint=" + shown(q.hints[i]);
    return s;
}

struct TagCase {
    const char *tags;  // in the angle form; the bar form is made from them
    const char *record;
};

const TagCase tagcases[] = {
    {"", "tries=0 penalty=0"},
    {"<TRIES>3\n<PENALTY>2\n<HINT>first\n<HINT>second\n",
     "tries=3 penalty=2 hint='first' hint='second'"},
    {"<TRIES>1", "tries=0 penalty=0"},  // one try: marked at once, as without the tag
    {"<TRIES>9", "tries=9 penalty=0"},
    {"<TRIES>10", "tries=0 penalty=0"},
    {"<TRIES>0", "tries=0 penalty=0"},
    {"<TRIES>-3", "tries=0 penalty=0"},
    {"<TRIES>3x", "tries=0 penalty=0"},
    {"<TRIES> 4 ", "tries=4 penalty=0"},
    {"<TRIES>99999999999", "tries=0 penalty=0"},
    {"<TRIES>2<TRIES>5", "tries=5 penalty=0"},  // the last one holds
    {"<PENALTY>-1<TRIES>2", "tries=2 penalty=0"},
    {"<PENALTY>1.5<TRIES>2", "tries=2 penalty=0"},
    {"<PENALTY>99999999999<TRIES>2", "tries=2 penalty=0"},
    {"<HINT>&amp;lt;b&gt; x&#34;", "tries=0 penalty=0 hint='&lt;b> x\"'"},  // decoded like a PROMPT
    {"<HINT>", "tries=0 penalty=0 hint=''"},
    {"<HINT>1<HINT>2<HINT>3<HINT>4<HINT>5<HINT>6<HINT>7<HINT>8<HINT>9",
     "tries=0 penalty=0 hint='1' hint='2' hint='3' hint='4' hint='5' hint='6' hint='7' hint='8'"},
};

// The bar form of an angle-form script without '<' or '>' in its texts.
std::string barform(const std::string &angle)
{
    std::string bar = angle;
    for (char &c : bar)
        if (c == '<' || c == '>')
            c = '|';
    return bar;
}

// Every way of reading a script gives the same tries, penalty and hints, in both forms, and
// the rows as if the tags were not there; a record read again holds only its own.
TEST_F(Tries, TagsAsEveryReadGivesThem)
{
    const std::string rows = "<ROW><STYLE>SC<PROMPT>A<ENDROW><ROW><STYLE>S<PROMPT>B<ENDROW>";
    for (const TagCase &c : tagcases) {
        SCOPED_TRACE(c.tags);
        std::string angle = "<QUESTION>a\n<ASK>x\n" + std::string(c.tags) + rows +
                            "<ENDQUESTION>\n<QUESTION>b\n" + rows + "<ENDQUESTION>\n";
        std::string tags = c.tags;
        bool hasangle = tags.find("&lt;") != std::string::npos;
        for (int form = 0; form < 2; form++) {
            if (form == 1 && hasangle)
                continue;
            std::string script = form == 0 ? angle : barform(angle);
            for (int how = READ_FILE; how < READ_WAYS; how++) {
                SCOPED_TRACE(readway(how) + std::string(form ? ", bar form" : ", angle form"));
                resetquestions();
                ScanResult r = readtext(script, how, nullptr);
                ASSERT_FALSE(r.failed) << r.page;
                ASSERT_EQ(r.result, 2);
                EXPECT_EQ(showtries(quiz.queslist[0]), c.record);
                EXPECT_EQ(showtries(quiz.queslist[1]), "tries=0 penalty=0");
                EXPECT_EQ(quiz.queslist[0].nresp, 2);
                EXPECT_EQ(showrows(quiz.queslist[0], 1),
                          "0: style=17 mark=0 prompt='A'\n1: style=16 mark=0 prompt='B'\n");
            }
        }
    }
}

// The quiz's own load skims the script first and reads a record in full when it is asked; the
// FastCGI mode keeps parsed scripts and copies their records: each gives the hints and tries of
// the full read.
TEST_F(Tries, SkimmedAndKeptScriptsGiveTheSameTries)
{
    std::string name = "bank_gen_tries_" + std::to_string((long)getpid());
    ASSERT_TRUE(writescript(name + ".qsc",
                            "<QUESTION>a\n<TRIES>3\n<PENALTY>1\n<HINT>h &amp; 1\n<HINT>h2\n"
                            "<ROW><STYLE>SC<ENDROW><ENDQUESTION>\n"
                            "<QUESTION>b\n<HINT>alone\n<ROW><STYLE>SC<ENDROW><ENDQUESTION>\n"));
    const char *want[] = {"tries=3 penalty=1 hint='h & 1' hint='h2'", "tries=0 penalty=0 hint='alone'"};
    for (int caching = 0; caching < 2; caching++) {
        hooks.scriptcaching = caching;
        for (int round = 0; round < 3; round++) {  // caching: parsed, then taken from what was kept
            SCOPED_TRACE(std::to_string(caching) + "/" + std::to_string(round));
            resetquestions();
            setquizname(name.c_str());
            bool failed = false;
            std::string page = capture([&] { loadquiz(); }, &failed);
            ASSERT_FALSE(failed) << page;
            ASSERT_EQ(quiz.nq, 2);
            for (int i = 1; i >= 0; i--)
                EXPECT_EQ(showtries(*quizquestion(i)), want[i]);
        }
    }
    unlink(tutorialpath(name + ".qsc").c_str());
}

TEST(TriesMarking, ScoreLessThePenalty)
{
    struct {
        int score, penalty, misses, want;
    } cases[] = {
        {3, 1, 0, 3},   // right at the first try: the whole mark
        {3, 1, 1, 2},   {3, 1, 2, 1}, {3, 2, 1, 1}, {3, 2, 2, 0},
        {3, 5, 1, 0},   // never below 0
        {3, 0, 4, 3},   // no penalty
        {-1, 0, 1, -1}, // no penalty taken: the score as marking gave it
        {-1, 1, 1, 0},
        {0, 1, 2, 0},
        {2147483647, 2147483647, 8, 0},
    };
    for (const auto &c : cases) {
        Question q = {};
        q.tries = 9;
        q.penalty = c.penalty;
        EXPECT_EQ(penalisedscore(&q, c.score, c.misses), c.want)
            << c.score << " " << c.penalty << " " << c.misses;
    }
}

// The rows whose answer gets a cross are the ones a question shown again marks: a wrong
// choice or tick, a refused text, a text that a "+" row of negative mark knows; never a right
// one, nor a correct row left out (that would give the answer away).
TEST_F(Tries, RowsThatMissedAreCrossed)
{
    struct {
        const char *title;
        const char *rows;
        std::vector<std::pair<int, const char *>> answers;  // row, value (-1: the radio field)
        std::set<int> crossed;
        bool missed;
    } cases[] = {
        {"wrong radio button", "<STYLE>S<ENDROW><STYLE>SC<ENDROW><STYLE>S<ENDROW>", {{-1, "2"}}, {2}, true},
        {"right radio button", "<STYLE>S<ENDROW><STYLE>SC<ENDROW>", {{-1, "1"}}, {}, false},
        {"radio text refused", "<STYLE>S<ENDROW><STYLE>SEC<MATCH>Paris<ENDROW>",
         {{-1, "1"}, {1, "Lyon"}}, {1}, true},
        {"radio text of a known slip", "<STYLE>S<ENDROW><STYLE>SEC<MATCH>Paris<MATCH>Pari<MARK>-1<ENDROW>",
         {{-1, "1"}, {1, "Pari"}}, {1}, true},
        {"check boxes: a wrong tick and a correct box left out",
         "<STYLE>MC<ENDROW><STYLE>M<ENDROW><STYLE>MC<ENDROW>", {{1, "on"}, {2, "on"}}, {1}, true},
        {"text boxes: one refused", "<STYLE>E<MATCH>red<ENDROW><STYLE>E<MATCH>blue<ENDROW>",
         {{0, "green"}, {1, "blue"}}, {0}, true},
        {"text boxes: answers in the other's box are right",
         "<STYLE>E<MATCH>red<ENDROW><STYLE>E<MATCH>blue<ENDROW>", {{0, "blue"}, {1, "red"}}, {}, false},
        {"text box: an empty box is not crossed", "<STYLE>E<MATCH>red<ENDROW><STYLE>E<MATCH>blue<ENDROW>",
         {{1, "blue"}}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        resetquestions();
        std::string script = "<QUESTION>a<TRIES>3" + std::string(c.rows) + "<ENDQUESTION>";
        TextStream in;
        textopentext(&in, script.data(), script.size());
        ASSERT_EQ(readquiz(&in), 1);
        for (const auto &a : c.answers)
            recordanswer(0, a.first < 0 ? atoi(a.second) : a.first, a.second);
        const Question *q = quizquestion(0);
        Marking m;
        markquestion(q, &m);
        std::set<int> crossed;
        for (int i = 0; i < MAX_ROWS; i++)
            if (m.crossed[i])
                crossed.insert(i);
        EXPECT_EQ(crossed, c.crossed);
        EXPECT_EQ(m.score < maxresponse(q), c.missed);
    }
}

std::string formagain(const Question *q, const Again &again)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    formatagain(out, 3, q, &again);
    fclose(out);
    std::string s(buf, len);
    free(buf);
    return s;
}

const std::string TABLE = "<center><table border=0 bgcolor=\"#FFFFD0\" bordercolor=\"#FFFFD0\" cols=2 "
                          "width=\"90%\" cellpadding=3>\n";
const std::string CELL = "<tr><td align=right valign=top width=\"5%\">";
const std::string MID = "</td><td align=left width=\"95%\">";
const std::string CROSS = std::string("<img src=\"") + iconprefix + "/icons/cross.gif\">";

// A question shown again holds what the learner gave in its inputs (typed text escaped), a
// cross beside the rows that missed, the hint of this miss and the tries left; rows without an
// answer are as the blank form shows them.
TEST_F(Tries, FormShownAgain)
{
    std::string script =
        "<QUESTION>a<ASK>Ask<TRIES>4<HINT>one<HINT>two"
        "<STYLE>S<PROMPT>r0<ENDROW><STYLE>SEC<PROMPT>r1<INITIAL>type<MATCH>x<ENDROW>"
        "<STYLE>M<PROMPT>m2<ENDROW><STYLE>E<PROMPT>e3<INITIAL>init<ENDROW><STYLE>E<PROMPT>e4<ENDROW>"
        "<ENDQUESTION>";
    TextStream in;
    textopentext(&in, script.data(), script.size());
    ASSERT_EQ(readquiz(&in), 1);
    recordanswer(0, 1, "1");
    recordanswer(0, 1, "a\"<b>&");
    recordanswer(0, 2, "on");
    recordanswer(0, 4, "typed");
    const Question *q = quizquestion(0);
    unsigned char crossed[MAX_ROWS] = {0};
    crossed[1] = crossed[4] = 1;
    std::string rows =
        CELL + "<input name=\"q3\" type=radio value=0>" + MID + "r0</td></tr>\n" + CELL +
        "<input name=\"q3\" type=radio value=1 checked>" + MID + CROSS +
        "<input name=\"q3p1\" type=text size=20 value=\"a&#34;&lt;b&gt;&amp;\">&nbsp;r1</td></tr>\n" +
        CELL + "<input name=\"q3p2\" type=checkbox value=on checked>" + MID + "m2</td></tr>\n" + CELL +
        "<input name=\"q3p3\" type=text size=20 value=\"init\">" + MID + "e3</td></tr>\n" + CELL +
        "<input name=\"q3p4\" type=text size=20 value=\"typed\">" + MID + CROSS + "e4</td></tr>\n";
    EXPECT_EQ(formagain(q, {crossed, 1, 3}),
              TABLE + "<tr><td colspan=2>Ask</td></tr>\n" + rows +
                  "<tr><td colspan=2>one</td></tr>\n"
                  "<tr><td colspan=2><b>Try again</b> (3 tries left)</td></tr>\n</table></center>\n");
    EXPECT_EQ(formagain(q, {crossed, 2, 2}),
              TABLE + "<tr><td colspan=2>Ask</td></tr>\n" + rows +
                  "<tr><td colspan=2>two</td></tr>\n"
                  "<tr><td colspan=2><b>Try again</b> (2 tries left)</td></tr>\n</table></center>\n");
    // No third hint: none shown; one try left is said in the singular.
    EXPECT_EQ(formagain(q, {crossed, 3, 1}),
              TABLE + "<tr><td colspan=2>Ask</td></tr>\n" + rows +
                  "<tr><td colspan=2><b>Try again</b> (1 try left)</td></tr>\n</table></center>\n");
}

// A radio row with a text box whose box was left empty holds its row number as the answer: the
// box is shown as it first was, not with the number.
TEST_F(Tries, EmptyBoxBesideARadioButtonStaysAsItWas)
{
    std::string script = "<QUESTION>a<TRIES>2<STYLE>SE<INITIAL>type<ENDROW><STYLE>SC<ENDROW><ENDQUESTION>";
    TextStream in;
    textopentext(&in, script.data(), script.size());
    ASSERT_EQ(readquiz(&in), 1);
    recordanswer(0, 0, "0");
    unsigned char crossed[MAX_ROWS] = {1};
    std::string form = formagain(quizquestion(0), {crossed, 1, 1});
    EXPECT_NE(form.find("<input name=\"q3\" type=radio value=0 checked>" + MID + CROSS +
                        "<input name=\"q3p0\" type=text size=20 value=\"type\">&nbsp;"),
              std::string::npos)
        << form;
}

}  // namespace
