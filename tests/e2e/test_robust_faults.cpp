// Faults around a request: a client that hangs up in the middle of a long page, a program
// killed while it waits for a slow client, a spool directory that is missing, not a directory or
// not writable, a spool file that cannot be written. None may leave a spool file behind, and
// none may print a page that claims success. The program used spools into a directory of its
// own (FAULTS_SPOOL), so that the check sees no other test's requests.
#include <gtest/gtest.h>

#include <signal.h>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "test_robust.h"

namespace {

const std::string SPOOL = FAULTS_SPOOL;

// A page long enough that the program must wait for the client to read: far more than the
// program's output buffer and a pipe's capacity.
std::string bigpage()
{
    std::string page = "<html><body>\n{START}\n";
    for (int i = 0; page.size() < (1u << 20); i++)
        page += "Line " + std::to_string(i) + " of a long page, {pageno}.\n";
    return page + "{END}\n</body></html>\n";
}

std::string errorpage(const std::string &message)
{
    return "Content-Type: text/html\n\n<h2>Nivaro error</h2>\n<p>" + message + "\n</body></html>\n";
}

// The spool directory as each case needs it.
enum Spool { NORMAL, MISSING, AFILE, READONLY };

void preparespool(Spool s)
{
    chmod(SPOOL.c_str(), 0755);
    rmdir(SPOOL.c_str());
    unlink(SPOOL.c_str());
    if (s == AFILE) {
        writefixture("../robust-spool-faults", "not a directory\n");
        return;
    }
    if (s != MISSING)
        mkdir(SPOOL.c_str(), s == READONLY ? 0555 : 0755);
}

struct Case {
    const char *what;
    bool isget;
    std::string data;   // the query string, or the body of the POST
    Spool spool;
    RunOptions opt;
    bool killblocked;   // SIGKILL once the program waits for the client
    std::vector<int> statuses;  // accepted exit statuses
    std::string want;   // the whole output; empty: a prefix of the page of the same request
};

}  // namespace

TEST(RobustFaults, NoSpoolFileOutlivesAFaultAndNoFaultLooksLikeSuccess)
{
    writefixture("tutorial/robust_big.htm", bigpage());
    const std::string big = "tutorial=robust_big&seed=5";
    const std::string created = "could not create temporary file '" + SPOOL + "/tmXXXXXX'";

    RunOptions hangup;
    hangup.program = NIVARO_FAULTS_BIN;
    hangup.hangupafter = 100000;
    RunOptions hangupquiet = hangup;
    hangupquiet.ignoresigpipe = true;
    RunOptions stalled;  // the client sends part of the body and then nothing more
    stalled.program = NIVARO_FAULTS_BIN;
    stalled.closeinput = false;
    RunOptions cutoff = stalled;  // the client sends part of the body and goes away
    cutoff.closeinput = true;
    RunOptions plain;
    plain.program = NIVARO_FAULTS_BIN;
    RunOptions asnobody = plain;
    asnobody.unprivileged = true;
    RunOptions nofilespace = plain;
    nofilespace.filesizelimit = 0;
    RunOptions nofilespacequiet = nofilespace;
    nofilespacequiet.ignorexfsz = true;

    const int PIPE = 128 + SIGPIPE, KILL = 128 + SIGKILL, XFSZ = 128 + SIGXFSZ;
    const std::vector<Case> cases = {
        {"GET, client hangs up mid-page", true, big, NORMAL, hangup, false, {PIPE, 0}, ""},
        {"GET, client hangs up, SIGPIPE ignored", true, big, NORMAL, hangupquiet, false, {0}, ""},
        {"POST, client hangs up mid-page", false, big, NORMAL, hangup, false, {PIPE, 0}, ""},
        {"GET, killed while the client does not read", true, big, NORMAL, plain, true, {KILL}, ""},
        {"POST, killed while the body is slow to come", false, big + "&OK=", NORMAL, stalled, true,
         {KILL}, ""},
        {"POST, client goes away in the middle of the body", false, "tutorial=plain&OK=x",
         NORMAL, cutoff, false, {0},
         "Content-Type: text/html\n\n<html><body>\nPlain text, no directives.\n</body></html>\n"},
        {"GET, spool directory missing", true, "tutorial=plain", MISSING, plain, false, {0},
         errorpage(created)},
        {"GET, spool directory is a file", true, "tutorial=plain", AFILE, plain, false, {0},
         errorpage(created)},
        {"GET, spool directory not writable", true, "tutorial=plain", READONLY, asnobody, false,
         {0}, errorpage(created)},
        {"GET, spool file cannot grow", true, "tutorial=plain", NORMAL, nofilespacequiet, false,
         {0}, ""},
        {"GET, spool file cannot grow, SIGXFSZ kills", true, "tutorial=plain", NORMAL,
         nofilespace, false, {XFSZ}, ""},
    };

    for (const Case &c : cases) {
        preparespool(c.spool);
        std::vector<std::string> env = c.isget ? getenvof(c.data) : postenv(c.data.size() + 1000);
        if (!c.isget && c.opt.hangupafter)
            env = postenv(c.data.size());
        RunOptions opt = c.opt;
        bool blocked = false, spooled = !c.isget, emptywhileopen = false;
        if (c.killblocked) {
            opt.whenwritten = [&](pid_t pid) {
                blocked = awaitblocked(pid);
                // The spool file is open but already has no name.
                for (const std::string &f : openfiles(pid))
                    if ((f.rfind(SPOOL + "/tm", 0) == 0 || f.rfind(SPOOL + "/#", 0) == 0) &&
                        f.find(" (deleted)") != std::string::npos)
                        spooled = true;
                emptywhileopen = leftover(SPOOL).empty();
                kill(pid, SIGKILL);
            };
        }
        Outcome r = runprogram(env, c.isget ? "" : c.data, opt);

        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), r.status), c.statuses.end())
            << c.what << ": status " << r.status;
        if (c.killblocked) {
            EXPECT_TRUE(blocked) << c.what << ": the program never waited for the client";
            EXPECT_TRUE(spooled) << c.what << ": no spool file was open";
            EXPECT_TRUE(emptywhileopen) << c.what << ": the spool file had a name while in use";
        }
        if (!c.want.empty()) {
            EXPECT_EQ(r.out, c.want) << c.what;
        } else if (c.opt.filesizelimit >= 0) {
            // The spool file could not take the query: the error page naming the file, or
            // nothing at all when the signal ended the program; never a page.
            const std::string head = "Content-Type: text/html\n\n<h2>Nivaro error</h2>\n"
                                     "<p>could not write temporary file '" + SPOOL + "/tm";
            const std::string tail = "'\n</body></html>\n";
            if (r.status == 0) {
                EXPECT_EQ(r.out.compare(0, head.size(), head), 0) << c.what << "\n" << r.out;
                EXPECT_EQ(r.out.size(), head.size() + 6 + tail.size()) << c.what << "\n" << r.out;
                EXPECT_EQ(r.out.compare(r.out.size() - tail.size(), tail.size(), tail), 0) << c.what;
            } else {
                EXPECT_EQ(r.out, "") << c.what;
            }
        } else {
            // What the client got is the start of the page that the request gives in full.
            preparespool(NORMAL);
            std::vector<std::string> fullenv = c.isget ? getenvof(c.data) : postenv(c.data.size());
            std::string full = runprogram(fullenv, c.isget ? "" : c.data, plain).out;
            ASSERT_GT(full.size(), (size_t)1 << 19) << c.what;
            EXPECT_EQ(full.compare(0, r.out.size(), r.out), 0) << c.what;
            EXPECT_LT(r.out.size(), full.size()) << c.what;
        }
        EXPECT_TRUE(leftover(SPOOL).empty() || c.spool == AFILE) << c.what;
        struct stat st;
        if (c.spool == MISSING) {
            EXPECT_NE(stat(SPOOL.c_str(), &st), 0) << c.what << ": the spool directory was made";
        }
        if (c.spool == AFILE) {
            EXPECT_TRUE(stat(SPOOL.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 16)
                << c.what;
        }
    }
    preparespool(NORMAL);
}
