// Resource bounds: a POST of many repeated answer and note fields, one long note, and a long
// page, run in memory that does not grow with their size; a hundred notes at their bound fit
// in well under 32 MB; a question script of 100 questions of 32 rows loads whole. These are
// the small sizes; scripts/stress runs 10 MB and 100 MB and measures the instructions spent
// per byte.
#include <gtest/gtest.h>

#include "harness.h"
#include "test_robust.h"

namespace {

// Peak memory allowed for any run (the program needs about 1.6 MB), and the most it may grow
// from 1 MB of input to 5 MB: twice the spread between runs of one request, an eighth of the
// 4 MB more that the larger run reads.
const long MAXRSSKB = 4096;
const long GROWTHKB = 512;

void checkbounded(const char *what, const Outcome &small, const Outcome &large)
{
    if (sanitized)
        return;  // the sanitizers map memory of their own
    EXPECT_LT(small.maxrsskb, MAXRSSKB) << what;
    EXPECT_LT(large.maxrsskb, MAXRSSKB) << what;
    EXPECT_LT(large.maxrsskb - small.maxrsskb, GROWTHKB)
        << what << ": " << small.maxrsskb << " KB, then " << large.maxrsskb << " KB";
}

const char MANYPAGE[] =
    "<html><body>\n{START}\n{NOTES}{NOTES}\n{QUIZ Quiz=allkinds}\n"
    "{ASK Number=capital, Number=city, Number=primes, Number=colours}\n"
    "{nanswer} {nquestion} {nscore} {ntotal}\n{END}\n</body></html>\n";

// One round of the fields a learner's form sends, with a note longer than an item.
std::string round(int i)
{
    return "iname=allkinds&q0=1&q1=0&q1p0=Rome&q2p0=on&q2p2=on&q3p0=red&q3p1=blue&seed=9"
           "&notes01=note+" + std::to_string(i % 10) + "&notes02=%7E" + std::string(5000, 'n') +
           "&section1=start&OK=OK&pageno=" + std::to_string(i) + "&";
}

// Rounds up to about `size` bytes, then the tutorial field: the page is shown only if the
// program read every byte.
std::string manyfields(size_t size)
{
    std::string data;
    for (int i = 0; data.size() < size; i++)
        data += round(i);
    return data + round(9) + "pageno=0&tutorial=robust_many";
}

Outcome postdata(const std::string &data, bool withlength = true)
{
    std::vector<std::string> env = postenv(data.size());
    if (!withlength)
        env.erase(env.begin() + 1);
    return runprogram(env, data);
}

}  // namespace

TEST(RobustBounds, ManyRepeatedFieldsRunInBoundedMemory)
{
    writefixture("tutorial/robust_many.htm", MANYPAGE);
    // The page a single round gives: every later round replaces the same answers and notes.
    Outcome one = postdata(round(9) + "pageno=0&tutorial=robust_many");
    ASSERT_EQ(one.status, 0);
    ASSERT_NE(one.out.find("\n4 4 4 4\n"), std::string::npos) << one.out;
    ASSERT_NE(one.out.find("<textarea name=notes01 rows=5 cols=64>note 9</textarea>"),
              std::string::npos) << one.out;

    std::string mb1 = manyfields(1 << 20), mb5 = manyfields(5 << 20);
    Outcome small = postdata(mb1), large = postdata(mb5);
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(large.status, 0);
    // Whatever came before, the last round decides.
    EXPECT_EQ(small.out, one.out);
    EXPECT_EQ(large.out, one.out);
    checkbounded("repeated fields", small, large);

    // Without CONTENT_LENGTH the program reads 10000 characters and leaves the rest unread.
    Outcome nolength = postdata(mb5, false);
    EXPECT_EQ(nolength.status, 0);
    EXPECT_NE(nolength.out.find("No tutorial file specified"), std::string::npos);
    checkbounded("without CONTENT_LENGTH", small, nolength);
}

TEST(RobustBounds, LongNotesRunInBoundedMemory)
{
    writefixture("tutorial/robust_notes.htm", "{START}{NOTES}{END}\n");
    // One note item of 1 MB and one of 8 MB: each is cut to the same start, in the same memory.
    auto onenote = [](size_t size) {
        std::string data = "notes01=";
        while (data.size() < size)
            data += "%F0%9F%98%80+%E6%88%91";
        return data + "&tutorial=robust_notes&seed=1";
    };
    Outcome small = postdata(onenote(1 << 20)), large = postdata(onenote(8 << 20));
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(large.status, 0);
    EXPECT_NE(small.out.find("<textarea name=notes01"), std::string::npos);
    EXPECT_TRUE(small.out == large.out);
    checkbounded("one long note", small, large);

    // A page of 99 note boxes, and a note of 10,000 four-byte characters for each of the 100
    // entries of the note table: all kept, in well under 32 MB.
    std::string page = "{START}";
    for (int i = 1; i <= 99; i++)
        page += "{NOTES}";
    writefixture("tutorial/robust_hundrednotes.htm", page + "{END}\n");
    std::string note;
    for (int i = 0; i < 10000; i++)
        note += "%F0%9F%98%80";
    std::string data = "tutorial=robust_hundrednotes&seed=1";
    for (int i = 0; i < 100; i++)
        data += "&notes" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=" + note;
    Outcome all = postdata(data);
    EXPECT_EQ(all.status, 0);
    size_t boxes = 0, chars = 0;
    for (size_t p = 0; (p = all.out.find("\xF0\x9F\x98\x80", p)) != std::string::npos; p += 4)
        chars++;
    for (size_t p = 0; (p = all.out.find("<textarea", p)) != std::string::npos; p++)
        boxes++;
    EXPECT_EQ(boxes, 99u);
    EXPECT_EQ(chars, 99u * 10000u);
    if (!sanitized) {
        EXPECT_LT(all.maxrsskb, 24 * 1024) << all.maxrsskb << " KB";
    }
}

TEST(RobustBounds, LongPageStreamsInBoundedMemory)
{
    // Each line holds a directive, an echoed brace and plain text.
    auto page = [](size_t size, std::string *want) {
        std::string p = "<html><body>\n";
        *want = p;
        for (int i = 0; p.size() < size; i++) {
            std::string n = std::to_string(i);
            p += "Line " + n + " {pageno} {x} of a long page.\n";
            *want += "Line " + n + " Page 1 {x} of a long page.\n";
        }
        p += "</body></html>\n";
        *want += "</body></html>\n";
        return p;
    };
    std::string want1, want5;
    writefixture("tutorial/robust_long1.htm", page(1 << 20, &want1));
    writefixture("tutorial/robust_long5.htm", page(5 << 20, &want5));
    Outcome small = runprogram(getenvof("tutorial=robust_long1"), "");
    Outcome large = runprogram(getenvof("tutorial=robust_long5"), "");
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(large.status, 0);
    EXPECT_TRUE(small.out == "Content-Type: text/html\n\n" + want1);
    EXPECT_TRUE(large.out == "Content-Type: text/html\n\n" + want5);
    checkbounded("long page", small, large);
}

TEST(RobustBounds, ScriptOfAHundredQuestionsOf32Rows)
{
    // 101 questions of 32 rows each, the last row the correct one: only 100 are read.
    std::string script;
    for (int q = 0; q <= 100; q++) {
        script += "<QUESTION>k" + std::to_string(q) + "\n<ASK>Question " + std::to_string(q) + "\n";
        for (int r = 0; r < 32; r++)
            script += std::string("<ROW><STYLE>") + (r == 31 ? "SC" : "S") + "\n<PROMPT>row " +
                      std::to_string(r) + "\n<ENDROW>\n";
        script += "<ENDQUESTION>\n";
    }
    writefixture("tutorial/robust_hundred.qsc", script);
    std::string ask = "{ASK";
    for (int q = 0; q <= 100; q++)
        ask += " Number=k" + std::to_string(q) + (q < 100 ? "," : "");
    ask += "}";
    writefixture("tutorial/robust_hundred.htm",
                 "{START}{QUIZ Quiz=robust_hundred}" + ask +
                     "\n{nanswer} {nquestion} {nscore} {ntotal} {npercent}\n{END}\n");
    writefixture("tutorial/robust_hundred1.htm",
                 "{START}{QUIZ Quiz=robust_hundred}{ASK Number=k100}{ASK Number=k99}\n{END}\n");

    // Every question answered right, and an answer for the 101st, which is not in the quiz.
    std::string data = "tutorial=robust_hundred&seed=3&iname=robust_hundred";
    for (int q = 0; q <= 100; q++)
        data += "&q" + std::to_string(q) + "=31";
    Outcome all = postdata(data);
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("\n100 100 100 100 100\n"), std::string::npos) << all.out.substr(0, 2000);
    size_t panels = 0;
    for (size_t p = 0; (p = all.out.find("tick.gif", p)) != std::string::npos; p++)
        panels++;
    EXPECT_EQ(panels, 100u);
    EXPECT_EQ(all.out.find("Question 100<"), std::string::npos);

    // The last question read shows all of its 32 rows; the 101st is not there to show.
    Outcome form = runprogram(getenvof("tutorial=robust_hundred1&seed=3"), "");
    size_t radios = 0;
    for (size_t p = 0; (p = form.out.find("<input name=\"q99\" type=radio value=", p)) != std::string::npos; p++)
        radios++;
    EXPECT_EQ(radios, 32u) << form.out;
    EXPECT_NE(form.out.find("type=radio value=31>"), std::string::npos);
    EXPECT_EQ(form.out.find("Question 100"), std::string::npos);
    if (!sanitized) {
        EXPECT_LT(all.maxrsskb, MAXRSSKB);
        EXPECT_LT(form.maxrsskb, MAXRSSKB);
    }
}
