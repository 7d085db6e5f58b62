// End-to-end tests of long notes and of notes that begin with a line break, driven as a browser
// drives them: the page is read, the note typed into its box, and the form posted back with the
// browser's encoding (so a note carried in a hidden field is encoded a second time). A note of
// up to 10,000 characters of any script comes back byte for byte in its box, through hidden
// sections and in the Complete Tutorial view; a longer one keeps the longest start of whole
// characters that fits, and that start then comes back unchanged.
#include <gtest/gtest.h>
#include <string.h>

#include "harness.h"

namespace {

// Encoded characters a note keeps; a note of 10,000 characters of four-byte UTF-8 needs 120,000.
const size_t NOTEBOUND = (1 << 17) - 1;

// The code points of a UTF-8 text, each as its bytes.
std::vector<std::string> codepoints(const std::string &text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// `count` characters taken in turn from the sample.
std::string typed(const std::string &sample, size_t count)
{
    std::vector<std::string> cps = codepoints(sample);
    std::string out;
    for (size_t i = 0; i < count; i++)
        out += cps[i % cps.size()];
    return out;
}

// The length of a note stored form-encoded by the program, line breaks as the browser sends them.
size_t encodedsize(const std::string &text)
{
    size_t n = 0;
    for (unsigned char c : text) {
        if (c == '\n')
            n += 6;  // CR LF
        else
            n += isalnum(c) || c == ' ' ? 1 : 3;
    }
    return n;
}

struct Sample {
    const char *name;
    std::string text;
};

const Sample SAMPLES[] = {
    {"mixed prose",
     "Mixed prose, 100% sure & <certain>: \"a+b=c\" ~ 'x' #1; "
     "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xE6\x88\x91\xE8\x83\xBD \xE2\x9C\x93 done.\n"},
    {"cyrillic",
     "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
     "\xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 \xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85, "
     "\xD0\xB4\xD0\xB0 \xD0\xB2\xD1\x8B\xD0\xBF\xD0\xB5\xD0\xB9 \xD1\x87\xD0\xB0\xD1\x8E.\n"},
    {"cjk", "\xE6\x88\x91\xE8\x83\xBD\xE5\x90\x9E\xE4\xB8\x8B\xE7\x8E\xBB\xE7\x92\x83\xE8\x80\x8C"
            "\xE4\xB8\x8D\xE4\xBC\xA4\xE8\xBA\xAB\xE4\xBD\x93\xE3\x80\x82"},
    {"four-byte", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89\xF0\x9D\x84\x9E\xE2\x9C\x93"},
    {"breaks and markup", "\nline one\n\n%41 + ~ & < > \" ' %\n~~ end&amp;\n"},
};

// Each test writes the pages it reads under names of its own: the tests run side by side.
const char BOXPAGE[] = "<html><body>\n{START}\n{NOTES}\n{END}\n</body></html>\n";
const char SECTIONPAGE[] =
    "<html><body>\n{START}\n{SECTION}<p>One</p>{NOTES}{ENDSECTION}\n"
    "{SECTION}<p>Two</p>{NOTES}{ENDSECTION}\n{SECTION}<p>Three</p>\n{END}\n</body></html>\n";

std::string controlvalue(const std::string &page, const std::string &name)
{
    for (const Control &c : controls(page))
        if (c.name == name)
            return c.value;
    return "(no control " + name + ")";
}

// The text of the n-th read-only note of the Complete Tutorial view, as a browser reads it.
std::string shownnote(const std::string &page, int n)
{
    size_t pos = 0;
    for (int i = 0; i <= n; i++) {
        pos = page.find("<pre>", pos);
        if (pos == std::string::npos)
            return "(no note " + std::to_string(n) + ")";
        pos += 5;
    }
    std::string text = linefeeds(page.substr(pos, page.find("</pre>", pos) - pos));
    if (!text.empty() && text[0] == '\n')
        text.erase(0, 1);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        static const std::pair<std::string, char> ents[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#34;", '"'}};
        bool done = false;
        for (auto &e : ents) {
            if (text.compare(i, e.first.size(), e.first) == 0) {
                out += e.second;
                i += e.first.size();
                done = true;
                break;
            }
        }
        if (!done)
            out += text[i++];
    }
    return out;
}

bool iserror(const std::string &page)
{
    return page.find("Nivaro error") != std::string::npos;
}

// What the program keeps of a typed note: all of it, or, past the bound, a start of it that
// ends between two characters and fills the bound but for less than one more character.
void expectkept(const std::string &kept, const std::string &note, const std::string &what)
{
    if (encodedsize(note) <= NOTEBOUND) {
        EXPECT_TRUE(kept == note) << what << ": " << kept.size() << " bytes back of "
                                  << note.size();
        return;
    }
    ASSERT_LT(kept.size(), note.size()) << what;
    EXPECT_TRUE(note.compare(0, kept.size(), kept) == 0) << what << ": not a start of the note";
    ASSERT_GT(kept.size(), 0u) << what;
    unsigned char next = (unsigned char)note[kept.size()];
    EXPECT_NE(next & 0xC0, 0x80) << what << ": cut inside a character";
    EXPECT_LE(encodedsize(kept), NOTEBOUND) << what;
    EXPECT_GT(encodedsize(kept) + 12, NOTEBOUND) << what << ": less kept than fits";
}

}  // namespace

TEST(Notes, LongNotesComeBackWholeInTheirBox)
{
    writefixture("tutorial/gen_notebox_long.htm", BOXPAGE);
    for (const Sample &s : SAMPLES) {
        for (size_t count : {1u, 2500u, 10000u, 40000u}) {
            std::string note = typed(s.text, count);
            std::string what = std::string(s.name) + ", " + std::to_string(count) + " characters";
            std::string page = body(get("tutorial=gen_notebox_long&seed=3"));
            page = body(post(formdata(page, "", {{"notes01", note}})));
            ASSERT_FALSE(iserror(page)) << what << "\n" << page.substr(0, 300);
            std::string kept = controlvalue(page, "notes01");
            expectkept(kept, note, what);
            // Sent back unchanged, twice: the box holds the same text each time.
            for (int round = 0; round < 2; round++) {
                page = body(post(formdata(page, "")));
                EXPECT_TRUE(controlvalue(page, "notes01") == kept) << what << ", round " << round;
            }
            page = body(post(formdata(page, "function=Complete Tutorial")));
            EXPECT_TRUE(shownnote(page, 0) == kept) << what << ": Complete Tutorial view";
        }
    }
}

TEST(Notes, LongNotesComeBackWholeThroughHiddenSections)
{
    writefixture("tutorial/gen_notesections.htm", SECTIONPAGE);
    for (const Sample &s : SAMPLES) {
        for (size_t count : {2500u, 10000u, 40000u}) {
            std::string note = typed(s.text, count);
            std::string second = typed(s.text + "2nd ", count / 2 + 1);
            std::string what = std::string(s.name) + ", " + std::to_string(count) + " characters";
            // 1: section one with its box; the learner types and presses OK.
            std::string page = body(get("tutorial=gen_notesections&seed=3"));
            page = body(post(formdata(page, "OK=OK", {{"notes01", note}})));
            ASSERT_FALSE(iserror(page)) << what;
            // 2: the note travels hidden, encoded; section two shows the second box.
            std::string hidden = controlvalue(page, "notes01");
            ASSERT_EQ(hidden.compare(0, 1, "~"), 0) << what;
            page = body(post(formdata(page, "OK=OK", {{"notes02", second}})));
            ASSERT_FALSE(iserror(page)) << what;
            // 3: both hidden; the hidden copy of the first note came back as it went out.
            EXPECT_TRUE(controlvalue(page, "notes01") == hidden) << what;
            page = body(post(formdata(page, "")));
            EXPECT_TRUE(controlvalue(page, "notes01") == hidden) << what;
            // 4: the Complete Tutorial view shows both notes read-only.
            page = body(post(formdata(page, "function=Complete Tutorial")));
            ASSERT_FALSE(iserror(page)) << what;
            expectkept(shownnote(page, 0), note, what + ", first note");
            expectkept(shownnote(page, 1), second, what + ", second note");
        }
    }
}

TEST(Notes, NoteItemsPastEveryBoundAreCutWhole)
{
    writefixture("tutorial/gen_notebox_cut.htm", BOXPAGE);
    // Typed notes of one byte, three and four bytes a character, and escapes the cut of the
    // item falls among: far past the item's bound, and the next field still counts.
    struct { const char *what; std::string unit; size_t count; } cases[] = {
        {"letters", "a", 600000},
        {"three-byte", "\xE6\x88\x91", 200000},
        {"four-byte", "\xF0\x9F\x98\x80", 150000},
        {"escapes", "%", 200000},
        {"mixed", "a\xF0\x9F\x98\x80%", 90000},
    };
    for (auto &c : cases) {
        std::string note;
        for (size_t i = 0; i < c.count; i++)
            note += c.unit;
        for (size_t skew = 0; skew < 3; skew++) {
            std::string what = std::string(c.what) + ", skew " + std::to_string(skew);
            // The typed note, and the same note carried hidden (encoded once by the program,
            // once more by the browser).
            std::string data = "notes" + std::string(skew + 1, '0') + "1=" + formencode(note) +
                               "&tutorial=gen_notebox_cut&seed=1";
            std::string page = body(post(data));
            ASSERT_FALSE(iserror(page)) << what;
            expectkept(controlvalue(page, "notes01"), note, what + ", typed");
        }
    }
    // Carried hidden: every cut of the twice-encoded item keeps a start of whole characters.
    std::string note = typed(SAMPLES[0].text, 200000);
    std::string once;
    for (unsigned char ch : note) {
        static const char hex[] = "0123456789ABCDEF";
        if (isalnum(ch))
            once += (char)ch;
        else if (ch == ' ')
            once += '+';
        else
            once += std::string("%") + hex[ch >> 4] + hex[ch & 15];
    }
    for (size_t skew = 0; skew < 5; skew++) {
        std::string data = "notes" + std::string(skew + 1, '0') + "1=" + formencode("~" + once) +
                           "&tutorial=gen_notebox_cut&seed=1";
        std::string page = body(post(data));
        ASSERT_FALSE(iserror(page)) << skew;
        std::string kept = controlvalue(page, "notes01");
        ASSERT_GT(kept.size(), 1000u) << skew;
        EXPECT_TRUE(note.compare(0, kept.size(), kept) == 0) << "skew " << skew;
        EXPECT_NE((unsigned char)note[kept.size()] & 0xC0, 0x80) << "skew " << skew;
    }
}

TEST(Notes, ALeadingLineBreakSurvives)
{
    writefixture("tutorial/gen_notebox_lf.htm", BOXPAGE);
    writefixture("tutorial/gen_notehide.htm", "{START}{SECTION}{NOTES}{ENDSECTION}{END}");
    const std::string box = "<textarea name=notes01 rows=5 cols=64>";
    struct { const char *field; std::string shown; } cases[] = {
        {"%0D%0Afirst", ">\n\r\nfirst</textarea>"},
        {"%0Afirst", ">\n\nfirst</textarea>"},
        {"%0Dfirst", ">\n\rfirst</textarea>"},
        {"%0A%0A", ">\n\n\n</textarea>"},
        {"first%0D%0A", ">first\r\n</textarea>"},
        {"fir%0Ast", ">fir\nst</textarea>"},
        {"+%0Afirst", "> \nfirst</textarea>"},
        {"", "></textarea>"},
    };
    for (auto &c : cases) {
        std::string field = std::string("&notes01=") + c.field;
        std::string page = body(post("tutorial=gen_notebox_lf&seed=1" + field));
        EXPECT_NE(page.find("<center><textarea name=notes01 rows=5 cols=64" + c.shown),
                  std::string::npos)
            << c.field << "\n" << page;
        std::string all =
            body(post("tutorial=gen_notebox_lf&seed=1&function=Complete+Tutorial" + field));
        std::string pre = c.shown.substr(1, c.shown.size() - 1 - strlen("</textarea>"));
        if (!c.field[0])
            continue;
        EXPECT_NE(all.find("<td><pre>" + pre + "</pre></td>"), std::string::npos)
            << c.field << "\n" << all;
        // The hidden field carries the encoded text as it is.
        std::string hidden = body(post("tutorial=gen_notehide&seed=1&section1=start" + field));
        EXPECT_NE(hidden.find(std::string("<input name=notes01 type=hidden value=\"~") +
                              c.field + "\">\n"),
                  std::string::npos)
            << c.field << "\n" << hidden;
    }
    // The default text and a text without a leading break are printed as before.
    EXPECT_NE(body(get("tutorial=gen_notebox_lf&seed=1")).find(box + "Your notes:</textarea>"),
              std::string::npos);

    // Through the box as a browser shows and sends it, several times over.
    for (std::string note : {"\nafter one blank line", "\n\n\ntwo\n\n", "\r\nx", "\n"}) {
        std::string page = body(get("tutorial=gen_notebox_lf&seed=1"));
        page = body(post(formdata(page, "", {{"notes01", note}})));
        for (int round = 0; round < 3; round++) {
            EXPECT_EQ(controlvalue(page, "notes01"), linefeeds(note)) << round;
            page = body(post(formdata(page, "")));
        }
        page = body(post(formdata(page, "function=Complete Tutorial")));
        EXPECT_EQ(shownnote(page, 0), linefeeds(note));
    }
}
