// The answer fields: loading the quiz at the first one and recording answers in the records.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "quiztest.h"

namespace {

class AnswerField : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetquestions();
        setquizname("bank_answers");
    }
    void TearDown() override { resetquestions(); }

    // Applies fields in order; returns whether the request ended in the error page.
    static bool apply(const std::vector<std::pair<const char *, const char *>> &fields,
                      std::string *page = nullptr)
    {
        bool failed = false;
        std::string out = capture([&] {
            for (const auto &f : fields)
                setanswerfield(f.first, f.second);
        }, &failed);
        if (page)
            *page = out;
        return failed;
    }

    // What the records hold: for every answered question its number, then each chosen row
    // with its answer.
    static std::string answers()
    {
        std::string s;
        for (int n = 0; n < MAX_QUESTIONS; n++) {
            const Question &q = quiz.queslist[n];
            std::string rows;
            for (int i = 0; q.resp && i < q.rows; i++) {
                const Response &r = q.resp[i];
                if ((r.style & STYLE_CHOSEN) || r.answer)
                    rows += " " + std::to_string(i) + ((r.style & STYLE_CHOSEN) ? "+" : "-") + "=" +
                            shown(r.answer);
            }
            if (q.answered || !rows.empty())
                s += "q" + std::to_string(n) + (q.answered ? " answered" : "") + rows + ";";
        }
        // No row of the pool beyond the records' rows holds an answer.
        for (int i = quiz.rowsused; i < MAX_QUESTIONS * MAX_ROWS; i++)
            if ((quiz.rowpool[i].style & STYLE_CHOSEN) || quiz.rowpool[i].answer)
                s += "pool row " + std::to_string(i) + ";";
        return s;
    }
};

TEST_F(AnswerField, LoadsTheQuizAtTheFirstAnswerField)
{
    EXPECT_EQ(quiz.nq, 0);
    EXPECT_FALSE(apply({{"q0", "1"}}));
    EXPECT_EQ(quiz.nq, 5);
    EXPECT_STREQ(quiz.queslist[4].question, "multi");
    // A later quiz name does not load again.
    setquizname("bank_example");
    EXPECT_FALSE(apply({{"q4p0", "on"}}));
    EXPECT_EQ(quiz.nq, 5);
    EXPECT_STREQ(quiz.queslist[0].question, "first");
    EXPECT_EQ(answers(), "q0 answered 1+='1';q4 answered 0+='on';");
}

TEST_F(AnswerField, NoQuizNamedIsAMissingScript)
{
    setquizname("");
    std::string page;
    EXPECT_TRUE(apply({{"q0", "1"}}, &page));
    EXPECT_NE(page.find("Missing script '" + tutorialpath(".qsc") + "'"), std::string::npos) << page;
}

TEST_F(AnswerField, ScriptWithoutCompleteQuestionLoadsAgain)
{
    setquizname("bank_partial");
    EXPECT_FALSE(apply({{"q0", "0"}}));
    EXPECT_EQ(quiz.nq, 0);
    EXPECT_EQ(answers(), "");
    setquizname("bank_answers");
    EXPECT_FALSE(apply({{"q0", "0"}}));
    EXPECT_EQ(quiz.nq, 5);
    EXPECT_EQ(answers(), "q0 answered 0+='0';");
}

struct FieldCase {
    const char *name;
    const char *value;
    const char *recorded;  // answers() afterwards, on a freshly loaded quiz
};

const FieldCase fieldcases[] = {
    {"q2", "1", "q2 answered 1+='1';"},
    {"q2", "7", ""},
    {"q2", "3", ""},
    {"q2", "", ""},
    {"q2", "x", "q2 answered 0+='x';"},
    {"q2", "2 rows", "q2 answered 2+='2 rows';"},
    {"q2", " 1", "q2 answered 0+=' 1';"},  // no blank before the digits: row 0
    {"q2", "-1", "q2 answered 0+='-1';"},  // no sign either
    {"q2x", "1", "q2 answered 1+='1';"},   // the rest of the name is ignored
    {"q2p0", "on", "q2 answered 0+='on';"},
    {"q2p2x", "on", "q2 answered 2+='on';"},
    {"q2p", "on", "q2 answered 0+='on';"},
    {"q2p5", "on", ""},
    {"q2p3", "on", ""},
    {"q2p0", "", ""},
    {"q3p1", "type here", ""},
    {"q3p1", "type her", "q3 answered 1+='type her';"},
    {"q3p1", "Paris", "q3 answered 1+='Paris';"},
    {"q3p0", "type here", "q3 answered 0+='type here';"},  // only row 1 has that initial text
    {"q9", "1", ""},
    {"q5", "0", ""},
    {"q", "1", "q0 answered 1+='1';"},
    {"quiz", "1", "q0 answered 1+='1';"},
    {"quiz", "", ""},
    {"q2c", "3", ""},
    {"q2c", "0", ""},
    {"q2c", "x", ""},
    {"q2c", "", ""},
    {"qc", "1", ""},
    // Digit runs beyond the range of an int select nothing, whatever they would wrap to.
    {"q4294967296", "0", ""},
    {"q99999999999999999999", "1", ""},
    {"q2p4294967296", "on", ""},
    {"q2p4294967298", "on", ""},
    {"q2", "4294967296", ""},
    {"q2", "2147483648", ""},
    {"q-1", "1", "q0 answered 1+='1';"},  // no digits after the 'q': question 0, the rest ignored
};

TEST_F(AnswerField, OneField)
{
    for (const FieldCase &c : fieldcases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        resetquestions();
        setquizname("bank_answers");
        EXPECT_FALSE(apply({{c.name, c.value}}));
        EXPECT_EQ(quiz.nq, 5);
        EXPECT_EQ(answers(), c.recorded);
    }
}

TEST_F(AnswerField, AnswersAccumulateAndTheLastValueOfARowWins)
{
    EXPECT_FALSE(apply({{"q2", "0"}, {"q2", "2"}, {"q2p2", "again"}, {"q4p0", "on"}, {"q4p1", "on"}}));
    EXPECT_EQ(answers(), "q2 answered 0+='0' 2+='again';q4 answered 0+='on' 1+='on';");
}

TEST_F(AnswerField, RadioWithTextBox)
{
    // The radio button comes first; a typed text replaces the row number, an empty box does not.
    EXPECT_FALSE(apply({{"q1", "0"}, {"q1p0", "Rome"}, {"q1", "1"}, {"q1p1", ""}}));
    EXPECT_EQ(answers(), "q1 answered 0+='Rome' 1+='1';");
}

// Every new value of a row releases the one before (the sanitizer build checks for leaks), so a
// request of any size keeps one answer per row.
TEST_F(AnswerField, RepeatedFieldKeepsOneCopy)
{
    std::string big(3000, 'z');
    bool failed = false;
    capture([&] {
        for (int i = 0; i < 2000; i++)
            setanswerfield("q3p1", (big + std::to_string(i)).c_str());
    }, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(std::string(quiz.queslist[3].resp[1].answer), big + "1999");
}

TEST_F(AnswerField, ValueIsCopied)
{
    char value[8] = "abc";
    EXPECT_FALSE(apply({{"q3p1", value}}));
    value[0] = 'X';
    EXPECT_STREQ(quiz.queslist[3].resp[1].answer, "abc");
}

// Whether two records hold the same texts (the same pointers), rows and counts.
static bool samerecord(const Question &a, const Question &b)
{
    return a.question == b.question && a.ask == b.ask && a.help == b.help &&
           a.comment == b.comment && a.congrat == b.congrat && a.resp == b.resp &&
           a.nresp == b.nresp && a.rows == b.rows && a.answered == b.answered;
}

// A question of the caller's lent to the quiz, as the tutorial checker marks one question
// alone: answered through the answer fields as the quiz's only record, then taken back with
// the quiz as it was and the question itself untouched, over an empty quiz and a loaded one.
TEST_F(AnswerField, LentQuestionIsAnsweredAloneAndTakenBack)
{
    static const char script[] = "<QUESTION>lent<ASK>Capital?<ROW><STYLE>SE<PROMPT>Other:"
                                 "<MATCH>Paris<ENDROW><ROW><STYLE>SC<PROMPT>None<ENDROW>"
                                 "<ENDQUESTION>";
    for (int loaded = 0; loaded < 2; loaded++) {
        SCOPED_TRACE(loaded ? "over a loaded quiz" : "over an empty quiz");
        resetquestions();
        setquizname("bank_answers");
        if (loaded) {
            ASSERT_FALSE(apply({{"q0", "1"}, {"q3p1", "Lyon"}}));
        }
        static Response qrows[MAX_ROWS];
        memset(qrows, 0, sizeof qrows);
        Question q = {};
        q.resp = qrows;
        ScanResult s = scantext(script, &q);
        ASSERT_FALSE(s.failed) << s.page;
        ASSERT_EQ(q.nresp, 2);
        // Row 1 as an earlier marking left it: the lent copy starts without its answer.
        char earlier[] = "earlier";
        qrows[1].style |= STYLE_CHOSEN | STYLE_USED;
        qrows[1].answer = earlier;
        q.answered = 1;
        const Question qbefore = q;
        static Response rowsbefore[MAX_ROWS];
        memcpy(rowsbefore, qrows, sizeof qrows);
        const Question heldbefore = quiz.queslist[0];
        const int nqbefore = quiz.nq;
        const std::string answersbefore = answers();
        ASSERT_EQ(answersbefore, loaded ? "q0 answered 1+='1';q3 answered 1+='Lyon';" : "");

        static Response lent[MAX_ROWS];
        QuizLoan loan;
        Question *w = lendquestion(&q, lent, &loan);
        EXPECT_EQ(w, &quiz.queslist[0]);
        EXPECT_EQ(quiz.nq, 1);
        EXPECT_EQ(w->resp, lent);
        EXPECT_EQ(w->question, q.question);  // the texts are shared, not copied
        EXPECT_EQ(w->nresp, 2);
        EXPECT_EQ(w->answered, 0);
        EXPECT_EQ(lent[1].style, STYLE_SINGLE | STYLE_CORRECT);
        EXPECT_EQ(lent[0].match, qrows[0].match);
        // The records behind the lent one are out of the count and keep what they hold.
        const char *behind = loaded ? "q3 answered 1+='Lyon';" : "";
        EXPECT_EQ(answers(), behind);

        // The radio button, then its text box; a field for another question names no record,
        // and the quiz is not loaded under the lent question.
        EXPECT_FALSE(apply({{"q0", "0"}, {"q0p0", "Rome"}, {"q3p1", "Nice"}}));
        EXPECT_EQ(quiz.nq, 1);
        EXPECT_EQ(answers(), "q0 answered 0+='Rome';" + std::string(behind));

        takebackquestion(&loan);
        EXPECT_EQ(quiz.nq, nqbefore);
        EXPECT_TRUE(samerecord(quiz.queslist[0], heldbefore));
        EXPECT_EQ(answers(), answersbefore);
        for (int i = 0; i < q.rows; i++)
            EXPECT_EQ(lent[i].answer, nullptr) << "row " << i;
        EXPECT_TRUE(samerecord(q, qbefore));
        EXPECT_EQ(memcmp(qrows, rowsbefore, sizeof qrows), 0);
        EXPECT_STREQ(q.question, "lent");
        EXPECT_STREQ(qrows[0].match, "Paris");

        qrows[1].answer = NULL;
        freequestion(&q);
    }
}

}  // namespace
