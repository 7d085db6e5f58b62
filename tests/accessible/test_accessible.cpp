// End-to-end tests of the accessible build (NIVARO_ACCESSIBLE): the markup it adds, exactly, and
// that it adds nothing else: the same requests through the plain program give the same page
// once the additions are taken out.
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"

namespace {

// Drives the accessible program through the harness's CGI calls and compares what comes back with
// markup spelt out in the tests. The tests that need a page or script write it first with
// writefixture, under names of their own, and then send form data that names it. Markup is checked
// in two ways: by exact text, built from the strings and helpers below, where something is added;
// and by taking the additions out with plainmarkup and comparing the rest with the reply of the
// plain program from postplain. Together they show that the additions are there and that nothing
// else moved.
const std::string ICONS = NIVARO_ICONS "/icons/";
// Opens a question's table, which ENDTABLE closes. The expected questions join both with their
// rows into one string, so a find succeeds only when the table holds exactly those rows in that
// order, with nothing between them.
const std::string TABLE =
    "<center><table border=0 bgcolor=\"#FFFFD0\" bordercolor=\"#FFFFD0\" cols=2 width=\"90%\" "
    "cellpadding=3>\n";
const std::string ENDTABLE = "</table></center>\n";

// The title is pasted in unescaped, so a caller passes it ready for HTML. The result ends after
// the head: the body tag is left to the caller, since the help page gives its body a style and an
// error page does not.
std::string head(const std::string &title)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + title + "</title></head>\n";
}

// An error page that is the whole response.
std::string errordocument(const std::string &before, const std::string &message)
{
    // Both strings go in as HTML that is already escaped. The text in before stands ahead of the
    // heading, as the CONTENT_TYPE line does in one of the cases; when it is empty the heading
    // follows the body tag at once.
    return head("Nivaro error") + "<body>\n" + before + "<h2>Nivaro error</h2>\n<p>" + message +
           "\n</body></html>\n";
}

// The additions of the accessible build, taken out again.
std::string plainmarkup(const std::string &page)
{
    // Static, so the expression is compiled once for all the pages. An attribute's leading blank
    // belongs to the match, so an input loses id="q0r0" together with the blank before it and ends
    // as the plain program writes it. The alternatives name only the wordings known here, the last
    // alt choice being the empty one of the spacer: an icon or input with some other text keeps
    // it, and the comparison with the plain page then fails. A label loses its two tags and keeps
    // the prompt between them.
    static const std::regex additions(
        " alt=\"(Correct|Wrong|The expected answer|)\"| id=\"q[0-9]+r[0-9]+\""
        "| aria-labelledby=\"q[0-9]+l[0-9]+\"| aria-label=\"(Choice|Answer|Notes) [0-9]+\""
        "|<label for=\"q[0-9]+r[0-9]+\"( id=\"q[0-9]+l[0-9]+\")?>|</label>");
    return std::regex_replace(page, additions, "");
}

Reply postplain(const std::string &data)
{
    // CONTENT_LENGTH is counted in bytes from the data itself, because a CGI program reads that
    // much of its standard input and no more. The last argument names the program to run, and is
    // what sends this request to the plain build.
    return runcgi({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                   "CONTENT_LENGTH=" + std::to_string(data.size())},
                  data, NIVARO_PLAIN_BIN);
}

// A question of every kind of row, with and without prompts.
const char SCRIPT[] =
    "<QUESTION>single\n<ASK>Pick one.\n"
    "<ROW><STYLE>S\n<PROMPT>Lyon\n<EXPLAIN>Too far south.\n<ENDROW>\n"
    "<ROW><STYLE>SC\n<PROMPT>Paris\n<MISSED>It is Paris.\n<ENDROW>\n"
    "<ROW><STYLE>SE\n<PROMPT>Other:\n<INITIAL>a city\n<ENDROW>\n"
    "<ROW><STYLE>S\n<ENDROW>\n"
    "<ROW><STYLE>SE\n<PROMPT> \n<ENDROW>\n"
    "<ROW><PROMPT>Only a label\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>multi\n<ASK>Tick the primes.\n"
    "<ROW><STYLE>MC\n<PROMPT>2\n<ENDROW>\n<ROW><STYLE>M\n<PROMPT>4\n<EXPLAIN>2 times 2.\n<ENDROW>\n"
    "<ROW><STYLE>MC\n<MISSED>The one without a prompt.\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>typed\n<ASK>Name two colours.\n"
    "<ROW><STYLE>E\n<PROMPT>First:\n<MATCH>red\n<MISSED>Red.\n<ENDROW>\n"
    "<ROW><STYLE>E\n<MATCH>blue\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>other\n<ASK>Capital of Italy?\n"
    "<ROW><STYLE>SEC\n<PROMPT>Other:\n<MATCH>Rome\n<EXPLAIN>Yes.\n<MISSED>Rome.\n<ENDROW>\n"
    "<ROW><STYLE>S\n<PROMPT>Milan\n<ENDROW>\n<ENDQUESTION>\n";

// The page NAME.htm asking the questions of the script NAME.qsc; each test has its own, since
// the tests may run at the same time.
void writefixtures(const std::string &name)
{
    writefixture("tutorial/" + name + ".qsc", SCRIPT);
    // The order of the ASKs fixes the field names that the tests post: single is q0, multi q1,
    // typed q2 and other q3, and pN is a row counted from 0, so q0p2 is the text box in the third
    // row of single. The two note boxes stand side by side and become notes01 and notes02. The
    // page has no sections, so the requests need no section fields.
    writefixture("tutorial/" + name + ".htm",
                 "<html lang=\"en\"><head><title>t</title></head><body>\n{START}{QUIZ Quiz=" + name +
                     "}\n{NOTES}{NOTES}\n{ASK Number=single}{ASK Number=multi}{ASK Number=typed}"
                     "{ASK Number=other}\n{END}\n</body></html>\n");
}

}  // namespace

TEST(Accessible, HelpPageIsACompleteDocument)
{
    // Empty form data names no tutorial, which brings up the help page. The whole body is
    // compared, so anything added or lost fails. NIVARO_CGI_PATH and NIVARO_HOME must be string
    // literals, since they are joined to the text around them just by standing next to it.
    EXPECT_EQ(body(post("")),
              head("NIVARO - Web Authoring System") +
                  "<body style=\"background-color:#FFFFD0\"><h1>NIVARO - Web Authoring System</h1>\n"
                  "<h2>No tutorial file specified</h2>\n"
                  "<p>To run NIVARO use a URL format like:\n"
                  "<pre>.." NIVARO_CGI_PATH "?tutorial=example</pre>\n"
                  "<p>For more information visit the NIVARO home page at <a href=\"" NIVARO_HOME
                  "\">" NIVARO_HOME "</a>\n"
                  "<hr>\n"
                  "<p>NIVARO version 2.0\n"
                  "</body></html>\n");
}

TEST(Accessible, ErrorPages)
{
    // The page names a script that is not written, so the failure comes at ASK, when the text
    // "Before" has already gone out. The error must then go on inside the page's own document
    // instead of opening a second one, which the last case checks.
    writefixture("tutorial/gen_access_noscript.htm",
                 "<html lang=\"en\"><head><title>t</title></head><body>\nBefore\n"
                 "{QUIZ Quiz=gen_access_none}{ASK Number=a}\n</body></html>\n");
    const std::string PAGEDIR = TESTROOT "/tutorial/";
    // env and input make up the request, want is the whole body, and what labels a failure. want
    // is written as the page shows it, so the angle brackets sent in CONTENT_TYPE stand there
    // escaped.
    struct Case {
        const char *what;
        std::vector<std::string> env;
        std::string input;
        std::string want;
    } cases[] = {
        {"method", {"REQUEST_METHOD=HEAD"}, "",
         errordocument("", "This script should be referenced with a METHOD of POST or GET.")},
        {"content type: its line is in the document",
         {"REQUEST_METHOD=POST", "CONTENT_TYPE=text/<plain>"}, "tutorial=plain",
         errordocument("CONTENT_TYPE='text/&lt;plain&gt;'\n",
                       "This script can only be used to decode form results")},
        {"unknown field", {"REQUEST_METHOD=POST"}, "zz=1",
         errordocument("", "Unknown form field <code>zz = 1</code>")},
        {"missing page", {"REQUEST_METHOD=GET", "QUERY_STRING=tutorial=nothere"}, "",
         errordocument("", "Could not find file '" + PAGEDIR + "nothere.htm'")},
        {"missing script at the first answer field, before the page", {"REQUEST_METHOD=POST"},
         "tutorial=kinds&iname=gen_access_none&q0=1",
         errordocument("", "Missing script '" + PAGEDIR + "gen_access_none.qsc'")},
        {"missing script at ASK: the page's own document goes on", {"REQUEST_METHOD=POST"},
         "tutorial=gen_access_noscript",
         "<html lang=\"en\"><head><title>t</title></head><body>\nBefore\n"
         "<input name=\"iname\" value=\"gen_access_none\" type=hidden><h2>Nivaro error</h2>\n"
         "<p>Missing script '" + PAGEDIR + "gen_access_none.qsc'\n</body></html>\n"},
    };
    for (const Case &c : cases) {
        Reply r = runcgi(c.env, c.input, NIVARO_SPOOLCHECK_BIN);
        // An error page is still an answer to the browser, so the program is expected to end with
        // status 0 in these cases too.
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(body(r), c.want) << c.what;
    }
    // Asked once after the loop, so it covers the six requests together; a failure here does not
    // say which of them left something behind.
    EXPECT_TRUE(spoolempty());
}

TEST(Accessible, EveryInputHasAName)
{
    writefixtures("gen_acc_names");
    // The three requests walk through the script: this one answers nothing and looks for q0, the
    // next sends q0=1 and looks for q1, and the last adds q1p0=on and looks for q2. A question is
    // looked for only when those before it have answers.
    std::string b = body(post("tutorial=gen_acc_names&seed=3"));
    auto row = [](const std::string &first, const std::string &second) {
        return "<tr><td align=right valign=top width=\"5%\">" + first +
               "</td><td align=left width=\"95%\">" + second + "</td></tr>\n";
    };
    // Field names number the boxes with two digits, the spoken names without padding: notes01 is
    // "Notes 1". Both boxes are matched in one string because the fixture puts its two NOTES next
    // to each other.
    EXPECT_NE(b.find("<center><textarea name=notes01 rows=5 cols=64 aria-label=\"Notes 1\">Your notes:"
                     "</textarea></center><center><textarea name=notes02 rows=5 cols=64 "
                     "aria-label=\"Notes 2\">Your notes:</textarea></center>"),
              std::string::npos)
        << b;
    // Ids count rows from 0 and spoken names from 1, so the row with index 3 is "Choice 4". A
    // prompt becomes a label tied to the radio button; the text box in the same row cannot share
    // that tie, so it points back at the label's own id, q0l2. A prompt of only a blank counts as
    // none: the box falls back to "Answer 5", and the blank itself is still printed after the box.
    std::string single =
        TABLE + "<tr><td colspan=2>Pick one.</td></tr>\n" +
        row("<input name=\"q0\" type=radio value=0 id=\"q0r0\">", "<label for=\"q0r0\">Lyon</label>") +
        row("<input name=\"q0\" type=radio value=1 id=\"q0r1\">", "<label for=\"q0r1\">Paris</label>") +
        row("<input name=\"q0\" type=radio value=2 id=\"q0r2\">",
            "<input name=\"q0p2\" type=text size=20 value=\"a city\" aria-labelledby=\"q0l2\">&nbsp;"
            "<label for=\"q0r2\" id=\"q0l2\">Other:</label>") +
        // Without a prompt the input is named by its kind and row number.
        row("<input name=\"q0\" type=radio value=3 aria-label=\"Choice 4\">", "") +
        row("<input name=\"q0\" type=radio value=4 aria-label=\"Choice 5\">",
            "<input name=\"q0p4\" type=text size=20 aria-label=\"Answer 5\">&nbsp; ") +
        // A label row has no input, and its prompt stays as it is.
        row("", "Only a label") + ENDTABLE;
    EXPECT_NE(b.find(single), std::string::npos) << b;

    b = body(post("tutorial=gen_acc_names&seed=3&iname=gen_acc_names&q0=1"));
    // Checkboxes carry a name of their own, q1p0 to q1p2, where the radio buttons above share q0
    // and differ in value. The ids follow the same pattern for both, question number and then row
    // index.
    std::string multi =
        TABLE + "<tr><td colspan=2>Tick the primes.</td></tr>\n" +
        row("<input name=\"q1p0\" type=checkbox value=on id=\"q1r0\">", "<label for=\"q1r0\">2</label>") +
        row("<input name=\"q1p1\" type=checkbox value=on id=\"q1r1\">", "<label for=\"q1r1\">4</label>") +
        row("<input name=\"q1p2\" type=checkbox value=on aria-label=\"Choice 3\">", "") + ENDTABLE;
    EXPECT_NE(b.find(multi), std::string::npos) << b;

    b = body(post("tutorial=gen_acc_names&seed=3&iname=gen_acc_names&q0=1&q1p0=on"));
    // Here the box is the only input of its row, so the label is tied to it directly and no
    // aria-labelledby is needed. The second row has no prompt and is "Answer 2", not "Choice 2",
    // because the name follows the kind of input.
    std::string typed =
        TABLE + "<tr><td colspan=2>Name two colours.</td></tr>\n" +
        row("<input name=\"q2p0\" type=text size=20 id=\"q2r0\">", "<label for=\"q2r0\">First:</label>") +
        row("<input name=\"q2p1\" type=text size=20 aria-label=\"Answer 2\">", "") + ENDTABLE;
    EXPECT_NE(b.find(typed), std::string::npos) << b;
}

TEST(Accessible, EveryIconSaysWhatItMeans)
{
    writefixtures("gen_acc_icons");
    auto mark = [](const char *icon, const char *alt, const std::string &contents) {
        return "<tr><td align=right valign=top width=20><img src=\"" + ICONS + icon + ".gif\" alt=\"" +
               alt + "\"></td><td align=left valign=top width=\"100%\">" + contents + "</td></tr>\n";
    };
    // The cell widths of feedback rows differ by kind of question, hence the separate helpers:
    // sarrow and snote serve single choice and have no widths, marrow and mnote serve multiple
    // choice with 20 and 100%, and enote serves typed answers, whose second cell has no width.
    // Typed answers share marrow for their arrows.
    auto sarrow = [](const std::string &contents) {
        return "<tr><td align=right valign=top><img src=\"" + ICONS +
               "arrow.gif\" alt=\"The expected answer\"></td><td align=left valign=top>" + contents +
               "</td></tr>\n";
    };
    // An empty alt marks the spacer picture as decoration, so a screen reader passes over it.
    // Without the attribute some readers would speak the file name instead.
    auto snote = [](const std::string &note) {
        return "<tr><td><img src=\"" + ICONS + "null.gif\" alt=\"\"></td><td align=left valign=top>" +
               note + "</td></tr>\n";
    };
    auto mnote = [](const std::string &note) {
        return "<tr><td align=right valign=top width=20><img src=\"" + ICONS +
               "null.gif\" alt=\"\"></td><td align=left valign=top width=\"100%\">" + note +
               "</td></tr>\n";
    };
    auto enote = [](const std::string &note) {
        return "<tr><td align=right valign=top width=20><img src=\"" + ICONS +
               "null.gif\" alt=\"\"></td><td align=left valign=top>" + note + "</td></tr>\n";
    };
    auto marrow = [](const std::string &contents) {
        return "<tr><td align=right valign=top width=20><img src=\"" + ICONS +
               "arrow.gif\" alt=\"The expected answer\"></td><td align=left valign=top width=\"100%\">" +
               contents + "</td></tr>\n";
    };

    // Wrong everywhere: crosses, arrows and the spacer of the note rows.
    std::string b = body(post("tutorial=gen_acc_icons&seed=3&iname=gen_acc_icons&q0=0&q1p1=on"
                              "&q2p0=green&q3=1"));
    // q0=0 picks Lyon. The chosen row comes first with its EXPLAIN text, then the right row with
    // its MISSED text.
    EXPECT_NE(b.find(mark("cross", "Wrong", "Lyon") + snote("Too far south.") + sarrow("Paris") +
                     snote("It is Paris.")),
              std::string::npos)
        << b;
    // q1p1=on ticks only the 4, so it gets the cross, and the two right boxes left empty get
    // arrows. The last of them has no prompt, so its arrow stands beside empty text.
    EXPECT_NE(b.find(marrow("2") + mark("cross", "Wrong", "4") + mnote("2 times 2.") + marrow("") +
                     mnote("The one without a prompt.")),
              std::string::npos)
        << b;
    // The answer green matches neither pattern. The expected answer is taken from the row's MATCH
    // and shown in brackets before the prompt, in the same form as the learner's own answer.
    EXPECT_NE(b.find(mark("cross", "Wrong", "[green] First:") + marrow("[red] First:") + enote("Red.")),
              std::string::npos)
        << b;
    // Milan is the second row of the script, yet it comes first here: the chosen row leads and the
    // expected one follows, whatever their order in the script.
    EXPECT_NE(b.find(mark("cross", "Wrong", "Milan") + sarrow("[Rome] Other:") + snote("Rome.")),
              std::string::npos)
        << b;

    // Right everywhere: ticks.
    b = body(post("tutorial=gen_acc_icons&seed=3&iname=gen_acc_icons&q0=1&q1p0=on&q1p2=on&q2p0=blue"
                  "&q2p1=red&q3=0&q3p0=Rome"));
    EXPECT_NE(b.find(mark("tick", "Correct", "Paris")), std::string::npos) << b;
    // The 4 was rightly left empty and prints no row, so the ticks of the first and third rows
    // touch.
    EXPECT_NE(b.find(mark("tick", "Correct", "2") + mark("tick", "Correct", "")), std::string::npos) << b;
    // The colours are typed the other way round, blue in the box marked "First:", and both still
    // count. The lines follow the boxes, while the prompt comes from the row whose pattern took
    // the answer: blue is shown without one and red with "First:".
    EXPECT_NE(b.find(mark("tick", "Correct", "[blue] ") + mark("tick", "Correct", "[red] First:")),
              std::string::npos)
        << b;
    EXPECT_NE(b.find(mark("tick", "Correct", "[Rome] ") + snote("Yes.")), std::string::npos) << b;
}

// The same requests through both programs: with the additions taken out, the accessible page is
// the plain one byte for byte. The requests go through every printer: forms, feedback of every
// kind, notes shown, hidden and read-only, sections, the Complete view, the credit line, and
// answers and notes that carry markup of their own.
TEST(Accessible, NothingElseChanges)
{
    writefixtures("gen_acc_same");
    // Closes a quoted attribute and then opens a tag, so an answer or note echoed without escaping
    // would put that tag into the page. formencode keeps it one form value; a bare & would split
    // the data.
    const std::string hostile = formencode("\"><x-inj a='1'> & <b>");
    struct Case {
        std::string data;
        bool adds;  // the page holds inputs, icons or note boxes
    };
    const std::vector<Case> cases = {
        {"tutorial=gen_acc_same&seed=3", true},
        {"tutorial=gen_acc_same&seed=3&iname=gen_acc_same&q0=0&q1p1=on&q2p0=green&q3=1", true},
        {"tutorial=gen_acc_same&seed=3&iname=gen_acc_same&q0=2&q0p2=" + hostile + "&q1p0=on&q1p2=on"
         "&q2p0=blue&q2p1=red&q3=0&q3p0=" + hostile + "&notes01=" + hostile, true},
        {"tutorial=gen_acc_same&seed=3&iname=gen_acc_same&q0=1&q1p0=on&q2p0=x&q3=0&notes02=" + hostile +
             "&function=Complete+Tutorial", true},
        {"tutorial=kinds&seed=11", true},
        {"tutorial=kinds&seed=11&iname=allkinds&q0=0&q1=0&q1p0=Milan&q2p0=on&q2p1=on&q3p0=blue"
         "&q3p1=red", true},
        {"tutorial=kinds&seed=11&iname=allkinds&q0=1&q1=0&q1p0=rome&q2p0=on&q2p2=on&q3p0=Red"
         "&q3p1=blue&function=Complete+Tutorial", true},
        {"tutorial=three&seed=4242", false},
        {"tutorial=three&seed=4242&section1=start&section1=done&notes01=" + hostile,
         true},
        {"tutorial=three&seed=4242&section1=start&section1=done&section2=start&section2=done"
         "&notes01=a&notes02=b&function=Complete+Tutorial", false},
        {"tutorial=worked&seed=7&section1=start&section1=done&section2=start&iname=demo&q0=1", true},
    };
    for (const Case &c : cases) {
        Reply accessible = post(c.data);
        Reply plain = postplain(c.data);
        EXPECT_EQ(accessible.status, 0) << c.data;
        EXPECT_EQ(plain.status, 0) << c.data;
        // Gives the next check its worth: if a page had no additions where some are expected,
        // taking them out would prove nothing. Where adds is false the two replies must be equal
        // as they stand.
        EXPECT_EQ(accessible.out != plain.out, c.adds) << c.data;
        EXPECT_EQ(plainmarkup(accessible.out), plain.out) << c.data;
        // Both programs could echo the tag unescaped and still agree with each other, so it is
        // looked for separately.
        EXPECT_EQ(accessible.out.find("<x-inj"), std::string::npos) << c.data;
    }
}

// The link back to a page is named by its text and by what it does; the plain program prints
// the same link without the name.
TEST(Accessible, ResumeLinkIsNamed)
{
    // The page is only two links with a separator between them, so its whole body can be compared.
    // The second RESUME has no Text and shows the default words.
    writefixture("tutorial/gen_acc_resume.htm", "{RESUME Text='Come back later'}|{RESUME}");
    std::string data = "tutorial=gen_acc_resume&seed=9";
    Reply r = runcgi({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                      "CONTENT_LENGTH=" + std::to_string(data.size())},
                     data);
    // In the address the underscore is written %5F, and the ampersand between the two parameters
    // is an entity, because it stands inside an attribute.
    std::string href = "<a href=\"" NIVARO_CGI_PATH "?tutorial=gen%5Facc%5Fresume&amp;seed=9\"";
    std::string named = href +
                        " aria-label=\"Come back later: a link back to this page with your answers "
                        "and notes\">Come back later</a>|" +
                        href +
                        " aria-label=\"Link back to this page: a link back to this page with your "
                        "answers and notes\">Link back to this page</a>";
    EXPECT_EQ(body(r), named);
    std::string plain = href + ">Come back later</a>|" + href + ">Link back to this page</a>";
    // plainmarkup does not know the aria-label of this link, so the plain reply is held against a
    // wanted text of its own.
    EXPECT_EQ(body(postplain(data)), plain);
}

// A question shown again for another try: its cross says what it means, its inputs keep their
// names, and nothing else differs from the plain program's page.
TEST(Accessible, QuestionShownAgainIsNamed)
{
    writefixture("tutorial/gen_acc_tries.qsc",
                 "<QUESTION>t\n<ASK>A colour?\n<TRIES>2\n<HINT>Think of blood.\n"
                 "<ROW><STYLE>E\n<PROMPT>Colour:\n<MATCH>red\n<ENDROW>\n<ENDQUESTION>\n");
    writefixture("tutorial/gen_acc_tries.htm",
                 "<html lang=\"en\"><head><title>t</title></head><body>\n{START}"
                 "{QUIZ Quiz=gen_acc_tries}{ASK Number=t}{END}\n</body></html>\n");
    std::string data = "tutorial=gen_acc_tries&seed=3&iname=gen_acc_tries&q0p0=green";
    std::string b = body(post(data));
    // With TRIES 2 the first miss does not end the question: green comes back in the box. The
    // cross stands in the prompt's cell, before the label and outside it, so its "Wrong" does not
    // become part of the box's name.
    EXPECT_NE(b.find("<tr><td align=right valign=top width=\"5%\"><input name=\"q0p0\" type=text "
                     "size=20 value=\"green\" id=\"q0r0\"></td><td align=left width=\"95%\"><img src=\"" +
                     ICONS + "cross.gif\" alt=\"Wrong\"><label for=\"q0r0\">Colour:</label></td></tr>\n"),
              std::string::npos)
        << b;
    EXPECT_EQ(plainmarkup(post(data).out), postplain(data).out);
}
