// Question records and the question script loader.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "quiztest.h"

namespace {

// The tests share one global quiz, and each reading leaves texts, rows and pool places in it.
// Emptying it on both sides of a test means a failed test cannot pass its records on. The tests
// further down that use plain TEST have no such fixture and clear what they read themselves.
class ScriptLoader : public ::testing::Test {
protected:
    void SetUp() override { resetquestions(); }
    void TearDown() override { resetquestions(); }
};

// The two records of the example quiz, in either delimiter form.
void expectexample(const Question *t)
{
    // The helpers take nresp and the row texts apart, so both are compared. nresp=2 while rows 0
    // to 2 are shown: the row after the last counted one must still be empty.
    EXPECT_EQ(showquestion(t[0]),
              "question='capital' ask='Which city is the capital of France?' "
              "help='Think of the seat of government.' comment=- congrat=- nresp=2");
    EXPECT_EQ(showrows(t[0], 2),
              "0: style=16 mark=0 prompt='Lyon' explain='Lyon is the third city of France.'\n"
              "1: style=17 mark=0 prompt='Paris'\n"
              "2: style=0 mark=0\n");
    // The degree entity stays as written in the record. The loader decodes five entities only,
    // namely those for the ampersand, the two angle brackets, the double quote and the bar.
    EXPECT_EQ(showquestion(t[1]),
              "question='boil' ask='At what temperature does water boil, in &deg;C?' help=- "
              "comment=- congrat=- nresp=2");
    // Row 1 is no row of its own in the script but the second pattern of row 0. It has the extra
    // style 128, no prompt, and its own mark and explanation, and nresp counts it like any other
    // row.
    EXPECT_EQ(showrows(t[1], 2),
              "0: style=32 mark=2 prompt='Degrees:' match='100'\n"
              "1: style=128 mark=0 match='212' explain='That is the value in &deg;F.'\n"
              "2: style=0 mark=0\n");
}

TEST_F(ScriptLoader, ExampleInAngleForm)
{
    // Both start values are the opposite of what the test expects, so a load that never ran, or an
    // outcome that was never reported, cannot pass as a success.
    int n = -1;
    bool failed = true;
    capture([&] { n = loadquestions("bank_example", quiz.queslist); }, &failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(n, 2);
    expectexample(quiz.queslist);
}

TEST_F(ScriptLoader, ExampleInBarForm)
{
    int n = -1;
    bool failed = true;
    capture([&] { n = loadquestions("bank_example_bar", quiz.queslist); }, &failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(n, 2);
    expectexample(quiz.queslist);
}

// One Question read by scanscript: the result, the record and its rows up to the current one.
struct RowCase {
    // The words name the rule under test and are used only as the trace of a failure.
    const char *what;
    const char *script;
    // 1 when the Question was closed by its end tag, 0 when the script ended first. What was read
    // up to that point is in the record in both cases, so question and rows are compared either
    // way.
    int result;
    const char *question;  // showquestion of the record
    // May lie past the counted rows, so that a row left open, or one that must have stayed empty,
    // is compared too.
    int lastrow;
    const char *rows;      // showrows up to lastrow
};

// The style numbers are sums of flags: 1 correct, 2 numeric, 16 single, 32 edit, 64 multiple, 128
// extra row. So E followed by CORRECT and NUMERIC gives 32 + 1 + 2 = 35, and SC gives 17. STYLE
// sets the whole value, which is why a CORRECT before it is lost and why it can turn an extra row
// into a shown one. The table is used again by SkimmedQuizReadsAsTheFullLoad, which also joins the
// angle-form scripts into one, so a new case must make sense there as well.
const RowCase rowcases[] = {
    {"ROW without ENDROW: every row tag goes to row 0, none counted",
     "<QUESTION>q<ROW><STYLE>S<PROMPT>a<ROW><STYLE>M<PROMPT>b<ENDQUESTION>", 1,
     "question='q' ask=- help=- comment=- congrat=- nresp=0", 1,
     "0: style=64 mark=0 prompt='b'\n1: style=0 mark=0\n"},
    {"last row without ENDROW is not counted",
     "<ROW><STYLE>S<ENDROW><ROW><STYLE>SC<PROMPT>p<ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=1", 1,
     "0: style=16 mark=0\n1: style=17 mark=0 prompt='p'\n"},
    {"second MATCH opens an extra row which takes the following row tags",
     "<ROW><STYLE>E<MATCH>a<MARK>1<MATCH>b<EXPLAIN>x<MARK>3<ENDROW><ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=2", 2,
     "0: style=32 mark=1 match='a'\n1: style=128 mark=3 match='b' explain='x'\n"
     "2: style=0 mark=0\n"},
    {"an empty MATCH still makes the next MATCH open an extra row",
     "<ROW><STYLE>E<MATCH><MATCH>b<ENDROW><ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=2", 1,
     "0: style=32 mark=0 match=''\n1: style=128 mark=0 match='b'\n"},
    {"CORRECT before STYLE is lost; STYLE then CORRECT and NUMERIC add",
     "<CORRECT><STYLE>S<ENDROW><STYLE>E<CORRECT><NUMERIC><ENDROW><ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=2", 1,
     "0: style=16 mark=0\n1: style=35 mark=0\n"},
    {"STYLE after a second MATCH turns the extra row into a shown row",
     "<STYLE>E<MATCH>a<MATCH>b<STYLE>M<ENDROW><ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=2", 1,
     "0: style=32 mark=0 match='a'\n1: style=64 mark=0 match='b'\n"},
    {"repeated texts replace; question tags between rows keep the current row",
     "<ASK>one<PROMPT>a<ASK>two<HELP>h<PROMPT>b<COMMENT>c<CONGRAT>g<MISSED>m<INITIAL>i"
     "</ROW><QUESTION>id</QUESTION>",
     1, "question='id' ask='two' help='h' comment='c' congrat='g' nresp=1", 1,
     "0: style=0 mark=0 initial='i' prompt='b' missed='m'\n1: style=0 mark=0\n"},
    {"ENDASK, /ASK, lower-case and unknown tags are skipped with their texts",
     "<question>low<ENDASK>x</ASK>y<FOO>z<PROMPT>p<ROW>r<ENDROW>e<ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=1", 0,
     "0: style=0 mark=0 prompt='p'\n"},
    {"text before the first tag is skipped, also without '<'",
     "\n\nremark |QUESTION| > here\n<QUESTION>x\n<ENDQUESTION>", 1,
     "question='x' ask=- help=- comment=- congrat=- nresp=0", 0, "0: style=0 mark=0\n"},
    {"a '<' in an angle-form text starts a tag and the rest of the text is lost",
     "<PROMPT>a<b c>lost text<ENDROW><ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=1", 0, "0: style=0 mark=0 prompt='a'\n"},
    {"a bar-form text may hold '<' and '>'",
     "|ASK|<b>bold</b> &#124; &lt;|PROMPT|x > y|ENDROW||ENDQUESTION|", 1,
     "question=- ask='<b>bold</b> | <' help=- comment=- congrat=- nresp=1", 0,
     "0: style=0 mark=0 prompt='x > y'\n"},
    {"a script whose first byte is not '|' is read in the angle form",
     " |QUESTION|x|ENDQUESTION|", 0, "question=- ask=- help=- comment=- congrat=- nresp=0", 0,
     "0: style=0 mark=0\n"},
    {"one trailing newline is removed, blanks and further newlines stay",
     "<PROMPT> a \n\n<EXPLAIN>\n<MISSED>\n\n<ENDROW><ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=1", 0,
     "0: style=0 mark=0 prompt=' a \n' explain='' missed='\n'\n"},
    {"CR LF line ends keep a carriage return in every text",
     "<QUESTION>id\r\n<ROW><STYLE>S\r\n<PROMPT>p\r\n<ENDROW>\r\n<ENDQUESTION>\r\n", 1,
     "question='id\r' ask=- help=- comment=- congrat=- nresp=1", 0,
     "0: style=0 mark=0 prompt='p\r'\n"},
    {"entities: five decoded once, others kept, MATCH kept as written",
     "<ASK>&amp;lt; &AMP; &nbsp; &#34;x&#34; &gt;&amp &#124;<PROMPT>&#124;<MATCH>a&#124;b&amp;"
     "<EXPLAIN>&lt;b&gt;<ENDROW><ENDQUESTION>",
     1, "question=- ask='&lt; &AMP; &nbsp; \"x\" >&amp |' help=- comment=- congrat=- nresp=1", 0,
     "0: style=0 mark=0 prompt='|' match='a&#124;b&amp;' explain='<b>'\n"},
    {"unrecognised STYLE texts give no flags",
     "<STYLE>s<ENDROW><STYLE>S <ENDROW><STYLE>SEN<ENDROW><STYLE>+<ENDROW><ENDQUESTION>", 1,
     "question=- ask=- help=- comment=- congrat=- nresp=4", 3,
     "0: style=0 mark=0\n1: style=0 mark=0\n2: style=0 mark=0\n3: style=128 mark=0\n"},
    {"the end of the file inside a Question: not complete",
     "<QUESTION>cut<ROW><STYLE>S<ENDROW>", 0,
     "question='cut' ask=- help=- comment=- congrat=- nresp=0", 0, "0: style=16 mark=0\n"},
    {"the empty stream", "", 0, "question=- ask=- help=- comment=- congrat=- nresp=0", 0,
     "0: style=0 mark=0\n"},
};

TEST_F(ScriptLoader, RowAndTagRules)
{
    // Each case goes through every way of reading, since a script held whole in the buffer and one
    // read block by block must give the same records.
    for (int how = 0; how < READ_WAYS; how++) {
        SCOPED_TRACE(readway(how));
        for (const RowCase &c : rowcases) {
            SCOPED_TRACE(c.what);
            // Record 0 is used for every case. Without the reset, an empty row expected by one
            // case could show what an earlier case left there.
            resetquestions();
            ScanResult s = readtext(c.script, how, &quiz.queslist[0]);
            ASSERT_FALSE(s.failed) << s.page;
            // No case holds more than one complete Question, so the same 0 or 1 serves for the
            // result of a single scan and for the count that a load of the whole file gives.
            EXPECT_EQ(s.result, c.result);
            EXPECT_EQ(showquestion(quiz.queslist[0]), c.question);
            EXPECT_EQ(showrows(quiz.queslist[0], c.lastrow), c.rows);
        }
    }
}

// The loader keeps the texts of a script that fits its buffer where they lie in it: each of
// them ends in place, also the last one at the very end of the file, and a text repeated in
// a record replaces the earlier one without releasing it. A script loaded after it lets go
// of the texts of the first that records beyond its count still held.
TEST_F(ScriptLoader, TextsKeptInTheBuffer)
{
    // One script with the awkward places for texts ended in the buffer: a repeated ASK, a prompt
    // that gets shorter when its entities are decoded, and a MATCH whose newline is the last byte
    // of the file. The third Question has no end tag, so the count is 2 although record 2 holds
    // its pattern.
    ScanResult s = readtext("<QUESTION>a\n<ASK>one<ASK>two\n<PROMPT>&lt;p&gt;<ENDROW>"
                            "<ENDQUESTION>\n<QUESTION>b<ENDQUESTION><QUESTION>c<MATCH>last\n",
                            READ_FILE, nullptr);
    ASSERT_FALSE(s.failed) << s.page;
    EXPECT_EQ(s.result, 2);
    const Question *t = quiz.queslist;
    EXPECT_EQ(showquestion(t[0]), "question='a' ask='two' help=- comment=- congrat=- nresp=1");
    EXPECT_EQ(showrows(t[0], 0), "0: style=0 mark=0 prompt='<p>'\n");
    EXPECT_STREQ(t[1].question, "b");
    EXPECT_STREQ(t[2].resp[0].match, "last");  // the Question cut off by the end of the file
    // The texts compare equal whether they are copies or not, so only this check shows that they
    // lie in the buffer itself. The ASK tested is the second one, which replaced the first.
    EXPECT_TRUE(scripttextplaced(t[0].ask));
    EXPECT_TRUE(scripttextplaced(t[2].resp[0].match));

    // The new script takes over the buffer that the old texts lie in. Only one Question is counted
    // now, yet records 1 and 2 were filled by the first load as well. If they kept their pointers,
    // they would point into the bytes of another script.
    s = readtext("<QUESTION>z<ENDQUESTION>", READ_FILE, nullptr);
    ASSERT_FALSE(s.failed) << s.page;
    EXPECT_EQ(s.result, 1);
    EXPECT_STREQ(t[0].question, "z");
    EXPECT_EQ(showrows(t[0], 0), "0: style=0 mark=0\n");
    EXPECT_EQ(t[1].question, nullptr);
    EXPECT_EQ(t[2].question, nullptr);
    // Either outcome is right: the record has no rows at all, or it has rows and the first one
    // holds no pattern.
    EXPECT_TRUE(t[2].resp == nullptr || t[2].resp[0].match == nullptr);

    // Read block by block, the texts are copies of their own.
    s = readtext("<QUESTION>big<ENDQUESTION>", READ_LARGEFILE, nullptr);
    ASSERT_FALSE(s.failed) << s.page;
    EXPECT_STREQ(t[0].question, "big");
    EXPECT_FALSE(scripttextplaced(t[0].question));
}

TEST_F(ScriptLoader, MarkTexts)
{
    // A MARK gives the number its text begins with and ignores the rest: "2.5e1x" is 25, and "1e+"
    // is 1 because an exponent without digits is not taken. A text that begins with no decimal
    // number gives 0, and so do the words for infinity and NaN. "0x10" stops at the x and is 0,
    // not 16.
    struct {
        const char *text;
        double mark;
    } cases[] = {
        {"abc", 0},   {"-1.5", -1.5}, {" 2", 2},    {"\t+3x", 3}, {"2.5e1x", 25}, {"1e", 1},
        {"1e+", 1},   {".5", 0.5},    {"5.", 5},    {".", 0},     {"-", 0},       {"0x10", 0},
        {"inf", 0},   {"nan", 0},     {"7\n", 7},   {"", 0},      {"-2E-1", -0.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        for (int how = 0; how < READ_WAYS; how++) {
            SCOPED_TRACE(readway(how));
            ScanResult s = readtext(std::string("<MARK>") + c.text + "<ENDROW><ENDQUESTION>", how,
                                    &quiz.queslist[0]);
            ASSERT_FALSE(s.failed);
            // This comparison allows a few units in the last place and treats both zeros as equal.
            // The exact bits are the business of the next test.
            EXPECT_DOUBLE_EQ(quiz.queslist[0].resp[0].mark, c.mark);
        }
    }
}

// A MARK text that is wholly a decimal number gives the double that strtod reads from it, to
// the last bit and the sign of a zero: numbers of few digits and small exponents, and others.
TEST_F(ScriptLoader, MarksAsStrtodReadsThem)
{
    // Fixed texts on both sides of the limits of double arithmetic. 1e22 is the last power of ten
    // that a double holds exactly and 1e23 is not exact; 9007199254740993 is 2 to the power 53
    // plus 1, which has no double of its own. 1e309 overflows to infinity, 4.9e-324 is the
    // smallest value above zero, and 1e-400 becomes zero. A quick way of converting short numbers
    // must hand over to a slower one at such places.
    std::vector<std::string> texts = {
        "0", "-0", "+0", "-0.0", "0.1", "0.3", "2.675", "-1.5", "+.5", "5.", "1e22", "1e23",
        "1e-22", "1e-23", "123456789012345", "1234567890123456", "9007199254740993",
        "123456789012345e7", "123456789012345e8", "0.000000000000001", "0.00000000000001",
        "1.7976931348623157e308", "1e309", "4.9e-324", "1e-400", "1e0022", "7e-0", "12.5E+2",
        "99999999999999.9", "999999999999999.9", "0.1e1", "3.14159265358979",
    };
    // The start value must not be zero: shifts and exclusive ors turn zero into zero, and the
    // sequence would stand still. Since it is fixed, a failing text comes up again in every run.
    unsigned long long x = 88172645463325252ull;  // a fixed sequence of numbers
    // The state is captured by reference, so each call moves the sequence on. Adding or dropping a
    // call below changes every text generated after it.
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 2000; i++) {
        // About a third of the texts are negative. They have 0 to 9 digits before the point and 0
        // to 11 after it, up to 20 in all, which is more than a double can hold, so some of the
        // results need rounding.
        std::string t = next() % 3 == 0 ? "-" : "";
        int whole = (int)(next() % 10), frac = (int)(next() % 12);
        for (int d = 0; d < whole; d++)
            t += (char)('0' + next() % 10);
        // A text needs at least one digit to be a number. When both counts are 0, the second half
        // of the loop condition still writes one digit after the point, giving for example ".7".
        // With whole digits and no fraction, the point is left out.
        if (frac > 0 || whole == 0) {
            t += ".";
            for (int d = 0; d < frac || (whole == 0 && d == 0); d++)
                t += (char)('0' + next() % 10);
        }
        // About a third of the texts get an exponent from -30 to 30. The cast to a signed type
        // comes before the subtraction, since an unsigned 5 - 30 would wrap to a huge number.
        if (next() % 3 == 0)
            t += "e" + std::to_string((long long)(next() % 61) - 30);
        texts.push_back(t);
    }
    for (const std::string &t : texts) {
        SCOPED_TRACE(t);
        double want = strtod(t.c_str(), nullptr);
        ScanResult s = scantext("<MARK>" + t + "<ENDROW><ENDQUESTION>", &quiz.queslist[0]);
        ASSERT_FALSE(s.failed);
        double got = quiz.queslist[0].resp[0].mark;
        // The bytes are compared because == takes 0 and -0 for equal, and the sign of a zero is
        // part of what is tested: "-0" and "-0.0" must keep it.
        EXPECT_EQ(memcmp(&got, &want, sizeof got), 0) << got << " against " << want;
    }
}

TEST_F(ScriptLoader, ScriptsReadInSequenceInTheirForm)
{
    // The form is settled by the first byte of the stream and holds for the scans that follow. The
    // newline between the two Questions is skipped, /ROW and /QUESTION end a row and a Question
    // like their END forms, and a bar-form text may be "<i>".
    TextStream *f = scriptstream("|QUESTION|a|ENDQUESTION|\n|QUESTION|b|PROMPT|<i>|/ROW||/QUESTION|");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(scanscript(f, &quiz.queslist[0]), 1);
    EXPECT_EQ(scanscript(f, &quiz.queslist[1]), 1);
    EXPECT_EQ(scanscript(f, &quiz.queslist[2]), 0);
    // The texts are compared only after the stream is closed, so they must outlive it in the
    // records.
    closescript(f);
    EXPECT_STREQ(quiz.queslist[0].question, "a");
    EXPECT_STREQ(quiz.queslist[1].question, "b");
    EXPECT_STREQ(quiz.queslist[1].resp[0].prompt, "<i>");
}

// A Question in the other form after the first is swallowed by the ENDQUESTION text.
TEST_F(ScriptLoader, OneFormThroughout)
{
    // In the angle form a text runs to the next '<'. There is none after the first end tag, so the
    // whole second line is that tag's text, and the second scan meets the end of the stream and
    // returns 0.
    TextStream *f = scriptstream("<QUESTION>a<ENDQUESTION>\n|QUESTION|b|ENDQUESTION|\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(scanscript(f, &quiz.queslist[0]), 1);
    EXPECT_EQ(scanscript(f, &quiz.queslist[1]), 0);
    closescript(f);
}

// A tag name is what comes before the first zero byte in it, as of a C string; names longer
// than any of the format's, or that differ from one in any character, are no tag.
TEST_F(ScriptLoader, TagNamesMatchWhole)
{
    using namespace std::string_literals;
    struct {
        // A std::string, built from s literals, because a plain C string would end at the zero
        // byte that several of the names hold.
        std::string name;
        bool ask;  // read as ASK
    } cases[] = {
        {"ASK", true},
        {"ASK\0"s, true},
        {"ASK\0X"s, true},
        {"ASK\0"s + std::string(30, 'x'), true},
        {"ASK\0"s + std::string(12, 'x'), true},
        {"ASKX", false},
        {"AS", false},
        {"A\0SK"s, false},
        {"\0ASK"s, false},
        {"ask", false},
        {"ASK ", false},
        {" ASK", false},
        {"ASK" + std::string(13, 'x'), false},
        {"ASK" + std::string(12, 'x'), false},
        {std::string(256, 'A'), false},
    };
    for (int how = 0; how < READ_WAYS; how++) {
        SCOPED_TRACE(readway(how));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // A null ask has to come from this case and not from one read before it.
            resetquestions();
            ScanResult s = readtext("<" + c.name + ">text<QUESTION>id<ENDQUESTION>", how,
                                    &quiz.queslist[0]);
            ASSERT_FALSE(s.failed) << s.page;
            EXPECT_EQ(s.result, 1);
            // The tag after the tested one must still be read, whether the tested name was known
            // or skipped with its text.
            EXPECT_STREQ(quiz.queslist[0].question, "id");
            if (c.ask)
                EXPECT_STREQ(quiz.queslist[0].ask, "text");
            else
                EXPECT_EQ(quiz.queslist[0].ask, nullptr);
        }
        // Every name of the format, and the ones that end a Question.
        resetquestions();
        // Row 0 gets style 19: SC is 16 + 1, CORRECT sets the 1 that is there already, and NUMERIC
        // sets 2. The flags are therefore set and not added up, which would give 20. The ENDROW
        // closes row 0, so "m2" is the first MATCH of row 1 and not an extra row.
        ScanResult all = readtext("<QUESTION>q\n<ASK>a\n<HELP>h\n<COMMENT>c\n<CONGRAT>g\n"
                                  "<ROW>\n<STYLE>SC\n<CORRECT><NUMERIC><INITIAL>i<PROMPT>p"
                                  "<MATCH>m<EXPLAIN>e<MISSED>x<MARK>2<ENDASK></ASK><ENDROW>"
                                  "<MATCH>m2</ROW><ENDQUESTION><QUESTION>r</QUESTION>",
                                  how, &quiz.queslist[0]);
        ASSERT_FALSE(all.failed) << all.page;
        EXPECT_EQ(showquestion(quiz.queslist[0]),
                  "question='q' ask='a' help='h' comment='c' congrat='g' nresp=2");
        EXPECT_EQ(showrows(quiz.queslist[0], 1),
                  "0: style=19 mark=2 initial='i' prompt='p' match='m' explain='e' missed='x'\n"
                  "1: style=0 mark=0 match='m2'\n");
        // READ_SCAN stops after the first Question. The other ways read the script to its end and
        // report both.
        if (how != READ_SCAN) {
            EXPECT_EQ(all.result, 2);
            EXPECT_STREQ(quiz.queslist[1].question, "r");
        }
    }
}

TEST_F(ScriptLoader, TagNameLimit)
{
    // 256 characters are the longest name accepted, even for an unknown tag, which is then skipped
    // as usual. One more character is a format error and not just another unknown tag.
    std::string name256(256, 'X');
    ScanResult ok = scantext("<" + name256 + ">text<QUESTION>id<ENDQUESTION>", &quiz.queslist[0]);
    EXPECT_FALSE(ok.failed);
    EXPECT_EQ(ok.result, 1);
    EXPECT_STREQ(quiz.queslist[0].question, "id");

    ScanResult bad = scantext("<" + name256 + "X>text<ENDQUESTION>", &quiz.queslist[0]);
    EXPECT_TRUE(bad.failed);
    EXPECT_NE(bad.page.find("Format error on input question script"), std::string::npos);

    // The end of the script inside a tag name is a format error, while the end inside a text, as
    // in TextLimit, only leaves the Question incomplete with a result of 0.
    ScanResult open = scantext("<QUESTION>id<ENDQUEST", &quiz.queslist[0]);
    EXPECT_TRUE(open.failed);
    EXPECT_NE(open.page.find("Format error on input question script"), std::string::npos);
}

TEST_F(ScriptLoader, TextLimit)
{
    // The limit of 4096 characters must not depend on how the script gets into memory, so it is
    // tried in each way of reading.
    for (int how = 0; how < READ_WAYS; how++) {
        SCOPED_TRACE(readway(how));
        std::string text4096(4096, 't');
        ScanResult ok = readtext("<ASK>" + text4096 + "<ENDQUESTION>", how, &quiz.queslist[0]);
        EXPECT_FALSE(ok.failed);
        EXPECT_EQ(ok.result, 1);
        ASSERT_NE(quiz.queslist[0].ask, nullptr);
        EXPECT_EQ(std::string(quiz.queslist[0].ask), text4096);

        // 4096 characters and then the end of the file.
        ScanResult atend = readtext("<ASK>" + text4096, how, &quiz.queslist[0]);
        EXPECT_FALSE(atend.failed);
        EXPECT_EQ(atend.result, 0);

        // The newline is the 4097th character: too long, even though it would be removed.
        ScanResult bad = readtext("<ASK>" + text4096 + "\n<ENDQUESTION>", how, &quiz.queslist[0]);
        EXPECT_TRUE(bad.failed);
        EXPECT_NE(bad.page.find("Format error on input question script"), std::string::npos);

        // So is a text that runs to the end of the file.
        ScanResult badend = readtext("<ASK>" + text4096 + "t", how, &quiz.queslist[0]);
        EXPECT_TRUE(badend.failed);
        EXPECT_NE(badend.page.find("Format error on input question script"), std::string::npos);
    }
}

// A Question with n closed rows, each with a prompt, then what follows.
std::string rows(int n, const std::string &after)
{
    // Row i has the prompt "r" and its number, so a test can tell which row it found. After the n
    // closed rows, row n is the current one: a row tag at the start of what follows goes there,
    // and with n = 32 there is no such row. With n = 0 only the identifier is left.
    std::string s = "<QUESTION>many\n";
    for (int i = 0; i < n; i++)
        s += "<ROW><STYLE>S<PROMPT>r" + std::to_string(i) + "<ENDROW>\n";
    return s + after;
}

TEST_F(ScriptLoader, ThirtyTwoRows)
{
    for (int how = 0; how < READ_WAYS; how++) {
        SCOPED_TRACE(readway(how));
        // With all 32 rows closed, tags that write to no row are still allowed: ROW itself, ASK,
        // and a second QUESTION, whose "late" replaces "many".
        ScanResult s = readtext(rows(32, "<ROW><ASK>a<QUESTION>late<ENDQUESTION>"), how,
                                &quiz.queslist[0]);
        ASSERT_FALSE(s.failed) << s.page;
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(quiz.queslist[0].nresp, 32);
        EXPECT_STREQ(quiz.queslist[0].resp[31].prompt, "r31");
        EXPECT_STREQ(quiz.queslist[0].question, "late");
        EXPECT_STREQ(quiz.queslist[0].ask, "a");

        // 30 rows, a row with a pattern and an extra row opened by a second MATCH fill it too.
        ScanResult extra = readtext(rows(30, "<MATCH>a<MATCH>b<ENDROW><ENDQUESTION>"), how,
                                    &quiz.queslist[0]);
        ASSERT_FALSE(extra.failed);
        EXPECT_EQ(quiz.queslist[0].nresp, 32);
        EXPECT_EQ(quiz.queslist[0].resp[31].style, STYLE_EXTRA);
    }
}

// Whether no row of the quiz's pool from `from` on holds anything.
bool poolemptyfrom(int from)
{
    // The comparison is by bytes with an all-zero row, so a leftover pointer, number or flag in
    // any field shows up without naming the fields here. A start at the end of the pool gives
    // true.
    static const Response none = {};
    for (int i = from; i < MAX_QUESTIONS * MAX_ROWS; i++)
        if (memcmp(&quiz.rowpool[i], &none, sizeof none) != 0)
            return false;
    return true;
}

// The quiz's records take as many rows of the pool as their Questions fill, one block after the
// other; a record read again keeps its place, and the records behind it give theirs up.
TEST_F(ScriptLoader, RowsOfTheQuizLieOneAfterAnother)
{
    // These ways fill the quiz's table from the whole script. Four Questions in a row are needed
    // to see where the rows of each one start.
    for (int how = READ_FILE; how < READ_WAYS; how++) {
        SCOPED_TRACE(readway(how));
        resetquestions();
        ScanResult s = readtext(rows(2, "<ENDQUESTION>\n") + rows(32, "<ENDQUESTION>\n") +
                                    rows(0, "<ENDQUESTION>\n") + rows(1, "<PROMPT>open"),
                                how, nullptr);
        ASSERT_FALSE(s.failed) << s.page;
        EXPECT_EQ(s.result, 3);
        const Question *t = quiz.queslist;
        const int nresp[] = {2, 32, 0, 0};  // the last is cut off: not complete
        // The row behind the last closed one is taken too, if there is room for it: 2 + 1 = 3, 32
        // with none left, 0 + 1 = 1, 1 + 1 = 2. The blocks thus start at pool rows 0, 3, 35 and
        // 36, and 38 rows are used in all.
        const int held[] = {3, 32, 1, 2};  // with the row left open after the last ENDROW
        int at = 0;
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(t[i].nresp, nresp[i]);
            EXPECT_EQ(t[i].rows, held[i]);
            EXPECT_EQ(t[i].resp, quiz.rowpool + at);
            at += held[i];
        }
        EXPECT_EQ(quiz.rowsused, at);
        EXPECT_TRUE(poolemptyfrom(at));
        EXPECT_STREQ(t[1].resp[31].prompt, "r31");
        EXPECT_STREQ(t[3].resp[1].prompt, "open");
        EXPECT_STREQ(t[3].resp[0].prompt, "r0");

        // The reset gives back the rows and also the records' pointers into the pool. A pointer
        // kept would name rows that the next load hands to another record.
        resetquestions();
        EXPECT_TRUE(poolemptyfrom(0));
        EXPECT_EQ(quiz.rowsused, 0);
        EXPECT_EQ(quiz.queslist[1].resp, nullptr);
    }

    // Records read one by one; the first read again with more rows than before.
    ScanResult a = scantext(rows(1, "<ENDQUESTION>"), &quiz.queslist[0]);
    ScanResult b = scantext(rows(3, "<ENDQUESTION>"), &quiz.queslist[1]);
    ASSERT_EQ(a.result, 1);
    ASSERT_EQ(b.result, 1);
    EXPECT_EQ(quiz.queslist[1].resp, quiz.rowpool + 2);
    // The answer comes from the learner and not from the script, so reading the record again must
    // leave it in its row while the prompt and the other script texts are replaced.
    quiz.queslist[0].resp[0].answer = strsave("kept");
    ScanResult again = scantext(rows(5, "<ENDQUESTION>"), &quiz.queslist[0]);
    ASSERT_EQ(again.result, 1);
    EXPECT_EQ(quiz.queslist[0].resp, quiz.rowpool);
    EXPECT_EQ(quiz.queslist[0].nresp, 5);
    EXPECT_STREQ(quiz.queslist[0].resp[4].prompt, "r4");
    EXPECT_STREQ(quiz.queslist[0].resp[0].answer, "kept");  // as in any record read again
    // The 5 + 1 = 6 rows that record 0 needs now run over the place of record 1, which therefore
    // loses its texts and its rows.
    EXPECT_EQ(quiz.queslist[1].question, nullptr);
    EXPECT_EQ(quiz.queslist[1].resp, nullptr);
    // The count was 6 before as well, as 2 + 4, and is 6 now for record 0 alone. The null pointer
    // checked above is what tells the two states apart.
    EXPECT_EQ(quiz.rowsused, 6);
    EXPECT_TRUE(poolemptyfrom(6));
}

TEST_F(ScriptLoader, RowTagAfterThe32ndRowIsAFormatError)
{
    // Each of these tags works on the current row, and after 32 closed rows there is none. This
    // holds also for tags with an empty text and for the tags that end a row. ROW is not in the
    // list because it writes nothing, as ThirtyTwoRows shows.
    const char *after[] = {"<ENDROW>", "</ROW>",    "<STYLE>S",  "<CORRECT>", "<NUMERIC>",
                           "<INITIAL>", "<PROMPT>p", "<MATCH>m", "<EXPLAIN>", "<MISSED>",
                           "<MARK>1",   "<NUMBER>1", "<UNIT>m",  "<NOCASE>", "<TRIM>",
                           "<UTF8>",    "<SHOW>s"};
    for (int how = 0; how < READ_WAYS; how++) {
        SCOPED_TRACE(readway(how));
        for (const char *tag : after) {
            SCOPED_TRACE(tag);
            ScanResult s = readtext(rows(32, std::string(tag) + "<ENDQUESTION>"), how,
                                    &quiz.queslist[0]);
            EXPECT_TRUE(s.failed);
            EXPECT_NE(s.page.find("Format error on input question script"), std::string::npos);
        }
        // A third MATCH on row 30 would open a 33rd row.
        ScanResult over = readtext(rows(30, "<MATCH>a<MATCH>b<MATCH>c<ENDROW><ENDQUESTION>"), how,
                                   &quiz.queslist[0]);
        EXPECT_TRUE(over.failed);
        EXPECT_NE(over.page.find("Format error on input question script"), std::string::npos);
    }
}

TEST_F(ScriptLoader, QuestionCounts)
{
    // Only Questions with an end tag count: the one cut off is left out, the one without an
    // identifier is counted, and a missing newline at the end of the file changes nothing.
    struct {
        const char *file;
        std::string text;
        int count;
    } cases[] = {
        {"bank_gen_empty.qsc", "", 0},
        {"bank_gen_nonewline.qsc", "<QUESTION>a<ENDQUESTION>\n<QUESTION>b<ENDQUESTION>", 2},
        {"bank_gen_cut.qsc", "<QUESTION>a<ENDQUESTION>\n<QUESTION>b<ROW><ENDROW>\n", 1},
        {"bank_gen_noid.qsc", "<ROW><STYLE>S<ENDROW><ENDQUESTION>", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(writescript(c.file, c.text));
        // The loader puts the ending on the name itself, so the four characters of ".qsc" are
        // taken off here.
        std::string name(c.file, strlen(c.file) - 4);
        int n = -1;
        bool failed = true;
        capture([&] { n = loadquestions(name.c_str(), quiz.queslist); }, &failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(n, c.count);
    }
}

TEST_F(ScriptLoader, AtMostOneHundredQuestions)
{
    std::string text;
    for (int i = 0; i < 100; i++)
        text += "<QUESTION>q" + std::to_string(i) + "<ENDQUESTION>\n";
    // A name of 300 characters is over the limit of 256, so the load succeeds only if it stops
    // right after the hundredth Question without looking at the next tag.
    text += "<" + std::string(300, 'X') + ">";  // a format error, if it were read
    ASSERT_TRUE(writescript("bank_gen_101.qsc", text));
    int n = -1;
    bool failed = true;
    std::string page = capture([&] { n = loadquestions("bank_gen_101", quiz.queslist); }, &failed);
    EXPECT_FALSE(failed) << page;
    EXPECT_EQ(n, 100);
    EXPECT_STREQ(quiz.queslist[99].question, "q99");
}

TEST_F(ScriptLoader, DotsInTheQuizName)
{
    int n = -1;
    bool failed = true;
    capture([&] { n = loadquestions("bank..dots", quiz.queslist); }, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(quiz.queslist[0].question, "dots");

    // Each dot of the name becomes an underscore in the path while the slash stays, so ".." never
    // reaches the file system as a parent directory. The page shows the path with its angle
    // brackets encoded, so the name appears as text and not as a tag.
    std::string page = capture([&] { loadquestions("../bank<none>", quiz.queslist); }, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(page.find("Missing script '" + tutorialpath("__/bank&lt;none&gt;.qsc") + "'"),
              std::string::npos)
        << page;
}

// The whole path must fit in 255 characters; a longer quiz name is a missing script, even
// where the path cut to 255 characters names an existing file.
TEST_F(ScriptLoader, QuizNameTooLongForThePath)
{
    // The 255 characters hold the directory, the name and the 4 characters of ".qsc". tutorialpath
    // of an empty name gives the part that comes before the name.
    int room = 255 - (int)tutorialpath("").size() - 4;  // characters left for the name
    // The prefix "bank_gen_" takes 9 characters, and the count of filler letters below, room - 9,
    // must be above zero.
    ASSERT_GT(room, 10);
    std::string fits = "bank_gen_" + std::string(room - 9, 'l');
    std::string toolong = fits + "m";
    ASSERT_TRUE(writescript(fits + ".qsc", "<QUESTION>fits<ENDQUESTION>"));
    // With one more letter the full path has 256 characters. Cut to 255 it loses its last one and
    // ends in ".qs", which is exactly the file written here. A loader that cut the path would find
    // it and read the Question "cut".
    ASSERT_TRUE(writescript(toolong + ".qs", "<QUESTION>cut<ENDQUESTION>"));

    int n = -1;
    bool failed = true;
    capture([&] { n = loadquestions(fits.c_str(), quiz.queslist); }, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(n, 1);

    // Without this, the identifier "fits" of the load above would still be in record 0, and the
    // check for null would say nothing about the second load.
    resetquestions();
    std::string page = capture([&] { n = loadquestions(toolong.c_str(), quiz.queslist); }, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(page.find("Missing script '"), std::string::npos);
    EXPECT_EQ(quiz.queslist[0].question, nullptr);

    std::string huge(1000, 'h');
    page = capture([&] { loadquestions(huge.c_str(), quiz.queslist); }, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(page.find("Missing script '"), std::string::npos);
}

TEST_F(ScriptLoader, CutInameFieldIsAMissingScript)
{
    // The name kept is that of an existing quiz, so only the flag can make the load fail. A name
    // that was cut must not open whatever quiz its first part happens to name.
    snprintf(quiz.filename, NAME_SIZE, "%s", "bank_example");
    quiz.filenametoolong = 1;
    bool failed = false;
    std::string page = capture([&] { loadquiz(); }, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(page.find("Missing script '"), std::string::npos);
    EXPECT_EQ(quiz.queslist[0].question, nullptr);
}

TEST_F(ScriptLoader, ReloadingARecordStartsFromEmptyRows)
{
    // A Question cut off leaves its rows outside the quiz; a record filled again does not see them.
    ScanResult cut = scantext("<STYLE>E<MATCH>old<PROMPT>p", &quiz.queslist[0]);
    EXPECT_EQ(cut.result, 0);
    ScanResult again = scantext("<MATCH>new<ENDROW><ENDQUESTION>", &quiz.queslist[0]);
    EXPECT_EQ(again.result, 1);
    // The new script sets the pattern only. Style 0 and no prompt show that the other fields of
    // the old row were emptied too, and not just the one that was written again.
    EXPECT_EQ(showrows(quiz.queslist[0], 1), "0: style=0 mark=0 match='new'\n1: style=0 mark=0\n");
}

// Everything a record holds, its rows up to the one it left open included.
std::string showrecord(const Question &q)
{
    // The record is turned into text so that it can be compared after the quiz has been reset and
    // loaded another way, when the record itself is gone.
    std::string s = showquestion(q) + " tries=" + std::to_string(q.tries) +
                    " penalty=" + std::to_string(q.penalty);
    for (int i = 0; i < q.nhints && i < HINTS_MAX; i++)
        s += " hint=" + shown(q.hints[i]);
    s += "\n";
    // The bound is the number of rows held, not nresp, so that the row left open after the last
    // ENDROW is compared too. A record without a block of rows has a null resp and shows its
    // question line only.
    for (int i = 0; q.resp && i < q.rows && i < MAX_ROWS; i++) {
        const Response &r = q.resp[i];
        s += std::to_string(i) + ": " + showrow(r) + " options=" + std::to_string(r.options) +
             (r.units ? " units=" + shown(r.units) : "") + "\n";
    }
    return s;
}

// The quiz's own load (loadquiz) only skims a script that fits its buffer, and reads a record
// in full when it is first needed (quizquestion). Whatever the script, it refuses the same
// scripts with the same error page, counts the same Questions, gives every record its
// identifier at once, and record by record what the full read gives.
TEST_F(ScriptLoader, SkimmedQuizReadsAsTheFullLoad)
{
    std::vector<std::string> scripts;
    std::string all;
    for (const RowCase &c : rowcases) {
        scripts.push_back(c.script);
        // Scripts in the bar form cannot be joined to the others, and the one that starts with a
        // blank holds no angle tag at all. The end tag added to each script completes those that
        // were cut off, and gives the others an empty Question after them.
        if (c.script[0] != '|' && c.script[0] != ' ')
            all += std::string(c.script) + "<ENDQUESTION>\n";
    }
    scripts.push_back(all);
    scripts.push_back("|QUESTION|a|ASK|<b>|ENDQUESTION|\n|QUESTION|b|ROW||STYLE|SC|ENDROW|"
                      "|ENDQUESTION||QUESTION|c|MATCH|x|MATCH|y|ENDROW|");
    scripts.push_back(rows(32, "<ROW><ASK>a<QUESTION>late<ENDQUESTION>") + rows(2, "<ENDQUESTION>"));
    scripts.push_back(rows(30, "<MATCH>a<MATCH>b<ENDROW><ENDQUESTION>") + rows(1, "<ENDQUESTION>"));
    // In this script and the next two, the fault lies in the second Question, after a good first
    // one. The skim does not build rows, yet it has to count them, extra rows opened by MATCH or
    // NUMBER included, to refuse the script at once like the full load.
    scripts.push_back(rows(1, "<ENDQUESTION>") + rows(32, "<PROMPT>p<ENDQUESTION>"));
    scripts.push_back(rows(1, "<ENDQUESTION>") + rows(32, "</ROW><ENDQUESTION>"));
    scripts.push_back(rows(1, "<ENDQUESTION>") + rows(30, "<MATCH>a<NUMBER>b<MATCH>c<ENDQUESTION>"));
    scripts.push_back(rows(31, "<MATCH>a<ENDROW><ENDQUESTION>"));
    // From here on the limits are tried from both sides behind a good first Question: names of 256
    // and 257 characters, then texts of 4096 and 4097. The skim has to measure even the texts it
    // does not keep.
    scripts.push_back("<QUESTION>a<ENDQUESTION><" + std::string(256, 'N') + ">x<QUESTION>b<ENDQUESTION>");
    scripts.push_back("<QUESTION>a<ENDQUESTION><" + std::string(257, 'N') + ">x<ENDQUESTION>");
    scripts.push_back("<QUESTION>a<ENDQUESTION><" + std::string(300, 'N'));
    scripts.push_back("<QUESTION>a<ENDQUESTION><ASK>" + std::string(4096, 't') + "<ENDQUESTION>");
    scripts.push_back("<QUESTION>a<ENDQUESTION><ASK>" + std::string(4097, 't') + "<ENDQUESTION>");
    scripts.push_back("<QUESTION>a<ENDQUESTION><QUESTION>b<HELP>" + std::string(4097, 't'));
    scripts.push_back("<QUESTION>a<ENDQUESTION><QUESTION>" + std::string(4096, 'i') + "<ENDQUESTION>");
    // Identifiers are needed right after the skim, so every rule for texts applies to them at
    // once: decoding in a single pass, the later of two replacing the first, an empty one, and one
    // of two newlines that keeps the first.
    scripts.push_back("<QUESTION>&amp;lt;x&#124;\n<QUESTION>again\n<ENDQUESTION><QUESTION>\n<ENDQUESTION>"
                      "<QUESTION><ENDQUESTION><QUESTION>\n\n<ENDQUESTION>");
    scripts.push_back(std::string("<QUESTION>a\0b<ENDQUESTION><QUES\0TION>x<QUESTION>c<ENDQUESTION>"
                                  "<ENDQUESTION\0>y<ENDQUESTION><ENDROW\0x>", 88));
    scripts.push_back("<QUESTION>n<STYLE>E<NUMBER>3:1<UNIT>m<UNIT>km<NOCASE><TRIM><MATCH>x<UTF8>"
                      "<ENDROW><ENDQUESTION>");
    scripts.push_back("<QUESTION>t<TRIES>3<HINT>a &amp; b\n<MATCH>x<HINT>c<PENALTY>2<ENDROW>"
                      "<ENDQUESTION>|QUESTION|u|ENDQUESTION|");
    scripts.push_back("|QUESTION|t|TRIES|9|HINT|1|HINT|2|HINT|3|HINT|4|HINT|5|HINT|6|HINT|7|HINT|8"
                      "|HINT|9|ROW||STYLE|S|ENDROW||ENDQUESTION|");
    std::string hundred;
    for (int i = 0; i < 101; i++)
        hundred += "<QUESTION>q" + std::to_string(i) + "<PROMPT>p<ENDROW><ENDQUESTION>\n";
    scripts.push_back(hundred + "<" + std::string(300, 'X') + ">");
    // As large as the buffer takes whole: the identifiers find no room left behind the script,
    // and the last names lie within 16 bytes of the buffer's end.
    std::string full;
    // Each Question adds a little over 2100 characters, so the loop ends with several thousand
    // still free and the filler length worked out below cannot go below zero.
    for (int i = 0; full.size() < TEXT_BUF - 9000; i++)
        full += "<QUESTION>" + std::string(100, 'a' + i % 26) + std::to_string(i) +
                "\n<PROMPT>p<ENDROW><NOTHING>" + std::string(2000, 'x') + "<ENDQUESTION>\n";
    std::string last = "<QUESTION>end<ENDROW><ENDQUESTION>";
    // The 6 is the length of "<FILL>". Filler and last Question bring the script to exactly
    // TEXT_BUF - 1 characters, and the assertion after it guards this sum against changes to the
    // pieces.
    full += "<FILL>" + std::string(TEXT_BUF - 1 - full.size() - 6 - last.size(), 'f') + last;
    ASSERT_EQ(full.size(), (size_t)TEXT_BUF - 1);
    scripts.push_back(full);

    // The process number keeps two test runs at the same time from writing over each other's
    // script. The one file is rewritten for every script in the list.
    std::string name = "bank_gen_skim_" + std::to_string((long)getpid());
    for (size_t k = 0; k < scripts.size(); k++) {
        SCOPED_TRACE("script " + std::to_string(k));
        ASSERT_TRUE(writescript(name + ".qsc", scripts[k]));

        // The full load comes first and sets the standard: its records are kept as text, along
        // with its error page, and the reset then clears the quiz for the skim.
        resetquestions();
        int n = -1;
        bool failed = false;
        std::string page = capture([&] { n = loadquestions(name.c_str(), quiz.queslist); }, &failed);
        std::vector<std::string> records;
        for (int i = 0; !failed && i < n; i++)
            records.push_back(showrecord(quiz.queslist[i]));

        resetquestions();
        setquizname(name.c_str());
        bool skimfailed = false;
        std::string skimpage = capture([&] { loadquiz(); }, &skimfailed);
        EXPECT_EQ(skimfailed, failed);
        EXPECT_EQ(skimpage, page);
        if (failed)
            continue;
        ASSERT_EQ(quiz.nq, n);
        // The identifiers are read straight from the table, before any quizquestion call, because
        // they must be there after the skim alone. The expected one is cut out of the record's
        // text: "question=" has 9 characters, and the identifier runs from there to " ask=".
        for (int i = 0; i < n; i++)
            EXPECT_EQ(shown(quiz.queslist[i].question) + "\n",
                      records[i].substr(9, records[i].find(" ask=") - 9) + "\n")
                << i;
        // Read from the last record to the first, every other one first.
        for (int odd = 1; odd >= 0; odd--)
            for (int i = n - 1; i >= 0; i--)
                if (i % 2 == odd) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(showrecord(*quizquestion(i)), records[i]);
                }
        // All records are compared once more, now that every one has been read: filling a later
        // one must not have disturbed the texts or rows of those filled before it.
        for (int i = 0; i < n; i++)
            EXPECT_EQ(showrecord(quiz.queslist[i]), records[i]) << i;
    }
    unlink(tutorialpath(name + ".qsc").c_str());
}

// findquestion finds every record with the identifier, in table order, whether the quiz was
// skimmed (identifiers hashed) or read in full, and also a record read anew with another
// identifier.
TEST_F(ScriptLoader, FindQuestionByIdentifier)
{
    std::string name = "bank_gen_find_" + std::to_string((long)getpid());
    // Six Questions: "a", "b", one without an identifier, "a" again, "&b" written with an entity,
    // and one with an empty identifier.
    ASSERT_TRUE(writescript(name + ".qsc", "<QUESTION>a\n<ENDQUESTION>\n<QUESTION>b<ENDQUESTION>"
                                           "<ROW><ENDQUESTION><QUESTION>a\n<ENDQUESTION>"
                                           "<QUESTION>&amp;b\n<ENDQUESTION><QUESTION><ENDQUESTION>"));
    // The search goes on behind each hit until it gives -1. After a hit in the last record it
    // starts at 6, the number of Questions, and must find nothing there.
    auto all = [](const char *id) {
        std::string s;
        for (int j = findquestion(id, 0); j >= 0; j = findquestion(id, j + 1))
            s += std::to_string(j) + " ";
        return s;
    };
    for (int skim = 0; skim < 2; skim++) {
        SCOPED_TRACE(skim ? "skimmed" : "read in full");
        resetquestions();
        bool failed = true;
        if (skim) {
            setquizname(name.c_str());
            capture([&] { loadquiz(); }, &failed);
        } else {
            // loadquestions returns the count and leaves storing it to the caller, while loadquiz
            // sets nq itself.
            capture([&] { quiz.nq = loadquestions(name.c_str(), quiz.queslist); }, &failed);
        }
        ASSERT_FALSE(failed);
        ASSERT_EQ(quiz.nq, 6);
        EXPECT_EQ(all("a"), "0 3 ");
        EXPECT_EQ(all("b"), "1 ");
        EXPECT_EQ(all("&b"), "4 ");
        // Only record 5 has an empty identifier. Record 2 has none at all, and a search for the
        // empty text must not find it.
        EXPECT_EQ(all(""), "5 ");
        EXPECT_EQ(all("c"), "");
        EXPECT_EQ(findquestion("a", 4), -1);
        // Record 3 is now read in full if it was only skimmed. It must still be found under its
        // identifier and in the same place in the order.
        quizquestion(3);
        EXPECT_EQ(all("a"), "0 3 ");
        ScanResult again = scantext("<QUESTION>c<ENDQUESTION>", &quiz.queslist[0]);
        ASSERT_EQ(again.result, 1);
        EXPECT_EQ(all("c"), "0 ");
        // After the full load, reading record 0 again empties the records behind it, the second
        // "a" among them. After the skim, record 3 is still found.
        EXPECT_EQ(findquestion("a", 0), skim ? 3 : -1);  // a record read anew gives up those behind
    }
    unlink(tutorialpath(name + ".qsc").c_str());
}

TEST(ScriptEntities, Decode)
{
    // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to a bracket.
    // Names must match in case and to the semicolon, so an entity cut off by the end of the text,
    // as in "a&am", stays as it is.
    struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"&amp;lt;", "&lt;"},     {"&lt;&gt;", "<>"},  {"&#124;&#34;", "|\""}, {"&AMP;", "&AMP;"},
        {"&nbsp;&deg;", "&nbsp;&deg;"}, {"&", "&"}, {"a&am", "a&am"}, {"&#12;", "&#12;"},
        {"&&amp;&", "&&&"},       {"", ""},
    };
    for (const auto &c : cases) {
        // The decoder writes over the text it is given, so it needs a buffer that can be changed
        // and not the literal. The result is never longer than the input, and the returned pointer
        // is the buffer itself.
        char buf[64];
        snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_EQ(HTMLdecode(buf), buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(ScriptEntities, Encode)
{
    // The carriage return is dropped and the newline stays. The bar and the double quote are
    // written as numbers, so the result can stand in a script of either form.
    EXPECT_STREQ(HTMLencode("a&b<c>d|e\"f\r\ng"), "a&amp;b&lt;c&gt;d&#124;e&#34;f\ng");
    // Encoding stops before an escape that would not fit with the terminator.
    std::string text(4094, 'a');
    // After 4094 characters the five of "&amp;" no longer fit. The encoder then stops for good:
    // the "b" behind it would have fitted but is not written, so the result is a plain beginning
    // of the text. The next line shows the limit, 4095 characters and the terminator: "b" fits and
    // "c" does not.
    EXPECT_EQ(std::string(HTMLencode((text + "&b").c_str())), text);
    EXPECT_EQ(std::string(HTMLencode((text + "bc").c_str())), text + "b");
    // What the encoder writes, the loader reads back.
    const char *ask = "1 < 2 & a|b \"q\"";
    // The text holds every character that ends a text or starts a tag in one of the two forms, so
    // it must come back unchanged from both.
    std::string enc = HTMLencode(ask);
    ScanResult a = scantext("<ASK>" + enc + "<ENDQUESTION>", &quiz.queslist[0]);
    EXPECT_STREQ(quiz.queslist[0].ask, ask);
    ScanResult b = scantext("|ASK|" + enc + "|ENDQUESTION|", &quiz.queslist[0]);
    EXPECT_STREQ(quiz.queslist[0].ask, ask);
    freequestion(&quiz.queslist[0]);
}

TEST(QuestionRecord, TextToStyle)
{
    // The whole text must match. "C" and "N" mean something only behind certain letters, so alone
    // they give 0, as do "EC" and "SEN". "S\r" gives 0 too, which is what a script with CR LF line
    // ends delivers.
    struct {
        const char *text;
        int style;
    } cases[] = {
        {"S", 16},  {"M", 64},  {"E", 32}, {"EN", 34}, {"SC", 17}, {"MC", 65},  {"SE", 48},
        {"SEC", 49}, {"+", 128}, {"s", 0},  {"C", 0},   {"N", 0},   {"EC", 0},   {"SEN", 0},
        {"S ", 0},  {"S\r", 0}, {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texttostyle(c.text), c.style) << c.text;
    EXPECT_EQ(texttostyle(nullptr), 0);
}

TEST(QuestionRecord, StyleToText)
{
    // The correct and extra flags are never written. Single comes before multiple, and an edit
    // flag beside multiple is dropped: 64 + 32 + 2 gives "MN". "N" alone is written for the
    // numeric flag although texttostyle reads it as 0, so not every result can be read back.
    EXPECT_STREQ(styletotext(STYLE_SINGLE | STYLE_EDIT | STYLE_CORRECT), "SE");
    EXPECT_STREQ(styletotext(STYLE_SINGLE | STYLE_MULTIPLE), "S");
    EXPECT_STREQ(styletotext(STYLE_MULTIPLE | STYLE_EDIT | STYLE_NUMERIC), "MN");
    EXPECT_STREQ(styletotext(STYLE_EDIT | STYLE_NUMERIC), "EN");
    EXPECT_STREQ(styletotext(STYLE_EXTRA | STYLE_CORRECT), "");
    EXPECT_STREQ(styletotext(STYLE_NUMERIC), "N");
    // What it writes reads back as the same input kind.
    const int kinds[] = {STYLE_SINGLE, STYLE_MULTIPLE, STYLE_EDIT, STYLE_SINGLE | STYLE_EDIT,
                         STYLE_EDIT | STYLE_NUMERIC};
    for (int flags : kinds)
        EXPECT_EQ(texttostyle(styletotext(flags)), flags);
}

TEST(QuestionRecord, FreeQuestionKeepsAnswersAndRowsBeyondNresp)
{
    resetquestions();
    Question &q = quiz.queslist[0];
    // Row 0 is closed and counted. The prompt "out" goes to row 1, which is still open at the end
    // tag and so lies beyond nresp = 1.
    ScanResult s = scantext("<QUESTION>id<ASK>a<STYLE>S<PROMPT>p<MARK>2<ENDROW><PROMPT>out<ENDQUESTION>", &q);
    ASSERT_EQ(s.result, 1);
    q.resp[0].answer = strsave("0");
    q.answered = 1;
    freequestion(&q);
    EXPECT_EQ(showquestion(q), "question=- ask=- help=- comment=- congrat=- nresp=0");
    // freequestion goes through the counted rows only, so row 0 loses its style, mark and prompt
    // while row 1 keeps "out". The learner's answer and the answered flag are no part of the
    // script and stay as well.
    EXPECT_EQ(showrows(q, 1), "0: style=0 mark=0\n1: style=0 mark=0 prompt='out'\n");
    EXPECT_STREQ(q.resp[0].answer, "0");
    EXPECT_EQ(q.answered, 1);

    // With nresp 0 only the question texts go.
    q.question = strsave("again");
    freequestion(&q);
    EXPECT_EQ(q.question, nullptr);
    EXPECT_STREQ(q.resp[1].prompt, "out");
    // The prompt of row 1 and the answer of row 0 have outlived both calls of freequestion, and
    // there is no fixture here to clear them for the next test.
    resetquestions();
}

}  // namespace
