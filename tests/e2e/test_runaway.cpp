// End-to-end tests of the bound on matching: a pattern whose time or memory grows exponentially
// with the learner's answer ends the request with an error page that names its question, within
// the bound, instead of holding the request for minutes.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "../../base/sanitizer.h"

namespace {

// A quiz of two patterns whose work grows exponentially with the answer, and one that does not.
// Written when the tests run, not kept in the fixture root, whose scripts seed the fuzzers.
const char *const RUNAWAY_SCRIPT =
    "<QUESTION>backrefs\n"
    "<ASK>A pattern whose back references make the library try every split of the answer.\n"
    "<ROW><STYLE>E\n"
    "<MATCH>(.*)(.*)(.*)(.*)(.*)(.*)\\6\\5\\4\\3\\2\\1x\n"
    "<ENDROW>\n"
    "<ENDQUESTION>\n"
    "<QUESTION>memory\n"
    "<ASK>A pattern that makes the library hold state for every split of the answer.\n"
    "<ROW><STYLE>E\n"
    "<MATCH>44|((4*)*)*\\2z\n"
    "<ENDROW>\n"
    "<ENDQUESTION>\n"
    "<QUESTION>fine\n"
    "<ROW><STYLE>E\n"
    "<MATCH>x+\n"
    "<ENDROW>\n"
    "<ENDQUESTION>\n"
    "<QUESTION>again\n"
    "<ASK>The same back references, as a second question.\n"
    "<ROW><STYLE>E\n"
    "<MATCH>(.*)(.*)(.*)(.*)(.*)(.*)\\6\\5\\4\\3\\2\\1x\n"
    "<ENDROW>\n"
    "<ENDQUESTION>\n";
const char *const RUNAWAY_PAGE =
    "{START}{QUIZ Quiz=runaway}\n{SECTION}One{NOTES}{ENDSECTION}"
    "{ASK Number=fine, Number=backrefs, Number=memory, Number=again}\n{END}\n";

Reply postwith(const char *program, const std::string &body)
{
    return runcgi({"REQUEST_METHOD=POST", "CONTENT_LENGTH=" + std::to_string(body.size()),
                   "CONTENT_TYPE=application/x-www-form-urlencoded"},
                  body, program);
}

struct RunawayCase {
    const char *what;
    const char *program;
    std::string answers;  // the answer fields
    const char *message;  // what the error page says
};

TEST(RobustRunaway, ARunawayPatternEndsTheRequestWithItsQuestion)
{
    const RunawayCase cases[] = {
        {"back references over every split of the answer", NIVARO_BIN,
         "q0p0=" + std::string(80, 'a'),
         "<p>The pattern of question 'backrefs' is too slow for this answer"},
#if NIVARO_ASAN
        // The address space is not bounded beside the sanitizer's shadow memory: the time bound
        // stops this one.
        {"state held for every split of the answer", NIVARO_BIN, "q1p0=" + std::string(800, '4'),
         "<p>The pattern of question 'memory' is too slow for this answer"},
#else
        {"state held for every split of the answer", NIVARO_TIGHTMATCH_BIN,
         "q1p0=" + std::string(800, '4'),
         "<p>The pattern of question 'memory' needs too much memory for this answer"},
#endif
    };
    writefixture("tutorial/runaway.qsc", RUNAWAY_SCRIPT);
    writefixture("tutorial/runaway.htm", RUNAWAY_PAGE);
    for (const RunawayCase &c : cases) {
        Reply r = postwith(c.program, "tutorial=runaway&seed=1&iname=runaway&section1=start"
                                      "&section1=done&q2p0=xx&" + c.answers);
        EXPECT_EQ(r.status, 0) << c.what;
        const std::string &out = r.out;
        // The panel being written is closed, then the page's form, before the message.
        EXPECT_NE(out.find("</table></center>\n<h2>Nivaro error</h2>\n" + std::string(c.message) +
                           "\n</form><form method=POST action=\"" NIVARO_CGI_PATH "\">"),
                  std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(out.substr(out.size() - 23), "</form>\n</body></html>\n") << c.what;
        // What the page printed before the question stays: the question marked before it.
        EXPECT_NE(out.find("tick.gif"), std::string::npos) << c.what;
    }
    // The question that used most of the budget is named, not the one that happened to be
    // running when it ran out: 58 characters take 'backrefs' most of the 2 seconds (about 1.7 s
    // here; on a slower machine it passes the bound itself), 'again' runs away with the rest.
    std::string two = "tutorial=runaway&seed=1&iname=runaway&notes01=kept+note&section1=start"
                      "&section1=done&q2p0=xx&q0p0=" + std::string(58, 'a') +
                      "&q3p0=" + std::string(80, 'a');
    std::string first = body(post(two));
    EXPECT_NE(first.find("The pattern of question 'backrefs' is too slow"), std::string::npos)
        << first;
    // Its button sends the state back without that answer: the notes, the sections and the
    // other answers carry on, and the other runaway answer is named next.
    // The browser sends the error page's own form, the last of the page.
    auto offered = [](const std::string &page) { return page.substr(page.rfind("<form")); };
    std::string second = body(post(formdata(offered(first), "function=Send Answer")));
    EXPECT_NE(second.find("The pattern of question 'again' is too slow"), std::string::npos)
        << second;
    std::string third = body(post(formdata(offered(second), "function=Send Answer")));
    EXPECT_EQ(third.find("Nivaro error"), std::string::npos) << third;
    EXPECT_NE(third.find("kept+note"), std::string::npos) << "the note: " << third;
    EXPECT_NE(third.find("<input name=\"q2p0\" type=hidden value=\"xx\">"), std::string::npos)
        << third;
    EXPECT_NE(third.find("<input name=\"q0p0\" type=text"), std::string::npos)
        << "asked again: " << third;
    EXPECT_NE(third.find("<input name=\"q3p0\" type=text"), std::string::npos) << third;
    EXPECT_NE(third.find("value=\"Send Answers\""), std::string::npos) << third;

    // The same pattern on a short answer is marked as usual.
    Reply fine = post("tutorial=runaway&seed=1&iname=runaway&section1=start&section1=done"
                      "&q2p0=xx&q0p0=aax&q1p0=44");
    EXPECT_EQ(fine.out.find("Nivaro error"), std::string::npos) << fine.out;
    EXPECT_NE(fine.out.find("</form>"), std::string::npos) << fine.out;
}

}  // namespace
