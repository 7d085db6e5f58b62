// End-to-end tests of questions that may be tried again (TRIES, HINT, PENALTY): walks of a
// learner through a question of three tries, the misses carried from request to request (a
// link back, the Complete Tutorial view, fields out of range), the scores counted once, and the
// receipt that names the tries.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const char *PAGE =
    "{START}{QUIZ Quiz=gen_tries}<p>Before</p>\n{ASK Number=cap}\n"
    "<p>Score {nscore} of {ntotal}, answered {nanswer}.</p>{RESUME}{RECEIPT}{END}";
const char *SCRIPT =
    "<QUESTION>cap\n<ASK>Which city is the capital of France?\n<TRIES>3\n<PENALTY>1\n"
    "<HINT>It lies on the Seine.\n<HINT>It has an iron tower.\n<HELP>Look it up.\n"
    "<ROW><STYLE>S\n<PROMPT>Lyon\n<ENDROW>\n"
    "<ROW><STYLE>SC\n<PROMPT>Paris\n<MARK>2\n<EXPLAIN>The seat of government.\n<ENDROW>\n"
    "<ROW><STYLE>S\n<PROMPT>Nice\n<ENDROW>\n<ENDQUESTION>\n";

void writetries()
{
    writefixture("tutorial/gen_tries.htm", PAGE);
    writefixture("tutorial/gen_tries.qsc", SCRIPT);
}

bool has(const std::string &page, const std::string &text)
{
    return page.find(text) != std::string::npos;
}

// The value of the hidden field misses0 of a page; "" when there is none.
std::string misses(const std::string &page)
{
    for (const Control &c : controls(page))
        if (c.name == "misses0")
            return c.value;
    return "";
}

const std::string CROSS = "<img src=\"" NIVARO_ICONS "/icons/cross.gif\">";

// What a page shows of the question after one answer of a walk.
struct Step {
    const char *answer;  // the radio button chosen: 0 Lyon, 1 Paris, 2 Nice
    const char *hint;    // open again: the hint shown; null: closed
    const char *left;    // open again: the tries left
    const char *score;   // closed: the counters line
};

struct Walk {
    const char *title;
    std::vector<Step> steps;
};

const Walk walks[] = {
    {"right at once: the whole mark", {{"1", nullptr, nullptr, "Score 2 of 2, answered 1."}}},
    {"right at the second try: the mark less the penalty",
     {{"0", "It lies on the Seine.", "2 tries left", nullptr},
      {"1", nullptr, nullptr, "Score 1 of 2, answered 1."}}},
    {"right at the third try: less two penalties",
     {{"0", "It lies on the Seine.", "2 tries left", nullptr},
      {"2", "It has an iron tower.", "1 try left", nullptr},
      {"1", nullptr, nullptr, "Score 0 of 2, answered 1."}}},
    {"three misses close it with the expected answer",
     {{"0", "It lies on the Seine.", "2 tries left", nullptr},
      {"0", "It has an iron tower.", "1 try left", nullptr},  // the same answer sent again
      {"2", nullptr, nullptr, "Score 0 of 2, answered 1."}}},
};

}  // namespace

// A miss shows the question again with the answer chosen, a cross beside it, the hint of the
// miss and the tries left, and its send button, but no expected answer, no explanation and no
// score; the answer that closes it is marked as any answer is, less the penalty.
TEST(Tries, WalksThroughAQuestionOfThreeTries)
{
    writetries();
    for (const Walk &w : walks) {
        SCOPED_TRACE(w.title);
        std::string page = body(post("tutorial=gen_tries&seed=4"));
        ASSERT_TRUE(has(page, "<input name=\"q0\" type=radio value=0>")) << page;
        for (size_t k = 0; k < w.steps.size(); k++) {
            const Step &s = w.steps[k];
            SCOPED_TRACE("answer " + std::to_string(k + 1));
            page = body(post(formdata(page, "function=Send Answer", {{"q0", s.answer}})));
            if (s.hint) {
                EXPECT_TRUE(has(page, "<tr><td colspan=2>" + std::string(s.hint) + "</td></tr>\n"
                                      "<tr><td colspan=2><b>Try again</b> (" + s.left +
                                      ")</td></tr>\n</table></center>\n"))
                    << page;
                EXPECT_TRUE(has(page, "<input name=\"q0\" type=radio value=" + std::string(s.answer) +
                                          " checked></td><td align=left width=\"95%\">" + CROSS))
                    << page;
                EXPECT_TRUE(has(page, "value=\"Send Answer\"")) << page;
                EXPECT_EQ(misses(page), std::to_string(k + 1));
                for (const char *hidden : {"arrow.gif", "tick.gif", "The seat of government.",
                                           "Look it up.", "Score", "<input name=\"q0\" type=hidden"})
                    EXPECT_FALSE(has(page, hidden)) << hidden << "\n" << page;
            } else {
                EXPECT_TRUE(has(page, s.score)) << page;
                EXPECT_FALSE(has(page, "Try again")) << page;
                EXPECT_FALSE(has(page, "It lies on the Seine.")) << page;
                EXPECT_FALSE(has(page, "It has an iron tower.")) << page;
                EXPECT_EQ(misses(page), k == 0 ? "" : std::to_string(k));
                bool right = std::string(s.answer) == "1";
                EXPECT_EQ(has(page, "tick.gif"), right) << page;
                EXPECT_EQ(has(page, "arrow.gif"), !right) << page;  // the expected answer
                EXPECT_EQ(has(page, "<tr><td colspan=2>Look it up.</td></tr>"), !right) << page;
                // Sent again as it stands, the closed question stays as it is.
                std::string again = body(post(formdata(page, "function=Complete Tutorial")));
                EXPECT_TRUE(has(again, s.score)) << again;
                EXPECT_EQ(misses(again), misses(page));
            }
        }
    }
}

// The misses travel with the page: the link back gives the same page, an open question as
// well as a closed one; the Complete view of a closed one shows its final mark.
TEST(Tries, MissesTravelWithThePage)
{
    writetries();
    std::string open = body(post("tutorial=gen_tries&seed=4&iname=gen_tries&q0=0"));
    ASSERT_EQ(misses(open), "1") << open;
    std::string closed = body(post(formdata(open, "function=Send Answer", {{"q0", "1"}})));
    ASSERT_TRUE(has(closed, "Score 1 of 2, answered 1.")) << closed;
    const std::string linkstart = "<a href=\"" NIVARO_CGI_PATH "?";
    size_t at = closed.find(linkstart);
    ASSERT_NE(at, std::string::npos) << closed;
    at += linkstart.size();
    std::string query = entitydecode(closed.substr(at, closed.find('"', at) - at));
    std::string resumed = body(get(query));
    EXPECT_TRUE(has(resumed, "Score 1 of 2, answered 1.")) << resumed;
    EXPECT_EQ(misses(resumed), "1");
    // An answer box emptied and sent keeps its misses (the question is shown blank again).
    std::string blank = body(post("tutorial=gen_tries&seed=4&iname=gen_tries&misses0=2"));
    EXPECT_EQ(misses(blank), "2") << blank;
    EXPECT_FALSE(has(blank, "Try again"));
}

// A misses field holds a count below the most a question can take; one out of range or for a
// question without TRIES changes nothing, and no misses field is an error.
TEST(Tries, MissesFieldsOutOfRange)
{
    writetries();
    struct {
        const char *fields;
        const char *shows;
    } cases[] = {
        {"&q0=0&misses0=1", "It has an iron tower."},  // the second miss
        {"&q0=0&misses0=2", "Score 0 of 2"},           // the third: closed
        {"&q0=1&misses0=2", "Score 0 of 2"},           // right at the third try
        {"&q0=0&misses0=8", "Score 0 of 2"},  // more than the question takes: its last try
        {"&q0=1&misses0=9", "Score 2 of 2"},  // beyond any question: ignored
        {"&q0=1&misses0=-1", "Score 2 of 2"},
        {"&q0=1&misses0=x", "Score 2 of 2"},
        {"&q0=1&misses0=1&misses0=0", "Score 2 of 2"},  // the last field holds
        {"&q0=1&misses100=1&misses1x=1", "Score 2 of 2"},
        {"&q0=0&misses1=1", "It lies on the Seine."},  // another question's misses
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fields);
        std::string page = body(post("tutorial=gen_tries&seed=4&iname=gen_tries" + std::string(c.fields)));
        EXPECT_TRUE(has(page, c.shows)) << page;
    }
    // A question without TRIES is marked at its first answer, whatever misses field comes.
    writefixture("tutorial/gen_tries_none.htm", "{START}{QUIZ Quiz=demo}{ASK Number=q1}{nscore}{END}");
    std::string plain = body(post("tutorial=gen_tries_none&seed=4&iname=demo&q0=0"));
    EXPECT_EQ(body(post("tutorial=gen_tries_none&seed=4&iname=demo&q0=0&misses0=2")), plain);
    EXPECT_TRUE(has(plain, "tick.gif")) << plain;
    EXPECT_FALSE(has(plain, "misses"));
}

// A receipt names the tries a question took, and only for a question that takes several.
TEST(Tries, ReceiptNamesTheTries)
{
    writetries();
    std::string data = "tutorial=gen_tries&seed=4&iname=gen_tries&q0=1&misses0=1&learner=Ann";
    Reply r = runcgi({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                      "CONTENT_LENGTH=" + std::to_string(data.size())},
                     data, NIVARO_RECEIPT_BIN);
    std::string page = body(r);
    size_t at = page.find("NIVARO1.");
    ASSERT_NE(at, std::string::npos) << page;
    std::string line = page.substr(at, page.find("</code>", at) - at);
    std::string file = std::string(TESTTMP) + "/tries-receipt-" + std::to_string(getpid());
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(line.c_str(), f);
    fclose(f);
    std::string command = std::string(NIVARO_RECEIPT_TOOL) + " verify --key " RECEIPTKEYS
                          "/good.key " + file;
    FILE *p = popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    unlink(file.c_str());
    EXPECT_TRUE(has(out, "\nvalid,\"gen_tries\",1,\"Ann\",1,2,")) << out;
    EXPECT_TRUE(has(out, ",\"cap:1/2 tries=2\",")) << out;
}
