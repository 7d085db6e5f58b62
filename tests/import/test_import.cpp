// End-to-end tests of nivaro-import: each case writes small banks into a directory of its own,
// runs the importer there and compares its whole report, its exit status and what it wrote;
// whatever it wrote must check clean with nivaro-check. The round trips convert a bank into the
// fixture root and post a right and a wrong answer to the real program.
#include <fcntl.h>
#include <ctype.h>
#include <gtest/gtest.h>

#include "casename.h"
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "../e2e/harness.h"

// What a finished program leaves to check. The tests compare out as one whole text, so a stray or
// missing line shows up as a difference.
struct Ran {
    std::string out;
    // The exit status as a shell would give it: the exit code, 128 plus the signal's number if a
    // signal ended the program, or -1 if no pipe could be made and nothing ran.
    int status;
};

// Runs program with args in dir; standard output is kept, standard error dropped.
static Ran run(const std::string &dir, const char *program, const std::vector<std::string> &args)
{
    // The child writes to fds[1] and this process reads from fds[0].
    int fds[2];
    if (pipe(fds) != 0)
        return {"", -1};
    // The change of directory happens in the child, so the test process keeps its own, and the
    // programs can be given bare names such as "b.gift", which their messages then repeat without
    // a path.
    pid_t pid = fork();
    if (pid == 0) {
        // _exit rather than exit: the child is a copy of the test process and must not flush its
        // stdio buffers or run its exit handlers. 127 is also what a failed execv gives below.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // Standard output becomes the pipe before the original descriptors are closed; descriptor
        // 1 then keeps the write end open across execv.
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(fds[0]);
        close(fds[1]);
        // The pointers lead into the strings of args, which stay alive until execv replaces the
        // process. The casts are there because execv takes char pointers that are not const.
        std::vector<char *> argv;
        argv.push_back((char *)program);
        for (const std::string &a : args)
            argv.push_back((char *)a.c_str());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(NULL);
        // No PATH search takes place, and a relative program path would be resolved from dir,
        // since chdir has already happened. The call returns only on failure.
        execv(program, argv.data());
        _exit(127);
    }
    // While this process holds a write end itself, read never reports the end of the output, and
    // the loop below would not finish.
    close(fds[1]);
    Ran r;
    char buf[4096];
    ssize_t n;
    // The output is drained before waitpid. Waiting first could hang: a child that writes more
    // than the pipe holds blocks until somebody reads.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.out.append(buf, (size_t)n);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // An exit code of 2 stays 2; a program ended by SIGKILL, signal 9, gives 137, so a crash
    // cannot pass for one of the expected statuses 0, 1 and 2.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// The whole content of a file, byte for byte. A file that cannot be opened gives the text
// "(missing)", so that a comparison fails with a readable message instead of ending the test.
static std::string readfile(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "(missing)";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failure here marks
// the test as failed, but the caller carries on.
static void writefile(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    // The length comes from the string, not from a terminating NUL, so banks made with BYTES reach
    // the disk with the NUL bytes inside them.
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// A fresh directory for one case.
static std::string casedir(const std::string &name)
{
    // The name goes between single quotes in a shell command below, so it must hold no single
    // quote itself. Report replaces such characters before it calls; the other callers pass plain
    // names.
    std::string dir = std::string(IMPORT_TMP) + "/" + name;
    // Fails harmlessly when the directory is there from an earlier case. Just the last level is
    // made, so the parent of IMPORT_TMP must exist.
    mkdir(IMPORT_TMP, 0755);
    std::string clean = "rm -rf '" + dir + "'";
    // EXPECT rather than ASSERT, since this function returns a value and ASSERT needs one that
    // returns void.
    EXPECT_EQ(system(clean.c_str()), 0);
    mkdir(dir.c_str(), 0755);
    return dir;
}

// The files of a directory, sorted, without those whose names begin with a dot.
static std::vector<std::string> listing(const std::string &dir)
{
    // ls leaves out names that begin with a dot and sorts by the locale's rules, so callers that
    // need a fixed order sort again. An empty directory prints nothing and gives an empty list.
    Ran r = run(dir, "/bin/ls", {"-1"});
    std::vector<std::string> names;
    size_t at = 0;
    // Takes one name per line and relies on the newline that ls writes after each. For
    // "b.gift\nb.qsc\n" the newlines are at 6 and 12, so at goes 0, 7, 13, and 13 is the size,
    // which ends the loop.
    while (at < r.out.size()) {
        size_t nl = r.out.find('\n', at);
        names.push_back(r.out.substr(at, nl - at));
        at = nl + 1;
    }
    return names;
}


// A file put into the case's directory before the importer runs. Besides banks, the table uses it
// for scripts and pages that are there already.
struct Bank {
    std::string name, text;
};

// One run of the importer and everything expected of it. The title also names the test and, with
// other characters turned into '_', the case's directory.
struct Case {
    const char *title;
    std::vector<Bank> banks;
    std::vector<std::string> args;
    std::string report;                       // every line the importer prints
    // In this table 0 means that all was written, if need be with warnings; 1 that some questions
    // were left out; 2 that a bank was refused, its files could not be written or read, or the
    // command was misused.
    int status;
    // The banks themselves must be listed too, as they lie in the same directory. The folder "sub"
    // may be omitted: Report adds it.
    std::vector<std::string> files;           // what the directory holds afterwards
    // Keyed by the path from the case's directory, such as "sub/f.qsc". Each text must be followed
    // by a newline in the file, so "<QUESTION>q1" is not satisfied by "<QUESTION>q101".
    std::map<std::string, std::vector<std::string>> holds;  // lines a written file holds
};

// n questions, those at the places given (from 1) failing the check: 'ω' refused with
// feedback, but taken by the accepted 'Ω' where case is ignored.
static std::string fails(int n, const std::vector<int> &failing)
{
    std::string s;
    for (int i = 1; i <= n; i++)
        s += std::find(failing.begin(), failing.end(), i) != failing.end()
                 ? "Letter? {=\xCE\xA9 =%0%\xCF\x89#small}\n\n"
                 : "Q" + std::to_string(i) + " {T}\n\n";
    return s;
}

// n true/false questions without names, which the importer calls q1 to qn by their place. The
// cases use 101 and 150 to pass the limit of 100 questions a script: q101 is then the first of the
// second script.
static std::string many(int n)
{
    std::string s;
    for (int i = 1; i <= n; i++)
        s += "Q" + std::to_string(i) + " {T}\n\n";
    return s;
}

// A text that holds NUL bytes, as its literal.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

// The line that says that pages were written outside any tutorial directory.
#define NOTUTORIAL(dir)                                                                         \
    "nivaro-import: " dir " lies in no tutorial directory (a folder named tutorial): its pages " \
    "name their scripts as the program finds them at the top of the tutorial directory\n"

// A Moodle XML true/false question whose text shows the file it embeds.
#define EMBEDS(base64, name)                                                                    \
    "<question type=\"truefalse\"><questiontext format=\"html\"><text><![CDATA[<img "         \
    "src=\"@@PLUGINFILE@@/" name "\" alt=\"\">]]></text><file name=\"" name "\" path=\"/\" "  \
    "encoding=\"base64\">" base64 "</file></questiontext><answer fraction=\"100\"><text>true" \
    "</text></answer><answer fraction=\"0\"><text>false</text></answer></question>"

// Places in the reports are line and column in the bank's text, so an edit to a bank moves them.
// In the first bank the lines are question one, a blank, the remark, question two, a blank and the
// essay, hence 4:1 and 6:1; the essay has no name and becomes q3, the third question. The bank
// with too many rows has the choices a to z and 0 to 6: 26 + 7 = 33, one over the limit.
static const Case cases[] = {
    {"written, approximated and left out",
     {{"b.gift", "::one::A? {=a ~b}\n\n// remark\n::two::M {~%50%x ~%50%y ~%-100%z}\n\nE {}\n"}},
     {"b.gift"},
     "b.gift:4:1: warning: question 'two' is approximated: negative weights: a wrong tick costs "
     "nothing here\n"
     "b.gift:6:1: error: question 'q3' is left out: an essay question, which a script cannot mark\n"
     "nivaro-import: 2 questions written, 1 approximated, 1 left out\n",
     1,
     {"b.gift", "b.qsc"},
     {{"b.qsc", {"<QUESTION>one", "<QUESTION>two", "<ROW><STYLE>MC"}}}},
    {"names made identifiers, names used twice numbered",
     {{"n.gift", "::a b::X {T}\n\n::a-b::Y {T}\n\n::a b::Z {T}\n\nW {T}\n"}},
     {"n.gift"},
     "nivaro-import: 4 questions written, 0 approximated, 0 left out\n",
     0,
     {"n.gift", "n.qsc"},
     {{"n.qsc", {"<QUESTION>a_b", "<QUESTION>a_b_2", "<QUESTION>a_b_3", "<QUESTION>q4"}}}},
    {"a file that is neither GIFT nor Moodle XML is refused and nothing is written",
     {{"p.txt", "Just some prose.\nNo questions.\n"}},
     {"p.txt"},
     "p.txt:1:1: error: not a GIFT file: no question with answers in braces; nothing is written "
     "for it\n"
     "nivaro-import: 0 questions written, 0 approximated, 0 left out\n",
     2,
     {"p.txt"},
     {}},
    {"a GIFT file that is not UTF-8 is refused",
     {{"l.gift", "Q {T}\n\nCaf\xE9? {=caf\xE9}\n"}},
     {"l.gift"},
     "l.gift:3:4: error: not UTF-8 text (a byte that begins no UTF-8 character); nothing is "
     "written for it: save it as UTF-8\n"
     "nivaro-import: 0 questions written, 0 approximated, 0 left out\n",
     2,
     {"l.gift"},
     {}},
    {"XML that is not well-formed is refused",
     {{"x.xml", "<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"truefalse\">\n</quiz>\n"}},
     {"x.xml"},
     "x.xml:4:3: error: not well-formed XML: mismatched tag; nothing is written for it\n"
     "nivaro-import: 0 questions written, 0 approximated, 0 left out\n",
     2,
     {"x.xml"},
     {}},
    {"a Moodle XML bank",
     {{"m.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"
                "<question type=\"shortanswer\"><name><text>river</text></name>"
                "<questiontext format=\"html\"><text><![CDATA[The <b>river</b>?]]></text></questiontext>"
                "<usecase>1</usecase><answer fraction=\"100\"><text>Seine</text></answer>"
                "<answer fraction=\"0\"><text>Loire</text><feedback><text>South.</text></feedback></answer>"
                "</question>\n<question type=\"essay\"><questiontext><text>E</text></questiontext></question>\n"
                "</quiz>\n"}},
     {"m.xml"},
     "m.xml:4:1: error: question 'q2' is left out: a question of type 'essay', which a script "
     "cannot mark\n"
     "nivaro-import: 1 question written, 0 approximated, 1 left out\n",
     1,
     {"m.qsc", "m.xml"},
     {{"m.qsc", {"<ASK>The &lt;b>river&lt;/b>?", "<MATCH>Seine", "<REFUSE>Loire", "<TRIM>"}}}},
    {"more than 100 questions go into two scripts, with their pages",
     {{"big.gift", many(101)}},
     {"--page", "big.gift"},
     NOTUTORIAL("the current directory")
     "nivaro-import: 101 questions written, 0 approximated, 0 left out\n",
     0,
     {"big-2.htm", "big-2.qsc", "big.gift", "big.htm", "big.qsc"},
     {{"big-2.qsc", {"<QUESTION>q101"}},
      {"big.htm", {"{QUIZ Quiz='big'}", "{ASK Number=q91, Number=q92, Number=q93, Number=q94, "
                   "Number=q95, Number=q96, Number=q97, Number=q98, Number=q99, Number=q100}"}}}},
    {"the bar form, into another directory",
     {{"f.gift", "[html]<b>a|b</b>? {=x ~y}\n"}},
     {"--form", "bar", "-o", "sub", "f.gift"},
     "nivaro-import: 1 question written, 0 approximated, 0 left out\n",
     0,
     {"f.gift", "sub"},
     {{"sub/f.qsc", {"|ASK|<b>a&#124;b</b>?", "|ROW||STYLE|SC"}}}},
    {"a question of more than 32 rows is left out",
     {{"r.gift", "R {=a ~b ~c ~d ~e ~f ~g ~h ~i ~j ~k ~l ~m ~n ~o ~p ~q ~r ~s ~t ~u ~v ~w ~x ~y ~z "
                 "~0 ~1 ~2 ~3 ~4 ~5 ~6}\n\nOk {T}\n"}},
     {"r.gift"},
     "r.gift:1:1: error: question 'q1' is left out: it needs 33 rows, more than a question may "
     "have (32)\n"
     "nivaro-import: 1 question written, 0 approximated, 1 left out\n",
     1,
     {"r.gift", "r.qsc"},
     {}},
    {"a question whose script fails the check is left out, the others are written",
     {{"g.gift", "Letter? {=\xCE\xA9 =%0%\xCF\x89#small}\n\nOk {T}\n"}},
     {"g.gift"},
     "g.gift:1:1: error: question 'q1' is left out: its script fails nivaro-check: REFUSE "
     "'\xCF\x89' gets a tick: the MATCH on line 8 ('\xCE\xA9') accepts it with mark 0\n"
     "nivaro-import: 1 question written, 0 approximated, 1 left out\n",
     1,
     {"g.gift", "g.qsc"},
     {{"g.qsc", {"<QUESTION>q2"}}}},
    {"questions that fail the check in each of two scripts, checked side by side",
     {{"two.gift", fails(150, {6, 121})}},
     {"two.gift"},
     "two.gift:11:1: error: question 'q6' is left out: its script fails nivaro-check: REFUSE "
     "'\xCF\x89' gets a tick: the MATCH on line 63 ('\xCE\xA9') accepts it with mark 0\n"
     "two.gift:241:1: error: question 'q121' is left out: its script fails nivaro-check: REFUSE "
     "'\xCF\x89' gets a tick: the MATCH on line 228 ('\xCE\xA9') accepts it with mark 0\n"
     "nivaro-import: 148 questions written, 0 approximated, 2 left out\n",
     1,
     {"two-2.qsc", "two.gift", "two.qsc"},
     {{"two.qsc", {"<QUESTION>q100"}}, {"two-2.qsc", {"<QUESTION>q101", "<QUESTION>q150"}}}},
    {"the check's warnings are reported at the question",
     {{"w.xml", "<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"shortanswer\"><questiontext>"
                "<text>E?</text></questiontext><answer fraction=\"100\"><text>a&amp;nbsp;b</text>"
                "</answer></question>\n</quiz>\n"}},
     {"w.xml"},
     "w.xml:3:1: warning: question 'q1': nivaro-check: '&nbsp;' in a MATCH text is matched as "
     "its 6 characters, which no learner types (write the character itself (a blank for "
     "&nbsp;))\n"
     "nivaro-import: 1 question written, 0 approximated, 0 left out\n",
     0,
     {"w.qsc", "w.xml"},
     {}},
    {"two banks of one name: the second is refused",
     {{"a.gift", "Q {T}\n"}, {"a.xml", "<?xml version=\"1.0\"?><quiz/>\n"}},
     {"a.gift", "a.xml"},
     "a.xml:1:1: error: its script a.qsc would replace the one written for a.gift; nothing is "
     "written for it: rename one of the two\n"
     "nivaro-import: 1 question written, 0 approximated, 0 left out\n",
     2,
     {"a.gift", "a.qsc", "a.xml"},
     {}},
    // Every name is reserved before anything is written: a bank split into a.qsc and a-2.qsc
    // and a bank a-2.gift cannot both be written, whichever comes first.
    {"a bank split into two scripts, then a bank named like the second: the later is refused",
     {{"a.gift", many(150)}, {"a-2.gift", "Z {T}\n"}},
     {"--page", "a.gift", "a-2.gift"},
     "a-2.gift:1:1: error: its script a-2.qsc would replace the one written for a.gift; nothing "
     "is written for it: rename one of the two\n"
     NOTUTORIAL("the current directory")
     "nivaro-import: 150 questions written, 0 approximated, 0 left out\n",
     2,
     {"a-2.gift", "a-2.htm", "a-2.qsc", "a.gift", "a.htm", "a.qsc"},
     {{"a-2.qsc", {"<QUESTION>q101", "<QUESTION>q150"}}, {"a-2.htm", {"{QUIZ Quiz='a-2'}"}}}},
    {"a bank, then one split into two scripts whose second has its name: the later is refused",
     {{"a.gift", many(150)}, {"a-2.gift", "Z {T}\n"}},
     {"--page", "a-2.gift", "a.gift"},
     "a.gift:1:1: error: its script a-2.qsc would replace the one written for a-2.gift; nothing "
     "is written for it: rename one of the two\n"
     NOTUTORIAL("the current directory")
     "nivaro-import: 1 question written, 0 approximated, 0 left out\n",
     2,
     {"a-2.gift", "a-2.htm", "a-2.qsc", "a.gift"},
     {{"a-2.qsc", {"<QUESTION>q1"}}, {"a-2.htm", {"{ASK Number=q1}"}}}},
    // A file that this run did not write is kept, however it came there; --force replaces it.
    {"an edited page is kept and nothing of its bank is written",
     {{"e.gift", "Q {T}\n"}, {"e.htm", "{START}\n<p>edited by hand</p>\n{END}\n"}},
     {"--page", "-o", ".", "e.gift"},
     "e.gift:1:1: error: ./e.htm is there already and is kept: this run did not write it; "
     "nothing is written for this bank (--force replaces it)\n"
     NOTUTORIAL("./")
     "nivaro-import: 0 questions written, 0 approximated, 0 left out\n",
     2,
     {"e.gift", "e.htm"},
     {{"e.htm", {"<p>edited by hand</p>"}}}},
    {"a script and a page that are there already are named together, the other banks written",
     {{"e.gift", "Q {T}\n"}, {"e.qsc", "<REMARK>mine\n"}, {"e.htm", "{START}\n<p>mine</p>\n{END}\n"},
      {"f.gift", "F {T}\n"}},
     {"--page", "e.gift", "f.gift"},
     "e.gift:1:1: error: e.qsc, e.htm are there already and are kept: this run did not write "
     "them; nothing is written for this bank (--force replaces them)\n"
     NOTUTORIAL("the current directory")
     "nivaro-import: 1 question written, 0 approximated, 0 left out\n",
     2,
     {"e.gift", "e.htm", "e.qsc", "f.gift", "f.htm", "f.qsc"},
     {{"e.qsc", {"<REMARK>mine"}}, {"e.htm", {"<p>mine</p>"}}}},
    {"--force replaces what is there",
     {{"e.gift", "Q {T}\n"}, {"e.qsc", "<REMARK>old\n"}},
     {"--force", "e.gift"},
     "nivaro-import: 1 question written, 0 approximated, 0 left out\n",
     0,
     {"e.gift", "e.qsc"},
     {{"e.qsc", {"<QUESTION>q1"}}}},
    // Embedded files are written beside the script, under names of the bank's; one name and
    // other bytes get a number; a file that a page does not show leaves its question out.
    {"embedded files written beside the script, the links rewritten",
     {{"m.xml", "<?xml version=\"1.0\"?>\n<quiz>\n" EMBEDS("QUJDCg==", "my pic.png") "\n"
                EMBEDS("WFlaCg==", "my pic.png") "\n" EMBEDS("QUJDCg==", "x.htm") "\n"
                EMBEDS("QUJDCg==", "my pic.png") "\n"
                "<question type=\"truefalse\"><questiontext format=\"html\"><text><![CDATA[<img "
                "src=\"@@PLUGINFILE@@/z.png\">]]></text><file name=\"z.png\" encoding=\"base64\">"
                "QUJDCg==</file></questiontext><answer fraction=\"0\"><text>true</text></answer>"
                "</question>\n</quiz>\n"}},
     {"m.xml"},
     "m.xml:5:1: error: question 'q3' is left out: it embeds the file 'x.htm', of a kind a page "
     "does not show\n"
     "m.xml:7:1: error: question 'q5' is left out: no choice is right\n"
     "nivaro-import: 3 questions written, 0 approximated, 2 left out\n",
     1,
     {"m-my_pic-2.png", "m-my_pic.png", "m.qsc", "m.xml"},
     {{"m.qsc", {"<ASK>&lt;img src=\"m-my_pic.png\" alt=\"\">", "<ASK>&lt;img src=\"m-my_pic-2.png\" alt=\"\">"}},
      {"m-my_pic.png", {"ABC"}}, {"m-my_pic-2.png", {"XYZ"}}}},
    {"a NUL byte in a GIFT file is refused at its place",
     {{"n.gift", BYTES("Q {T}\n\nA\0B {T}\n")}},
     {"n.gift"},
     "n.gift:3:2: error: a NUL byte, which ends a text where the program reads it; nothing is "
     "written for it\n"
     "nivaro-import: 0 questions written, 0 approximated, 0 left out\n",
     2,
     {"n.gift"},
     {}},
    {"a GIFT file in UTF-16 is refused as UTF-16",
     {{"u.gift", BYTES("\xFF\xFEQ\0 \0{\0T\0}\0\n\0")}},
     {"u.gift"},
     "u.gift:1:1: error: UTF-16 text; nothing is written for it: save it as UTF-8\n"
     "nivaro-import: 0 questions written, 0 approximated, 0 left out\n",
     2,
     {"u.gift"},
     {}},
    {"a bank's name with quotes and braces gives a page whose QUIZ holds",
     {{"it's \"x\"}{MAIL}.gift", "Q {T}\n"}},
     {"--page", "it's \"x\"}{MAIL}.gift"},
     NOTUTORIAL("the current directory")
     "nivaro-import: 1 question written, 0 approximated, 0 left out\n",
     0,
     {"it's \"x\"}{MAIL}.gift", "it_s_x_MAIL.htm", "it_s_x_MAIL.qsc"},
     {{"it_s_x_MAIL.htm", {"{QUIZ Quiz='it_s_x_MAIL'}"}}}},
    {"a bank's name too long for a temporary name beside it",
     {{std::string(240, 'b') + ".gift", "Q {T}\n"}},
     {std::string(240, 'b') + ".gift"},
     "nivaro-import: 1 question written, 0 approximated, 0 left out\n",
     0,
     {std::string(240, 'b') + ".gift", std::string(200, 'b') + ".qsc"},
     {}},
    // /proc takes no new file, not even from root: nothing is written, and the count says so.
    {"a directory that takes no file: nothing written, and the count says so",
     {{"q.gift", "Q {T}\n"}},
     {"-o", "/proc", "q.gift"},
     "nivaro-import: 0 questions written, 0 approximated, 0 left out\n",
     2,
     {"q.gift"},
     {}},
    {"misuse: no file", {}, {}, "", 2, {}, {}},
    {"misuse: an unknown form", {{"f.gift", "Q {T}\n"}}, {"--form", "round", "f.gift"}, "", 2,
     {"f.gift"}, {}},
    {"a file that cannot be read", {}, {"none.gift"},
     "nivaro-import: 0 questions written, 0 approximated, 0 left out\n", 2, {}, {}},
};

// Holds no state: what a case needs comes from its Case and from a directory made fresh for it, so
// cases can run alone or in any order.
class Import : public testing::TestWithParam<Case> {};
// Sets up the directory, runs the importer in it, then compares report, status, file list and file
// contents, and last runs the checker over the scripts and pages found. The checks are EXPECTs, so
// one run shows every difference.
TEST_P(Import, Report)
{
    const Case &c = GetParam();
    // The title becomes a directory name, one '_' for each character that is not a letter or
    // digit, which also keeps quotes out of the shell command in casedir. Unlike casename, no
    // index is added, so two titles that differ just in punctuation of the same length would share
    // a directory.
    std::string name = c.title;
    for (char &ch : name)
        if (!isalnum((unsigned char)ch))
            ch = '_';
    std::string dir = casedir(name);
    // Made for every case, though just the one with "-o sub" writes into it, so that the lists
    // below can be treated alike.
    mkdir((dir + "/sub").c_str(), 0755);
    // Files that a case wants to be there already are written in the same loop, before the
    // importer starts; to the importer they are files that its run did not write.
    for (const Bank &b : c.banks)
        writefile(dir + "/" + b.name, b.text);
    Ran r = run(dir, NIVARO_IMPORT_BIN, c.args);
    EXPECT_EQ(r.out, c.report);
    EXPECT_EQ(r.status, c.status);
    std::vector<std::string> files = listing(dir);
    std::vector<std::string> expect = c.files;
    // Adds the folder made above to the expected names unless the case lists it itself, as the one
    // that writes into it does.
    if (std::find(expect.begin(), expect.end(), "sub") == expect.end())
        expect.push_back("sub");
    // Both lists are sorted by bytes, in which '-' comes before '.', so "a-2.qsc" precedes "a.qsc"
    // whatever order ls gave and wherever "sub" was appended.
    std::sort(expect.begin(), expect.end());
    std::vector<std::string> subfiles = listing(dir + "/sub");
    // An empty "sub" is removed and appended again, so it stands in the list once. The comma joins
    // both calls into the one statement that the if governs.
    if (subfiles.empty())
        files.erase(std::remove(files.begin(), files.end(), std::string("sub")), files.end()),
            files.push_back("sub");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expect);
    // These checks catch a file that has the right name but the wrong content; the list of files
    // alone would not. A missing file reads as "(missing)" and fails each of its lines.
    for (auto &h : c.holds) {
        std::string text = readfile(dir + "/" + h.first);
        for (const std::string &line : h.second)
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << h.first << ": " << line;
    }
    // Whatever was written checks clean, pages with their scripts.
    std::vector<std::string> written;
    // Collects scripts and pages from both places. The length test comes first because size() - 4
    // would wrap round for a short name such as "sub". Files that the case itself put there and
    // the importer kept are collected too, so they must be valid as well.
    for (const std::string &sub : {std::string("."), std::string("sub")})
        for (const std::string &f : listing(dir + "/" + sub))
            if (f.size() > 4 && (f.compare(f.size() - 4, 4, ".qsc") == 0 ||
                                 f.compare(f.size() - 4, 4, ".htm") == 0))
                written.push_back(sub + "/" + f);
    // Where the importer refused everything there may be no script or page to check, and the
    // checker is not started without a file.
    if (!written.empty()) {
        // The case's directory lies in no tutorial directory, so the checker is told to take it as
        // the top, where the pages' scripts are looked up.
        std::vector<std::string> args = {"--tutorial", "."};
        args.insert(args.end(), written.begin(), written.end());
        Ran check = run(dir, NIVARO_CHECK_BIN, args);
        // Errors are looked for, not silence: the bank with "&nbsp;" in an answer is written with
        // a warning from the checker, and that must still end with status 0.
        EXPECT_EQ(check.out.find(": error: "), std::string::npos) << check.out;
        EXPECT_EQ(check.status, 0) << check.out;
    }
}
// casename appends the case's index to its title, so test names stay distinct even if two titles
// reduce to the same letters.
INSTANTIATE_TEST_SUITE_P(Cases, Import, testing::ValuesIn(cases), casename<Case>);

// The round trips: the bank of one question is converted with its page into the fixture root;
// the page is asked for, answered and posted back.
struct Trip {
    // Used for the test's name alone; the directory comes from file.
    const char *title;
    // The page is asked for under this name less its extension, so it must be made of characters
    // that the importer keeps: a blank, say, would become '_' in the page's name and the request
    // would miss it. Names must also differ between trips, because all the pages go into one
    // tutorial directory.
    const char *file;  // the bank's name, its page's name without the extension
    // Exactly one question, since the test expects a score out of 1.
    const char *bank;
    // The value for --form; the trips use both angle and bar, so that scripts of either form are
    // marked by the real program.
    const char *form;
    // q0 is the number of the chosen button, from 0: of Lyon, Paris, Nice the right one is 1, and
    // in true/false questions 0 is true and 1 false. q0p0, q0p1 and so on are the fields of the
    // single rows, "on" for a ticked box.
    std::map<std::string, std::string> right, wrong;  // answer fields
};

// The answers are picked close to the edge of what a bank accepts. For 3.14 with tolerance 0.01,
// 3.145 is off by 0.005 and passes, while 3.2 is off by 0.06. For 3 with tolerance 2, 4 passes and
// 7 does not. "StX Louis" must fail because the dot of "St. Louis" stands for itself and not for
// any character, and "seine" must fail where case counts.
static const Trip trips[] = {
    {"GIFT single choice", "imp_single.gift", "Capital? {~Lyon =Paris ~Nice}", "angle",
     {{"q0", "1"}}, {{"q0", "2"}}},
    {"GIFT true/false", "imp_tf.gift", "Grass is red. {F}", "angle", {{"q0", "1"}}, {{"q0", "0"}}},
    {"GIFT multiple answer", "imp_multi.gift", "Primes? {~%50%2 ~%50%3 ~%-100%4}", "angle",
     {{"q0p0", "on"}, {"q0p1", "on"}}, {{"q0p2", "on"}}},
    {"GIFT short answer, case ignored", "imp_short.gift", "City? {=St. Louis =Saint Louis}", "angle",
     {{"q0p0", "saint LOUIS"}}, {{"q0p0", "StX Louis"}}},
    {"GIFT short answer with a wildcard, in the bar form", "imp_wild.gift",
     "Town? {=Naz*th =%0%Paris#No}", "bar", {{"q0p0", "Nazareth"}}, {{"q0p0", "Paris"}}},
    {"GIFT numerical with a tolerance", "imp_num.gift", "Pi? {#3.14:0.01}", "angle",
     {{"q0p0", "3.145"}}, {{"q0p0", "3.2"}}},
    {"GIFT numerical range", "imp_range.gift", "1 to 5? {#1..5}", "bar", {{"q0p0", "4.5"}},
     {{"q0p0", "6"}}},
    {"GIFT numerical with feedback for every other answer", "imp_numother.gift",
     "::Q5:: What is a number from 1 to 5? {#3:2~#Completely wrong}", "angle",
     {{"q0p0", "4"}}, {{"q0p0", "7"}}},
    {"Moodle true/false in the bank's own words", "imp_mtf.xml",
     "<?xml version=\"1.0\"?><quiz><question type=\"truefalse\"><questiontext><text>2+2=5?"
     "</text></questiontext><answer fraction=\"0\"><text>Vrai</text></answer>"
     "<answer fraction=\"100\"><text>Faux</text></answer></question></quiz>",
     "bar", {{"q0", "1"}}, {{"q0", "0"}}},
    {"Moodle short answer where case counts", "imp_case.xml",
     "<?xml version=\"1.0\"?><quiz><question type=\"shortanswer\"><questiontext><text>River?</text>"
     "</questiontext><usecase>1</usecase><answer fraction=\"100\"><text>Seine</text></answer>"
     "</question></quiz>",
     "angle", {{"q0p0", "Seine"}}, {{"q0p0", "seine"}}},
    {"Moodle numerical", "imp_mnum.xml",
     "<?xml version=\"1.0\"?><quiz><question type=\"numerical\"><questiontext><text>g?</text>"
     "</questiontext><answer fraction=\"100\"><text>9.81</text><tolerance>0.05</tolerance></answer>"
     "</question></quiz>",
     "angle", {{"q0p0", "9.8"}}, {{"q0p0", "10"}}},
    {"Moodle multichoice", "imp_mmc.xml",
     "<?xml version=\"1.0\"?><quiz><question type=\"multichoice\"><questiontext><text>2+2?</text>"
     "</questiontext><single>true</single><answer fraction=\"0\"><text>3</text></answer>"
     "<answer fraction=\"100\"><text>4</text></answer></question></quiz>",
     "bar", {{"q0", "1"}}, {{"q0", "0"}}},
};

// Plays one learner: asks for the page, fills in its form and returns the marked page. Each call
// starts from a new request, so the right and the wrong answer do not affect each other.
static std::string answered(const Trip &t, const std::map<std::string, std::string> &input)
{
    std::string page = std::string(t.file).substr(0, std::string(t.file).rfind('.'));
    // The same seed each time, so that both answers are given to a page asked for in the same way.
    std::string first = body(get("tutorial=" + page + "&seed=1"));
    // Without its send button the page asked no question, for instance because its script was not
    // found. EXPECT, since the function returns a value; the page is printed to show why.
    EXPECT_NE(first.find("Send Answer"), std::string::npos) << first;
    // The fields come from the page just received, with the button and the learner's input added,
    // so the form that the converted page really offers is tested too.
    return body(post(formdata(first, "function=Send Answer", input)));
}

class RoundTrip : public testing::TestWithParam<Trip> {};
// Converts the bank, then has it marked twice by the real program. This shows that the script
// means what the bank meant, where Report shows that the output is as expected and passes the
// checker.
TEST_P(RoundTrip, RightAndWrong)
{
    const Trip &t = GetParam();
    std::string dir = casedir(std::string("trip_") + t.file);
    writefile(dir + "/" + t.file, t.bank);
    // The directory that the program under test reads its pages from, shared with the other
    // end-to-end tests.
    std::string tutorial = std::string(TESTROOT) + "/tutorial";
    // --force, because the page and script of an earlier test run may still be in the fixture
    // root, and the importer would keep them and end with status 2.
    Ran r = run(dir, NIVARO_IMPORT_BIN, {"--page", "--force", "--form", t.form, "-o", tutorial, t.file});
    // ASSERT: without a converted page the requests below would test nothing, or an old page.
    // Status 0 also rules out that the question was left out.
    ASSERT_EQ(r.status, 0) << r.out;
    std::string right = answered(t, t.right);
    EXPECT_NE(right.find("tick.gif"), std::string::npos) << right;
    // One right row is not enough: a right answer must be free of crosses, which matters for
    // questions with several rows.
    EXPECT_EQ(right.find("cross.gif"), std::string::npos) << right;
    EXPECT_NE(right.find("You scored 1 of 1 (100%)."), std::string::npos) << right;
    std::string wrong = answered(t, t.wrong);
    // Both the mark and the counted score are checked, so an answer shown as wrong cannot still
    // earn the point.
    EXPECT_NE(wrong.find("cross.gif"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("You scored 0 of 1 (0%)."), std::string::npos) << wrong;
}
INSTANTIATE_TEST_SUITE_P(Banks, RoundTrip, testing::ValuesIn(trips), casename<Trip>);

// No file is written through a symbolic link, with --force or without: links in -o to a file
// outside it leave that file as it was.
TEST(ImportFiles, LinksAreNeverFollowed)
{
    // The output folder o holds two links under the very names that the importer will want to
    // write, both leading to a file outside it.
    std::string dir = casedir("links");
    mkdir((dir + "/o").c_str(), 0755);
    writefile(dir + "/outside.txt", "precious\n");
    writefile(dir + "/s.gift", "Q {T}\n");
    // A link's relative target is resolved from the folder the link lies in, so "../outside.txt"
    // in o means outside.txt in the case's directory.
    ASSERT_EQ(symlink("../outside.txt", (dir + "/o/s.htm").c_str()), 0);
    ASSERT_EQ(symlink("../outside.txt", (dir + "/o/s.qsc").c_str()), 0);
    // Without --force a link counts as a file that is there already: the bank is refused and both
    // names are reported together.
    Ran kept = run(dir, NIVARO_IMPORT_BIN, {"--page", "-o", "o", "s.gift"});
    EXPECT_EQ(kept.status, 2);
    EXPECT_NE(kept.out.find("s.gift:1:1: error: o/s.qsc, o/s.htm are there already and are kept"),
              std::string::npos) << kept.out;
    EXPECT_EQ(readfile(dir + "/outside.txt"), "precious\n");
    // With --force the links themselves are replaced by new files; the content they led to must be
    // the same afterwards.
    Ran forced = run(dir, NIVARO_IMPORT_BIN, {"--page", "--force", "-o", "o", "s.gift"});
    EXPECT_EQ(forced.status, 0) << forced.out;
    EXPECT_EQ(readfile(dir + "/outside.txt"), "precious\n");
    // lstat looks at the entry itself. stat would follow a link to outside.txt, a regular file,
    // and the check would pass with the link still in place.
    for (const char *name : {"/o/s.htm", "/o/s.qsc"}) {
        struct stat st;
        ASSERT_EQ(lstat((dir + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
    // Confirms that the new page was really written, and not just the link removed.
    EXPECT_NE(readfile(dir + "/o/s.htm").find("{QUIZ Quiz='s'}"), std::string::npos);
    // Nothing is left under a temporary name.
    EXPECT_EQ(listing(dir + "/o"), (std::vector<std::string>{"s.htm", "s.qsc"}));
}

// A page written into a folder below the tutorial directory names its script by its path from
// the top of that directory, where the program looks for it; the report gives its address, and
// the page's name has no dot of the bank's extensions, so that the address needs no ".htm".
TEST(ImportFiles, PageBelowTheTutorialDirectory)
{
    std::string dir = casedir("below");
    // The folder lies in the fixture root's tutorial directory, so the program can serve the page
    // written there.
    std::string sub = std::string(TESTROOT) + "/tutorial/impsub";
    // The result is not checked: the folder may be there from an earlier run.
    mkdir(sub.c_str(), 0755);
    // The name has a blank and two extensions: the blank must become '_' and both extensions must
    // go, which gives imp_below.
    writefile(dir + "/imp below.gift.txt", "Capital? {~Lyon =Paris ~Nice}\n");
    Ran r = run(dir, NIVARO_IMPORT_BIN, {"--page", "--force", "-o", sub, "imp below.gift.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The address takes the place of the notice that cases outside a tutorial directory get, and
    // it is the one used for the request below.
    EXPECT_EQ(r.out, "nivaro-import: " + sub + "/imp_below.htm asks its questions at "
                     "tutorial=impsub/imp_below\n"
                     "nivaro-import: 1 question written, 0 approximated, 0 left out\n");
    EXPECT_NE(readfile(sub + "/imp_below.htm").find("{QUIZ Quiz='impsub/imp_below'}\n"),
              std::string::npos);
    // Asks at the reported address, which proves that the program finds both the page and the
    // script it names.
    std::string first = body(get("tutorial=impsub/imp_below&seed=1"));
    ASSERT_NE(first.find("Send Answer"), std::string::npos) << first;
    // Choices count from 0, so 1 is Paris.
    std::string right = body(post(formdata(first, "function=Send Answer", {{"q0", "1"}})));
    EXPECT_NE(right.find("You scored 1 of 1 (100%)."), std::string::npos) << right;
}

// Without --tutorial, nivaro-check looks for a page's script where the program does: at the top
// of the tutorial directory that the page lies in, not beside a page in a folder below it.
TEST(ImportFiles, CheckerFindsTheTutorialDirectory)
{
    // Two trees of the same shape, one under a folder named tutorial and one under other, so that
    // the name alone decides where scripts are looked for.
    std::string dir = casedir("checkfinds");
    // Parents come before their subfolders, because mkdir makes one level at a time.
    for (const char *d : {"/tutorial", "/tutorial/sub", "/other", "/other/sub"})
        mkdir((dir + d).c_str(), 0755);
    const std::string script = "<QUESTION>a\n<ROW><STYLE>SC\n<ENDROW>\n<ENDQUESTION>\n";
    // Asks for script q, which lies at the top of the tutorial tree but beside the page in the
    // other tree.
    const std::string page = "{START}{QUIZ Quiz=q}{ASK Number=a}{END}\n";
    writefile(dir + "/tutorial/q.qsc", script);
    writefile(dir + "/tutorial/sub/p.htm", page);
    writefile(dir + "/tutorial/sub/r.htm", "{START}{QUIZ Quiz=r}{ASK Number=a}{END}\n");
    writefile(dir + "/tutorial/sub/r.qsc", script);  // beside the page: not where it is read
    writefile(dir + "/other/sub/p.htm", page);
    writefile(dir + "/other/sub/q.qsc", script);
    // Started inside sub with bare names, so the tutorial directory must be found above the
    // current one. p.htm finds q.qsc there and says nothing; r.htm has its script just beside it,
    // which does not count.
    Ran found = run(dir + "/tutorial/sub", NIVARO_CHECK_BIN, {"p.htm", "r.htm"});
    // Column 19 is the script's name: "{START}" takes columns 1 to 7, "{QUIZ Quiz=" columns 8 to
    // 18, and r follows.
    EXPECT_EQ(found.out, "r.htm:1:19: error: question script ../r.qsc does not exist\n");
    EXPECT_EQ(found.status, 1);
    // The same page named from further up: here the tutorial directory is part of the path given,
    // and the result must be as clean as from inside.
    Ran top = run(dir, NIVARO_CHECK_BIN, {"tutorial/sub/p.htm"});
    EXPECT_EQ(top.out, "");
    EXPECT_EQ(top.status, 0);
    // No tutorial directory above it: the script beside the page, as before.
    Ran beside = run(dir, NIVARO_CHECK_BIN, {"other/sub/p.htm"});
    // Silence shows that q.qsc beside the page was used, as there is none at the top of other.
    // This needs a temporary directory that does not itself lie below a folder named tutorial, and
    // so do the cases that expect the NOTUTORIAL line.
    EXPECT_EQ(beside.out, "");
    EXPECT_EQ(beside.status, 0);
}
