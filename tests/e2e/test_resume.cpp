// End-to-end tests of the link back to a page ({RESUME}): the link carries what the learner
// sent and the seed the page used, and following it, as a GET or a POST, gives the page the
// request gave, byte for byte; a link beyond the bound gives way to a notice and leaves the rest
// of the page as it was.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "harness.h"
#include "markup.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Fields;

const std::string LINKSTART = "<a href=\"" NIVARO_CGI_PATH "?";
const std::string TOOLONG =
    "<em>No link back to this page: the notes and answers are too long for a link.</em>";

// The queries of every link back to the page, as the browser reads them.
std::vector<std::string> links(const std::string &page)
{
    std::vector<std::string> out;
    for (size_t at = page.find(LINKSTART); at != std::string::npos;
         at = page.find(LINKSTART, at + 1)) {
        size_t from = at + LINKSTART.size();
        size_t end = page.find('"', from);
        if (end == std::string::npos)
            break;
        out.push_back(entitydecode(page.substr(from, end - from)));
    }
    return out;
}

int hexvalue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
}

std::string formdecode(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '+')
            out += ' ';
        else if (s[i] == '%' && i + 2 < s.size() && isxdigit((unsigned char)s[i + 1]) &&
                 isxdigit((unsigned char)s[i + 2])) {
            out += (char)(hexvalue(s[i + 1]) * 16 + hexvalue(s[i + 2]));
            i += 2;
        } else
            out += s[i];
    }
    return out;
}

// The decoded fields of form data, in order.
Fields fields(const std::string &data)
{
    Fields out;
    size_t at = 0;
    while (at <= data.size()) {
        size_t end = data.find('&', at);
        if (end == std::string::npos)
            end = data.size();
        std::string item = data.substr(at, end - at);
        if (!item.empty()) {
            size_t eq = item.find('=');
            out.push_back({formdecode(item.substr(0, eq)),
                           eq == std::string::npos ? "" : formdecode(item.substr(eq + 1))});
        }
        at = end + 1;
    }
    return out;
}

// What a link must carry for a request of this form data: every field but the seed and the OK
// button, in order, and then the seed the page used.
Fields expectedfields(const std::string &data, const std::string &seed)
{
    Fields out;
    for (auto &f : fields(data))
        if (f.first != "seed" && f.first != "OK")
            out.push_back(f);
    out.push_back({"seed", seed});
    return out;
}

// The seed the page's form carries.
std::string formseed(const std::string &page)
{
    for (const Control &c : controls(page))
        if (c.name == "seed")
            return c.value;
    return "";
}

const char *WALKPAGE =
    "<html><body>\n"
    "{RESUME Text=\"Come back later\"}{START}Intro {pageno}\n"
    "{SECTION}One {NOTES}\n"
    "{ENDSECTION Prompt='Go on'}\n"
    "{SECTION}Two {QUIZ Quiz=allkinds}\n"
    "{ASK Number=capital, Number=city, Number=primes, Number=colours, Pick=3}\n"
    "{NOTES}{ENDSECTION}\n"
    "Score {nscore} of {ntotal}. {RESUME}\n"
    "{END}\n"
    "</body></html>\n";

const std::string NOTE = "a & b <c> \"d\" ~x %41 + = ?\nline two \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";

// What a learner enters on a page: every note box gets NOTE, each radio button group its last
// choice, every check box a tick, every text box a typed answer with markup and signs in it.
std::map<std::string, std::string> entries(const std::string &page)
{
    std::map<std::string, std::string> in;
    for (const Control &c : controls(page)) {
        if (c.name.rfind("notes", 0) == 0 && c.type == "textarea")
            in[c.name] = NOTE;
        else if (c.type == "radio" || c.type == "checkbox")
            in[c.name] = c.value;
        else if (c.type == "text")
            in[c.name] = "Rome & <b>\"x\"</b> 100%";
    }
    return in;
}

std::string firstbutton(const std::string &page)
{
    for (const Control &c : controls(page))
        if (c.type == "submit")
            return c.name + "=" + c.value;
    return "";
}

}  // namespace

// A learner's walk: the first request without a seed, a section's OK button with a note typed,
// the answers of a shuffled quiz, the Complete Tutorial view. At every step each link of the
// page carries the fields sent and the page's seed, and following it gives the same bytes.
TEST(Resume, FollowedLinkGivesTheSamePage)
{
    writefixture("tutorial/gen_resume.htm", WALKPAGE);
    std::string data = "tutorial=gen_resume";
    int steps = 0;
    bool marked = false, complete = false;  // the walk reached marked answers, the complete view
    for (;;) {
        Reply r = post(data);
        ASSERT_EQ(r.status, 0);
        std::string page = body(r);
        ASSERT_EQ(page.find("Nivaro error"), std::string::npos) << page;
        std::vector<std::string> found = links(page);
        ASSERT_FALSE(found.empty()) << "step " << steps << ": " << page;
        std::string seed = formseed(page);
        ASSERT_NE(seed, "");
        ASSERT_NE(seed, "0");
        for (const std::string &link : found) {
            EXPECT_EQ(link, found[0]);
            EXPECT_EQ(fields(link), expectedfields(data, seed)) << "step " << steps;
        }
        EXPECT_EQ(body(get(found[0])), page) << "step " << steps << ", GET of " << found[0];
        EXPECT_EQ(body(post(found[0])), page) << "step " << steps << ", POST of " << found[0];
        // The page given by the link prints the same link again.
        EXPECT_EQ(links(body(get(found[0]))), found);
        marked = marked || page.find("tick.gif") != std::string::npos;
        complete = complete || page.find("Tutorial built with") != std::string::npos;
        std::string button = firstbutton(page);
        if (button.empty() || steps == 6)
            break;
        data = formdata(page, button, entries(page));
        steps++;
    }
    EXPECT_GE(steps, 3);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(complete);
}

// The link's text, its default, and where it is left out: a hidden part of the page, and a link
// longer than the bound. A page without START still gets a seed in its link.
TEST(Resume, TextHiddenPartsAndTheSeed)
{
    struct {
        const char *title;
        const char *page;
        const char *data;
        std::string want;
    } cases[] = {
        {"default text", "{RESUME}", "tutorial=gen_resume_t&seed=12",
         LINKSTART + "tutorial=gen%5Fresume%5Ft&amp;seed=12\">Link back to this page</a>"},
        {"own text, any case of the parameter", "{RESUME text='Come <b>back</b>, later'}",
         "tutorial=gen_resume_t&seed=12",
         LINKSTART + "tutorial=gen%5Fresume%5Ft&amp;seed=12\">Come <b>back</b>, later</a>"},
        {"another parameter is ignored", "{RESUME Subject=x}", "tutorial=gen_resume_t&seed=12",
         LINKSTART + "tutorial=gen%5Fresume%5Ft&amp;seed=12\">Link back to this page</a>"},
        {"the field order and values as sent, seed and OK left out", "{RESUME}",
         "seed=5&tutorial=gen_resume_t&OK=Go&section2=start&seed=12&pageno=3",
         LINKSTART + "tutorial=gen%5Fresume%5Ft&amp;section2=start&amp;pageno=3&amp;seed=12\">"
                     "Link back to this page</a>"},
        {"a field's markup stays in the link", "{RESUME}",
         "tutorial=gen_resume_t&seed=12&notes03=%22%3E%3Cx%3E%26",
         LINKSTART + "tutorial=gen%5Fresume%5Ft&amp;notes03=%22%3E%3Cx%3E%26&amp;seed=12\">"
                     "Link back to this page</a>"},
        {"hidden section", "{SECTION}{RESUME}|", "tutorial=gen_resume_t&seed=12&section1=start",
         "<input name=section1 value=start type=hidden>"},
        {"Complete Tutorial view", "{RESUME}", "tutorial=gen_resume_t&seed=12&function=Complete+Tutorial",
         LINKSTART + "tutorial=gen%5Fresume%5Ft&amp;function=Complete+Tutorial&amp;seed=12\">"
                     "Link back to this page</a>"
                     "<P><P><sub>Tutorial built with <a href=\"" NIVARO_HOME
                     "\">NIVARO</a>: interactive tutorials for the web</sub>\n"},
    };
    for (auto &c : cases) {
        writefixture("tutorial/gen_resume_t.htm", c.page);
        EXPECT_EQ(body(post(c.data)), c.want) << c.title;
    }

    // Without a seed and without START, the link gets one drawn and gives the same page.
    writefixture("tutorial/gen_resume_t.htm", "before {RESUME} after");
    std::string page = body(post("tutorial=gen_resume_t"));
    std::vector<std::string> found = links(page);
    ASSERT_EQ(found.size(), 1u) << page;
    Fields f = fields(found[0]);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].first, "seed");
    EXPECT_GT(atoi(f[1].second.c_str()), 0);
    EXPECT_EQ(body(get(found[0])), page);
}

// A link of exactly the bound (8,000 bytes of path and query) is printed and gives the same page;
// one byte more, whether the note is one character longer or one of its characters needs an
// escape, gives the notice in its place, and the page around it is the same.
TEST(Resume, LinkOfTheBoundAndBeyond)
{
    const size_t bound = 8000;
    writefixture("tutorial/resumeb.htm", "{START}<p>{RESUME}</p>{NOTES}{END}");
    std::string fixed = std::string(NIVARO_CGI_PATH) + "?tutorial=resumeb&notes01=&seed=77";
    size_t room = bound - fixed.size();
    struct {
        const char *title;
        std::string note;
        bool linked;
    } cases[] = {
        {"a note that fills the bound", std::string(room, 'n'), true},
        {"one character more", std::string(room + 1, 'n'), false},
        {"one character that needs an escape", std::string(room - 1, 'n') + "&", false},
        {"escapes that fill the bound", std::string(room - 3, 'n') + "&", true},
        {"blanks count one byte each", std::string(room - 1, 'n') + " ", true},
        {"a note far beyond", std::string(20000, 'n'), false},
    };
    for (auto &c : cases) {
        std::string data = "tutorial=resumeb&seed=77&notes01=" + formencode(c.note);
        std::string page = body(post(data));
        std::string box = "<center><textarea name=notes01 rows=5 cols=64>";
        for (char ch : c.note)
            box += ch == '&' ? std::string("&amp;") : std::string(1, ch);
        box += "</textarea></center>";
        std::string around = start("resumeb", 1, 77) + "<p>";
        std::string after = "</p>" + box + COMPLETE + "<input name=sectionno value=0 type=hidden></form>";
        std::vector<std::string> found = links(page);
        if (c.linked) {
            ASSERT_EQ(found.size(), 1u) << c.title;
            EXPECT_EQ(std::string(NIVARO_CGI_PATH).size() + 1 + found[0].size(), bound) << c.title;
            EXPECT_EQ(page.rfind(around + LINKSTART, 0), 0u) << c.title;
            EXPECT_EQ(page.substr(page.size() - after.size()), after) << c.title;
            EXPECT_EQ(body(get(found[0])), page) << c.title;
        } else {
            EXPECT_TRUE(found.empty()) << c.title;
            EXPECT_EQ(page, around + TOOLONG + after) << c.title;
        }
    }
}

// Hostile text in every field that the link and the receipt carry reaches the page escaped: no
// markup of the request's own, in the link, the name box, the hidden name or the mail link.
TEST(Resume, RequestTextInTheLinkAndTheReceiptIsEscaped)
{
    writefixture("tutorial/gen_resume_x.htm",
                 "{START}{QUIZ Quiz=allkinds}{ASK Number=city}{NOTES}{RESUME}{RECEIPT}"
                 "{MAIL Address=t@x.org}{SECTION}{RECEIPT}{RESUME}{END}");
    const std::string evil = "\"'><x-inj a=1>&amp;";
    std::string data = "tutorial=gen_resume_x&seed=3&iname=allkinds&q1=0&q1p0=" + formencode(evil) +
                       "&notes01=" + formencode(evil) + "&learner=" + formencode(evil) +
                       "&section1=start";
    for (const char *program : {NIVARO_BIN, NIVARO_RECEIPT_BIN}) {
        Reply r = runcgi({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                          "CONTENT_LENGTH=" + std::to_string(data.size())},
                         data, program);
        std::string page = body(r);
        EXPECT_EQ(page.find("<x-inj"), std::string::npos) << program << "\n" << page;
        EXPECT_EQ(page.find("'>"), std::string::npos) << program << "\n" << page;
        std::vector<std::string> found = links(page);
        ASSERT_EQ(found.size(), 1u) << page;
        EXPECT_EQ(body(get(found[0])), body(post(found[0]))) << program;
    }
}
