// End-to-end tests of nivaro-check: each case writes small faulty files into a directory of its
// own, runs the checker there and compares its whole report and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../base/sanitizer.h"

// Runs the checker from a shell in a prepared directory and compares its standard output and exit
// status with expected text. Two tables hold input files beside the report they must give;
// FaultyFiles and HtmlReport write a case's files out and pass its arguments to run, which returns
// the report and sets the status. The other tests set up by hand what the tables do not cover:
// another build of the checker, a time that varies, a FIFO, the example tutorial. Standard error
// is dropped, so a file that is refused shows in plain text runs only as status 2.
struct File {
    // The name is relative to the directory of the case and may begin with sub/, the one
    // subdirectory made there. The text is written byte for byte, so line ends and bytes that are
    // not UTF-8 reach the checker as given.
    std::string name, text;
};

// One run with a plain text report. The entries of the table are filled in by position, so the
// order of these fields is part of its format: a field put in the middle would shift the values
// after it in all the entries.
struct Case {
    // Printed when a comparison fails, since the directory of a case bears only its index.
    const char *title;
    // All written before the run. A file that args does not name can still be checked: a page
    // brings in its question script, whose findings then follow those of the named files, as q.qsc
    // does after "p.htm bar.qsc". A script reached both ways is reported once.
    std::vector<File> files;
    // Pasted into a shell command without quotes, so blanks separate the arguments and a name that
    // holds a blank needs quotes of its own.
    const char *args;
    const char *report;  // every line the checker prints
    // 0 when there is nothing to report or only warnings, 1 when there is at least one error, 2
    // when a file cannot be checked or the arguments are wrong, as with --tutorial without its
    // value. The cases here that expect 2 expect an empty report with it.
    int status;
};

static std::string repeat(const std::string &text, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += text;
    return out;
}

// n complete single-choice questions with the identifiers q0, q1, ...
static std::string questions(int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += "<QUESTION>q" + std::to_string(i) + "\n<ROW><STYLE>SC\n<ENDROW>\n<ENDQUESTION>\n";
    return out;
}

// A script without findings: one question, a, with a single row that is marked right. Pages use it
// where the script is not the point of the case. It must stay above the table, because objects in
// one source file are initialised in order and the table copies this string while it is built.
static const std::string okscript = "<QUESTION>a\n<ROW><STYLE>SC\n<ENDROW>\n<ENDQUESTION>\n";

// Limits are tried from both sides: a text of 4096 characters and a tag name of 256 are read,
// while 4097 and 257 stop the load. The ASK tag takes 5 columns, so the tag after the 4096
// characters is reported in column 4102. Many entries mix right and wrong forms in one file, so
// that a finding too many fails the case as surely as one too few. The messages are spelt out
// whole: a change of wording in the checker has to be made here as well.
static const Case cases[] = {
    {"misspelt directives",
     {{"p.htm", "{START}\n{Start}\n{SECTON}\n{ END }{}{x}\n{END}\n"}},
     "p.htm",
     "p.htm:2:1: error: '{Start' is not a directive: directive names are case-sensitive; it is "
     "shown as page text\n"
     "  hint: did you mean {START}?\n"
     "p.htm:3:1: error: '{SECTON' is not a directive; it is shown as page text\n"
     "  hint: did you mean {SECTION}?\n",
     1},
    {"words in braces that learners would see",
     {{"p.htm", "{START}\n<p>{NOTE} {FOO} {A} {x} {Fo} {display:none} {Ask}\n{END}\n"}},
     "p.htm",
     "p.htm:2:4: error: '{NOTE' is not a directive; it is shown as page text\n"
     "  hint: did you mean {NOTES}?\n"
     "p.htm:2:11: error: '{FOO' is not a directive; it is shown as page text\n"
     "  hint: write the brace as &#123; to show the word in braces\n"
     "p.htm:2:45: error: '{Ask' is not a directive: directive names are case-sensitive; it is "
     "shown as page text\n"
     "  hint: did you mean {ASK}?\n",
     1},
    {"words in braces that learners do not see",
     {{"p.htm", "<html><head><meta charset=\"utf-8\"><STYLE>p{X} .a {SECTON}</STYLE>\n"
                "<script type=\"module\">const {PI} = Math; {TODO}</script>\n</head><body>\n"
                "<!-- {TODO} {Start}\n{NOTE} -->{FOO}\n{START}\n<scripts>{BAR}</scripts>\n"
                "<!--{BAZ}\n{END}\n"}},
     "p.htm",
     "p.htm:1:7: warning: the page declares no viewport: phones lay it out 980 pixels wide and "
     "shrink it to fit\n"
     "  hint: declare one in the head of the page: <meta name=\"viewport\" "
     "content=\"width=device-width, initial-scale=1\">\n"
     "p.htm:1:50: warning: '{SECTON' is not a directive; it is left in the style sheet as it "
     "stands\n"
     "  hint: did you mean {SECTION}?\n"
     "p.htm:4:13: warning: '{Start' is not a directive: directive names are case-sensitive; it "
     "is left in the comment as it stands\n"
     "  hint: did you mean {START}?\n"
     "p.htm:5:1: warning: '{NOTE' is not a directive; it is left in the comment as it stands\n"
     "  hint: did you mean {NOTES}?\n"
     "p.htm:5:11: error: '{FOO' is not a directive; it is shown as page text\n"
     "  hint: write the brace as &#123; to show the word in braces\n"
     "p.htm:7:10: error: '{BAR' is not a directive; it is shown as page text\n"
     "  hint: write the brace as &#123; to show the word in braces\n",
     1},
    {"parameters",
     {{"p.htm", "{START}\n{SECTION}\n{ENDSECTION Prompt = Next}\n{SECTION}\n"
                "{ENDSECTION Prompt= Next}\n{MAIL Subjekt='Ask me', Address=a@b}\n"
                "{SECTION Prompt=Next}\n{MAIL Address=a@b, MailSubject='Exercise 3', Cc=x}\n{END}\n"}},
     "p.htm",
     "p.htm:3:20: error: blank before '=': ENDSECTION reads the parameter 'Prompt' without a "
     "value\n"
     "  hint: write Prompt=Next\n"
     "p.htm:5:20: error: blank after '=': the value of Prompt begins with it\n"
     "  hint: write Prompt=Next\n"
     "p.htm:6:7: error: unknown parameter 'Subjekt' of MAIL is ignored\n"
     "  hint: did you mean Subject?\n"
     "p.htm:7:10: warning: SECTION takes no parameters: 'Prompt=Next' is ignored\n"
     "p.htm:8:46: error: unknown parameter 'Cc' of MAIL is ignored\n"
     "  hint: MAIL takes the parameters Subject, Address and MailSubject\n",
     1},
    {"the link back to a page and the receipt",
     {{"p.htm", "{START}\n{RESUME}\n{RESUME Text='Come back later'}\n{RESUME Txt=Later}\n"
                "{RESUME Text=Come back}\n{RECEIPT}\n{RECEIPT Name=x}\n{END}\n"}},
     "p.htm",
     "p.htm:4:9: error: unknown parameter 'Txt' of RESUME is ignored\n"
     "  hint: did you mean Text?\n"
     "p.htm:5:19: error: the value of Text ends at the first blank: 'back' is read as a "
     "parameter of its own\n"
     "  hint: quote a value that holds blanks: Text='Come back'\n"
     "p.htm:7:10: warning: RECEIPT takes no parameters: 'Name=x' is ignored\n",
     1},
    {"the language of a page",
     {{"p.htm", "{START Language=de}\n{START Language=EN}\n{START language=fr}\n"
                "{START Language=es}\n{START Language=xx}\n{START Langauge=de}\n{END}\n"}},
     "p.htm",
     "p.htm:5:17: warning: no translation of the language 'xx': the program's texts on this "
     "page are English\n"
     "  hint: the languages there are: en, de, es, fr\n"
     "p.htm:6:8: error: unknown parameter 'Langauge' of START is ignored\n"
     "  hint: did you mean Language?\n",
     1},
    {"hints show the whole value",
     {{"p.htm", "{START}\n{SECTION}\n{ENDSECTION Prompt = 'Next step'}\n{SECTION}\n"
                "{ENDSECTION Prompt= \"On to the last step, with the answers\"}\n{SECTION}\n"
                "{ENDSECTION Prompt = averyveryverylongwordthatgoesonandonandon}\n{END}\n"}},
     "p.htm",
     "p.htm:3:20: error: blank before '=': ENDSECTION reads the parameter 'Prompt' without a "
     "value\n"
     "  hint: write Prompt='Next step'\n"
     "p.htm:5:20: error: blank after '=': the value of Prompt begins with it\n"
     "  hint: write Prompt=\"On to the last step, with the answers\"\n"
     "p.htm:7:20: error: blank before '=': ENDSECTION reads the parameter 'Prompt' without a "
     "value\n"
     "  hint: write Prompt=averyveryverylongwordthatgoesonandonandon\n",
     1},
    {"quiz blocks",
     {{"q.qsc", okscript},
      {"p.htm", "{START}\n{ASK Number=a}\n{QUIZ Quiz=q}\n{ASK Number=a, Number=b, Numbr=c}\n"
                "{ASK Number=a, Pick=2}\n{ASK Number=a, Number=a, Pick=1}\n{END}\n"}},
     "p.htm",
     "p.htm:2:1: error: {ASK} before any {QUIZ}: no question script is named\n"
     "  hint: put {QUIZ Quiz=name} above the first ASK of the page\n"
     "p.htm:4:23: error: no question 'b' in q.qsc\n"
     "p.htm:4:26: error: unknown parameter 'Numbr' of ASK is ignored\n"
     "  hint: did you mean Number?\n"
     "p.htm:5:21: warning: Pick=2 is larger than the 1 listed question: all are asked in random "
     "order\n"
     "  hint: write Pick=1\n"
     "p.htm:6:31: warning: Pick=1 asks only the first 1 of the 2 listed questions; the others "
     "are never asked\n"
     "  hint: Pick shuffles the listed questions, it does not choose among them\n",
     1},
    {"scripts of a page",
     {{"q.qsc", okscript},
      {"r.qsc", "<QUESTION>b\n<ROW><STYLE>SC\n<ENDROW>\n<ENDQUESTION>\n"},
      {"p.htm", "{START}\n{QUIZ Quiz=gone}\n{QUIZ}\n{QUIZ Quiz=q}{ASK Number=a}\n"
                "{QUIZ Quiz=r}{ASK Number=b}\n{END}\n"}},
     "p.htm",
     "p.htm:2:12: error: question script gone.qsc does not exist\n"
     "p.htm:3:1: warning: {QUIZ} without Quiz=: the script named by the request is used\n"
     "  hint: write {QUIZ Quiz=name} for the script name.qsc beside the page\n"
     "p.htm:5:12: warning: the questions of 'q' are already loaded: the ASKs below still use "
     "them\n"
     "  hint: a page uses one question script\n"
     "p.htm:5:26: error: no question 'b' in q.qsc\n",
     1},
    {"script beside a page in a directory, named twice",
     {{"sub/q.qsc", "<QUESTION>a\n<ROW><CORRECT><STYLE>S\n<ENDROW>\n<ENDQUESTION>\n"},
      {"sub/p.htm", "{START}{QUIZ Quiz=q}{ASK Number=a}{END}"}},
     "sub/p.htm sub/q.qsc",
     "sub/q.qsc:1:1: error: question 'a' is single-choice but has no correct row\n"
     "  hint: mark the right choice with <STYLE>SC\n"
     "sub/q.qsc:2:6: error: <CORRECT> before <STYLE> is lost: STYLE replaces the flags of the "
     "row\n"
     "  hint: put <CORRECT> after <STYLE>\n",
     1},
    // The program reads every page's script from the top of its tutorial directory: with
    // --tutorial the checker does too, and a script beside the page is not the one used.
    {"pages in a directory, with the tutorial directory given",
     {{"q.qsc", "<QUESTION>a\n<ROW><STYLE>S\n<ENDROW>\n<ENDQUESTION>\n"},
      {"sub/q.qsc", "<QUESTION>a\n<ROW><STYLE>SC\n<ENDROW>\n<ENDQUESTION>\n"},
      {"sub/p.htm", "{START}{QUIZ Quiz=q}{ASK Number=a}{END}"},
      {"sub/r.htm", "{START}{QUIZ Quiz=r}{END}"}},
     "--tutorial . sub/p.htm sub/r.htm",
     "sub/r.htm:1:19: error: question script r.qsc does not exist\n"
     "q.qsc:1:1: error: question 'a' is single-choice but has no correct row\n"
     "  hint: mark the right choice with <STYLE>SC\n",
     1},
    {"the tutorial directory given above the pages",
     {{"sub/q.qsc", "<QUESTION>a\n<ROW><STYLE>SC\n<ENDROW>\n<ENDQUESTION>\n"},
      {"sub/p.htm", "{START}{QUIZ Quiz=q}{ASK Number=a}{END}"}},
     "--tutorial=sub/ sub/p.htm",
     "",
     0},
    {"the tutorial directory without a value", {}, "--tutorial", "", 2},
    {"page frame and a directive left open",
     {{"p.htm", "<p>{SECTION\n<h2>Title</h2>\n}</p>\n"}},
     "p.htm",
     "p.htm:1:1: error: the page has no {START}: it opens no form\n"
     "  hint: put {START} just inside the body\n"
     "p.htm:1:4: error: {SECTION has no closing '}': the text up to the '}' on line 3 is read as "
     "its text\n"
     "  hint: end the directive with '}'\n"
     "p.htm:4:1: error: the page has no {END}: no Complete Tutorial button, and the form is not "
     "closed\n"
     "  hint: put {END} just before </body>\n",
     1},
    {"directive open to the end of the page",
     {{"p.htm", "{START}\n{ENDSECTION}\n{END"}},
     "p.htm",
     "p.htm:2:1: warning: {ENDSECTION} without an open {SECTION}: it closes section 0\n"
     "p.htm:3:1: warning: {END has no closing '}'\n"
     "  hint: end the directive with '}'\n",
     0},
    {"sections and notes",
     {{"p.htm", "{START}\n" + repeat("{SECTION}\n", 100) + repeat("{NOTES}\n", 100) + "{END}\n"}},
     "p.htm",
     "p.htm:101:1: error: more than 99 sections on one page\n"
     "p.htm:102:1: warning: the page has a note box but declares no character set: what the "
     "learner types beyond ASCII comes back as &#...; entities\n"
     "  hint: declare one in the head of the page: <meta charset=\"utf-8\">\n"
     "p.htm:201:1: error: more than 99 note boxes on one page\n",
     1},
    {"questions outside sections",
     {{"q.qsc", okscript},
      {"p.htm", "{START}{QUIZ Quiz=q}\n{ASK Number=a}\n{SECTION}\n{ASK Number=a}\n{ENDSECTION}\n"
                "{ASK Pick=1}\n{SECTION}{ENDSECTION}\n{ASK Number=gone}\n{SECTION}\n{ENDSECTION}\n"
                "{ASK Number=a}\n{ENDSECTION}\n{SECTION}{ENDSECTION}\n{ASK Number=a}\n{END}\n"}},
     "p.htm",
     "p.htm:2:1: error: {ASK} before the first {SECTION}: once its questions are answered, "
     "section 1 ends without its button\n"
     "  hint: put the ASK inside a section, between {SECTION} and {ENDSECTION}\n"
     "p.htm:6:1: warning: {ASK} names no question\n"
     "p.htm:8:1: error: {ASK} outside a section: once its questions are answered, section 3 "
     "ends without its button\n"
     "  hint: put the ASK inside a section, between {SECTION} and {ENDSECTION}\n"
     "p.htm:8:13: error: no question 'gone' in q.qsc\n"
     "p.htm:12:1: warning: {ENDSECTION} without an open {SECTION}: it closes section 3\n",
     1},
    {"character set of a page where the learner types",
     {{"q.qsc", okscript + "<QUESTION>t\n<ROW><STYLE>E\n<ENDROW>\n<ENDQUESTION>\n"},
      {"choice.htm", "{START}{QUIZ Quiz=q}{SECTION}{ASK Number=a}{ENDSECTION}{END}\n"},
      {"text.htm", "{START}{QUIZ Quiz=q}{SECTION}\n{ASK Number=a}\n{ASK Number=t}{ENDSECTION}"
                   "{NOTES}{END}\n"},
      {"declared.htm", "<head><META http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=utf-8\"></head>{START}{QUIZ Quiz=q}{SECTION}{ASK Number=t}"
                       "{ENDSECTION}{NOTES}{END}\n"}},
     "choice.htm text.htm declared.htm",
     "text.htm:3:1: warning: the page has a question with a text box but declares no character "
     "set: what the learner types beyond ASCII comes back as &#...; entities\n"
     "  hint: declare one in the head of the page: <meta charset=\"utf-8\">\n"
     "declared.htm:1:1: warning: the page declares no viewport: phones lay it out 980 pixels "
     "wide and shrink it to fit\n"
     "  hint: declare one in the head of the page: <meta name=\"viewport\" "
     "content=\"width=device-width, initial-scale=1\">\n",
     0},
    {"tag names and styles",
     {{"s.qsc", "<question>a\n<QUESTION>b\n<ASK>Is 1<2 true?\n<ROW><STYLE>s\n<ENDROW>\n"
                "<ENDQUESTION>\n<QUESTION>c\n<ROW><STYLE>CS\n<ENDROW>\n<REMARK>mine\n"
                "<ENDQUESTION>\n"}},
     "s.qsc",
     "s.qsc:1:1: error: unknown tag <question> is skipped with its text\n"
     "  hint: did you mean QUESTION?\n"
     "s.qsc:2:1: error: the first row of question 'b' has no kind: the question is not marked\n"
     "  hint: give the first row a STYLE of S, M or E\n"
     "s.qsc:3:10: error: unknown tag <2 true?\\n<ROW> is skipped with its text\n"
     "  hint: a '<' inside a text is written &lt;\n"
     "s.qsc:4:13: error: STYLE 's' gives no flags: the row is a label row\n"
     "  hint: did you mean S?\n"
     "s.qsc:7:1: error: the first row of question 'c' has no kind: the question is not marked\n"
     "  hint: give the first row a STYLE of S, M or E\n"
     "s.qsc:8:13: error: STYLE 'CS' gives no flags: the row is a label row\n"
     "  hint: did you mean SC?\n",
     1},
    {"rows and questions",
     {{"s.qsc", "<QUESTION>m\n<ROW><STYLE>E\n<MATCH>yes\n<MATCH>no\n<STYLE>E\n<ENDROW>\n"
                "<PROMPT>late\n<ENDQUESTION>\n<QUESTION>m\n<ENDQUESTION>\n<ASK>x\n"
                "<ENDQUESTION>\n<ROW>"}},
     "s.qsc",
     "s.qsc:5:1: warning: STYLE after a second MATCH turns the extra row into a row of its own\n"
     "  hint: give the row's STYLE before its first MATCH\n"
     "s.qsc:7:1: error: <PROMPT> after the last <ENDROW> goes to a row that is not counted\n"
     "  hint: close the row with <ENDROW>\n"
     "s.qsc:9:1: warning: identifier 'm' is used again: one ASK shows both questions\n"
     "  hint: the first question 'm' is on line 1\n"
     "s.qsc:9:1: error: question 'm' has no rows\n"
     "  hint: close each row with <ENDROW>\n"
     "s.qsc:11:1: error: question without a <QUESTION> identifier: no ASK can name it\n"
     "s.qsc:11:1: error: the question has no rows\n"
     "  hint: close each row with <ENDROW>\n"
     "s.qsc:13:1: error: the file ends inside a question without <ENDQUESTION>: the question is "
     "dropped\n"
     "  hint: end it with <ENDQUESTION>\n",
     1},
    {"patterns",
     {{"s.qsc", "<QUESTION>p\n<ROW><STYLE>E\n<MATCH>(a|b)c\n<MATCH>x|(y\n<MATCH>[a|b]\n"
                "<MATCH>&lt;b>\n<MATCH>colou?r | [0-9]+\n<ENDROW>\n<ENDQUESTION>\n"}},
     "s.qsc",
     "s.qsc:3:8: warning: the first alternative '(a' holds pattern syntax: a learner who misses "
     "sees it as the expected answer\n"
     "  hint: begin the row's patterns with a right answer written out plainly (Paris|[Pp]aris, "
     "not [Pp]aris|Paris), or give the row a <SHOW> with the answer as the learner should see "
     "it (<SHOW>H+ for <MATCH>H\\+)\n"
     "s.qsc:3:10: error: '|' inside parentheses splits the pattern list into broken "
     "alternatives\n"
     "  hint: every '|' separates whole alternatives: write each one out in full (ac|bc, not "
     "(a|b)c)\n"
     "s.qsc:4:10: error: pattern list does not compile; nivaro stops with \"Faulty match "
     "expression: Unmatched ( or \\(\"\n"
     "s.qsc:5:10: error: '|' inside brackets splits the pattern list into broken alternatives\n"
     "  hint: every '|' separates whole alternatives: write each one out in full (ac|bc, not "
     "(a|b)c)\n"
     "s.qsc:6:8: warning: '&lt;' is not decoded in a MATCH text: it matches the 4 characters &lt; "
     "themselves\n"
     "  hint: '<' cannot stand in a MATCH text of the angle form; write the script in the bar "
     "form\n",
     1},
    {"delimiters in MATCH texts",
     {{"a.qsc", "<QUESTION>a\n<ROW><STYLE>E\n<MATCH>a<b\n<ENDROW>\n<ENDQUESTION>\n"},
      {"b.qsc", "|QUESTION|b\n|ROW||STYLE|E\n|MATCH|a&#124;b\n|ENDROW|\n|ENDQUESTION|\n"
                "|QUESTION|c\n|ROW||STYLE|E\n|MATCH|x|y\n|ENDROW|\n|ENDQUESTION|\n"}},
     "a.qsc b.qsc",
     "a.qsc:2:6: error: <STYLE> after the last <ENDROW> goes to a row that is not counted\n"
     "  hint: close the row with <ENDROW>\n"
     "a.qsc:3:9: error: '<' cannot stand in a MATCH text of an angle-form script: it starts a "
     "tag and cuts the pattern\n"
     "  hint: write the script in the bar form (|MATCH|...) to use '<' in patterns\n"
     "b.qsc:3:9: warning: '&#124;' is not decoded in a MATCH text: it matches the 6 characters "
     "&#124; themselves\n"
     "  hint: give each further alternative a MATCH tag of its own\n"
     "b.qsc:8:9: error: '|' cannot stand in a MATCH text of a bar-form script: it ends the text "
     "and cuts the pattern\n"
     "  hint: give each further alternative a |MATCH| tag of its own\n"
     "b.qsc:8:9: error: '|' in the text of |MATCH| starts a tag name, so the tags after it are "
     "read out of step and the file ends in a tag name; nivaro stops with \"Format error on "
     "input question script\"\n"
     "  hint: a '|' inside a text is written &#124;\n",
     1},
    {"answer examples",
     {{"a.qsc", "<QUESTION>capital\n<ROW><STYLE>E\n<INITIAL>type here\n<MATCH>Paris|[Pp]aris\n"
                "<ACCEPT>Paris\n<ACCEPT>Paris \n<REFUSE>paris\n<MATCH>Lyon\n<MARK>-1\n"
                "<ACCEPT>Lyon\n<REFUSE>Lyon\n<ACCEPT>type here\n<REFUSE>\n<ENDROW>\n<ACCEPT>x\n"
                "<ENDQUESTION>\n<QUESTION>any\n<ROW><STYLE>E\n<ACCEPT>anything\n"
                "<REFUSE>London\n<ENDROW>\n<ENDQUESTION>\n"},
      {"b.qsc", "|QUESTION|city\n|ROW||STYLE|S\n|PROMPT|Lyon\n|ACCEPT|Lyon\n|ENDROW|\n"
                "|ROW||STYLE|SE\n|PROMPT|Other\n|REFUSE|Paris\n|ENDROW|\n"
                "|ROW||STYLE|SEC\n|MATCH|colou?r\n|ACCEPT|color\n|MATCH|colr\n|MARK|-1\n"
                "|REFUSE|colr\n|ACCEPT|colr\n|REFUSE|colour\n|ACCEPT|colors\n|ENDROW|\n"
                "|ENDQUESTION|\n|QUESTION|m\n|ROW||STYLE|M\n|REFUSE|x\n|ENDROW|\n"
                "|ROW||STYLE|E\n|ACCEPT|y\n|ENDROW|\n|ENDQUESTION|\n"
                "|QUESTION|n\n|ROW||STYLE|SE\n|ACCEPT|z\n|ENDROW|\n|ENDQUESTION|\n"}},
     "a.qsc b.qsc",
     "a.qsc:6:9: error: ACCEPT 'Paris ' gets a cross: no pattern list of the question's text rows "
     "accepts it\n"
     "a.qsc:7:9: error: REFUSE 'paris' gets a tick: the MATCH on line 4 ('Paris|[Pp]aris') "
     "accepts it with mark 0\n"
     "a.qsc:10:9: error: ACCEPT 'Lyon' gets a cross: the MATCH on line 8 ('Lyon') accepts it "
     "with mark -1\n"
     "a.qsc:12:9: error: ACCEPT 'type here' is not marked: it is the box's initial text, which is "
     "no answer when sent back unchanged\n"
     "a.qsc:13:1: error: REFUSE '' is not marked: an empty box is no answer\n"
     "a.qsc:15:1: error: <ACCEPT> after the last <ENDROW> belongs to no text box: it is not "
     "tried\n"
     "  hint: put it before the <ENDROW> of its row\n"
     "a.qsc:20:9: error: REFUSE 'London' gets a tick: the row on line 18 has no MATCH, so it "
     "accepts every answer\n"
     "b.qsc:4:1: error: |ACCEPT| stands in a row without a text box: it is not tried\n"
     "  hint: an example belongs in a text row (STYLE E) or a radio row with a text box (STYLE "
     "SE or SEC), before its |ENDROW|\n"
     "b.qsc:11:8: warning: the first alternative 'colou?r' holds pattern syntax: a learner who "
     "misses sees it as the expected answer\n"
     "  hint: give the row a first MATCH with a right answer written out plainly (|MATCH|Paris "
     "before |MATCH|[Pp]aris), or a |SHOW| with the answer as the learner should see it "
     "(|SHOW|H+ for |MATCH|H\\+)\n"
     "b.qsc:16:9: error: ACCEPT 'colr' gets a cross: the MATCH on line 13 ('colr') accepts it "
     "with mark -1\n"
     "b.qsc:17:9: error: REFUSE 'colour' gets a tick: the MATCH on line 11 ('colou?r') accepts "
     "it with mark 0\n"
     "b.qsc:18:9: error: ACCEPT 'colors' gets a cross: neither the pattern list of its row nor "
     "those of the extra rows after it accept it\n"
     "b.qsc:21:1: error: question 'm' is multiple-choice but has no box marked correct: every "
     "answer gets the full score\n"
     "  hint: mark the boxes to tick with |STYLE|MC\n"
     "b.qsc:23:1: error: |REFUSE| stands in a row without a text box: it is not tried\n"
     "  hint: an example belongs in a text row (STYLE E) or a radio row with a text box (STYLE "
     "SE or SEC), before its |ENDROW|\n"
     "b.qsc:26:9: error: ACCEPT 'y' gets a cross: the question is multiple choice (by its first "
     "row), and that marking does not look at typed text\n"
     "b.qsc:29:1: error: question 'n' is single-choice but has no correct row\n"
     "  hint: mark the right choice with |STYLE|SC\n"
     "b.qsc:31:9: error: ACCEPT 'z' is not marked: the question has no correct row\n",
     1},
    {"tags after a MATCH",
     {{"a.qsc", "<QUESTION>a\n<ROW><STYLE>E\n<MATCH>a\n<ACCEPT>a\n<MATCH>b\n<REMARK>mine\n"
                "<MATCH>c\n<EXPLAN>x\n<MATCH>d\n<ACCPET>d\n<ENDROW>\n<ENDQUESTION>\n"}},
     "a.qsc",
     "a.qsc:8:1: error: unknown tag <EXPLAN> is skipped with its text\n"
     "  hint: did you mean EXPLAIN?\n"
     "a.qsc:10:1: error: unknown tag <ACCPET> is skipped with its text\n"
     "  hint: did you mean ACCEPT?\n",
     1},
    {"answer examples between questions, after the last one, and over more than one line (the "
     "blank lines after one are no part of it)",
     {{"a.qsc", "<REMARK>examples of every question\n<ACCEPT>Paris\n<QUESTION>a\n<ROW><STYLE>E\n"
                "<MATCH>Rome\n<ACCEPT>Rome\n<ENDROW>\n<ENDQUESTION>\n<REFUSE>Rome\n"
                "<QUESTION>b\n<ROW><STYLE>E\n<ACCEPT>any\n<ENDROW>\n<ENDQUESTION>\n"
                "<REMARK>the end\n<ACCEPT>Rome\n"},
      {"b.qsc", "|QUESTION|a\n|ROW||STYLE|E\n|MATCH|x\n|ENDROW|\n|ENDQUESTION|\n"
                "|REMARK|no question follows\n"},
      {"c.qsc", "|QUESTION|c\n|ROW||STYLE|E\n|MATCH|Paris\n|ACCEPT|Paris\nparis\n"
                "|REFUSE|Lyon\n\n|ACCEPT|PARIS\n\n\n|REFUSE|\n\n|ACCEPT|Paris\n|ENDROW|\n"
                "|ENDQUESTION|\n"}},
     "a.qsc b.qsc c.qsc",
     "a.qsc:2:1: error: <ACCEPT> stands outside a question: it is not tried\n"
     "  hint: put it in the row of its text box, before the <ENDROW> of that row\n"
     "a.qsc:9:1: error: <REFUSE> stands outside a question: it is not tried\n"
     "  hint: put it in the row of its text box, before the <ENDROW> of that row\n"
     "a.qsc:16:1: error: <ACCEPT> stands outside a question: it is not tried\n"
     "  hint: put it in the row of its text box, before the <ENDROW> of that row\n"
     "c.qsc:4:9: error: ACCEPT 'Paris\\nparis' holds a line break, which a text box does not "
     "take: it is not tried\n"
     "  hint: give each answer its own |ACCEPT| tag\n"
     "c.qsc:8:9: error: ACCEPT 'PARIS' gets a cross: no pattern list of the question's text rows "
     "accepts it\n"
     "c.qsc:11:9: error: REFUSE '' is not marked: an empty box is no answer\n",
     1},
    {"first alternatives that a learner who misses sees",
     {{"e.qsc", "<QUESTION>e\n<ROW><STYLE>E\n<MATCH>|[Pp]aris|Paris\n<MATCH>.*\n<ENDROW>\n"
                "<ROW><STYLE>+\n<MATCH>a\\.b\n<ENDROW>\n<ROW><STYLE>E\n<MATCH>3\\.14|pi\n"
                "<ENDROW>\n<ROW><STYLE>E\n<MATCH>New York|N(ew)? ?Y(ork)?\n<ENDROW>\n"
                "<ENDQUESTION>\n<QUESTION>s\n<ROW><STYLE>SE\n<MATCH>x+\n<ENDROW>\n"
                "<ROW><STYLE>SEC\n<MATCH>Rome\n<ENDROW>\n<ENDQUESTION>\n"}},
     "e.qsc",
     "e.qsc:3:9: warning: the first alternative '[Pp]aris' holds pattern syntax: a learner who "
     "misses sees it as the expected answer\n"
     "  hint: begin the row's patterns with a right answer written out plainly (Paris|[Pp]aris, "
     "not [Pp]aris|Paris), or give the row a <SHOW> with the answer as the learner should see "
     "it (<SHOW>H+ for <MATCH>H\\+)\n"
     "e.qsc:10:8: warning: the first alternative '3\\.14' holds pattern syntax: a learner who "
     "misses sees it as the expected answer\n"
     "  hint: begin the row's patterns with a right answer written out plainly (Paris|[Pp]aris, "
     "not [Pp]aris|Paris), or give the row a <SHOW> with the answer as the learner should see "
     "it (<SHOW>H+ for <MATCH>H\\+)\n",
     0},
    {"form of the file",
     {{"bar.qsc", "\n|QUESTION|a\n|ROW||STYLE|SC\n|ENDROW|\n|ENDQUESTION|\n"},
      {"crlf.qsc", "<QUESTION>a\r\n<ROW><STYLE>SC\r\n<ENDROW>\r\n<ENDQUESTION>\r\n"},
      {"before.qsc", "A remark.\nQUESTION>a\n<ROW><STYLE>SC\n<ENDROW>\n<ENDQUESTION>\n"},
      {"remark.qsc", "A remark, with &lt;b>markup&lt;/b>.\n" + okscript},
      {"empty.qsc", "only words\n"}},
     "bar.qsc crlf.qsc before.qsc remark.qsc empty.qsc",
     "bar.qsc:1:1: error: bar-form script does not begin with '|': nivaro reads it in the angle "
     "form\n"
     "  hint: remove the 1 byte before the first '|'\n"
     "crlf.qsc:1:12: error: CR LF line ends: every text keeps a carriage return, so STYLE letters "
     "are not recognised and identifiers do not match\n"
     "  hint: save the script with LF line ends\n"
     "before.qsc:1:1: warning: text before the first tag is skipped, and it holds what looks "
     "like a tag\n"
     "  hint: a tag begins with '<'; a remark there may hold no tag name written as a tag\n"
     "before.qsc:3:1: error: question without a <QUESTION> identifier: no ASK can name it\n"
     "empty.qsc:1:1: warning: the script holds no tag and so no question\n",
     1},
    {"limits of the loader",
     {{"many.qsc", questions(101)},
      {"rows.qsc", "<QUESTION>r\n" + repeat("<ROW><STYLE>M\n<ENDROW>\n", 32) +
                       "<ROW><STYLE>M\n<ENDROW>\n<ENDQUESTION>\n"},
      {"text.qsc", "<QUESTION>t\n<ASK>" + std::string(4097, 'x') + "\n<ENDQUESTION>\n"},
      {"exact.qsc", "<QUESTION>t\n<ASK>" + std::string(4096, 'x') + "<" + std::string(256, 'y') +
                        "><ROW><STYLE>M\n<ENDROW>\n<ENDQUESTION>\n"},
      {"name.qsc", "<QUESTION>n\n<" + std::string(257, 'y') + ">\n<ENDQUESTION>\n"},
      {"open.qsc", "<QUESTION"}},
     "many.qsc rows.qsc text.qsc exact.qsc name.qsc open.qsc",
     "many.qsc:401:1: error: more than 100 questions: this one and those after it are not read\n"
     "rows.qsc:66:6: error: more than 32 rows in one question (extra rows included); nivaro "
     "stops with \"Format error on input question script\"\n"
     "text.qsc:2:6: error: text of <ASK> longer than 4096 characters; nivaro stops with \"Format "
     "error on input question script\"\n"
     "exact.qsc:1:1: error: question 't' is multiple-choice but has no box marked correct: "
     "every answer gets the full score\n"
     "  hint: mark the boxes to tick with <STYLE>MC\n"
     "exact.qsc:2:4102: error: unknown tag <yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy...> is skipped with "
     "its text\n"
     "  hint: a '<' inside a text is written &lt;\n"
     "name.qsc:2:1: error: tag name longer than 256 characters; nivaro stops with \"Format error "
     "on input question script\"\n"
     "  hint: a '<' inside a text is written &lt;\n"
     "open.qsc:1:1: error: tag name not closed before the end of the file; nivaro stops with "
     "\"Format error on input question script\"\n"
     "  hint: a '<' inside a text is written &lt;\n",
     1},
    {"row tags beyond the STYLE letters, and answer examples on their rows",
     {{"t.qsc",
       "<QUESTION>n\n<ROW><STYLE>E\n<NUMBER>3,14.5\n<ENDROW>\n<ROW><STYLE>E\n<NUMBER>3:-1\n<NUMBER>5..1\n<ENDROW>\n<ROW><STYLE>M\n<NUMBER>3\n<UNIT>m\n<ENDROW>\n<ROW><STYLE>E\n<UNIT>m\n<NOCASE>\n<TRIM>\n<MATCH>x\n<ENDROW>\n<ROW><STYLE>E\n<UNIT>cm\nm\n<NUMBER>2\n<ENDROW>\n<ROW><STYLE>E<NOCASE><NUMBER>1\n<ENDROW>\n<ENDQUESTION>\n"},
      {"u.qsc",
       "<QUESTION>u\n<ROW><STYLE>E\n<SHOW>H+\n<MATCH>H\\+\n<ENDROW>\n<ROW><STYLE>E\n<MATCH>3\\.14|3,14\n<MATCH>caf[eé]\n<MATCH>Ärger\\w\n<MATCH>Ärger\n<ENDROW>\n<ROW><STYLE>E<UTF8>\n<MATCH>caf[eé]|Ä.\n<MATCH>3.1[0-9]\n<ENDROW>\n<ENDQUESTION>\n"},
      {"e.qsc",
       "<QUESTION>e\n<ROW><STYLE>E\n<NUMBER>9.81:0.05\n<UNIT>m/s\n<ACCEPT>9.8 m/s\n<ACCEPT>9.81\n<REFUSE>9.9 m/s\n<NUMBER>981:5\n<MARK>-1\n<REFUSE>981 m/s\n<ACCEPT>981 m/s\n<ENDROW>\n<ROW><STYLE>E\n<NOCASE><TRIM>\n<MATCH>new york\n<ACCEPT>New   York\n<REFUSE>NEW YORK\n<ENDROW>\n<ENDQUESTION>\n"}},
     "t.qsc u.qsc e.qsc",
     "t.qsc:3:9: error: NUMBER '3,14.5' is no number: it accepts no answer\n"
     "  hint: write the value V, V:T for V plus or minus T, or L..H for a range from L to H (3.14, 3.14:0.01, 85..100)\n"
     "t.qsc:6:9: error: NUMBER '3:-1' has a negative tolerance: it accepts no answer\n"
     "  hint: write the value V, V:T for V plus or minus T, or L..H for a range from L to H (3.14, 3.14:0.01, 85..100)\n"
     "t.qsc:7:9: error: NUMBER '5..1' is a range the wrong way round: it accepts no answer\n"
     "  hint: write the value V, V:T for V plus or minus T, or L..H for a range from L to H (3.14, 3.14:0.01, 85..100)\n"
     "t.qsc:10:1: error: <NUMBER> stands on a row without a text box: it is never used\n"
     "  hint: a number is typed into a text row (STYLE E) or a radio row with a text box (STYLE SE or SEC)\n"
     "t.qsc:11:1: error: <UNIT> stands on a row without a text box: it is never used\n"
     "  hint: a number is typed into a text row (STYLE E) or a radio row with a text box (STYLE SE or SEC)\n"
     "t.qsc:14:1: error: UNIT on a row without NUMBER: it is never used\n"
     "  hint: give the row its value with <NUMBER>\n"
     "t.qsc:20:7: error: UNIT 'cm\\nm' holds a line break: it stands for two units, neither of them this text\n"
     "  hint: give each spelling its own <UNIT> tag\n"
     "t.qsc:24:14: error: <NOCASE> on a row without MATCH: it changes nothing\n"
     "  hint: <NOCASE> and <TRIM> change how a row's MATCH patterns are tried\n"
     "u.qsc:7:8: warning: the first alternative '3\\.14' holds pattern syntax: a learner who misses sees it as the expected answer\n"
     "  hint: begin the row's patterns with a right answer written out plainly (Paris|[Pp]aris, not [Pp]aris|Paris), or give the row a <SHOW> with the answer as the learner should see it (<SHOW>H+ for <MATCH>H\\+)\n"
     "u.qsc:7:8: warning: pattern list '3\\.14|3,14' only spells numbers: the same value written otherwise (with a sign, more places, an exponent or blanks) is refused\n"
     "  hint: mark a number with <NUMBER>, with a tolerance if you like (<NUMBER>3.14:0.005)\n"
     "u.qsc:8:13: warning: a character beyond ASCII in brackets is matched byte by byte: the list takes one byte of it, so no answer that holds the character matches\n"
     "  hint: give the row <UTF8>, which matches characters of UTF-8 text\n"
     "u.qsc:9:8: warning: this pattern list spells characters beyond ASCII, but its '.' and '\\w' match one byte, not one such character\n"
     "  hint: give the row <UTF8>, which matches characters of UTF-8 text\n"
     "u.qsc:13:8: warning: the first alternative 'caf[eé]' holds pattern syntax: a learner who misses sees it as the expected answer\n"
     "  hint: begin the row's patterns with a right answer written out plainly (Paris|[Pp]aris, not [Pp]aris|Paris), or give the row a <SHOW> with the answer as the learner should see it (<SHOW>H+ for <MATCH>H\\+)\n"
     "e.qsc:6:9: error: ACCEPT '9.81' gets a cross: no pattern list or NUMBER of the question's text rows accepts it\n"
     "e.qsc:11:9: error: ACCEPT '981 m/s' gets a cross: the NUMBER on line 8 ('981:5') accepts it with mark -1\n"
     "e.qsc:17:9: error: REFUSE 'NEW YORK' gets a tick: the MATCH on line 15 ('new york') accepts it with mark 0\n",
     1},
    {"pattern lists that run away",
     {{"slow.qsc",
       "<QUESTION>r\n<ROW><STYLE>E\n<MATCH>ax|(.*)(.*)(.*)(.*)(.*)(.*)\\6\\5\\4\\3\\2\\1x\n<ACCEPT>ax\n"
       "<ENDROW>\n<ENDQUESTION>\n<QUESTION>n\n<ROW><STYLE>E\n<MATCH>7|" +
           repeat("((((((((7*)*)*)*)*)*)*)*)*", 40) + "\n<ENDROW>\n<ENDQUESTION>\n"}},
     "slow.qsc",
     "slow.qsc:3:8: error: this pattern list takes over 2 s to match an answer of 100 characters ('aaaaaaaaaaaa...'): nivaro stops the request with an error page, and a learner can type such an answer\n"
     "  hint: back references after repeats ((.*)\\1) and repeats of repeats make matching take time that grows exponentially with the answer\n"
     "slow.qsc:9:8: error: this pattern list takes over 2 s to compile: nivaro stops every request that marks its row with an error page\n"
     "  hint: simplify it: repeats of repeats ((a*)*) make the expression slow to compile\n",
     1},
    {"links, section prompts, values with blanks, marks, entities, questions not closed",
     {{"p.htm",
       "<html><head><meta charset=\"utf-8\"></head><body>{START}{QUIZ Quiz=q}\n<a href=\"/cgi-bin/nivaro?tutorial=p\">here</a> <a href=\"?seed=1&amp;tutorial=gone\">gone</a> <a href=\"https://example.org/?tutorial=x\">away</a>\n{SECTION}{ASK Number=first}{ASK Number=charge}\n{ENDSECTION Prompt=I have read it}\n{SECTION}Read on.{ENDSECTION Prompt=Next page}\n{END}</body></html>\n"},
      {"q.qsc",
       "<QUESTION>first\n<ROW><STYLE>SC\n<PROMPT>a\n<ENDROW>\n<QUESTION>charge\n<ROW><STYLE>E\n<MATCH>28&nbsp;g/mol|28 g/mol\n<MARK>1,5\n<MATCH>28\n<MARK>2\n<ACCEPT>28\n<ENDROW>\n<ENDQUESTION>\n<QUESTION>m\n<ROW><STYLE>M\n<PROMPT>a\n<ENDROW>\n<ENDQUESTION>\n"},
      {"bar.qsc",
       "|QUESTION|b\n|ASK|Is a|b here?\n|ROW||STYLE|SC\n|ENDROW|\n|ENDQUESTION|\n"}},
     "p.htm bar.qsc",
     "p.htm:1:7: warning: the page declares no viewport: phones lay it out 980 pixels wide and shrink it to fit\n"
     "  hint: declare one in the head of the page: <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
     "p.htm:2:77: warning: link to the tutorial page 'gone', which does not exist: gone.htm\n"
     "p.htm:3:22: error: no question 'first' in q.qsc: that question is not closed with ENDQUESTION, so the QUESTION on line 5 inside it replaced its identifier\n"
     "p.htm:4:13: warning: the Prompt of this {ENDSECTION} is never shown: a section that asks questions ends with the quiz's button, and once they are answered it ends without one\n"
     "  hint: leave the Prompt out, or end the section before its questions\n"
     "p.htm:4:22: error: the value of Prompt ends at the first blank: 'have read it' is read as parameters of their own\n"
     "  hint: quote a value that holds blanks: Prompt='I have read it'\n"
     "p.htm:5:42: error: the value of Prompt ends at the first blank: 'page' is read as a parameter of its own\n"
     "  hint: quote a value that holds blanks: Prompt='Next page'\n"
     "bar.qsc:2:10: error: '|' in the text of |ASK| starts a tag name, so the tags after it are read out of step and the file ends in a tag name; nivaro stops with \"Format error on input question script\"\n"
     "  hint: a '|' inside a text is written &#124;\n"
     "q.qsc:5:1: error: <QUESTION> inside question 'first' of line 1, which is not closed: the two are read as one question, under the identifier 'charge'\n"
     "  hint: close the question before it with <ENDQUESTION>\n"
     "q.qsc:7:10: warning: '&nbsp;' in a MATCH text is matched as its 6 characters, which no learner types\n"
     "  hint: write the character itself (a blank for &nbsp;)\n"
     "q.qsc:8:7: warning: MARK '1,5' is read as 1: what follows the number is ignored\n"
     "  hint: a mark is a number with a decimal point, such as 1.5 or -1\n"
     "q.qsc:9:8: warning: pattern list '28' only spells numbers: the same value written otherwise (with a sign, more places, an exponent or blanks) is refused\n"
     "  hint: mark a number with <NUMBER>, with a tolerance if you like (<NUMBER>3.14:0.005)\n"
     "q.qsc:10:7: warning: this extra row's MARK 2 is above the 1 of its own row: an answer that its pattern accepts scores more than the right answer\n"
     "  hint: give the extra row a lower MARK (a negative one for a known wrong answer)\n"
     "q.qsc:14:1: error: question 'm' is multiple-choice but has no box marked correct: every answer gets the full score\n"
     "  hint: mark the boxes to tick with <STYLE>MC\n",
     1},
    {"trying again: TRIES, HINT and PENALTY",
     {{"t.qsc", "<QUESTION>a\n"
                 "<TRIES>12\n"
                 "<HINT>never\n"
                 "<PENALTY>x\n"
                 "<ROW><STYLE>SC<ENDROW>\n"
                 "<ENDQUESTION>\n"
                 "<QUESTION>b\n"
                 "<TRIES>3\n"
                 "<HINT>one\n"
                 "<HINT>two\n"
                 "<HINT>three\n"
                 "<PENALTY>2\n"
                 "<ROW><STYLE>SC<MARK>2<ENDROW><ROW><STYLE>S<ENDROW>\n"
                 "<ENDQUESTION>\n"
                 "<QUESTION>c\n"
                 "<TRIES>1\n"
                 "<PENALTY>1\n"
                 "<ROW><STYLE>SC<ENDROW>\n"
                 "<ENDQUESTION>\n"
                 "<QUESTION>d\n"
                 "<TRIES>2\n"
                 "<HINT>fine\n"
                 "<PENALTY>1\n"
                 "<ROW><STYLE>SC<MARK>3<ENDROW>\n"
                 "<ENDQUESTION>\n"},
      {"b.qsc", "|QUESTION|e\n"
                 "|TRIES|9\n"
                 "|PENALTY|1\n"
                 "|ROW||STYLE|SC|ENDROW|\n"
                 "|ENDQUESTION|\n"}},
     "t.qsc b.qsc",
     "t.qsc:2:8: error: TRIES '12' is not a number of tries from 1 to 9: the question is marked at its first answer\n"
     "  hint: give the answers the learner may try, such as <TRIES>3\n"
     "t.qsc:3:1: error: <HINT> without <TRIES> above 1 is never shown: the question is marked at its first answer\n"
     "  hint: let the learner try again with <TRIES>2 or more\n"
     "t.qsc:4:1: warning: <PENALTY> without <TRIES> above 1 takes nothing: there is no earlier miss\n"
     "  hint: let the learner try again with <TRIES>2 or more\n"
     "t.qsc:4:10: error: PENALTY 'x' is not a whole number of marks: it is read as 0\n"
     "  hint: a penalty is the marks a right answer loses for each earlier miss, such as 1\n"
     "t.qsc:11:1: error: <HINT> number 3 is never shown: TRIES 3 allows 2 misses, each followed by one hint\n"
     "  hint: give at most 2 <HINT> tags, or more TRIES\n"
     "t.qsc:12:10: warning: PENALTY 2 takes the whole of the 2 marks of a right answer after one miss: every right answer but the first try's earns 0\n"
     "  hint: give a PENALTY below 2\n"
     "t.qsc:17:1: warning: <PENALTY> without <TRIES> above 1 takes nothing: there is no earlier miss\n"
     "  hint: let the learner try again with <TRIES>2 or more\n"
     "b.qsc:3:10: warning: PENALTY 1 takes the whole of the 1 mark of a right answer after one miss: every right answer but the first try's earns 0\n"
     "  hint: a question worth 1 mark leaves no room for a penalty: leave PENALTY out, or give the right row a higher MARK\n",
     1},
    {"files that cannot be checked", {{"q.qsc", okscript}}, "q.qsc missing.htm notes.txt", "", 2},
};

// The checker's standard output for ARGS, run in DIR with the environment settings ENV.
static std::string run(const std::string &dir, const std::string &args, int *status,
                       const char *env = "", const char *program = NIVARO_CHECK_BIN)
{
    // The single quotes let a directory name with blanks, & or angle brackets through, but not one
    // that holds a single quote. env sets the given NAME=value for this run alone and, given
    // nothing, just starts the program. The && keeps the checker from running in the wrong
    // directory when cd fails. Messages on standard error are thrown away and so never reach the
    // report.
    std::string command =
        "cd '" + dir + "' && env " + env + " '" + program + "' " + args + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    // Without a pipe the status is left as it was. Callers set it to -1 first, which is no exit
    // status, so a run that never started cannot pass for a good one.
    if (!p)
        return out;
    char block[4096];
    size_t n;
    // Reads to the end of the output before pclose: closing the pipe early could kill a checker
    // that is still writing and so change its status. The length is passed along, so zero bytes in
    // the output would be kept.
    while ((n = fread(block, 1, sizeof block, p)) > 0)
        out.append(block, n);
    // pclose waits for the shell and returns a wait status, not the exit code itself. The code can
    // be taken out of it only after a normal exit; anything else becomes -1, which none of the
    // tests expects.
    int raw = pclose(p);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// Treats the entries alike: clear the directory, write the files, run, compare. A failed setup
// ends the test, while a failed comparison is noted and the next case still runs, so one run shows
// all the mismatches.
TEST(Check, FaultyFiles)
{
    // The result is not looked at, because the directory may be there from an earlier run and the
    // mkdir -p below would make it in any case.
    mkdir(CHECK_TMP, 0755);
    int number = 0;
    for (const Case &c : cases) {
        // The directory is named by the position in the table, so a case put in the middle
        // renumbers those after it. The files stay there after the run and can be checked again by
        // hand.
        std::string dir = std::string(CHECK_TMP) + "/case" + std::to_string(number++);
        // What an earlier run left must go first, since a stray script beside a page could be read
        // by the checker and change the report. sub is made for every case, because fopen creates
        // files but no directories.
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/sub'").c_str()), 0);
        for (const File &f : c.files) {
            // Binary mode and an explicit length write the text as it stands, which the case with
            // CR LF line ends depends on.
            FILE *out = fopen((dir + "/" + f.name).c_str(), "wb");
            ASSERT_NE(out, nullptr) << f.name;
            fwrite(f.text.data(), 1, f.text.size(), out);
            // Closing flushes the buffered text. The checker is a separate process and would
            // otherwise find the file empty or cut short.
            fclose(out);
        }
        int status = -1;
        std::string report = run(dir, c.args, &status);
        // Compared as one string, so a missing finding, an extra one and a changed order all fail.
        // The title tells which entry it was.
        EXPECT_EQ(report, c.report) << c.title;
        // Needed beside the report, since warnings and errors differ in it and a refused file
        // leaves no line on standard output.
        EXPECT_EQ(status, c.status) << c.title;
    }
}

// A list whose memory, not its time, grows past the bound on a long answer: the checker built with
// a small memory bound and a large time bound (as the program nivaro-tightmatch is), so that the
// memory bound is met first however loaded the machine is. The sanitizer build bounds no memory.
TEST(Check, APatternListThatNeedsMoreMemoryThanTheBound)
{
    // The build with the sanitizer cannot give this finding, so the test counts as skipped, not as
    // passed. The question comes first, before any file is written.
    if (NIVARO_ASAN)
        GTEST_SKIP() << "the memory of matching is not bounded beside the sanitizer";
    // A name that the numbered case directories cannot take, so the tests do not remove each
    // other's files. mkdir -p also makes CHECK_TMP itself, so this test can run without
    // FaultyFiles before it.
    std::string dir = std::string(CHECK_TMP) + "/memory";
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    FILE *out = fopen((dir + "/mem.qsc").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fputs("<QUESTION>m\n<ROW><STYLE>E\n<MATCH>7|44|((4*)*)*\\2z\n<ACCEPT>7\n<ENDROW>\n<ENDQUESTION>\n", out);
    fclose(out);
    int status = -1;
    // The last argument picks the build with the small memory bound; the empty string before it
    // has to be written out because the arguments go by position. The 32 MB in the message are
    // part of the expected text, so another bound would need another text here.
    EXPECT_EQ(run(dir, "mem.qsc", &status, "", NIVARO_CHECK_TIGHT_BIN),
              "mem.qsc:3:8: error: this pattern list needs over 32 MB to match an answer of 1000 "
              "characters ('444444444444...'): nivaro stops the request with an error page, and a "
              "learner can type such an answer\n"
              "  hint: back references after repeats of repeats (((a*)*)*\\2) make the library keep "
              "state for every way to split the answer\n");
    // A list that runs into the bound counts as an error, not as a warning, because the program
    // would stop the learner's request.
    EXPECT_EQ(status, 1);
}

// Holds the example pages and scripts to the checker's rules: a new rule that objects to them
// fails here, and so does an edit to them that brings in a finding.
TEST(Check, ExampleTutorialIsClean)
{
    int status = -1;
    // Runs in the source tree itself, on the files as they are; unlike the other tests it clears
    // no directory and writes nothing first.
    std::string report = run(SOURCE_DIR "/root/tutorial",
                             "example.htm example2.htm example.qsc example2.qsc", &status);
    EXPECT_EQ(report, "");
    // The empty report alone proves little, since names that do not exist give one too, with
    // status 2. Only 0 shows that all four files were read.
    EXPECT_EQ(status, 0);
}

// A list whose joined expression takes the library far longer than the limit of 10 ms to
// compile: a repeated group that runs on across many alternatives that match the empty text
// (about 100 ms in an optimised build). The time itself varies, so the report is compared with
// its number of milliseconds left out.
TEST(Check, SlowPatternListIsReportedAtItsMatch)
{
    std::string list = "a( ?(b ? ?,( ?)+c(d?)" + repeat("| ", 16) + "|e+/?))+";
    std::string dir = std::string(CHECK_TMP) + "/slow";
    // Clears only this test's own directory; s.qsc is then the one file in it, so nothing else can
    // add to the report.
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    FILE *out = fopen((dir + "/s.qsc").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // The plain x in the first MATCH gives the row a right answer without pattern syntax, so the
    // slow list brings no finding about what a learner would be shown. The list goes in through
    // %s, so that its characters are not read as a format.
    fprintf(out, "<QUESTION>s\n<ROW><STYLE>E\n<MATCH>x\n<MATCH>%s\n<ENDROW>\n<ENDQUESTION>\n",
            list.c_str());
    fclose(out);
    int status = -1;
    std::string report = run(dir, "s.qsc", &status);
    // Looks for the one part of the report that changes from run to run. If " takes " is missing,
    // the search for " ms " starts at npos and fails too, and the two assertions end the test
    // before substr or erase could be called with such a position.
    std::string::size_type at = report.find(" takes ");
    std::string::size_type ms = report.find(" ms ", at);
    ASSERT_NE(at, std::string::npos) << report;
    ASSERT_NE(ms, std::string::npos) << report;
    // " takes " is 7 characters long, so the number begins at at + 7 and runs up to ms. It has to
    // lie above the limit of 10 that brings up the warning.
    EXPECT_GT(atoi(report.substr(at + 7, ms - at - 7).c_str()), 10) << report;
    // Done after the number has been read. Only the digits go; the blank on either side stays, so
    // "takes 103 ms" becomes "takes  ms" with two blanks, as in the text below.
    report.erase(at + 7, ms - at - 7);
    EXPECT_EQ(report,
              "s.qsc:4:8: warning: this pattern list takes  ms to compile, on every request that "
              "marks its row\n"
              "  hint: simplify it: repeats of repeats, and groups or brackets that run on across "
              "its '|'s, make the expression slow to compile\n"
              "s.qsc:4:29: error: '|' inside parentheses splits the pattern list into broken "
              "alternatives\n"
              "  hint: every '|' separates whole alternatives: write each one out in full (ac|bc, "
              "not (a|b)c)\n");
    // The slow list is only a warning. The status of 1 comes from the other finding, the '|'
    // inside parentheses.
    EXPECT_EQ(status, 1);
}

// Stands ready to write to a FIFO while the checker runs: a non-blocking open for writing succeeds
// only while a reader has the FIFO open, so `opened` tells that the checker opened it (and the
// text written lets a checker that waits for a writer go on).
struct FifoWriter {
    // Set before the thread starts and not changed after that, so the thread may read it without a
    // lock.
    std::string path;
    // Written by the destructor and read by the thread, hence atomic. The thread works through a
    // pointer to this object, which must therefore stay where it is; the atomic members rule out
    // copying and moving it.
    std::atomic<bool> stop{false};
    // Goes from false to true and is not set back, so the test can ask for it after the checker
    // has ended, however briefly the FIFO was open.
    std::atomic<bool> opened{false};
    // Holds no thread when the FIFO could not be made. That is how a constructor without a return
    // value reports its failure: the test asks whether t is joinable.
    std::thread t;

    explicit FifoWriter(const std::string &p) : path(p)
    {
        // mkfifo fails on a name that exists, so a leftover from a run that was cut short is
        // removed first. When there is nothing to remove the call fails without harm.
        unlink(path.c_str());
        if (mkfifo(path.c_str(), 0644) != 0)
            return;
        // Started last, when path, stop and opened all have their values, because the thread uses
        // them from its first turn on.
        t = std::thread([this] {
            while (!stop) {
                // Without a reader this open fails at once with ENXIO instead of waiting, so the
                // loop comes back to look at stop. A blocking open would hang here whenever the
                // checker leaves the FIFO alone, as it should, and the join in the destructor
                // would hang with it.
                int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    // Set before the text is written: a checker that waits for the text cannot end
                    // before the flag is up, so the test does not read it too early.
                    opened = true;
                    // A whole valid script, so that a checker which did open the FIFO has
                    // something to read and the test ends with a failure instead of a hang. The
                    // text is far smaller than the buffer of a pipe, so the write into the empty
                    // FIFO does not wait for the reader.
                    ssize_t n = write(fd, okscript.data(), okscript.size());
                    (void)n;
                    // The reader sees the end of its input only once the writing end is closed.
                    close(fd);
                }
                // A blocking open for reading waits until a writer comes, so it cannot slip
                // through between two tries 20 ms apart. The pause keeps the loop from taking up a
                // processor while nothing happens.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoWriter()
    {
        // Has to come before the join, which would otherwise wait for a loop that does not end.
        // The thread sees it after its current pause at the latest.
        stop = true;
        // Joining where no thread was started would throw, and destroying a thread object that
        // still holds a running thread would end the whole program. The question and the join
        // cover both.
        if (t.joinable())
            t.join();
        // Removed only after the join, since the thread may try to open the path until then. The
        // name is free again for the next FifoWriter.
        unlink(path.c_str());
    }
};

// A FIFO among the files, named on the command line or as a page's script, is refused at once
// as the program refuses it: opening it for reading would wait for a writer forever.
TEST(Check, FifoIsRefusedWithoutWaiting)
{
    std::string dir = std::string(CHECK_TMP) + "/fifo";
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    FILE *out = fopen((dir + "/p.htm").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Used by the third run only. Its script q.qsc is not written as a file: the FIFO takes that
    // name.
    fputs("{START}{QUIZ Quiz=q}{ASK Number=a}{END}\n", out);
    fclose(out);
    // A FIFO named on the command line is a file that cannot be checked: status 2, with nothing on
    // standard output. Reached through a page it is a finding about that page, so the status is 1,
    // and its place is the value of Quiz: {START} takes 7 columns and "{QUIZ Quiz=" the next 11,
    // which puts the q in column 19.
    struct {
        const char *fifo, *args, *report;
        int status;
    } runs[] = {
        {"f.htm", "f.htm", "", 2},
        {"q.qsc", "q.qsc", "", 2},
        {"q.qsc", "p.htm",
         "p.htm:1:19: error: question script q.qsc cannot be read: not a regular file\n", 1},
    };
    for (auto &r : runs) {
        // Lives for one turn of the loop, so its thread has stopped and its FIFO is gone before
        // the next run puts its own in place. q.qsc is used twice in a row.
        FifoWriter fifo(dir + "/" + r.fifo);
        // Without the FIFO the file would simply be missing, and the first two runs would still
        // give an empty report and status 2, for the wrong reason.
        ASSERT_TRUE(fifo.t.joinable()) << "mkfifo " << fifo.path;
        int status = -1;
        // Returns even when the checker does open the FIFO, because the writer's text lets it go
        // on; the mistake then shows in the checks and not as a test that never ends.
        EXPECT_EQ(run(dir, r.args, &status), r.report) << r.args;
        EXPECT_EQ(status, r.status) << r.args;
        // The right report is not enough: the checker could open the FIFO first and refuse it
        // afterwards. What kind of file it is has to be found out without opening it.
        EXPECT_FALSE(fifo.opened) << r.args << ": the checker opened the FIFO " << r.fifo;
    }
}

// The report as one HTML document (--html): each case's document from its "<h2>Pages</h2>" on,
// compared whole, and what comes before it: the CGI header exactly when GATEWAY_INTERFACE is
// set, then the document's head with the tutorial directory, escaped, in its title.
struct HtmlCase {
    // Printed with the failures of this case, together with the report or its head where a part of
    // it is not found.
    const char *title;
    std::vector<File> files;
    // Empty, or one NAME=value. The test takes a value here as the sign that a CGI header must
    // come first, so only GATEWAY_INTERFACE fits.
    const char *env;   // set for the run
    // Shell words as in Case. The names with a blank, an & or angle brackets carry single quotes
    // of their own, since the shell would otherwise split or interpret them.
    const char *args;  // after --html
    // Added to the real path of the case's directory to give the path in the title: empty when the
    // argument is --tutorial . and /sub when it is --tutorial sub/. It has no slash at the end,
    // although the argument has one.
    const char *tutorial;  // the tutorial directory within the case's
    // This part of the document holds nothing that depends on where the test directory lies, so it
    // can be written out in full. It includes the closing tags, which shows that the document was
    // finished.
    const char *body;  // from "<h2>Pages</h2>" to the end
    // As in Case, with 2 going before 1: the first entry has an error in q.qsc and also names
    // gone.htm, which does not exist, and expects 2. The document is printed all the same.
    int status;
};

// The first entry shows how names become addresses: .htm is dropped, unless the rest of the name
// holds a dot, as in a.b.htm, while .html stays; a blank becomes %20 and the two bytes of á become
// %C3%A1. In the text of a finding a byte that is not UTF-8, such as \xe9, appears as the entity
// for 233, valid UTF-8 stays as it is, and a control byte is spelt out as \x01. Pages that the
// program would not open are listed without a link, each with its reason.
static const HtmlCase htmlcases[] = {
    {"escaping, page addresses and a script's pages",
     {{"q.qsc", "<QUESTION>a\n<ROW><STYLE>S\n<ENDROW>\n<ENDQUESTION>\n"},
      {"sub/m á.htm", "{START}{QUIZ Quiz=q}{SECTION}{ASK Number=a}{ENDSECTION}\n"
                      "{SECTION <b>&\"x' caf\xe9 caf\xc3\xa9\x01}{ENDSECTION}\n{END}\n"},
      {"a.b.htm", "{START}{END}\n"},
      {"x.html", "{START}{QUIZ Quiz=q}{SECTION}{ASK Number=a}{ENDSECTION}{END}\n"},
      {"a..b.htm", "{START}{END}\n"},
      {"k.qsc.htm", "{START}{END}\n"},
      {"sub/.hidden.htm", "{START}{END}\n"}},
     "",
     "--tutorial . 'sub/m á.htm' a.b.htm x.html a..b.htm k.qsc.htm sub/.hidden.htm q.qsc "
     "gone.htm",
     "",
     "<h2>Pages</h2>\n"
     "<ul id=\"pages\">\n"
     "<li><a href=\"/cgi-bin/nivaro?tutorial=sub/m%20%C3%A1\">sub/m á.htm</a> <span "
     "class=\"note\">(1 warning)</span></li>\n"
     "<li><a href=\"/cgi-bin/nivaro?tutorial=a.b.htm\">a.b.htm</a></li>\n"
     "<li><a href=\"/cgi-bin/nivaro?tutorial=x.html\">x.html</a></li>\n"
     "<li>a..b.htm <span class=\"note\">cannot be opened: the program reads &#39;..&#39; in a "
     "page name as &#39;__&#39;; rename it</span></li>\n"
     "<li>k.qsc.htm <span class=\"note\">cannot be opened: the program takes a name holding "
     "&#39;.qsc&#39; for a copy of a script; rename it</span></li>\n"
     "<li>sub/.hidden.htm <span class=\"note\">cannot be opened: the program refuses a name with "
     "a part that begins with a dot</span></li>\n"
     "</ul>\n"
     "<h2>Findings</h2>\n"
     "<p id=\"summary\">1 error and 1 warning; 1 file could not be checked.</p>\n"
     "<ul class=\"findings\" id=\"unread\">\n"
     "<li class=\"error\"><strong class=\"error\">cannot be checked</strong>: gone.htm: No such "
     "file or directory</li>\n"
     "</ul>\n"
     "<section class=\"file\">\n"
     "<h3><a href=\"/cgi-bin/nivaro?tutorial=sub/m%20%C3%A1\">sub/m á.htm</a></h3>\n"
     "<ul class=\"findings\">\n"
     "<li class=\"warning\"><a class=\"where\" href=\"/cgi-bin/nivaro?tutorial=sub/m%20%C3%A1\">"
     "sub/m á.htm:2:10</a>: <strong class=\"warning\">warning</strong>: SECTION takes no "
     "parameters: &#39;&lt;b&gt;&amp;&quot;x&#39; caf&#233; café\\x01&#39; is ignored</li>\n"
     "</ul>\n"
     "</section>\n"
     "<section class=\"file\">\n"
     "<h3>q.qsc</h3>\n"
     "<p class=\"note\">used by <a href=\"/cgi-bin/nivaro?tutorial=sub/m%20%C3%A1\">sub/m "
     "á.htm</a>, <a href=\"/cgi-bin/nivaro?tutorial=x.html\">x.html</a></p>\n"
     "<ul class=\"findings\">\n"
     "<li class=\"error\"><span class=\"where\">q.qsc:1:1</span>: <strong "
     "class=\"error\">error</strong>: question &#39;a&#39; is single-choice but has no correct "
     "row<div class=\"hint\">hint: mark the right choice with &lt;STYLE&gt;SC</div></li>\n"
     "</ul>\n"
     "</section>\n"
     "</body>\n</html>\n",
     2},
    {"a clean folder, run as a CGI program",
     {{"q.qsc", okscript}, {"sub/p.htm", "{START}{QUIZ Quiz=q}{SECTION}{ASK Number=a}"
                                          "{ENDSECTION}{END}\n"}},
     "GATEWAY_INTERFACE=CGI/1.1",
     "--tutorial . sub/p.htm q.qsc",
     "",
     "<h2>Pages</h2>\n"
     "<ul id=\"pages\">\n"
     "<li><a href=\"/cgi-bin/nivaro?tutorial=sub/p\">sub/p.htm</a></li>\n"
     "</ul>\n"
     "<h2>Findings</h2>\n"
     "<p id=\"summary\">No findings: nivaro-check finds nothing to report.</p>\n"
     "</body>\n</html>\n",
     0},
    // Pages named below the tutorial directory: their names within it. A finding's place is the
    // file as named.
    {"the tutorial directory given above the pages, and a page outside it",
     {{"sub/p.htm", "{START}\n{SECTON}{END}\n"}, {"o.htm", "{START}{END}\n"}},
     "",
     "--tutorial sub/ sub/p.htm o.htm",
     "/sub",
     "<h2>Pages</h2>\n"
     "<ul id=\"pages\">\n"
     "<li><a href=\"/cgi-bin/nivaro?tutorial=p\">sub/p.htm</a> <span class=\"note\">(1 "
     "error)</span></li>\n"
     "<li>o.htm <span class=\"note\">cannot be opened: it lies outside the tutorial "
     "directory</span></li>\n"
     "</ul>\n"
     "<h2>Findings</h2>\n"
     "<p id=\"summary\">1 error and 0 warnings.</p>\n"
     "<section class=\"file\">\n"
     "<h3><a href=\"/cgi-bin/nivaro?tutorial=p\">sub/p.htm</a></h3>\n"
     "<ul class=\"findings\">\n"
     "<li class=\"error\"><a class=\"where\" href=\"/cgi-bin/nivaro?tutorial=p\">sub/p.htm:2:1"
     "</a>: <strong class=\"error\">error</strong>: &#39;{SECTON&#39; is not a directive; it is "
     "shown as page text<div class=\"hint\">hint: did you mean {SECTION}?</div></li>\n"
     "</ul>\n"
     "</section>\n"
     "</body>\n</html>\n",
     1},
    {"file names that need escaping in the text and encoding in the address",
     {{"sub/<b>&\"x\".htm", "{START}\n{SECTON}{END}\n"}, {"a b+c%.html", "{START}{END}\n"}},
     "",
     "--tutorial . 'sub/<b>&\"x\".htm' 'a b+c%.html'",
     "",
     "<h2>Pages</h2>\n"
     "<ul id=\"pages\">\n"
     "<li><a href=\"/cgi-bin/nivaro?tutorial=sub/%3Cb%3E%26%22x%22\">sub/&lt;b&gt;&amp;&quot;x&quot;"
     ".htm</a> <span class=\"note\">(1 error)</span></li>\n"
     "<li><a href=\"/cgi-bin/nivaro?tutorial=a%20b%2Bc%25.html\">a b+c%.html</a></li>\n"
     "</ul>\n"
     "<h2>Findings</h2>\n"
     "<p id=\"summary\">1 error and 0 warnings.</p>\n"
     "<section class=\"file\">\n"
     "<h3><a href=\"/cgi-bin/nivaro?tutorial=sub/%3Cb%3E%26%22x%22\">sub/&lt;b&gt;&amp;&quot;x&quot;"
     ".htm</a></h3>\n"
     "<ul class=\"findings\">\n"
     "<li class=\"error\"><a class=\"where\" href=\"/cgi-bin/nivaro?tutorial=sub/%3Cb%3E%26%22x%22\">"
     "sub/&lt;b&gt;&amp;&quot;x&quot;.htm:2:1</a>: <strong class=\"error\">error</strong>: "
     "&#39;{SECTON&#39; is not a directive; it is shown as page text<div class=\"hint\">hint: did "
     "you mean {SECTION}?</div></li>\n"
     "</ul>\n"
     "</section>\n"
     "</body>\n</html>\n",
     1},
    {"nothing named: a folder without pages", {}, "GATEWAY_INTERFACE=CGI/1.1", "--tutorial .", "",
     "<h2>Pages</h2>\n"
     "<p id=\"pages\">No pages (.htm, .html) yet.</p>\n"
     "<h2>Findings</h2>\n"
     "<p id=\"summary\">No findings: nivaro-check finds nothing to report.</p>\n"
     "</body>\n</html>\n",
     0},
};

// Prepares and runs its cases as FaultyFiles does, then splits the document in two. The part from
// the list of pages on is compared whole; the part before it holds the path of the test directory
// and is checked piece by piece.
TEST(Check, HtmlReport)
{
    mkdir(CHECK_TMP, 0755);
    int number = 0;
    for (const HtmlCase &c : htmlcases) {
        // A directory whose name needs escaping in the document's title.
        std::string dir = std::string(CHECK_TMP) + "/html" + std::to_string(number++) + "&<x>";
        // The single quotes matter here, since the shell would take the & and the angle brackets
        // in the directory's name as operators.
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/sub'").c_str()), 0);
        for (const File &f : c.files) {
            FILE *out = fopen((dir + "/" + f.name).c_str(), "wb");
            ASSERT_NE(out, nullptr) << f.name;
            fwrite(f.text.data(), 1, f.text.size(), out);
            fclose(out);
        }
        int status = -1;
        // --html goes first, so the entries hold only what differs between them. This is the one
        // call that passes a setting for the environment.
        std::string report = run(dir, std::string("--html ") + c.args, &status, c.env);
        std::string::size_type body = report.find("<h2>Pages</h2>\n");
        // Has to end the test, not just note a failure: substr throws when it is given npos as its
        // start.
        ASSERT_NE(body, std::string::npos) << c.title << "\n" << report;
        EXPECT_EQ(report.substr(body), c.body) << c.title;
        EXPECT_EQ(status, c.status) << c.title;

        // The title must show the directory with symbolic links and relative parts resolved, while
        // CHECK_TMP may reach it through such a link. realpath needs a buffer of PATH_MAX bytes,
        // which is 4096 on Linux, and a path that exists, so this comes after the directory is
        // made.
        char real[4096];
        ASSERT_NE(realpath(dir.c_str(), real), nullptr);
        std::string shown = std::string(real) + c.tutorial;
        // Puts the escaped form in place of the four characters that end the directory's name.
        // rfind takes the last occurrence, the one this test added, and a /sub after it stays as
        // it is. The rest of the path is used unchanged, so it may hold no character that needs
        // escaping.
        shown.replace(shown.rfind("&<x>"), 4, "&amp;&lt;x&gt;");
        std::string head = report.substr(0, body);
        // The empty line is what ends a CGI header. Without the setting the document has to begin
        // with its very first byte.
        std::string header = c.env[0] ? "Content-Type: text/html; charset=utf-8\n\n" : "";
        // 16 is the length of the doctype line with its line end. Comparing from position 0 shows
        // that nothing stands before the header, or before the doctype when there is no header.
        EXPECT_EQ(head.substr(0, header.size() + 16), header + "<!DOCTYPE html>\n") << c.title;
        EXPECT_NE(head.find("<meta charset=\"utf-8\">"), std::string::npos) << c.title;
        // The whole title is looked for, which also catches a path that is escaped twice or left
        // relative.
        EXPECT_NE(head.find("<title>Tutorial " + shown + "</title>"), std::string::npos)
            << c.title << "\n" << head;
        // The title check would not notice a second, unescaped copy of the path elsewhere in the
        // head. The rest of the document needs no such search, as it is compared in full.
        EXPECT_EQ(head.find("<x>"), std::string::npos) << c.title;
    }
}
