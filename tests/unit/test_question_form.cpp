// The question form and the hidden answer fields.
#include <gtest/gtest.h>

#include <string>

#include "quiztest.h"

namespace {

// Expected table start when isExplorer is set. It differs from startother only in its border
// attributes, so a form that ignored the flag would fail one of the two comparisons in
// TableStartByBrowser.
const std::string startie =
    "<center><table border=0 bgcolor=\"#FFFFD0\" frame=box rules=none cols=2 width=\"90%\" "
    "cellpadding=3>\n";
const std::string startother =
    "<center><table border=0 bgcolor=\"#FFFFD0\" bordercolor=\"#FFFFD0\" cols=2 width=\"90%\" "
    "cellpadding=3>\n";
const std::string rowstart = "<tr><td align=right valign=top width=\"5%\">";
const std::string rowmid = "</td><td align=left width=\"95%\">";
const std::string rowend = "</td></tr>\n";
const std::string tableend = "</table></center>\n";

// Builds one expected table row: the input field goes in the narrow left cell, the prompt in the
// wide right one. Either may be empty, as for a label row without an input.
std::string row(const std::string &first, const std::string &second)
{
    return rowstart + first + rowmid + second + rowend;
}

// The tests share the global quiz records, so these are reset before and after each test; an
// answer left in a row would otherwise turn up in another test's hidden fields.
class FormRender : public ::testing::Test {
protected:
    void SetUp() override { resetquestions(); }
    void TearDown() override { resetquestions(); }

    // Reads one Question from script text into quiz.queslist[0].
    const Question *load(const std::string &script)
    {
        // Each load writes into the same record, so a pointer from an earlier load shows the newer
        // question.
        ScanResult s = scantext(script, &quiz.queslist[0]);
        EXPECT_EQ(s.result, 1) << s.page;
        return &quiz.queslist[0];
    }

    // The index only numbers the field names and need not be the record's place in the quiz: load
    // fills record 0, yet form(4, q) gives "q4".
    static std::string form(int index, const Question *q)
    {
        return capture([&] { formatquestion(pageout, index, q); });
    }

    static std::string hidden(int index, const Question *q)
    {
        return capture([&] { printrecordans(pageout, index, q); });
    }
};

TEST_F(FormRender, TableStartByBrowser)
{
    // The match, mark, explanation and help texts must stay out of the form, and the correct row
    // must look like the wrong one. Comparing the whole output checks both.
    const Question *q = load("<ASK>Pick &lt;b&gt;one&lt;/b&gt;<STYLE>S<PROMPT>Lyon<ENDROW><STYLE>SC<PROMPT>Paris"
                             "<MATCH>x<MARK>3<EXPLAIN>e<ENDROW><HELP>h<ENDQUESTION>");
    std::string body = "<tr><td colspan=2>Pick <b>one</b></td></tr>\n" +
                       row("<input name=\"q4\" type=radio value=0>", "Lyon") +
                       row("<input name=\"q4\" type=radio value=1>", "Paris") + tableend;
    isExplorer = 1;
    EXPECT_EQ(form(4, q), startie + body);
    // The flag is global, so ending on 0 also leaves it as the tests that expect startother need
    // it.
    isExplorer = 0;
    EXPECT_EQ(form(4, q), startother + body);
}

TEST_F(FormRender, InputKinds)
{
    // An INITIAL without text still gives value="", while a row without INITIAL has no value
    // attribute. An SE row needs two fields: row 5 has the radio button "q12" with value 5 and the
    // text box "q12p5".
    const Question *q = load("<STYLE>M<PROMPT>m<ENDROW>"
                             "<STYLE>E<PROMPT>e<ENDROW>"
                             "<STYLE>E<INITIAL>a &amp; b<ENDROW>"
                             "<STYLE>E<INITIAL><PROMPT>empty<ENDROW>"
                             "<CORRECT><PROMPT>label<ENDROW>"
                             "<STYLE>SE<INITIAL>t<PROMPT>Other<ENDROW>"
                             "<STYLE>SE<ENDROW>"
                             "<STYLE>MC<NUMERIC><ENDROW><ENDQUESTION>");
    EXPECT_EQ(form(12, q),
              startother +
                  row("<input name=\"q12p0\" type=checkbox value=on>", "m") +
                  row("<input name=\"q12p1\" type=text size=20>", "e") +
                  row("<input name=\"q12p2\" type=text size=20 value=\"a & b\">", "") +
                  row("<input name=\"q12p3\" type=text size=20 value=\"\">", "empty") +
                  row("", "label") +
                  row("<input name=\"q12\" type=radio value=5>",
                      "<input name=\"q12p5\" type=text size=20 value=\"t\">&nbsp;Other") +
                  row("<input name=\"q12\" type=radio value=6>",
                      "<input name=\"q12p6\" type=text size=20>&nbsp;") +
                  row("<input name=\"q12p7\" type=checkbox value=on>", "") + tableend);
}

TEST_F(FormRender, ExtraRowsSkippedButNumbered)
{
    std::string expected = startother + row("<input name=\"q0p0\" type=text size=20>", "") +
                           row("<input name=\"q0p2\" type=text size=20>", "") + tableend;
    // A skipped row keeps its number: the third row stays "q0p2", so an answer sent back reaches
    // the right record row.
    const Question *q = load("<ASK><STYLE>E<ENDROW><STYLE>+<PROMPT>x<ENDROW><STYLE>E<ENDROW><ENDQUESTION>");
    ASSERT_EQ(q->nresp, 3);
    EXPECT_EQ(form(0, q), expected);
    // The second MATCH takes up a row of its own, so two written rows count as three and the form
    // equals the one before.
    q = load("<ASK><STYLE>E<MATCH>a<MATCH>b<ENDROW><STYLE>E<ENDROW><ENDQUESTION>");
    ASSERT_EQ(q->nresp, 3);
    EXPECT_EQ(form(0, q), expected);
}

TEST_F(FormRender, NoRows)
{
    const Question *q = load("<ASK>Only a question<PROMPT>not counted<ENDQUESTION>");
    EXPECT_EQ(form(1, q), startother + "<tr><td colspan=2>Only a question</td></tr>\n" + tableend);
    // A zeroed record has null texts and no rows, and must still give a complete, empty table.
    Question empty{};
    EXPECT_EQ(form(1, &empty), startother + tableend);
}

TEST_F(FormRender, WorkedExample)
{
    int n = 0;
    capture([&] { n = loadquestions("bank_example", quiz.queslist); });
    ASSERT_EQ(n, 2);
    EXPECT_EQ(form(1, &quiz.queslist[1]),
              startother +
                  "<tr><td colspan=2>At what temperature does water boil, in &deg;C?</td></tr>\n" +
                  row("<input name=\"q1p0\" type=text size=20>", "Degrees:") + tableend);
}

TEST_F(FormRender, HiddenAnswerFields)
{
    Question *q = &quiz.queslist[0];
    // Rows by number: 0 S, 1 SE, 2 E, 3 M, 4 E, 5 the extra row for the second MATCH, 6 the label,
    // 7 M.
    load("<STYLE>S<ENDROW><STYLE>SE<ENDROW><STYLE>E<ENDROW><STYLE>M<ENDROW>"
         "<STYLE>E<MATCH>a<MATCH>b<ENDROW><PROMPT>label<ENDROW><STYLE>M<ENDROW><ENDQUESTION>");
    ASSERT_EQ(q->nresp, 8);
    EXPECT_EQ(hidden(3, q), "");

    q->resp[0].answer = strsave("0");
    q->resp[1].answer = strsave("say \"<hi>\" & go");
    q->resp[2].answer = strsave("a'b|c");
    q->resp[3].answer = strsave("on");
    q->resp[5].answer = strsave("extra");  // an extra row: never re-sent
    q->resp[6].answer = strsave("label");  // a label row: no field
    q->resp[7].answer = strsave("on");
    // Row 1 gives two fields: its radio value 1 comes from the row number, as the stored answer
    // holds just the typed text. Row 4 has no answer and so no field.
    EXPECT_EQ(hidden(3, q),
              "<input name=\"q3\" type=hidden value=\"0\">"
              "<input name=\"q3\" type=hidden value=\"1\">"
              "<input name=\"q3p1\" type=hidden value=\"say &#34;&lt;hi&gt;&#34; &amp; go\">"
              "<input name=\"q3p2\" type=hidden value=\"a'b|c\">"
              "<input name=\"q3p3\" type=hidden value=\"on\">"
              "<input name=\"q3p7\" type=hidden value=\"on\">");
}

// Answers recorded from fields go out again as the same fields, the typed text escaped.
TEST_F(FormRender, HiddenFieldsOfRecordedAnswers)
{
    // The name must be set first, because the first answer field loads the quiz.
    setquizname("bank_answers");
    bool failed = true;
    capture([&] {
        setanswerfield("q1", "0");
        // This text replaces the "0" stored in the same row, yet both fields are expected back.
        setanswerfield("q1p0", "Rome \"<x>\"");
        setanswerfield("q4p1", "on");
    }, &failed);
    ASSERT_FALSE(failed);
    std::string fields = hidden(1, &quiz.queslist[1]) + hidden(4, &quiz.queslist[4]);
    EXPECT_EQ(fields,
              "<input name=\"q1\" type=hidden value=\"0\">"
              "<input name=\"q1p0\" type=hidden value=\"Rome &#34;&lt;x&gt;&#34;\">"
              "<input name=\"q4p1\" type=hidden value=\"on\">");
}

}  // namespace
