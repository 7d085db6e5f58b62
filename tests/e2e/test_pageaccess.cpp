// End-to-end tests of what a tutorial name may open as a page: copies of question scripts
// (an editor's backups, a version-control checkout) and hidden files are refused like a
// missing page, every ordinary page stays open, and a file that is not a regular file (a FIFO)
// is refused at once, for pages and question scripts alike.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "harness.h"

namespace {

std::string errorpage(const std::string &message)
{
    return "<h2>Nivaro error</h2>\n<p>" + message + "\n</body></html>\n";
}

const std::string PAGEDIR = std::string(TESTROOT) + "/tutorial/";
const std::string KEY = "<QUESTION>secret\n<ASK>The answer key\n<MATCH>Paris\n<ENDQUESTION>\n";

std::string notfound(const std::string &path)
{
    return errorpage("Could not find file '" + PAGEDIR + path + "'");
}

}  // namespace

TEST(PageAccess, CopiesOfScriptsAndHiddenFilesAreNoPages)
{
    // Each refused file holds an answer key; each opened one a page text of its own.
    struct {
        const char *file;  // written below tutorial/
        const char *name;  // the tutorial field
        bool opened;
    } cases[] = {
        {"acc_key.qsc~", "acc_key.qsc~", false},
        {"acc_key.qsc.bak", "acc_key.qsc.bak", false},
        {"acc_key.QSC.orig", "acc_key.QSC.orig", false},
        {"acc_key.Qsc", "acc_key.Qsc", false},
        {"acc_key.qscript", "acc_key.qscript", false},
        {"acc_sub/acc_key.qsc.1", "acc_sub/acc_key.qsc.1", false},
        // a directory holding ".qsc" in its name, at any depth
        {"acc_keys.qsc.d/acc_page.htm", "acc_keys.qsc.d/acc_page.htm", false},
        {"acc_keys.QSC~/acc_in/acc_page", "acc_keys.QSC~/acc_in/acc_page", false},
        {"acc_sub/acc_k.Qsc.d/acc_page.htm", "acc_sub/acc_k.Qsc.d/acc_page.htm", false},
        {".acc_key.qsc.swp", ".acc_key.qsc.swp", false},
        {".acc_hidden.htm", ".acc_hidden", false},
        {".acc_hidden.htm", ".acc_hidden.htm", false},
        {".acc_git/objects/ab/cdef01", ".acc_git/objects/ab/cdef01", false},
        {".acc_git/HEAD.htm", ".acc_git/HEAD", false},
        {".acc_svn/entries", ".acc_svn/entries", false},
        {"acc_sub/.acc_swap.htm", "acc_sub/.acc_swap", false},
        {"acc_sub/acc_page.htm", "./acc_sub/acc_page", false},
        {"acc_sub/acc_page.htm", "acc_sub/./acc_page", false},
        {"acc_sub/acc_page.htm", "acc_sub/acc_page", true},
        {"acc_sub/acc_page.htm", "acc_sub/acc_page.htm", true},
        {"acc_sub/acc_page.htm", "acc_sub//acc_page", true},
        {"acc_plain.htm", "acc_plain", true},
        {"acc_plain.htm", "acc_plain.htm", true},
        {"acc_plain.html", "acc_plain.html", true},
        {"acc_dot.dir/acc_page", "acc_dot.dir/acc_page", true},
        {"acc_q.sc.htm", "acc_q.sc.htm", true},
        {"acc_qsc.htm", "acc_qsc", true},
        {"acc_dots__x.htm", "acc_dots..x.htm", true},
        {"__/acc_climbed", "../acc_climbed", true},
        {"__./acc_three", ".../acc_three", true},
    };
    for (auto &c : cases) {
        std::string text = c.opened ? std::string("page ") + c.file + "\n" : KEY;
        writefixture(std::string("tutorial/") + c.file, text);
    }
    for (auto &c : cases) {
        std::string b = body(post("tutorial=" + formencode(c.name)));
        if (c.opened) {
            EXPECT_EQ(b, std::string("page ") + c.file + "\n") << c.name;
        } else {
            // The path of the message is the one the name gives, as for a missing page.
            std::string path = c.name;
            if (path.find('.') == std::string::npos)
                path += ".htm";
            for (size_t i = 0; i + 1 < path.size(); i++)
                if (path[i] == '.' && path[i + 1] == '.')
                    path[i] = path[i + 1] = '_';
            EXPECT_EQ(b, notfound(path)) << c.name;
            EXPECT_EQ(b.find("answer key"), std::string::npos) << c.name;
        }
    }
    // The same names by GET.
    EXPECT_EQ(body(get("tutorial=.acc_git/objects/ab/cdef01")),
              notfound(".acc_git/objects/ab/cdef01"));
    EXPECT_EQ(body(get("tutorial=acc_plain")), "page acc_plain.htm\n");
}

// A directory outside tutorial/, linked under it as `link`. The link stays in place, since the
// server tests copy the fixture tree while these tests run.
static std::string linkeddir(const std::string &dir, const std::string &link)
{
    std::string target = std::string(TESTROOT) + "/" + dir;
    mkdir(target.c_str(), 0755);
    std::string path = PAGEDIR + link;
    if (symlink(target.c_str(), path.c_str()) != 0 && errno != EEXIST)
        throw std::runtime_error("symlink " + path + ": " + strerror(errno));
    return target;
}

TEST(PageAccess, ADotComponentCannotWalkThroughALink)
{
    // A directory linked under tutorial/ is followed by its own name, so a page name gets
    // ".htm"; "." cannot be used to pass through it without.
    linkeddir("acc_outside", "acc_outlink");
    writefixture("acc_outside/passwd", "root:x:0:0\n");
    writefixture("acc_outside/linked.htm", "a linked page\n");
    EXPECT_EQ(body(post("tutorial=acc_outlink/./passwd")), notfound("acc_outlink/./passwd"));
    EXPECT_EQ(body(post("tutorial=acc_outlink/.")), notfound("acc_outlink/."));
    EXPECT_EQ(body(post("tutorial=acc_outlink/passwd")), notfound("acc_outlink/passwd.htm"));
    EXPECT_EQ(body(post("tutorial=acc_outlink/linked")), "a linked page\n");
}

namespace {

// Stands ready to write to a FIFO: if the program under test opens the FIFO for reading, the
// guard's non-blocking open for writing succeeds, and it writes `text` and closes, so that a
// program that would have waited for a writer goes on and shows what it read.
struct FifoGuard {
    std::string path;
    std::string text;
    std::atomic<bool> stop{false};
    std::atomic<bool> opened{false};
    std::thread t;

    FifoGuard(const std::string &p, const std::string &content) : path(p), text(content)
    {
        unlink(path.c_str());
        if (mkfifo(path.c_str(), 0644) != 0)
            throw std::runtime_error("mkfifo " + path + ": " + strerror(errno));
        t = std::thread([this] {
            while (!stop) {
                int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened = true;
                    ssize_t n = write(fd, text.data(), text.size());
                    (void)n;
                    close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoGuard()
    {
        stop = true;
        t.join();
        unlink(path.c_str());
    }
};

}  // namespace

TEST(PageAccess, FifoIsRefusedWithoutWaiting)
{
    // The FIFOs come and go in a linked directory, so that the fixture tree itself never
    // loses an entry.
    std::string dir = linkeddir("acc_fifodir", "acc_fifo");
    writefixture("acc_fifodir/quizpage.htm",
                 "<html><body>\n{START}{QUIZ Quiz=acc_fifo/quiz}{ASK Number=secret}{END}\n");
    {
        FifoGuard page(dir + "/page.htm", "<html>a page read from a FIFO\n");
        EXPECT_EQ(body(post("tutorial=acc_fifo/page")), notfound("acc_fifo/page.htm"));
        EXPECT_FALSE(page.opened) << "the program opened the FIFO";
    }
    {
        FifoGuard script(dir + "/quiz.qsc", KEY);
        // Through the page's quiz, and through an answer field that loads the script first.
        for (const char *data : {"tutorial=acc_fifo/quizpage&seed=1",
                                 "iname=acc_fifo/quiz&q0=1&tutorial=acc_fifo/quizpage&seed=1"}) {
            std::string b = body(post(data));
            std::string want = errorpage("Missing script '" + PAGEDIR + "acc_fifo/quiz.qsc'");
            ASSERT_GE(b.size(), want.size()) << data << "\n" << b;
            EXPECT_EQ(b.substr(b.size() - want.size()), want) << data;
            EXPECT_EQ(b.find("answer key"), std::string::npos) << data;
        }
        EXPECT_FALSE(script.opened) << "the program opened the FIFO";
    }
    // A directory named as a script is no script either.
    mkdir((dir + "/dir.qsc").c_str(), 0755);
    writefixture("acc_fifodir/dirpage.htm", "{START}{QUIZ Quiz=acc_fifo/dir}{ASK Number=x}{END}\n");
    std::string b = body(post("tutorial=acc_fifo/dirpage&seed=1"));
    EXPECT_NE(b.find(errorpage("Missing script '" + PAGEDIR + "acc_fifo/dir.qsc'")),
              std::string::npos)
        << b;
}
