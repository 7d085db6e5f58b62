// End-to-end tests of the bound on matching: a pattern whose time or memory grows exponentially
// with the learner's answer ends the request with an error page that names its question, within
// the bound, instead of holding the request for minutes.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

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
    "<ENDQUESTION>\n";
const char *const RUNAWAY_PAGE =
    "{START}{QUIZ Quiz=runaway}\n{ASK Number=fine, Number=backrefs, Number=memory}\n{END}\n";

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
         "<p>The pattern of question 'backrefs' is too slow for this answer\n</body></html>\n"},
#if defined(__SANITIZE_ADDRESS__)
        // The address space is not bounded beside the sanitizer's shadow memory: the time bound
        // stops this one.
        {"state held for every split of the answer", NIVARO_BIN, "q1p0=" + std::string(800, '4'),
         "<p>The pattern of question 'memory' is too slow for this answer\n</body></html>\n"},
#else
        {"state held for every split of the answer", NIVARO_TIGHTMATCH_BIN,
         "q1p0=" + std::string(800, '4'),
         "<p>The pattern of question 'memory' needs too much memory for this answer\n"
         "</body></html>\n"},
#endif
    };
    writefixture("tutorial/runaway.qsc", RUNAWAY_SCRIPT);
    writefixture("tutorial/runaway.htm", RUNAWAY_PAGE);
    for (const RunawayCase &c : cases) {
        Reply r = postwith(c.program, "tutorial=runaway&seed=1&iname=runaway&q2p0=xx&" + c.answers);
        EXPECT_EQ(r.status, 0) << c.what;
        const std::string &out = r.out;
        ASSERT_GE(out.size(), strlen(c.message)) << c.what;
        EXPECT_EQ(out.substr(out.size() - strlen(c.message)), c.message) << c.what;
        // What the page printed before the question stays: the question marked before it.
        EXPECT_NE(out.find("tick.gif"), std::string::npos) << c.what;
    }
    // The same pattern on a short answer is marked as usual.
    Reply fine = post("tutorial=runaway&seed=1&iname=runaway&q2p0=xx&q0p0=aax&q1p0=44");
    EXPECT_EQ(fine.out.find("Nivaro error"), std::string::npos) << fine.out;
    EXPECT_NE(fine.out.find("</form>"), std::string::npos) << fine.out;
}

}  // namespace
