// Tests of the hand-in: the Hand in button beside a receipt line, the hand-in stored once with
// the answers as given, receipts that are refused and never stored, a page without a store as
// it was, many hand-ins at once (some of them killed on the way) into one SQLite store, and
// nivaro-results reading it as CSV and as the teacher's page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "store.h"

namespace {

struct Tool {
    std::string out;
    int status;
};

// Runs nivaro-results with these arguments (and these extra environment variables).
Tool results(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
{
    std::string out = std::string(TESTTMP) + "/results-" + std::to_string(getpid()) + ".out";
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char *> argv{const_cast<char *>(NIVARO_RESULTS_TOOL)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(NULL);
        std::vector<char *> envp;
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(NULL);
        execve(NIVARO_RESULTS_TOOL, argv.data(), envp.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    Tool t{"", WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st)};
    FILE *f = fopen(out.c_str(), "rb");
    char buf[65536];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof buf, f)) > 0)
        t.out.append(buf, n);
    if (f)
        fclose(f);
    unlink(out.c_str());
    return t;
}

Reply postto(const char *program, const std::string &data)
{
    return runcgi({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                   "CONTENT_LENGTH=" + std::to_string(data.size())},
                  data, program);
}

std::string receiptof(const std::string &page)
{
    size_t at = page.find(">NIVARO1.");
    if (at == std::string::npos)
        return "";
    at += 1;
    return page.substr(at, page.find("</code>", at) - at);
}

// The page with its receipt line (which holds the time) as LINE.
std::string withoutline(const std::string &page)
{
    static const std::regex line("NIVARO1\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+");
    return std::regex_replace(page, line, "LINE");
}

// A page of its own for each test and run: the store is shared by the tests running at once,
// and kept from run to run.
std::string pagefor(const std::string &base)
{
    std::string name = base + "_" + std::to_string(getpid());
    writefixture("tutorial/" + name + ".htm",
                 "{START}{QUIZ Quiz=allkinds}{ASK Number=capital, Number=city}\n{RECEIPT}{END}");
    return "tutorial=" + name + "&seed=5&iname=allkinds&q0=1&q1=0&q1p0=Milan";
}

const std::string BUTTON = "<input type=submit name=function value=\"Hand in\">";

int rows(const std::string &csv)
{
    int n = 0;
    for (char c : csv)
        n += c == '\n';
    return n - 1;
}

}  // namespace

// The button comes with the receipt line; pressed, the hand-in is stored with the answers as
// given and the page tells when; pressed again it is stored no second time. Without a store
// (its folder missing) the page is the page of the program without one, byte for byte.
TEST(HandIn, StoredOnceAndToldWhen)
{
    std::string answers = pagefor("gen_handin1") + "&learner=" + formencode("Ann \"O\" <b>");
    std::string page = body(postto(NIVARO_HANDIN_BIN, answers));
    std::string line = receiptof(page);
    ASSERT_NE(line, "") << page;
    EXPECT_NE(page.find("</code></p>\n<p>" + BUTTON + "<input name=receipt type=hidden value=\"" + line + "\"></p>\n"),
              std::string::npos)
        << page;
    std::string plain = body(postto(NIVARO_RECEIPT_BIN, answers));
    EXPECT_EQ(withoutline(body(postto(NIVARO_HANDIN_NOFOLDER_BIN, answers))), withoutline(plain));
    std::string withbutton = withoutline(page);
    size_t at = withbutton.find("<p>" + BUTTON);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(withbutton.substr(0, at) + withbutton.substr(withbutton.find("</p>\n", at) + 5), withoutline(plain));
    // A German page labels the button in German and sends the English value.
    std::string de = "gen_handin1de_" + std::to_string(getpid());
    writefixture("tutorial/" + de + ".htm", "{START Language=de}{QUIZ Quiz=allkinds}{ASK Number=capital}\n{RECEIPT}{END}");
    std::string german = body(postto(NIVARO_HANDIN_BIN, "tutorial=" + de + "&seed=5&iname=allkinds&q0=1&learner=Jo"));
    EXPECT_NE(german.find("<p><button type=submit name=function value=\"Hand in\">Abgeben</button><input name=receipt "),
              std::string::npos)
        << german;
    std::string handedde = body(postto(NIVARO_HANDIN_BIN, formdata(german, "function=Hand in")));
    EXPECT_NE(handedde.find("<strong>Abgegeben: "), std::string::npos) << handedde;
    // A long name makes a receipt longer than any other field may be: handed in whole.
    std::string longname;
    for (int i = 0; i < 1300; i++)
        longname += "\xC3\xA9";
    std::string longpage = body(postto(NIVARO_HANDIN_BIN, pagefor("gen_handin1") + "&learner=" + formencode(longname)));
    ASSERT_GT(receiptof(longpage).size(), 8000u);
    std::string longhanded = body(postto(NIVARO_HANDIN_BIN, formdata(longpage, "function=Hand in")));
    EXPECT_NE(longhanded.find("<strong>Handed in: "), std::string::npos) << longhanded.substr(longhanded.size() - 300);
    // A link back to the page hands nothing in: the receipt and the button stay out of it.
    std::string withlink = "gen_handin1r_" + std::to_string(getpid());
    writefixture("tutorial/" + withlink + ".htm",
                 "{START}{QUIZ Quiz=allkinds}{ASK Number=capital}\n{RECEIPT}{RESUME}{END}");
    std::string first = body(postto(NIVARO_HANDIN_BIN, "tutorial=" + withlink + "&seed=5&iname=allkinds&q0=1&learner=Jo"));
    std::string linked = body(postto(NIVARO_HANDIN_BIN, formdata(first, "function=Hand in")));
    size_t link = linked.find("<a href=\"/cgi-bin/nivaro?");
    ASSERT_NE(link, std::string::npos) << linked;
    std::string href = linked.substr(link, linked.find('"', link + 9) - link);
    EXPECT_NE(href.find("learner=Jo"), std::string::npos) << href;
    EXPECT_EQ(href.find("receipt="), std::string::npos) << href;
    EXPECT_EQ(href.find("Hand"), std::string::npos) << href;
    // Without a name there is no receipt line and no button.
    EXPECT_EQ(body(postto(NIVARO_HANDIN_BIN, pagefor("gen_handin1"))).find(BUTTON), std::string::npos);

    std::string data = formdata(page, "function=Hand in");
    std::string handed = body(postto(NIVARO_HANDIN_BIN, data));
    EXPECT_EQ(receiptof(handed), line) << handed;
    static const std::regex done("<strong>Handed in: 20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9:]{8} UTC</strong></p>\n");
    EXPECT_TRUE(std::regex_search(handed, done)) << handed;
    std::string again = body(postto(NIVARO_HANDIN_BIN, formdata(handed, "function=Hand in")));
    EXPECT_NE(again.find("<strong>Already handed in: "), std::string::npos) << again;

    Tool t = results({"--db", RESULTS_DB, "--tutorial", "gen_handin1_" + std::to_string(getpid())});
    EXPECT_EQ(t.status, 0);
    std::string row = "\"Ann \"\"O\"\" <b>\",\"gen_handin1_" + std::to_string(getpid()) + "\",1,";
    EXPECT_EQ(t.out.rfind("name,tutorial,page,time,score,total,handins,\"q:capital\",\"q:city\"\n", 0), 0u) << t.out;
    size_t rowat = t.out.find(row);
    ASSERT_NE(rowat, std::string::npos) << t.out;
    EXPECT_EQ(t.out.substr(rowat + row.size() + 20, 15), ",1,2,1,1/1,0/1\n") << t.out;
    EXPECT_EQ(rows(t.out), 2) << t.out;  // Ann once, and the long name
    // The teacher's page holds the answers as typed, escaped.
    Tool html = results({}, {"GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=tutorial=gen_handin1_" + std::to_string(getpid()),
                             "NIVARO_RESULTS=" RESULTS_DB});
    EXPECT_EQ(html.status, 0);
    EXPECT_NE(html.out.find("<td>Ann &quot;O&quot; &lt;b&gt;</td>"), std::string::npos) << html.out;
    EXPECT_NE(html.out.find("title=\"Milan\">0/1<span class=answer>Milan</span>"), std::string::npos) << html.out;
    EXPECT_NE(html.out.find("title=\"#2\">1/1"), std::string::npos) << html.out;
    EXPECT_NE(html.out.find("<svg "), std::string::npos);
    EXPECT_NE(html.out.find("href=\"?tutorial=gen_handin1_" + std::to_string(getpid()) + "&amp;format=csv\""), std::string::npos) << html.out;
}

// A receipt that is not this server's as it stands, another tutorial's, or one whose page has
// changed since, is refused with a clear page and never stored; so is a hand-in into a store
// that cannot be opened.
TEST(HandIn, RefusedReceiptsAreNeverStored)
{
    std::string answers = pagefor("gen_handin2") + "&learner=Bo";
    std::string page = body(postto(NIVARO_HANDIN_BIN, answers));
    std::string line = receiptof(page);
    ASSERT_NE(line, "");
    pagefor("gen_handin2b");
    std::string other = receiptof(body(postto(NIVARO_HANDIN_BIN, pagefor("gen_handin2b") + "&learner=Bo")));
    ASSERT_NE(other, "");
    std::string forged = line;
    forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
    std::string renamed = formdata(page, "function=Hand in", {{"learner", "Cy"}});
    struct {
        const char *title;
        std::string data;
        const char *says;
    } cases[] = {
        {"a changed tag", answers + "&receipt=" + formencode(forged) + "&function=Hand+in",
         "this server did not make it as it stands."},
        {"no receipt", answers + "&receipt=NIVARO1.abc.def&function=Hand+in", "it is not a receipt of this server's form."},
        {"another page's", answers + "&receipt=" + formencode(other) + "&function=Hand+in",
         "it is the receipt of another tutorial page."},
        {"other answers", "tutorial=gen_handin2_" + std::to_string(getpid()) + "&seed=5&iname=allkinds&q0=0&q1=0&q1p0=Milan&learner=Bo&receipt=" + formencode(line) + "&function=Hand+in",
         "the page has changed since it was made"},
        {"another name", renamed, "the page has changed since it was made"},
    };
    for (auto &c : cases) {
        std::string out = body(postto(NIVARO_HANDIN_BIN, c.data));
        EXPECT_NE(out.find(std::string("This receipt cannot be handed in: ") + c.says), std::string::npos)
            << c.title << "\n" << out;
    }
    Tool t = results({"--db", RESULTS_DB, "--tutorial", "gen_handin2_" + std::to_string(getpid())});
    EXPECT_EQ(t.status, 1) << t.out;
    EXPECT_EQ(t.out, "name,tutorial,page,time,score,total,handins\n");

    std::string broken = body(postto(NIVARO_HANDIN_BROKEN_BIN, formdata(page, "function=Hand in")));
    EXPECT_NE(broken.find("The hand-in could not be stored: the results store cannot be reached."), std::string::npos)
        << broken;
}

// Hand-ins of 40 processes at once all land; of 20 more, each killed at some point of its
// request, every one landed whole (with both of its answers) or not at all, and the database
// is whole.
TEST(HandIn, ManyAtOnceAllLand)
{
    std::string base = pagefor("gen_handin3");
    std::vector<std::string> forms;
    for (int i = 0; i < 60; i++) {
        std::string page = body(postto(NIVARO_HANDIN_BIN, base + "&learner=L" + std::to_string(i)));
        forms.push_back(formdata(page, "function=Hand in"));
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < 60; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            if (i >= 40) {
                RunOptions opt;
                opt.program = NIVARO_HANDIN_BIN;
                opt.measure = false;
                int delay = (i - 40) * 500;
                opt.whenwritten = [delay](pid_t p) {
                    usleep((useconds_t)delay);
                    if (p > 0)
                        kill(p, SIGKILL);
                };
                runprogram({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                            "CONTENT_LENGTH=" + std::to_string(forms[i].size())},
                           forms[i], opt);
                _exit(0);
            }
            Reply r = postto(NIVARO_HANDIN_BIN, forms[i]);
            _exit(r.out.find("<strong>Handed in: ") != std::string::npos ? 0 : 1);
        }
        pids.push_back(pid);
    }
    int failed = 0;
    for (pid_t p : pids) {
        int st = 0;
        waitpid(p, &st, 0);
        failed += !WIFEXITED(st) || WEXITSTATUS(st) != 0;
    }
    EXPECT_EQ(failed, 0);
    Tool t = results({"--db", RESULTS_DB, "--tutorial", "gen_handin3_" + std::to_string(getpid())});
    int landed = rows(t.out);
    EXPECT_GE(landed, 40) << t.out;
    EXPECT_LE(landed, 60);
    for (int i = 0; i < 40; i++)
        EXPECT_NE(t.out.find("\"L" + std::to_string(i) + "\","), std::string::npos) << i;
    // Every hand-in that landed has both answers.
    std::regex row("\n\"L[0-9]+\",\"gen_handin3_[0-9]+\",1,[^,]+,1,2,1,1/1,0/1");
    EXPECT_EQ(std::distance(std::sregex_iterator(t.out.begin(), t.out.end(), row), std::sregex_iterator()), landed);
    sqlite3 *db = NULL;
    ASSERT_EQ(sqlite3_open_v2(RESULTS_DB, &db, SQLITE_OPEN_READONLY, NULL), SQLITE_OK);
    sqlite3_stmt *st = NULL;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, NULL), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ((const char *)sqlite3_column_text(st, 0), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The command's rows: one per hand-in numbered for its learner, the summaries, --since, the
// CSV quoting, and its exit statuses.
TEST(HandIn, ResultsCommand)
{
    std::string db = std::string(RESULTSDIR) + "/command-" + std::to_string(getpid()) + ".sqlite";
    unlink(db.c_str());
    EXPECT_EQ(results({"--db", db}).status, 2);  // no store there yet
    ASSERT_EQ(results({"--init", "--db", db}).status, 0);
    Store *s = openstore(db.c_str(), 0, NULL, 0);
    ASSERT_TRUE(s != NULL);
    struct {
        const char *name;
        long long time;
        int score;
    } handins[] = {{"=Zed", 2000000000, 1}, {"Amy", 2000000100, 2}, {"=Zed", 2000000200, 2}, {"=Zed", 2000000300, 0}};
    int n = 0;
    for (auto &h : handins) {
        HandInAnswer a[] = {{"q,1", h.score, 2, "typed, \"text\""}};
        std::string receipt = "R" + std::to_string(n++);
        HandIn in = {receipt.c_str(), "tut", 1, h.name, h.time, "0123456789abcdef", "s:-", h.score, 2, 1, a, 0};
        EXPECT_EQ(storehandin(s, &in, NULL, 0), STORE_ADDED);
        EXPECT_EQ(storehandin(s, &in, NULL, 0), STORE_ALREADY);
    }
    closestore(s);
    const std::string head = "name,tutorial,page,time,score,total,handins,\"q:q,1\"\n";
    struct {
        std::vector<std::string> args;
        std::string want;
        int status;
    } cases[] = {
        {{}, head + "\"'=Zed\",\"tut\",1,2033-05-18T03:33:20Z,1,2,1,1/2\n\"Amy\",\"tut\",1,2033-05-18T03:35:00Z,2,2,1,2/2\n"
                    "\"'=Zed\",\"tut\",1,2033-05-18T03:36:40Z,2,2,2,2/2\n\"'=Zed\",\"tut\",1,2033-05-18T03:38:20Z,0,2,3,0/2\n",
         0},
        {{"--summary", "first"}, head + "\"'=Zed\",\"tut\",1,2033-05-18T03:33:20Z,1,2,3,1/2\n\"Amy\",\"tut\",1,2033-05-18T03:35:00Z,2,2,1,2/2\n", 0},
        {{"--summary", "last"}, head + "\"'=Zed\",\"tut\",1,2033-05-18T03:38:20Z,0,2,3,0/2\n\"Amy\",\"tut\",1,2033-05-18T03:35:00Z,2,2,1,2/2\n", 0},
        {{"--summary", "best", "--csv"}, head + "\"'=Zed\",\"tut\",1,2033-05-18T03:36:40Z,2,2,3,2/2\n\"Amy\",\"tut\",1,2033-05-18T03:35:00Z,2,2,1,2/2\n", 0},
        {{"--since", "2033-05-18T03:36:00Z"}, head + "\"'=Zed\",\"tut\",1,2033-05-18T03:36:40Z,2,2,1,2/2\n\"'=Zed\",\"tut\",1,2033-05-18T03:38:20Z,0,2,2,0/2\n", 0},
        {{"--since", "2034-01-01"}, "name,tutorial,page,time,score,total,handins\n", 1},
        {{"--tutorial", "other"}, "name,tutorial,page,time,score,total,handins\n", 1},
        {{"--summary", "worst"}, "", 2},
        {{"--since", "yesterday"}, "", 2},
        {{"--tutorial"}, "", 2},
        {{"--bogus"}, "", 2},
    };
    for (auto &c : cases) {
        std::vector<std::string> args = {"--db", db};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Tool t = results(args);
        EXPECT_EQ(t.status, c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(t.out, c.want) << (c.args.empty() ? "" : c.args[0]);
    }
    unlink(db.c_str());
    unlink((db + "-wal").c_str());
    unlink((db + "-shm").c_str());
}
