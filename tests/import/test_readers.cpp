// Unit tests of nivaro-import's readers and writer: for every rule a small bank, read by the
// GIFT or the Moodle XML reader, and the question it gives written out in full.
#include <ctype.h>
#include <gtest/gtest.h>

#include "casename.h"

#include <string>
#include <vector>

#include "../../import/import.h"

// A question as one line: kind, name, text, answers (=right, ~wrong, fraction, feedback), general
// feedback, what is approximated and why it is left out.
static std::string summary(const BankQuestion &q)
{
    // Indexed by the number of the kind, so the order of these words must follow the values 1 to 6
    // that the kind constants have; a kind added or moved in between would make the expected lines
    // below name the wrong one.
    static const char *const kinds[] = {"?", "single", "multiple", "truefalse", "short", "numerical", "other"};
    // A kind outside 1 to 6 is shown as "?" rather than read past the end of the table, so a
    // question whose kind was not set fails its comparison with a readable line.
    std::string s = std::string(kinds[q.kind >= 1 && q.kind <= 6 ? q.kind : 0]);
    s += " [" + q.name + "] " + q.text;
    for (const BankAnswer &a : q.answers) {
        // The sign is the reader's own flag, and in the expected lines it is set only for choice
        // and true/false questions. A full short answer still prints as ~Nazareth(100), so for
        // short and numerical answers the fraction, not the sign, tells right from wrong.
        s += std::string(" ") + (a.correct ? "=" : "~");
        // The same two numbers mean different things by form: for a range they are the low and the
        // high end, printed 1..5, and for a tolerance the value and its allowed distance, printed
        // 3.14:0.01. A catch-all numerical answer has no number to show and prints as *. Other
        // answers carry text, so there a * comes from the text itself.
        if (a.num == NUM_RANGE)
            s += numbertext(a.value) + ".." + numbertext(a.second);
        else if (a.num == NUM_TOLERANCE)
            s += a.wildcard ? "*" : numbertext(a.value) + ":" + numbertext(a.second);
        else
            s += a.text;
        // The fraction is in percent, -100 to 100, and is printed even when it is 0, so a partial
        // credit such as ~b(50) can't be mistaken for a plain wrong choice.
        s += "(" + numbertext(a.fraction) + ")";
        if (!a.feedback.empty())
            s += "#" + a.feedback;
    }
    // From here on a part is printed only if the question has it, each with a mark of its own, so
    // that short expected lines also assert that nothing else was read.
    if (!q.general.empty())
        s += " ####" + q.general;
    if (q.usecase)
        s += " usecase";
    for (const std::string &h : q.hints)
        s += " ?" + h;
    // Zero prints nothing, so a missing penalty, a penalty of 0 and one refused as out of range
    // look the same here: the bank with 1.5 expects the bare line "truefalse [] U =True(100)".
    if (q.penalty != 0)
        s += " -" + numbertext(q.penalty);
    // Two marks keep two kinds of notes apart: ~~ is for what is carried over in a changed form,
    // ~! for what is not carried over at all. Neither by itself keeps a question out of the
    // script.
    for (const std::string &a : q.approximated)
        s += " ~~" + a;
    for (const std::string &d : q.dropped)
        s += " ~! " + d;
    for (const BankFile &f : q.files) {
        s += " [file " + f.name + ":";
        // A zero byte is spelled as the two characters \0, because the expected lines are built
        // from C literals, which end at the first real zero byte. The file with the base64 text
        // AAAA decodes to three zero bytes and so shows as \0\0\0.
        for (char c : f.bytes)
            s += c == '\0' ? std::string("\\0") : std::string(1, c);
        s += "]";
    }
    // A question that is left out is still returned by the reader with whatever was read of it;
    // only a non-empty reason tells it from one that can be written. That is why the reason comes
    // last, after the answers and files.
    if (!q.leftout.empty())
        s += " !! " + q.leftout;
    return s;
}


// One bank and what must be read from it, shared by the GIFT and the Moodle suites. The test
// bodies compare the whole list of questions, so a question too many or too few fails just as a
// wrong one does.
struct ReadCase {
    // Not used by the test bodies; the instantiations hand casename to googletest to name the
    // cases, and googletest needs those names to be unique within a suite.
    const char *title;
    // For GIFT this is the complete text of the bank. For Moodle it is only what stands inside the
    // quiz element, as the test adds the head and the closing tag.
    const char *bank;
    std::vector<std::string> questions;  // summary of each question read
    // Both count from 1. Checking only the last question also covers what lies before it, since a
    // miscounted line in an earlier question, remark or blank line would shift this one too. For
    // Moodle the two lines of the head are counted as well.
    long line, column;                    // where the last question begins
};

static const ReadCase giftcases[] = {
    {"single choice with feedback and general feedback",
     "Who? {~Grant#no =nobody#yes ####Think.}",
     {"single [] Who? ~Grant(0)#no =nobody(100)#yes ####Think."}, 1, 1},
    {"missing word: a blank where the braces stood",
     "Grant is {~buried =entombed} in the tomb.",
     {"single [] Grant is _____ in the tomb. ~buried(0) =entombed(100)"}, 1, 1},
    {"true/false: the first feedback for the wrong choice, the second for the right one",
     "Sky is blue.{T}\n\nGrass is red.{FALSE#wrong#right}",
     {"truefalse [] Sky is blue. =True(100) ~False(0)",
      "truefalse [] Grass is red. ~True(0)#wrong =False(100)#right"}, 3, 1},
    {"multiple answer: choices of positive weight are right",
     "Primes? {~%50%2 ~%50%3 ~%-100%4#no}",
     {"multiple [] Primes? =2(50) =3(50) ~4(-100)#no"}, 1, 1},
    {"partial credit on a wrong choice of a single choice",
     "Q {=a ~%50%b ~c}",
     {"single [] Q =a(100) ~b(50) ~c(0)"}, 1, 1},
    {"short answer with a partial answer",
     "Town? {=Nazareth#Yes =%75%Nazereth#Spelling}",
     {"short [] Town? ~Nazareth(100)#Yes ~Nazereth(75)#Spelling"}, 1, 1},
    {"short answer of one answer without '='",
     "One in words? {One}",
     {"short [] One in words? ~One(100)"}, 1, 1},
    {"numerical: tolerance, exact, range, several answers",
     "A {#3.14:0.01}\n\nB {#-1}\n\nC {#1..5}\n\nD {#\n =1822:0 #Right\n =%50%1822:2 #Close\n}",
     {"numerical [] A ~3.14:0.01(100)", "numerical [] B ~-1:0(100)",
      "numerical [] C ~1..5(100)", "numerical [] D ~1822:0(100)#Right ~1822:2(50)#Close"},
     7, 1},
    {"escapes decoded",
     "::a\\:b::Esc \\~ \\= \\# \\{ \\} \\\\ x\\ny {=\\=\\~}",
     {"short [a:b] Esc ~ = # { } \\ x<br>y ~=~(100)"}, 1, 1},
    {"[html] kept, [plain] escaped, [moodle] as HTML, [markdown] escaped and approximated",
     "[html]<b>B</b> {T}\n\n[plain]<b>B</b> & {T}\n\n[moodle]<i>{T}\n\n[markdown]*m* <x> {T}",
     {"truefalse [] <b>B</b> =True(100) ~False(0)",
      "truefalse [] &lt;b&gt;B&lt;/b&gt; &amp; =True(100) ~False(0)",
      "truefalse [] <i></i> =True(100) ~False(0)",
      "truefalse [] *m* &lt;x&gt; =True(100) ~False(0) ~~[markdown] text is written as plain text"},
     7, 1},
    {"remarks and categories are no questions; the place is that of the question's first line",
     "// remark\n$CATEGORY: top/x\n\n// another\n  ::n:: Q {T}\n",
     {"truefalse [n] Q =True(100) ~False(0) ~! it begins the category 'top/x', which is not kept: "
      "the questions of every category go into one script"}, 5, 3},
    {"kinds that are left out",
     "Essay? {}\n\nMatch {=a -> 1 =b -> 2}\n\n::d::Just a text.\n\nOpen {=a\n\nTwo {=a} and {=b}",
     {"other [] Essay? !! an essay question, which a script cannot mark",
      "other [] Match !! a matching question, which a script cannot mark",
      "other [d] Just a text. !! a description without answers, which a script does not ask",
      "other []  !! the answers' '{' is never closed with '}'",
      "other []  !! more than one answer block (an embedded-answers question)"},
     9, 1},
    {"a choice with '->' in it is a choice, not a matching pair",
     "How? {~a -> b =c -> d}",
     {"single [] How? ~a -&gt; b(0) =c -&gt; d(100)"}, 1, 1},
    {"a link into the files of the Moodle a bank came from is left out",
     "[html]<img src=\"@@PLUGINFILE@@/a.png\"> {T}\n\nQ {=a#see @@PLUGINFILE@@/b.png}",
     {"truefalse [] <img src=\"@@PLUGINFILE@@/a.png\"> =True(100) ~False(0) !! it links an image "
      "or file of the Moodle it came from (@@PLUGINFILE@@), which a GIFT file does not carry",
      "short [] Q ~a(100)#see @@PLUGINFILE@@/b.png !! it links an image or file "
      "of the Moodle it came from (@@PLUGINFILE@@), which a GIFT file does not carry"}, 3, 1},
    {"numerical '~' answers: refused numbers, and feedback for every other answer",
     "::Q5:: What is a number from 1 to 5? {#3:2~#Completely wrong}\n\n"
     "N {#=3:1#Yes ~2#Close, but no ~%-50%9}",
     {"numerical [Q5] What is a number from 1 to 5? ~3:2(100) ~*(0)#Completely wrong",
      "numerical [] N ~3:1(100)#Yes ~2:0(0)#Close, but no ~9:0(-50)"}, 3, 1},
    // GIFT's default format is Moodle's auto-format: HTML as Moodle shows it, line breaks as
    // <br>, and nothing that runs.
    {"text in Moodle's auto-format is HTML without what runs",
     "Speed of <b>light</b> & 2 < 3?\nIn <span onclick=\"x()\" style=\"color:red\">km/s</span>"
     "<script>alert(1)</script> <a href=\"javascript:x()\">x</a> {=c#<img src\\=\"data:image/png;base64,AA\">}",
     {"short [] Speed of <b>light</b> &amp; 2 &lt; 3?<br>In <span style=\"color:red\">km/s</span> "
      "<a>x</a> ~c(100)#<img src=\"data:image/png;base64,AA\"> ~! its text in Moodle's auto-format "
      "is written as HTML without the attribute onclick, <script> and a link that runs code in href, "
      "which a page must not run"}, 1, 1},
    {"a numerical answer that is no number is left out",
     "N {#abc}\n\nW {#=1 =%150%2}",
     {"numerical [] N !! 'abc' is not a number, V:T or L..H",
      "numerical [] W ~1:0(100) !! a weight outside -100% to 100%"}, 3, 1},
};

// The prefix of the instantiation makes this suite Rules/Gift at run time. The plain TEST of the
// same name further down doesn't use this class and belongs to a separate suite called Gift, so
// the two can share the word.
class Gift : public testing::TestWithParam<ReadCase> {};
TEST_P(Gift, Reads)
{
    const ReadCase &c = GetParam();
    std::vector<BankQuestion> got;
    std::string why;
    // Nothing after this makes sense without a parsed bank, so a refusal ends the case at once and
    // prints the reader's reason.
    ASSERT_EQ(readgift(c.bank, &got, &why), 1) << why;
    std::vector<std::string> lines;
    for (const BankQuestion &q : got)
        lines.push_back(summary(q));
    // An EXPECT, so that the place of the last question is still checked and reported when the
    // texts differ.
    EXPECT_EQ(lines, c.questions);
    // Taking back() of an empty vector is undefined, so an empty result has to stop the case here.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().line, c.line);
    EXPECT_EQ(got.back().column, c.column);
}
INSTANTIATE_TEST_SUITE_P(Rules, Gift, testing::ValuesIn(giftcases), casename<ReadCase>);

// Prose is refused only when the whole bank has no answers in braces. The same kind of text beside
// real questions is read as a description: "::d::Just a text." in the table above gives a question
// of kind other.
TEST(Gift, RefusesWhatIsNoGift)
{
    static const char *const notgift[] = {"", "just prose\nover two lines\n", "// only a remark\n"};
    for (const char *bank : notgift) {
        std::vector<BankQuestion> got;
        std::string why;
        // The reader tells a refusal by returning 0 with a reason, and the same reason holds for
        // an empty bank, for prose and for a lone remark. EXPECT lets the loop go on to the
        // remaining banks.
        EXPECT_EQ(readgift(bank, &got, &why), 0) << bank;
        EXPECT_EQ(why, "not a GIFT file: no question with answers in braces") << bank;
    }
}

static const char xmlhead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";

// Columns count characters from the start of the line, tags included: in the case of kinds left
// out, the category, essay and matching elements take 74, 77 and 80 characters on one line, so the
// last question begins at 231 + 1 = 232. The placeholder literals are split, as in "\x01" "0\x02",
// because a hex escape takes all hex digits that follow and would swallow the 0. The line break
// inside the base64 text QUJD, Cg== is skipped in decoding: the file holds ABC and a newline.
static const ReadCase moodlecases[] = {
    {"multichoice single, entities, CDATA, comments, general feedback",
     "<!-- c --><question type=\"multichoice\"><name><text>Cap &amp; city</text></name>"
     "<questiontext format=\"html\"><text><![CDATA[<p>Capital?</p>]]></text></questiontext>"
     "<generalfeedback format=\"html\"><text>Since 987.</text></generalfeedback>"
     "<single>true</single>"
     "<answer fraction=\"100\"><text>Paris</text><feedback><text>&lt;b&gt;Yes&lt;/b&gt;</text></feedback></answer>"
     "<answer fraction=\"0\"><text>Lyon</text></answer></question>",
     {"single [Cap & city] <p>Capital?</p> =Paris(100)#<b>Yes</b> ~Lyon(0) ####Since 987."}, 3, 11},
    {"multichoice with single false",
     "<question type=\"multichoice\"><name><text>p</text></name><questiontext><text>P?</text></questiontext>"
     "<single>false</single><answer fraction=\"50\"><text>2</text></answer>"
     "<answer fraction=\"50\"><text>3</text></answer><answer fraction=\"-100\"><text>4</text></answer></question>",
     {"multiple [p] P? =2(50) =3(50) ~4(-100)"}, 3, 1},
    {"truefalse",
     "<question type=\"truefalse\"><name><text>t</text></name><questiontext><text>T?</text></questiontext>"
     "<answer fraction=\"0\"><text>true</text><feedback><text>No.</text></feedback></answer>"
     "<answer fraction=\"100\"><text>false</text></answer></question>",
     {"truefalse [t] T? ~True(0)#No. =False(100)"}, 3, 1},
    // The right row is the one of full credit, however the bank spells its words.
    {"truefalse spelt otherwise: read by the fraction",
     "<question type=\"truefalse\"><questiontext><text>A?</text></questiontext>"
     "<answer fraction=\"0\"><text>True</text></answer>"
     "<answer fraction=\"100\"><text>FALSE</text><feedback><text>Yes.</text></feedback></answer></question>\n"
     "<question type=\"truefalse\"><questiontext><text>B?</text></questiontext>"
     "<answer fraction=\"100\"><text>Vrai</text></answer>"
     "<answer fraction=\"0\"><text>Faux</text></answer></question>\n"
     "<question type=\"truefalse\"><questiontext><text>C?</text></questiontext>"
     "<answer fraction=\"0\"><text></text></answer><answer fraction=\"100\"><text></text></answer></question>",
     {"truefalse [] A? ~True(0) =False(100)#Yes.",
      "truefalse [] B? =Vrai(100) ~Faux(0) ~! the choices are written in the bank's words 'Vrai', "
      "'Faux', not as True and False",
      "truefalse [] C? ~True(0) =False(100)"}, 5, 1},
    {"markup inside a text without CDATA is kept",
     "<question type=\"shortanswer\"><questiontext format=\"html\"><text>Speed of <b class=\"a&amp;&quot;\">light</b>"
     "<br/>?</text></questiontext><answer fraction=\"100\"><text>c</text></answer></question>",
     {"short [] Speed of <b class=\"a&amp;&quot;\">light</b><br>? ~c(100)"}, 3, 1},
    {"weight, shuffling and combined feedback are said; hints and penalty are carried",
     "<question type=\"multichoice\"><questiontext><text>H?</text></questiontext>"
     "<defaultgrade>2.0000000</defaultgrade><penalty>0.3333333</penalty><shuffleanswers>1</shuffleanswers>"
     "<correctfeedback><text>Well done.</text></correctfeedback><partiallycorrectfeedback><text></text>"
     "</partiallycorrectfeedback><incorrectfeedback><text>No.</text></incorrectfeedback>"
     "<answer fraction=\"100\"><text>a</text></answer><answer fraction=\"0\"><text>b</text></answer>"
     "<hint><text>Think.</text></hint><hint><text>Again.</text></hint></question>\n"
     "<question type=\"truefalse\"><questiontext><text>P?</text></questiontext>"
     "<defaultgrade>1</defaultgrade><penalty>0</penalty><shuffleanswers>0</shuffleanswers>"
     "<answer fraction=\"100\"><text>true</text></answer><answer fraction=\"0\"><text>false</text></answer></question>",
     {"single [] H? =a(100) ~b(0) ?Think. ?Again. -0.3333333 ~! not carried into the script: "
      "its weight 2 (every question "
      "here is worth one point), the shuffling of its choices and its feedback for answers "
      "correct, incorrect",
      "truefalse [] P? =True(100) ~False(0)"}, 4, 1},
    {"moodle_auto_format as HTML without what runs",
     "<question type=\"truefalse\"><questiontext format=\"moodle_auto_format\"><text>Is <i>x</i>\n"
     "&lt;b onmouseover=\"y\"&gt;bold&lt;/b&gt;?</text></questiontext>"
     "<answer fraction=\"100\"><text>true</text></answer><answer fraction=\"0\"><text>false</text></answer></question>",
     {"truefalse [] Is <i>x</i><br><b>bold</b>? =True(100) ~False(0) ~! its text in Moodle's "
      "auto-format is written as HTML without the attribute onmouseover, which a page must not run"}, 3, 1},
    {"shortanswer with usecase",
     "<question type=\"shortanswer\"><name><text>s</text></name><questiontext><text>S?</text></questiontext>"
     "<usecase>1</usecase><answer fraction=\"100\"><text>Seine</text></answer>"
     "<answer fraction=\"0\"><text>*</text><feedback><text>No.</text></feedback></answer></question>",
     {"short [s] S? ~Seine(100) ~*(0)#No. usecase"}, 3, 1},
    {"numerical with tolerance and a catch-all",
     "<question type=\"numerical\"><name><text>n</text></name><questiontext><text>N?</text></questiontext>"
     "<answer fraction=\"100\"><text>3.14</text><tolerance>0.01</tolerance></answer>"
     "<answer fraction=\"0\"><text>*</text><feedback><text>No.</text></feedback></answer></question>",
     {"numerical [n] N? ~3.14:0.01(100) ~*(0)#No."}, 3, 1},
    {"plain and markdown texts escaped, markdown approximated",
     "<question type=\"truefalse\"><questiontext format=\"plain_text\"><text>a &lt; b</text></questiontext>"
     "<answer fraction=\"100\"><text>true</text></answer><answer fraction=\"0\"><text>false</text></answer></question>"
     "<question type=\"truefalse\"><questiontext format=\"markdown\"><text>*x*</text></questiontext>"
     "<answer fraction=\"100\"><text>true</text></answer><answer fraction=\"0\"><text>false</text></answer></question>",
     {"truefalse [] a &lt; b =True(100) ~False(0)",
      "truefalse [] *x* =True(100) ~False(0) ~~markdown text is written as plain text"}, 3, 206},
    {"kinds left out, categories skipped",
     "<question type=\"category\"><category><text>top</text></category></question>"
     "<question type=\"essay\"><questiontext><text>E</text></questiontext></question>"
     "<question type=\"matching\"><questiontext><text>M</text></questiontext></question>"
     "<question><questiontext><text>X</text></questiontext></question>",
     {"other [] E ~! it begins the category 'top', which is not kept: the questions of every "
      "category go into one script !! a question of type 'essay', which a script cannot mark",
      "other [] M !! a question of type 'matching', which a script cannot mark",
      "other [] X !! a question without a type"}, 3, 232},
    // Embedded files: the links to them become placeholders (\x01 index \x02) until the
    // importer knows their names; a link to a file that is not there leaves the question out.
    {"embedded files and Moodle's older image",
     "<question type=\"truefalse\"><questiontext format=\"html\"><text><![CDATA[<img src=\"@@PLUGINFILE@@/my%20pic.png?time=1\">]]></text>"
     "<file name=\"my pic.png\" path=\"/\" encoding=\"base64\">QUJD\nCg==</file></questiontext>"
     "<answer fraction=\"100\"><text>true</text><feedback format=\"html\"><text><![CDATA[<a href=\"@@PLUGINFILE@@/my%20pic.png\">see</a>]]></text></feedback></answer>"
     "<answer fraction=\"0\"><text>false</text></answer></question>\n"
     "<question type=\"truefalse\"><questiontext><text>Old?</text></questiontext>"
     "<image>pics/a.gif</image><image_base64>R0lG</image_base64>"
     "<answer fraction=\"100\"><text>true</text></answer><answer fraction=\"0\"><text>false</text></answer></question>",
     {"truefalse [] <img src=\"\x01" "0\x02\"> =True(100)#<a href=\"\x01" "0\x02\">see</a> ~False(0) "
      "[file my pic.png:ABC\n]",
      "truefalse [] Old? <img src=\"\x01" "0\x02\" alt=\"\"> =True(100) ~False(0) [file a.gif:GIF]"}, 5, 1},
    {"a link to a file that the bank does not hold, an image without its bytes",
     "<question type=\"truefalse\"><questiontext format=\"html\"><text><![CDATA[<img src=\"@@PLUGINFILE@@/b.png\">]]></text>"
     "<file name=\"a.png\" encoding=\"base64\">AAAA</file></questiontext>"
     "<answer fraction=\"100\"><text>true</text></answer></question>\n"
     "<question type=\"truefalse\"><questiontext><text>I</text></questiontext><image>c.png</image>"
     "<answer fraction=\"100\"><text>true</text></answer></question>\n"
     "<question type=\"truefalse\"><questiontext><text>J</text></questiontext>"
     "<file name=\"d.png\" encoding=\"base64\">*not base64*</file>"
     "<answer fraction=\"100\"><text>true</text></answer></question>",
     {"truefalse [] <img src=\"@@PLUGINFILE@@/b.png\"> =True(100) [file a.png:\\0\\0\\0] !! it links the file 'b.png', which the bank does not hold",
      "truefalse [] I =True(100) !! its image 'c.png' is not in the bank (an <image> without <image_base64>)",
      "truefalse [] J =True(100) !! its file 'd.png' is not embedded in base64"}, 5, 1},
    {"a fraction out of range, and a number that is none",
     "<question type=\"multichoice\"><questiontext><text>F</text></questiontext>"
     "<answer fraction=\"200\"><text>a</text></answer></question>\n"
     "<question type=\"numerical\"><questiontext><text>N</text></questiontext>"
     "<answer fraction=\"100\"><text>three</text></answer></question>",
     {"single [] F !! an answer whose fraction '200' is not from -100 to 100",
      "numerical [] N !! the answer 'three' or its tolerance is not a number"}, 4, 71},
    {"hints and the penalty of multiple tries; a penalty out of range is none",
     "<question type=\"truefalse\"><questiontext><text>T</text></questiontext>"
     "<penalty>0.5</penalty><hint format=\"html\"><text><![CDATA[Think <b>twice</b>.]]></text></hint>"
     "<hint format=\"plain_text\"><text>a &lt; b</text></hint>"
     "<answer fraction=\"100\"><text>true</text></answer></question>\n"
     "<question type=\"truefalse\"><questiontext><text>U</text></questiontext>"
     "<penalty>1.5</penalty><answer fraction=\"100\"><text>true</text></answer></question>",
     {"truefalse [] T =True(100) ?Think <b>twice</b>. ?a &lt; b -0.5", "truefalse [] U =True(100)"},
     4, 1},
};

// Works as the Gift fixture does: it runs as Rules/Moodle, apart from the plain tests named Moodle
// below.
class Moodle : public testing::TestWithParam<ReadCase> {};
TEST_P(Moodle, Reads)
{
    const ReadCase &c = GetParam();
    std::vector<BankQuestion> got;
    std::string why;
    // Unlike readgift, the XML reader also reports a place for a refusal. It is needed for the
    // call but not looked at here, as the expected places are those stored in the questions.
    long line = 0, column = 0;
    // The head goes in front without any change to the bank, so the bank's columns stay as written
    // and only its lines move down by two.
    std::string doc = std::string(xmlhead) + c.bank + "\n</quiz>\n";
    ASSERT_EQ(readmoodle(doc, &got, &why, &line, &column), 1) << why;
    std::vector<std::string> lines;
    for (const BankQuestion &q : got)
        lines.push_back(summary(q));
    EXPECT_EQ(lines, c.questions);
    // Guards the two calls of back() below, as in the GIFT test.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().line, c.line);
    EXPECT_EQ(got.back().column, c.column);
}
INSTANTIATE_TEST_SUITE_P(Rules, Moodle, testing::ValuesIn(moodlecases), casename<ReadCase>);

// A document that must be refused as a whole, with the reason and the place of the error. It has
// no title because these cases run in one loop, not as separate parameterized tests.
struct RefuseCase {
    const char *doc;
    const char *why;
    // Where the reader gave up, counted from 1, not where a question begins.
    long line, column;
};
static const RefuseCase refused[] = {
    {"<?xml version=\"1.0\"?>\n<quiz><question>\n</quiz>\n", "not well-formed XML: mismatched tag", 3, 3},
    {"<?xml version=\"1.0\"?>\n<html/>\n", "not a Moodle XML bank: its root element is not <quiz>", 2, 1},
    {"<?xml version=\"1.0\"?>\n<quiz>caf\xE9</quiz>\n", "not UTF-8 text (and no other encoding is declared)", 2, 10},
    {"<?xml version=\"1.0\"?>\n<quiz>&nosuch;</quiz>\n", "not well-formed XML: undefined entity", 2, 7},
};
TEST(Moodle, RefusesWhatIsNoBank)
{
    for (const RefuseCase &c : refused) {
        std::vector<BankQuestion> got;
        std::string why;
        // Set to 0, which no expected place uses, so a refusal that leaves them unset fails the
        // comparison instead of passing on old values.
        long line = 0, column = 0;
        EXPECT_EQ(readmoodle(c.doc, &got, &why, &line, &column), 0) << c.doc;
        EXPECT_EQ(why, c.why) << c.doc;
        EXPECT_EQ(line, c.line) << c.doc;
        EXPECT_EQ(column, c.column) << c.doc;
    }
}

TEST(Moodle, DeclaredEncodingIsDecoded)
{
    // The byte E9 that makes a bank without a declared encoding be refused is a valid é in
    // ISO-8859-1. With the declaration the reader must turn it into the two UTF-8 bytes C3 A9, in
    // the question's text and in its answer alike.
    std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<quiz><question type=\"shortanswer\">"
                      "<questiontext><text>Caf\xE9?</text></questiontext>"
                      "<answer fraction=\"100\"><text>caf\xE9</text></answer></question></quiz>";
    std::vector<BankQuestion> got;
    std::string why;
    long line, column;
    ASSERT_EQ(readmoodle(doc, &got, &why, &line, &column), 1) << why;
    // Must stop the test if it fails, since the next line takes the first element.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(summary(got[0]), "short [] Caf\xC3\xA9? ~caf\xC3\xA9(100)");
}

// An external entity is never read; where it stands, the question says that nothing does.
TEST(Moodle, ExternalEntityIsSaid)
{
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE quiz [<!ENTITY ext SYSTEM "
                      "\"file:///etc/hostname\">]>\n<quiz><question type=\"shortanswer\">\n"
                      "<questiontext><text>Host &ext;?</text></questiontext>"
                      "<answer fraction=\"100\"><text>a</text></answer></question></quiz>";
    std::vector<BankQuestion> got;
    std::string why;
    long line, column;
    ASSERT_EQ(readmoodle(doc, &got, &why, &line, &column), 1) << why;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(summary(got[0]), "short [] Host ? ~a(100) ~! the external entity 'ext' on line 4 is "
                               "not read: nothing stands in its place");
}

TEST(Moodle, LooksXml)
{
    // A bank counts as XML with a declaration, or with quiz as its first element after an optional
    // byte order mark and white space. A leading tag alone is not enough, as the HTML paragraph
    // shows.
    EXPECT_TRUE(looksxml("<?xml version=\"1.0\"?><quiz/>"));
    EXPECT_TRUE(looksxml("\xEF\xBB\xBF\n  <quiz></quiz>"));
    EXPECT_FALSE(looksxml("Q? {T}"));
    EXPECT_FALSE(looksxml("<p>html</p>"));
}

// A GIFT bank of one question and the script it must become. The text passes through readgift
// first, so a change in that reader can fail these cases as well as one in the writer.
struct WriteCase {
    const char *title;
    const char *gift;
    // Which of the two tag spellings is written, FORM_ANGLE or FORM_BAR. It also decides what has
    // to be escaped in the texts and whether short answers may share a pattern.
    int bar;
    // An empty script goes together with a non-empty reason in the next field, and a written
    // script with an empty one.
    const char *script;       // "" when the question is not written
    const char *why;          // why not
    // The notes the question must carry after writing, in order; an empty list asserts that
    // nothing was changed on the way.
    std::vector<std::string> approximated;
};

// Short answers become patterns: "St. Louis" has its dot escaped, and Lou* gives the pattern Lou.*
// with Lou as its sample, the star standing for nothing. Full answers without feedback are joined
// by '|' in the angle form; the bar form, whose tags use that sign, writes a MATCH for each. A
// range needs a sample too and gets its middle: 3.141..3.142 gives 3.1415. Refused answers are
// dropped where an accepted one covers them: 5:1 takes 4 to 6, so 5.5 could not be refused.
static const WriteCase writecases[] = {
    {"single choice", "::c::Capital? {=Paris#Yes ~Lyon#No ####Old.}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>Capital?\n<ROW><STYLE>SC\n<PROMPT>Paris\n<EXPLAIN>Yes\n"
     "<ENDROW>\n<ROW><STYLE>S\n<PROMPT>Lyon\n<EXPLAIN>No\n<ENDROW>\n<COMMENT>Old.\n<ENDQUESTION>\n\n",
     "", {}},
    {"the angle form writes '<' and '&' as entities", "[html]<b>A</b> &amp; B? {=<i>x</i> ~y}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>&lt;b>A&lt;/b> &amp;amp; B?\n<ROW><STYLE>SC\n<PROMPT>&lt;i>x&lt;/i>\n"
     "<ENDROW>\n<ROW><STYLE>S\n<PROMPT>y\n<ENDROW>\n<ENDQUESTION>\n\n",
     "", {}},
    {"the bar form writes '|' and '&' as entities", "[html]<b>a|b</b> &amp; {T}", FORM_BAR,
     "|REMARK|b line 1\n|QUESTION|c\n|ASK|<b>a&#124;b</b> &amp;amp;\n|ROW||STYLE|SC\n|PROMPT|True\n"
     "|ENDROW|\n|ROW||STYLE|S\n|PROMPT|False\n|ENDROW|\n|ENDQUESTION|\n\n",
     "", {}},
    {"multiple answer, negative weights approximated", "P {~%50%2 ~%50%3 ~%-50%4}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>P\n<ROW><STYLE>MC\n<PROMPT>2\n<ENDROW>\n<ROW><STYLE>MC\n"
     "<PROMPT>3\n<ENDROW>\n<ROW><STYLE>M\n<PROMPT>4\n<ENDROW>\n<ENDQUESTION>\n\n",
     "", {"negative weights: a wrong tick costs nothing here"}},
    {"multiple answer of unequal weights approximated", "P {~%70%a ~%30%b ~c}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>P\n<ROW><STYLE>MC\n<PROMPT>a\n<ENDROW>\n<ROW><STYLE>MC\n"
     "<PROMPT>b\n<ENDROW>\n<ROW><STYLE>M\n<PROMPT>c\n<ENDROW>\n<ENDQUESTION>\n\n",
     "", {"the right boxes earn equal shares, not the source's weights"}},
    {"short answer: escaped, NOCASE, partial, refused with feedback, catch-all",
     "T? {=St. Louis =Saint Louis =%50%Lou*#Close =%0%Paris (x)#No =%0%*#Guess}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>T?\n<ROW><STYLE>E\n<NOCASE>\n<TRIM>\n<SHOW>St. Louis\n"
     "<MATCH>St\\. Louis|Saint Louis\n<ACCEPT>St. Louis\n<ACCEPT>Saint Louis\n<MATCH>Lou.*\n<MARK>0.5\n"
     "<EXPLAIN>Close\n<ACCEPT>Lou\n<MATCH>Paris \\(x\\)\n<MARK>-1\n<EXPLAIN>No\n<REFUSE>Paris (x)\n"
     "<MATCH>.*\n<MARK>-1\n<EXPLAIN>Guess\n<ENDROW>\n<ENDQUESTION>\n\n",
     "", {"a partial answer earns 50% in the source; here it gets a tick and the question's "
          "whole-number score cuts its mark 0.5 down"}},
    {"short answer in the bar form: one MATCH for each answer", "T? {=a =b}", FORM_BAR,
     "|REMARK|b line 1\n|QUESTION|c\n|ASK|T?\n|ROW||STYLE|E\n|NOCASE|\n|TRIM|\n|MATCH|a\n|ACCEPT|a\n"
     "|MATCH|b\n|ACCEPT|b\n|ENDROW|\n|ENDQUESTION|\n\n",
     "", {}},
    {"short answer beyond ASCII gets UTF8; a refused answer that an accepted one takes is dropped",
     "T? {=Café =%0%CAFÉ#case}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>T?\n<ROW><STYLE>E\n<NOCASE>\n<TRIM>\n<UTF8>\n<MATCH>Café\n"
     "<ACCEPT>Café\n<ENDROW>\n<ENDQUESTION>\n\n",
     "", {"the refused answer 'CAFÉ' is accepted here: an accepted answer takes it"}},
    {"numerical: tolerance, a partial answer, a refused one with feedback",
     "N {#=1822:0#Right =%50%1822:2#Close =%0%1900#No}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>N\n<ROW><STYLE>E\n<NUMBER>1822\n<EXPLAIN>Right\n<ACCEPT>1822\n"
     "<NUMBER>1822:2\n<MARK>0.5\n<EXPLAIN>Close\n<ACCEPT>1822\n<NUMBER>1900\n<MARK>-1\n<EXPLAIN>No\n"
     "<REFUSE>1900\n<ENDROW>\n<ENDQUESTION>\n\n",
     "", {"a partial answer earns 50% in the source; here it gets a tick and the question's "
          "whole-number score cuts its mark 0.5 down"}},
    {"numerical range", "R {#3.141..3.142}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>R\n<ROW><STYLE>E\n<NUMBER>3.141..3.142\n<ACCEPT>3.1415\n"
     "<ENDROW>\n<ENDQUESTION>\n\n",
     "", {}},
    {"a refused number inside an accepted one is dropped", "R {#=5:1 =%0%5.5#no}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>R\n<ROW><STYLE>E\n<NUMBER>5:1\n<ACCEPT>5\n<ENDROW>\n"
     "<ENDQUESTION>\n\n",
     "", {"the refused number 5.5 overlaps an accepted one and is accepted there"}},
    {"runs of blanks in a short answer are one blank, as TRIM reads the answer",
     "Two? {=a  b\tc}", FORM_ANGLE,
     "<REMARK>b line 1\n<QUESTION>c\n<ASK>Two?\n<ROW><STYLE>E\n<NOCASE>\n<TRIM>\n<MATCH>a b c\n"
     "<ACCEPT>a b c\n<ENDROW>\n<ENDQUESTION>\n\n",
     "", {"runs of blanks in an answer count as one blank"}},
    {"a short answer without a full answer is not written", "S {=%50%a}", FORM_ANGLE, "",
     "no answer earns full marks", {}},
    {"a choice question without a right choice is not written", "S {~a ~b}", FORM_ANGLE, "",
     "no choice is right", {}},
};

// Parameterized over the writer's table; the plain tests named Write below run as a suite of their
// own.
class Write : public testing::TestWithParam<WriteCase> {};
TEST_P(Write, Script)
{
    const WriteCase &c = GetParam();
    std::vector<BankQuestion> got;
    std::string why;
    ASSERT_EQ(readgift(c.gift, &got, &why), 1) << why;
    ASSERT_EQ(got.size(), 1u);
    // A question with a reason to be left out is not meant for the writer, so such a case would
    // test the reader by mistake and is stopped here.
    ASSERT_EQ(got[0].leftout, "");
    // The identifier and the remark come from the caller, which is why "c" follows the QUESTION
    // tag even where the bank gives no name. The question is passed by pointer because the writer
    // adds its notes to it.
    std::string text = writequestion(&got[0], "c", c.bar, "b line 1", &why);
    EXPECT_EQ(text, c.script);
    // The reason counts only when nothing was written; with a script at hand it is replaced by an
    // empty string and not judged.
    EXPECT_EQ(text.empty() ? why : "", c.why);
    // Has to come after the writing, which is what fills in these notes.
    EXPECT_EQ(got[0].approximated, c.approximated);
}
INSTANTIATE_TEST_SUITE_P(Rules, Write, testing::ValuesIn(writecases), casename<WriteCase>);

// Hints make a question of multiple tries: one try more than it has hints (at most 9), its
// penalty rounded to whole marks of its 1 mark, with a note where it does not divide.
TEST(Write, TriesFromHints)
{
    // One hint gives 2 tries and two hints give 3. Nine hints would give 10, so the tries stop at
    // 9 and the ninth hint is dropped with a note. A penalty of 0.6 rounds to 1 mark and 0.3333333
    // to 0, which writes no PENALTY tag but is still noted. Without hints there is one try only,
    // so the first case expects neither tags nor a note in spite of its penalty.
    struct {
        std::vector<std::string> hints;
        // A share of the question's mark, from 0 to 1, not a percentage; the notes print it times
        // 100.
        double penalty;
        const char *tags;  // between ASK and the first ROW
        std::vector<std::string> approximated;
    } cases[] = {
        {{}, 0.3333333, "", {}},
        {{"h1"}, 1, "<TRIES>2\n<HINT>h1\n<PENALTY>1\n", {}},
        {{"h1", "<b>h2</b>"}, 0, "<TRIES>3\n<HINT>h1\n<HINT>&lt;b>h2&lt;/b>\n", {}},
        {{"h"}, 0.3333333, "<TRIES>2\n<HINT>h\n",
         {"the penalty of 33.33333% of the mark for each miss is rounded to 0 of the question's 1 mark"}},
        {{"h"}, 0.6, "<TRIES>2\n<HINT>h\n<PENALTY>1\n",
         {"the penalty of 60% of the mark for each miss is rounded to 1 of the question's 1 mark"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 0,
         "<TRIES>9\n<HINT>1\n<HINT>2\n<HINT>3\n<HINT>4\n<HINT>5\n<HINT>6\n<HINT>7\n<HINT>8\n",
         {"only the first 8 of its 9 hints are kept: a question takes at most 9 tries"}},
    };
    for (const auto &c : cases) {
        std::vector<BankQuestion> got;
        std::string why;
        // The question is read afresh in each round, because writing adds notes to it and those of
        // one case would otherwise show up in the next.
        ASSERT_EQ(readgift("Sky? {T}", &got, &why), 1) << why;
        BankQuestion &q = got[0];
        // Set by hand, so that the same small GIFT question serves all cases; from a Moodle bank
        // the reader fills these two fields itself.
        q.hints = c.hints;
        q.penalty = c.penalty;
        std::string script = writequestion(&q, "c", FORM_ANGLE, "b line 1", &why);
        // The whole script is compared, which also pins the place of the new tags: behind the
        // question's text and before its first row.
        EXPECT_EQ(script, "<REMARK>b line 1\n<QUESTION>c\n<ASK>Sky?\n" + std::string(c.tags) +
                              "<ROW><STYLE>SC\n<PROMPT>True\n<ENDROW>\n<ROW><STYLE>S\n<PROMPT>False\n"
                              "<ENDROW>\n<ENDQUESTION>\n\n");
        EXPECT_EQ(q.approximated, c.approximated);
    }
}

TEST(Write, RowsBeyondTheLimit)
{
    std::string bank = "Many {=r";
    // With the right choice this makes 1 + 32 = 33 rows, just one more than the limit, so an error
    // of one in the comparison would be noticed.
    for (int i = 0; i < 32; i++)
        bank += " ~w" + std::to_string(i);
    bank += "}";
    std::vector<BankQuestion> got;
    std::string why;
    ASSERT_EQ(readgift(bank, &got, &why), 1);
    // The question is refused as a whole; the writer does not cut it to 32 rows, which could lose
    // a choice unnoticed.
    EXPECT_EQ(writequestion(&got[0], "m", FORM_ANGLE, "b", &why), "");
    EXPECT_EQ(why, "it needs 33 rows, more than a question may have (32)");
}

// Whether an accepted wildcard answer takes a refused one: a table of globs, then globs of many
// stars before a letter the text lacks, where a test that backtracks tries every way of sharing
// the text among the stars and does not end in any time a teacher waits.
TEST(Write, WildcardTakes)
{
    // A star takes any run of characters, also none, and \* is a plain star; a lone backslash at
    // the end stands for itself. The text before the first star and after the last may not
    // overlap: ab*ba takes abba but not aba. A piece between stars may have to start again: for
    // *abab*c the text abaababc matches "aba" at first, fails, and holds the full "abab" from its
    // fourth character on.
    struct {
        const char *glob, *text;
        int takes;
    } cases[] = {
        {"abc", "abc", 1},    {"abc", "abd", 0},     {"", "", 1},         {"a*c", "ac", 1},
        {"a*c", "abbc", 1},   {"a*c", "abcd", 0},    {"*", "", 1},        {"**", "x", 1},
        {"*b*", "abc", 1},    {"*b*", "ac", 0},      {"a\\*", "a*", 1},   {"a\\*", "ab", 0},
        {"a*a", "a", 0},      {"ab*ba", "aba", 0},   {"ab*ba", "abba", 1}, {"*aab", "aaab", 1},
        {"*ab*ab", "xabyab", 1}, {"*ab*ab", "abab", 1}, {"a*b*c", "acb", 0}, {"*abab*c", "abaababc", 1},
        {"*aabaab*", "aabaaabaab", 1}, {"\\", "\\", 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(wildcardtakes(c.glob, c.text), c.takes) << c.glob << " " << c.text;
    // Forty stars, each followed by an 'a', against 2000 times 'a': every piece is found at once,
    // and only the final b is missing, which is the worst case for trying all splits.
    std::string glob, text(2000, 'a');
    for (int i = 0; i < 40; i++)
        glob += "*a";
    EXPECT_EQ(wildcardtakes(glob + "*b", text), 0);
    // The same glob with the b present must succeed, which shows that the answer above comes from
    // the missing letter and not from the length of the texts.
    EXPECT_EQ(wildcardtakes(glob + "*b", text + "b"), 1);
    // The question that made the importer hang: its refused answer is refused.
    std::vector<BankQuestion> got;
    std::string why;
    // The accepted answer ends in b and the refused one is sixty times 'a', so the writer must run
    // the same comparison to learn that the refused answer is not covered and has to be kept.
    ASSERT_EQ(readgift("::G:: Word? {=" + glob + "*b =%0%" + std::string(60, 'a') + "#no}", &got,
                       &why), 1);
    std::string script = writequestion(&got[0], "G", FORM_ANGLE, "b", &why);
    // Only this line is looked for, as the rest of the script is not the point here. The newline
    // at the end makes sure that the sixty letters are the complete answer.
    EXPECT_NE(script.find("<REFUSE>" + std::string(60, 'a') + "\n"), std::string::npos) << script;
}

TEST(Write, TextBeyondTheLimit)
{
    // 5000 characters are well over the limit of 4096. The reader takes such a text without
    // complaint; it is the writer that refuses it.
    std::string bank = std::string(5000, 'x') + " {T}";
    std::vector<BankQuestion> got;
    std::string why;
    ASSERT_EQ(readgift(bank, &got, &why), 1);
    // As with too many rows, the result is an empty script and a reason, not a shortened text.
    EXPECT_EQ(writequestion(&got[0], "m", FORM_ANGLE, "b", &why), "");
    EXPECT_EQ(why, "its ASK text is longer than a script text may be (4096 characters)");
}

TEST(Text, Identifiers)
{
    // Accented letters lose their accent and ß becomes ss, while each run of other characters
    // gives one underscore: the blank and the Greek letter at the end of the last name together
    // make the single one in Strasse_. Underscores already in the name are kept, as in __x. That
    // last literal is split before the e, which would otherwise be read as part of the hex escape.
    struct {
        const char *name;
        // Used only when the name leaves nothing to build on: an empty name at position 3 gives
        // q3, and "!!!" at position 7 gives q7.
        size_t position;
        const char *id;
    } cases[] = {
        {"Grant's Tomb", 1, "Grant_s_Tomb"}, {"", 3, "q3"},      {"a--b  c", 1, "a_b_c"},
        {"__x", 1, "__x"},                   {"!!!", 7, "q7"},   {"caf\xC3\xA9", 1, "cafe"},
        {"Q1 (step 2)", 1, "Q1_step_2_"},    {"\xC3\x89t\xC3\xA9\xC3\x80", 1, "EteA"},
        {"Stra\xC3\x9F" "e \xCE\xA9", 1, "Strasse_"},
    };
    for (auto &c : cases)
        EXPECT_EQ(identifier(c.name, c.position), c.id) << c.name;
}

TEST(Text, Utf8)
{
    // The offset counts bytes from 0 and points to the first byte of the bad sequence, not to the
    // byte where it breaks: "ab" followed by two bytes of a three-byte character gives 2. C0 AF is
    // an overlong form of '/', and ED A0 80 encodes a surrogate; UTF-8 forbids both although their
    // bit patterns look regular. The four-byte character is valid.
    struct {
        const char *bytes;
        int valid;
        long bad;
    } cases[] = {
        {"plain", 1, -1},       {"caf\xC3\xA9", 1, -1},    {"caf\xE9", 0, 3},
        {"\xC0\xAF", 0, 0},     {"a\xED\xA0\x80", 0, 1},   {"\xF0\x9F\x98\x80", 1, -1},
        {"ab\xE2\x82", 0, 2},
    };
    for (auto &c : cases) {
        // Starts at -1, the value expected for valid text, so the check below also fails if a
        // valid text is given an offset.
        long bad = -1;
        EXPECT_EQ(validutf8(c.bytes, &bad), c.valid) << c.bytes;
        EXPECT_EQ(bad, c.bad) << c.bytes;
    }
}

TEST(Text, Numbers)
{
    // Numbers must come out as a person would write them, without trailing zeros or binary
    // rounding, because they go into scripts and notes as text; very large ones fall back to an
    // exponent.
    EXPECT_EQ(numbertext(50), "50");
    EXPECT_EQ(numbertext(0.005), "0.005");
    EXPECT_EQ(numbertext(-3.142), "-3.142");
    EXPECT_EQ(numbertext(1e20), "1e+20");
    double v;
    // Blanks around a number are allowed, but the rest of the text must be the number: "3,5" is
    // refused and not read as 3. Also refused are 1e999, which is beyond the range of a double,
    // and "nan", which C's strtod would accept.
    EXPECT_EQ(readdouble(" 2.5 ", &v), 1);
    // An exact comparison is right here, since 2.5 has an exact binary form.
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(readdouble("1e999", &v), 0);
    EXPECT_EQ(readdouble("nan", &v), 0);
    EXPECT_EQ(readdouble("3,5", &v), 0);
}

TEST(Write, Page)
{
    std::vector<std::string> ids;
    // Eleven questions are one more than a section holds, so the page must open a second section
    // for the last one.
    for (int i = 1; i <= 11; i++)
        ids.push_back("q" + std::to_string(i));
    // The first argument is the quiz's name as the page's tag refers to it, the second the title
    // for people. Both hold an apostrophe, and the title has angle brackets too, to test the
    // quoting of each.
    std::string page = writepage("it's", "it's <1>", ids);
    EXPECT_NE(page.find("<title>it's &lt;1&gt;</title>"), std::string::npos) << page;
    // An apostrophe in the name would end a single-quoted value early, so this name is put in
    // double quotes; the last check shows that a name without one gets single quotes.
    EXPECT_NE(page.find("{QUIZ Quiz=\"it's\"}\n"), std::string::npos) << page;
    // Sections hold ten questions each. The second has just one and its heading still names a
    // range, "Questions 11 to 11".
    EXPECT_NE(page.find("{SECTION}\n<h2>Questions 1 to 10</h2>\n{ASK Number=q1, Number=q2, "
                        "Number=q3, Number=q4, Number=q5, Number=q6, Number=q7, Number=q8, "
                        "Number=q9, Number=q10}\n{ENDSECTION}\n{SECTION}\n<h2>Questions 11 to "
                        "11</h2>\n{ASK Number=q11}\n{ENDSECTION}\n"),
              std::string::npos)
        << page;
    // Comparing with npos and expecting false means that the tag must be found.
    EXPECT_EQ(writepage("b", "b", ids).find("{QUIZ Quiz='b'}\n") == std::string::npos, false);
}
