// Every failure condition of the program, driven through the real binary, by POST and by GET:
// the exact error page after exactly what the page had printed before it, exit status 0, and
// no spool file left behind. Conditions: the method, the spool file, the content type, an item
// without a name, an unknown field, an unknown function value, a missing page, a missing
// question script (at the first answer field and at ASK), the format errors of scripts (tag name
// too long, tag not closed, text too long, too many rows, in both delimiter forms) and a faulty
// match expression (shown and in a hidden section).
#include <gtest/gtest.h>

#include "harness.h"
#include "markup.h"
#include "test_robust.h"

namespace {

const std::string T = TESTROOT "/tutorial/";

std::string errorpage(const std::string &message)
{
    return "<h2>Nivaro error</h2>\n<p>" + message + "\n</body></html>\n";
}

// A page whose quiz is the script robust_fail_NAME, and what it prints up to its ASK.
std::string quizpage(const std::string &name)
{
    return "<html><body>\n{START}\nBefore the quiz.\n{QUIZ Quiz=robust_fail_" + name +
           "}\n{ASK Number=a}\nAfter the quiz.\n{END}\n</body></html>\n";
}
std::string beforeask(const std::string &name)
{
    return "<html><body>\n" + start(("robust_fail_" + name).c_str(), 1, 5) +
           "\nBefore the quiz.\n<input name=\"iname\" value=\"robust_fail_" + name +
           "\" type=hidden>\n";
}

std::string rows(int n, const std::string &row)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += row;
    return s;
}

const std::string ROW = "<ROW><STYLE>S\n<PROMPT>r\n<ENDROW>\n";

// Scripts that the loader refuses, and the well-formed ones at the limits.
const std::vector<std::pair<std::string, std::string>> SCRIPTS = {
    {"longtag", "<QUESTION>a\n<" + std::string(257, 'T') + ">x\n<ENDQUESTION>\n"},
    {"longtag_bar", "|QUESTION|a\n|" + std::string(257, 'T') + "|x\n|ENDQUESTION|\n"},
    {"opentag", "<QUESTION>a\n<ASK>Type.\n<ROW"},
    {"opentag_bar", "|QUESTION|a\n|ASK|Type.\n|ROW"},
    {"longtext", "<QUESTION>a\n<ASK>" + std::string(4097, 'x') + "<ENDQUESTION>\n"},
    {"longtext_bar", "|QUESTION|a\n|ASK|" + std::string(4096, 'x') + "\n|ENDQUESTION|\n"},
    {"rows", "<QUESTION>a\n" + rows(32, ROW) + "<ROW><STYLE>S\n<ENDROW>\n<ENDQUESTION>\n"},
    {"rows_endrow", "<QUESTION>a\n" + rows(32, ROW) + "<ENDROW>\n<ENDQUESTION>\n"},
    {"rows_match", "<QUESTION>a\n" + rows(31, ROW) + "<STYLE>E\n<MATCH>x\n<MATCH>y\n<ENDROW>\n"
                   "<ENDQUESTION>\n"},
    // Rows 1 to 3 compile; row 4 does not, and is tried only for the second answer.
    {"regex_late", "<QUESTION>a\n<ASK>Type.\n<ROW><STYLE>E\n<MATCH>Rome\n<EXPLAIN>right\n<ENDROW>\n"
                   "<ROW><STYLE>E\n<MATCH>x\n<ENDROW>\n<ROW><STYLE>E\n<MATCH>y\n<ENDROW>\n"
                   "<ROW><STYLE>E\n<MATCH>)b[a-]\\(?|\n<ENDROW>\n<ENDQUESTION>\n"},
    {"regex", "<QUESTION>a\n<ASK>Type.\n<ROW><STYLE>E\n<PROMPT>Word:\n<MATCH>(a\n<ENDROW>\n"
              "<ENDQUESTION>\n"},
    {"regex_single", "<QUESTION>a\n<ASK>Pick.\n<ROW><STYLE>SEC\n<PROMPT>Other:\n<MATCH>ok|[a\n"
                     "<ENDROW>\n<ENDQUESTION>\n"},
    // At the limits: accepted.
    {"tag256", "<QUESTION>a\n<" + std::string(256, 'T') + ">x\n<ENDQUESTION>\n"},
    {"text4096", "<QUESTION>a\n<ASK>" + std::string(4096, 'x') + "<ENDQUESTION>\n"},
    {"rows32", "<QUESTION>a\n" + rows(32, ROW) + "<ENDQUESTION>\n"},
};

struct Case {
    const char *what;
    std::string data;               // form data: the query string of a GET, the body of a POST
    std::vector<std::string> env;   // CGI variables replacing the standard ones
    std::string want;               // the body after the content header
    bool bothmethods = true;        // run as POST and as GET
};

}  // namespace

TEST(RobustFailures, EveryFailureGivesItsErrorPageAfterWhatWasPrinted)
{
    for (auto &s : SCRIPTS) {
        writefixture("tutorial/robust_fail_" + s.first + ".qsc", s.second);
        writefixture("tutorial/robust_fail_" + s.first + ".htm", quizpage(s.first));
    }
    writefixture("tutorial/robust_fail_hidden.htm",
                 "<html><body>\n{START}\n{SECTION}Hidden text\n{QUIZ Quiz=robust_fail_regex}"
                 "{ASK Number=a}{ENDSECTION}\n{END}\n</body></html>\n");
    writefixture("tutorial/robust_fail_noscript.htm", quizpage("none"));

    const std::string FORMAT = errorpage("Format error on input question script");
    const std::string METHOD = errorpage("This script should be referenced with a METHOD of POST or GET.");
    const std::string PAGE = "tutorial=robust_fail_";
    std::vector<Case> cases = {
        // Request intake.
        {"method HEAD", "tutorial=plain", {"REQUEST_METHOD=HEAD"}, METHOD, false},
        {"method get", "tutorial=plain", {"REQUEST_METHOD=get"}, METHOD, false},
        {"method empty", "tutorial=plain", {"REQUEST_METHOD="}, METHOD, false},
        {"content type", "tutorial=plain", {"CONTENT_TYPE=text/plain"},
         "CONTENT_TYPE='text/plain'\n" + errorpage("This script can only be used to decode form results")},
        {"no name: =", "=", {}, errorpage("Found NULL form field name")},
        {"no name: %3D", "tutorial=plain&%3D%3D", {}, errorpage("Found NULL form field name")},
        {"no name: %00", "tutorial=plain&%00x=1", {}, errorpage("Found NULL form field name")},
        {"unknown field", "xyz=1", {}, errorpage("Unknown form field <code>xyz = 1</code>")},
        {"unknown field after the page field", "tutorial=plain&bad=1&OK=1", {},
         errorpage("Unknown form field <code>bad = 1</code>")},
        {"unknown function value", "tutorial=plain&function=Next", {},
         errorpage("unknown function value 'Next'")},
        // Pages.
        {"missing page", "tutorial=robust_none", {},
         errorpage("Could not find file '" + T + "robust_none.htm'")},
        {"missing page with dots", "tutorial=../robust_none", {},
         errorpage("Could not find file '" + T + "__/robust_none'")},
        {"directory as page", "tutorial=folder.htm", {},
         errorpage("Could not find file '" + T + "folder.htm'")},
        {"script as page", "tutorial=robust_fail_regex.qsc", {},
         errorpage("Could not find file '" + T + "robust_fail_regex.qsc'")},
        {"page name too long", "tutorial=" + std::string(300, 'p'), {},
         errorpage("Could not find file '" + T + std::string(255, 'p') + ".htm'")},
        // Question scripts.
        {"missing script at the first answer field", "iname=robust_none&q0=1", {},
         errorpage("Missing script '" + T + "robust_none.qsc'")},
        {"answer field before any quiz name", "q0=1", {},
         errorpage("Missing script '" + T + ".qsc'")},
        {"missing script with dots", "iname=../robust_none&q0=1", {},
         errorpage("Missing script '" + T + "__/robust_none.qsc'")},
        {"missing script at ASK", PAGE + "noscript&seed=5", {},
         "<html><body>\n" + start("robust_fail_noscript", 1, 5) +
             "\nBefore the quiz.\n<input name=\"iname\" value=\"robust_fail_none\" type=hidden>\n" +
             errorpage("Missing script '" + T + "robust_fail_none.qsc'")},
        {"faulty match expression", PAGE + "regex&seed=5&iname=robust_fail_regex&q0p0=x", {},
         beforeask("regex") + iqids("a") + "<a name=resp01></a><input name=\"q0p0\" type=hidden value=\"x\">" +
             TABLE + "<tr><td colspan=2>Type.</td></tr>\n" +
             errorpage("Faulty match expression: Unmatched ( or \\(")},
        {"faulty match expression after a marked row", PAGE + "regex_late&seed=5"
         "&iname=robust_fail_regex_late&q0p0=Rome&q0p2=42", {},
         beforeask("regex_late") + iqids("a") + "<a name=resp01></a><input name=\"q0p0\" "
             "type=hidden value=\"Rome\"><input name=\"q0p2\" type=hidden value=\"42\">" +
             TABLE + "<tr><td colspan=2>Type.</td></tr>\n" + mrow("tick", "[Rome] ") +
             "<tr><td align=right valign=top width=20><img src=\"" + ICONS + "null.gif\"></td>"
             "<td align=left valign=top>right</td></tr>\n" + errorpage("Faulty match expression: Unmatched ) or \\)")},
        {"faulty match expression of a radio row", PAGE + "regex_single&seed=5"
         "&iname=robust_fail_regex_single&q0=0&q0p0=x", {},
         beforeask("regex_single") + iqids("a") + "<a name=resp01></a><input name=\"q0\" type=hidden "
             "value=\"0\"><input name=\"q0p0\" type=hidden value=\"x\">" +
             TABLE + "<tr><td colspan=2>Pick.</td></tr>\n" +
             errorpage("Faulty match expression: Unmatched [, [^, [:, [., or [=")},
        {"faulty match expression in a finished section", PAGE + "hidden&seed=5&section1=start"
         "&section1=done&iname=robust_fail_regex&q0p0=x", {},
         "<html><body>\n" + start("robust_fail_hidden", 1, 5) +
             "\n<input name=section1 value=start type=hidden><input name=\"iname\" "
             "value=\"robust_fail_regex\" type=hidden>" + iqids("a") + "<a name=resp01></a>"
             "<input name=\"q0p0\" type=hidden value=\"x\">" +
             errorpage("Faulty match expression: Unmatched ( or \\(")},
    };
    // Each broken script, at ASK (the page before it is kept) and at the first answer field
    // (before any page). The scripts at the limits load: the help page, or the question's form.
    for (auto &s : SCRIPTS) {
        const std::string &n = s.first;
        if (n.rfind("regex", 0) == 0)
            continue;
        bool fine = n == "tag256" || n == "text4096" || n == "rows32";
        cases.push_back({"script at ASK", PAGE + n + "&seed=5", {},
                         fine ? "" : beforeask(n) + FORMAT});
        cases.push_back({"script at the answer field", "iname=robust_fail_" + n + "&q0=1", {},
                         fine ? "" : FORMAT});
    }

    int runs = 0;
    for (const Case &c : cases) {
        for (bool isget : {false, true}) {
            if (isget && !c.bothmethods)
                continue;
            std::vector<std::string> env = isget ? getenvof(c.data) : postenv(c.data.size());
            for (const std::string &v : c.env)
                env = withvar(env, v);
            RunOptions opt;
            opt.program = NIVARO_FAILURES_BIN;
            Outcome r = runprogram(env, isget ? "" : c.data, opt);
            std::string what = std::string(c.what) + " (" + c.data.substr(0, 60) +
                               (isget ? ", GET)" : ", POST)");
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_EQ(r.out.rfind("Content-Type: text/html\n\n", 0), 0u) << what;
            std::string got = r.out.substr(std::min(r.out.size(), (size_t)25));
            if (!c.want.empty()) {
                EXPECT_EQ(got, c.want) << what;
            } else {
                // A script at its limits loads: no error of any kind.
                EXPECT_EQ(got.find("Nivaro error"), std::string::npos) << what << "\n" << got;
                EXPECT_NE(got.find("</body></html>\n"), std::string::npos) << what;
            }
            EXPECT_TRUE(leftover(FAILURES_SPOOL).empty()) << what;
            runs++;
        }
    }
    EXPECT_EQ(runs, 2 * (int)cases.size() - 3);
}

TEST(RobustFailures, SpoolFileThatCannotBeCreated)
{
    // nivaro-notmp spools into a directory that does not exist.
    std::string dir = TESTROOT;
    dir = dir.substr(0, dir.rfind('/')) + "/no-such-dir";
    RunOptions opt;
    opt.program = NIVARO_NOTMP_BIN;
    for (const char *query : {"tutorial=plain", "", "xyz=1"}) {
        Outcome r = runprogram(getenvof(query), "", opt);
        EXPECT_EQ(r.status, 0) << query;
        EXPECT_EQ(r.out, "Content-Type: text/html\n\n" +
                             errorpage("could not create temporary file '" + dir + "/tmXXXXXX'"))
            << query;
    }
    // POST needs no spool file: the same program serves it.
    opt.program = NIVARO_NOTMP_BIN;
    Outcome r = runprogram(postenv(14), "tutorial=plain", opt);
    EXPECT_EQ(r.out, "Content-Type: text/html\n\n<html><body>\nPlain text, no directives.\n</body></html>\n");
}
