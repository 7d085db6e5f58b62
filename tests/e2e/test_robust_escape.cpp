// Hostile text in every place where request text reaches the page. Each case puts a marker that
// would open an element of its own into one place: field names and values, the function value,
// the content type, the tutorial and quiz names (hidden fields and the paths of error messages),
// notes (box, hidden field, read-only table), typed answers (hidden fields and the brackets of
// their feedback), number fields, the user agent. The raw "<x-inj" must never come out, and in
// the places that show text its escaped form must be there, so that the case did reach it.
#include <gtest/gtest.h>

#include "harness.h"
#include "test_robust.h"

namespace {

// A marker for one place: it closes an attribute and opens an element.
std::string mark(const std::string &place) { return "\"><x-inj a='" + place + "'>"; }
// The marker as the program must write it.
std::string escaped(const std::string &place)
{
    return "&#34;&gt;&lt;x-inj a='" + place + "'&gt;";
}

const char SCRIPT[] =
    "<QUESTION>pick\n<ASK>Pick one.\n"
    "<ROW><STYLE>S\n<PROMPT>A\n<ENDROW>\n<ROW><STYLE>SC\n<PROMPT>B\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>multi\n<ASK>Tick.\n"
    "<ROW><STYLE>MC\n<PROMPT>X\n<ENDROW>\n<ROW><STYLE>M\n<PROMPT>Y\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>typed\n<ASK>Type.\n"
    "<ROW><STYLE>E\n<PROMPT>Colour:\n<MATCH>red\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>other\n<ASK>City?\n"
    "<ROW><STYLE>SEC\n<PROMPT>Other:\n<MATCH>Rome\n<ENDROW>\n"
    "<ROW><STYLE>S\n<PROMPT>Naples\n<ENDROW>\n<ENDQUESTION>\n";

// Note box 1 shown, note box 2 in a section that the form marks as finished (so hidden), then
// the quiz, whose name comes from the form (QUIZ without Quiz).
const char PAGE[] =
    "<html><body>\n{START}\n{NOTES}\n{SECTION}Hidden part{NOTES}{ENDSECTION}\n{QUIZ}\n"
    "{ASK Number=pick, Number=multi, Number=typed, Number=other}\n{END}\n</body></html>\n";

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Case {
    const char *place;
    Fields fields;                   // the form data, in order
    std::vector<std::string> env;    // further CGI variables
    std::vector<std::string> shown;  // texts that must be in the page
};

// Form data, either encoded as a browser does or sent raw as a hostile client may.
std::string encode(const Fields &fields, bool raw)
{
    std::string data;
    for (auto &f : fields) {
        if (!data.empty())
            data += '&';
        data += raw ? f.first + "=" + f.second : formencode(f.first) + "=" + formencode(f.second);
    }
    return data;
}

const Fields PAGEFIELDS = {{"tutorial", "robust_inj"}, {"iname", "robust_inj"},
                           {"section1", "start"}, {"section1", "done"}};

Fields page(const Fields &more)
{
    Fields f = PAGEFIELDS;
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

}  // namespace

TEST(RobustEscape, NoRequestTextReachesThePageUnescaped)
{
    writefixture("tutorial/robust_inj.qsc", SCRIPT);
    writefixture("tutorial/robust_inj.htm", PAGE);
    writefixture("tutorial/" + mark("tutorial") + ".htm", PAGE);
    writefixture("tutorial/" + mark("quiz") + ".qsc", SCRIPT);

    const std::string T = TESTROOT "/tutorial/";
    const std::vector<Case> cases = {
        // The marker's own '=' ends a name: the rest of it is the value.
        {"unknown field name", {{mark("name"), "1"}}, {},
         {"<code>&#34;&gt;&lt;x-inj a = 'name'&gt;=1</code>"}},
        {"unknown field value", {{"xyz", mark("value")}}, {}, {"<code>xyz = " + escaped("value") + "</code>"}},
        {"unknown field after a page field", page({{"zz" + mark("late"), mark("late2")}}), {},
         {"<code>zz&#34;&gt;&lt;x-inj a = 'late'&gt;=" + escaped("late2") + "</code>"}},
        {"function value", {{"function", mark("function")}}, {},
         {"unknown function value '" + escaped("function") + "'"}},
        {"content type", {{"tutorial", "robust_inj"}}, {"CONTENT_TYPE=" + mark("type")},
         {"CONTENT_TYPE='" + escaped("type") + "'\n"}},
        {"tutorial name in the START field", {{"tutorial", mark("tutorial")}}, {},
         {"<input name=tutorial value=\"" + escaped("tutorial") + "\" type=hidden>"}},
        {"tutorial name in the missing-page path", {{"tutorial", mark("nopage")}}, {},
         {"Could not find file '" + T + escaped("nopage") + ".htm'"}},
        {"quiz name in the iname field", page({{"iname", mark("quiz")}}), {},
         {"<input name=\"iname\" value=\"" + escaped("quiz") + "\" type=hidden>"}},
        {"quiz name in the missing-script path (answer field)",
         {{"iname", mark("noscript")}, {"q0", "1"}}, {},
         {"Missing script '" + T + escaped("noscript") + ".qsc'"}},
        {"quiz name in the missing-script path (ASK)", page({{"iname", mark("noscript2")}}), {},
         {"Missing script '" + T + escaped("noscript2") + ".qsc'"}},
        {"typed note in its box", page({{"notes01", mark("note")}}), {},
         {"<textarea name=notes01 rows=5 cols=64>" + escaped("note") + "</textarea>"}},
        {"encoded note in its box", page({{"notes01", "~%22%3E%3Cx-inj+a%3D%27enc%27%3E"}}), {},
         {"<textarea name=notes01 rows=5 cols=64>" + escaped("enc") + "</textarea>"}},
        {"note in a hidden field", page({{"notes02", "~" + mark("hidden")}}), {},
         {"<input name=notes02 type=hidden value=\"~" + escaped("hidden") + "\">"}},
        {"typed note in a hidden field", page({{"notes02", mark("typed")}}), {},
         {"<input name=notes02 type=hidden value=\"~%22%3E%3Cx%2Dinj+a%3D%27typed%27%3E\">"}},
        {"note in the read-only table",
         page({{"notes01", mark("table")}, {"function", "Complete Tutorial"}}), {},
         {"<pre>" + escaped("table") + "</pre>"}},
        {"typed answer: hidden field and feedback", page({{"q2p0", mark("answer")}}), {},
         {"<input name=\"q2p0\" type=hidden value=\"" + escaped("answer") + "\">",
          "[" + escaped("answer") + "] Colour:"}},
        {"radio row with text box: hidden field and feedback",
         page({{"q3", "0"}, {"q3p0", mark("box")}}), {},
         {"<input name=\"q3p0\" type=hidden value=\"" + escaped("box") + "\">",
          "[" + escaped("box") + "] Other:"}},
        {"check box value", page({{"q1p0", mark("tick")}}), {},
         {"<input name=\"q1p0\" type=hidden value=\"" + escaped("tick") + "\">"}},
        {"radio value", page({{"q0", mark("radio")}}), {},
         {"<input name=\"q0\" type=hidden value=\"0\">"}},
        {"answer field of an odd name", page({{"q" + mark("qname"), "1"}}), {},
         {"<input name=\"q0\" type=hidden value=\"0\">"}},
        {"number fields",
         page({{"pageno", mark("pageno")}, {"sectionno", mark("sectionno")}, {"seed", "7"},
               {"seed", mark("seed") + "12"}}),
         {}, {"<input name=pageno value=1 type=hidden>"}},
        {"section, OK and note numbers", page({{"section" + mark("s"), "start"},
                                               {"section1", mark("v")}, {"OK", mark("ok")},
                                               {"notes" + mark("n"), "x"}}),
         {}, {"Your notes:"}},
        {"user agent", page({}), {"HTTP_USER_AGENT=Mozilla/3 MSIE " + mark("agent")},
         {"Pick one."}},
    };

    int runs = 0;
    for (const Case &c : cases) {
        for (bool raw : {false, true}) {
            for (bool isget : {false, true}) {
                std::string data = encode(c.fields, raw);
                std::vector<std::string> env = isget ? getenvof(data) : postenv(data.size());
                for (const std::string &v : c.env)
                    env = withvar(env, v);
                RunOptions opt;
                opt.program = NIVARO_ESCAPE_BIN;
                Outcome r = runprogram(env, isget ? "" : data, opt);
                std::string what = std::string(c.place) + (raw ? ", raw" : ", encoded") +
                                   (isget ? ", GET" : ", POST");
                EXPECT_EQ(r.status, 0) << what;
                EXPECT_EQ(r.out.find("<x-inj"), std::string::npos) << what << "\n" << r.out;
                for (const std::string &s : c.shown)
                    EXPECT_NE(r.out.find(s), std::string::npos) << what << ": no " << s << "\n" << r.out;
                runs++;
            }
        }
    }
    EXPECT_EQ(runs, 4 * (int)cases.size());
    EXPECT_TRUE(leftover(ESCAPE_SPOOL).empty());
}
