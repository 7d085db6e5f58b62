// End-to-end tests of the page reader, the form wrapper, sections, notes and the mail link,
// driven through several requests the way a browser sends them.
#include <gtest/gtest.h>

#include "harness.h"
#include "markup.h"

// Posts form data to the program under test and compares the HTML it answers, in many cases byte
// for byte, so that even a moved line break fails a test. Where a test takes several steps,
// formdata turns the fields of the last answer into the next request; section state, notes and
// seed travel in those fields, so the steps depend on their order. Some pages are written by the
// tests themselves with writefixture; others, such as three and unbalanced, come from the fixture
// tree, and changing them means changing the strings expected here.
static std::string errorpage(const std::string &message)
{
    // The message goes in as it is, so a name holding markup must be passed already escaped, as
    // the x-inj case below does.
    return "<h2>Nivaro error</h2>\n<p>" + message + "\n</body></html>\n";
}

static const std::string PAGEDIR = std::string(TESTROOT) + "/tutorial/";

TEST(Pages, PageFileLocation)
{
    // A name without a dot gets ".htm" (nothere becomes nothere.htm), while a dot anywhere, even
    // in a directory as in sub.dir/page, leaves the name alone. Two dots in a row are read as two
    // underscores, so "../x" stays below tutorial/ as "__/x". The echo case shows that braces
    // holding no known directive are printed as text.
    struct { const char *name; std::string want; } cases[] = {
        {"intro.html", "html name with a dot\n"},
        {"sub.dir/page", "page in a dotted directory\n"},
        {"../x", "climbed to x\n"},
        {"..x.htm", "a file named with two dots\n"},
        {"echo", "Braces: { START} {start} {} {x}y {unknown\tword} tail{"},
        {"nothere", errorpage("Could not find file '" + PAGEDIR + "nothere.htm'")},
        // Question scripts hold the answer keys: never served as pages.
        {"key.qsc", errorpage("Could not find file '" + PAGEDIR + "key.qsc'")},
        {"key.QSC", errorpage("Could not find file '" + PAGEDIR + "key.QSC'")},
        {"folder", errorpage("Could not find file '" + PAGEDIR + "folder.htm'")},
        {"\"><x-inj a='1'>", errorpage("Could not find file '" + PAGEDIR +
                                       "&#34;&gt;&lt;x-inj a='1'&gt;.htm'")},
    };
    for (auto &c : cases)
        EXPECT_EQ(body(post("tutorial=" + formencode(c.name))), c.want) << c.name;
}

TEST(Pages, NameTooLongForThePathIsRefusedWhole)
{
    // A long name is never cut into the name of another file, however the cut would fall.
    size_t room = 255 - PAGEDIR.size();
    // With a PAGEDIR of 40 characters room is 215: the bare name makes a path of 255, and ".htm"
    // takes it to 259, past the limit. The sizes are unsigned, so PAGEDIR has to stay shorter than
    // 251 characters for room - 4 below to make sense.
    std::string name(room, 'p');  // fits only without ".htm"
    std::string b = body(post("tutorial=" + name));
    EXPECT_EQ(b, errorpage("Could not find file '" + PAGEDIR + name + ".htm'"));
    std::string huge(300, 'q');
    b = body(post("tutorial=" + huge + ".htm"));
    // rfind with position 0 tests for a prefix; how much of the 300-character name the message
    // repeats is left open.
    EXPECT_EQ(b.rfind("<h2>Nivaro error</h2>\n<p>Could not find file '", 0), 0u);
    // Four characters fewer leave room for ".htm", so the path is exactly 255 long, which shows
    // that the limit itself is still allowed.
    writefixture("tutorial/" + std::string(room - 4, 'r') + ".htm", "fits exactly\n");
    EXPECT_EQ(body(post("tutorial=" + std::string(room - 4, 'r'))), "fits exactly\n");
}

TEST(Pages, EchoVanishesInHiddenSections)
{
    writefixture("tutorial/gen_echo.htm", "{SECTION}{ START} {start} {} {pageno}|{END}");
    std::string shown = body(post("tutorial=gen_echo&seed=5"));
    EXPECT_NE(shown.find("{ START} {start} {} Page 1|"), std::string::npos) << shown;
    // A posted section1=start says that the section was already shown, and that is enough to hide
    // it without a done value.
    std::string hidden = body(post("tutorial=gen_echo&seed=5&section1=start"));
    // The expected text joins the start field directly to the first markup END prints, so the
    // echoed braces, the page number and the bar must all be gone.
    EXPECT_NE(hidden.find("<input name=section1 value=start type=hidden><P><center>"),
              std::string::npos)
        << hidden;
}

TEST(Pages, DirectiveWithoutClosingBraceStillRuns)
{
    std::string b = body(post("tutorial=noclose&seed=42"));
    EXPECT_EQ(b, start("noclose", 1, 42) + "Before" + COMPLETE +
                     "<input name=sectionno value=0 type=hidden></form>");
}

// Long runs of plain text leave the program without a copy; what the directives print around them
// keeps its place, also where a run crosses the blocks the page is read in.
TEST(Pages, LongTextRunsKeepTheirPlace)
{
    // Numbered lines make each stretch of the run different, so a block that is lost, doubled or
    // out of order cannot compare equal.
    std::string first, second;
    for (int i = 0; first.size() < 300000; i++)
        first += "first run, line " + std::to_string(i) + "\n";
    for (int i = 0; second.size() < 20000; i++)
        second += "second run, line " + std::to_string(i) + "\n";
    // The second run appears again after END, which checks that plain text is still copied once
    // the form has been closed.
    writefixture("tutorial/gen_long.htm",
                 "{START}" + first + "{pageno}" + second + "{pageno}<p>short{END}" + second);
    std::string b = body(post("tutorial=gen_long&seed=42"));
    EXPECT_EQ(b, start("gen_long", 1, 42) + first + "Page 1" + second + "Page 1<p>short" +
                     COMPLETE + "<input name=sectionno value=0 type=hidden></form>" +
                     second);
}

TEST(Pages, NewSeedWhenNoneCame)
{
    for (const char *data : {"tutorial=noclose", "tutorial=noclose&seed=0"}) {
        std::string b = body(post(data));
        auto c = controls(b);
        // An ASSERT, because c[2] below would be read out of range if fewer controls came back.
        ASSERT_EQ(c.size(), 5u);
        EXPECT_EQ(c[2].name, "seed");
        int s = std::stoi(c[2].value);
        EXPECT_TRUE(s >= 0 && s < 100000) << s;
    }
}

TEST(Pages, SectionsNotesAndMailThroughFourRequests)
{
    // 1: the first section is shown, its OK button ends the page.
    std::string p1 = body(post("tutorial=three&seed=4242"));
    // Nothing of the page after the first ENDSECTION is printed, since that section was not yet
    // done; sectionno holds the number of the last section reached.
    EXPECT_EQ(p1, "<html><body>\n" + start("three", 1, 4242) +
                      "Intro Page 1 Section 1\n"
                      "<input name=section1 value=start type=hidden>One\n"
                      "<input name=section1 value=done type=hidden>" +
                      OK + "<input name=sectionno value=1 type=hidden>" + CLOSE);

    // 2: section one is hidden, section two shown with its note box and labelled button.
    std::string p2 = body(post(formdata(p1, "OK=OK")));
    // Section one keeps its start and done fields though its text is gone, because the next
    // request has to carry that state again. Text outside sections, such as the Intro line, is
    // printed each time.
    EXPECT_EQ(p2, "<html><body>\n" + start("three", 2, 4242) +
                      "Intro Page 2 Section 2\n"
                      "<input name=section1 value=start type=hidden>"
                      "<input name=section1 value=done type=hidden>"
                      "<input name=section2 value=start type=hidden>Two Page 2\n"
                      "<center><textarea name=notes01 rows=5 cols=64>Your notes:</textarea>"
                      "</center>\n"
                      "<input name=section2 value=done type=hidden>"
                      "<P><center><input type=submit name=\"OK\" value=\"Go on\"></center>\n"
                      "<input name=sectionno value=2 type=hidden>" +
                      CLOSE);

    // 3: the typed note travels hidden; section three is open at END and gets no done field.
    const std::string note = "a&b: 1 <\"quoted\"> ~ 100% \xC3\xA9";
    std::string p3 = body(post(formdata(p2, "OK=Go on", {{"notes01", note}})));
    // The bare tilde in front marks the rest as encoded. The note's own tilde becomes %7E, its
    // percent sign %25 and the two bytes of the accented letter %C3%A9, so the marker cannot be
    // confused with typed text. The field stands where the box was, between the start and done
    // fields of section two.
    EXPECT_EQ(p3, "<html><body>\n" + start("three", 3, 4242) +
                      "Intro Page 3 Section 3\n"
                      "<input name=section1 value=start type=hidden>"
                      "<input name=section1 value=done type=hidden>"
                      "<input name=section2 value=start type=hidden>"
                      "<input name=notes01 type=hidden "
                      "value=\"~a%26b%3A+1+%3C%22quoted%22%3E+%7E+100%25+%C3%A9\">\n"
                      "<input name=section2 value=done type=hidden>\nBetween\n"
                      "<input name=section3 value=start type=hidden>Three\n"
                      "<center><textarea name=notes02 rows=5 cols=64>Your notes:</textarea>"
                      "</center>\n"
                      "<a href=\"mailto:tutor@example.org\">Ask the tutor, please</a>\n" +
                      COMPLETE + "<input name=sectionno value=3 type=hidden></form>\n" +
                      "</body></html>\n");

    // 4: a plain request of the same page carries the note on unchanged.
    std::string p4 = body(post(formdata(p3, "", {{"notes02", "second"}})));
    auto c = controls(p4);
    bool found = false;
    // The value must equal the one in p3 exactly; encoding it once more would turn %26 into %2526
    // and damage the note a little further with each request.
    for (auto &ctl : c)
        found |= ctl.name == "notes01" && ctl.value == "~a%26b%3A+1+%3C%22quoted%22%3E+%7E+100%25+%C3%A9";
    EXPECT_TRUE(found) << p4;

    // 5: Complete Tutorial shows every section and both notes read-only, without fields.
    std::string p5 = body(post(formdata(p4, "function=Complete Tutorial")));
    // This is the fifth post, hence page 5 in the form, while the page and section numbers in the
    // text both read Complete. The note is decoded from its hidden form and then escaped for HTML:
    // %26 becomes & and is printed as &amp;. Neither the OK buttons nor the final button appear.
    EXPECT_EQ(p5, "<html><body>\n" + start("three", 5, 4242) +
                      "Intro Complete Complete\n"
                      "<input name=section1 value=start type=hidden>One\n"
                      "<input name=section1 value=done type=hidden>"
                      "<input name=section2 value=start type=hidden>Two Complete\n"
                      "<center><table width='80%' border=1 bgcolor='#D0FFD0'><tr><td><pre>"
                      "a&amp;b: 1 &lt;&#34;quoted&#34;&gt; ~ 100% \xC3\xA9"
                      "</pre></td></tr></table></center>\n\n"
                      "<input name=section2 value=done type=hidden>\nBetween\n"
                      "<input name=section3 value=start type=hidden>Three\n"
                      "<center><table width='80%' border=1 bgcolor='#D0FFD0'><tr><td><pre>second"
                      "</pre></td></tr></table></center>\n\n"
                      "<a href=\"mailto:tutor@example.org\">Ask the tutor, please</a>\n"
                      "<input name=sectionno value=3 type=hidden></form>\n</body></html>\n"
                      "<P><P><sub>Tutorial built with <a href=\"" NIVARO_HOME
                      "\">NIVARO</a>: interactive tutorials for the web</sub>\n");
}

TEST(Pages, UnbalancedSectionEnds)
{
    // An ENDSECTION before any SECTION closes section 0; blanks around '=' give an empty label.
    std::string p1 = body(post("tutorial=unbalanced&seed=1"));
    EXPECT_EQ(p1, start("unbalanced", 1, 1) + "<input name=section0 value=done type=hidden>" + OK +
                      "<input name=sectionno value=0 type=hidden>" + CLOSE);
    // With section0=done sent back, the same ENDSECTION no longer stops the page, and reading goes
    // on to the text after it and into section one.
    std::string p2 = body(post(formdata(p1, "OK=OK")));
    EXPECT_EQ(p2, start("unbalanced", 2, 1) + "<input name=section0 value=done type=hidden>zero\n"
                      "<input name=section1 value=start type=hidden>a"
                      "<input name=section1 value=done type=hidden>"
                      "<P><center><input type=submit name=\"OK\" value=\"\"></center>\n"
                      "<input name=sectionno value=1 type=hidden>" + CLOSE);
}

TEST(Pages, NotesAndMailEdges)
{
    writefixture("tutorial/gen_mail.htm",
                 "{MAIL Subject='Ask the tutor'}|{MAIL Address=tutor}|{NOTES}{NOTES}|"
                 "{SECTION}{MAIL Address=x}{NOTES}{END}");
    // notes02 is a lone tilde, the marker with nothing behind it, so its box comes up empty
    // instead of with the default text that notes01 gets. notes03 lies in the hidden section and
    // is carried on encoded even though it equals the default text. The MAIL without an Address
    // prints nothing, and so does the one in the hidden section.
    std::string b = body(post("tutorial=gen_mail&seed=3&notes02=%7E&section1=start&notes03=Your+notes%3A"));
    EXPECT_EQ(b, "|<a href=\"mailto:tutor\">Send e-mail for help</a>|"
                 "<center><textarea name=notes01 rows=5 cols=64>Your notes:</textarea></center>"
                 "<center><textarea name=notes02 rows=5 cols=64></textarea></center>|"
                 "<input name=section1 value=start type=hidden>"
                 "<input name=notes03 type=hidden value=\"~Your+notes%3A\">\n" +
                     COMPLETE + "<input name=sectionno value=1 type=hidden></form>");
    // A note that still holds the default text counts as not written, so the Complete Tutorial
    // view prints no table for it.
    std::string all = body(post("tutorial=gen_mail&seed=3&notes01=Your+notes%3A&function=Complete+Tutorial"));
    EXPECT_EQ(all.find("<table"), std::string::npos) << all;
}

TEST(Pages, MoreThan99SectionsAndNotes)
{
    // Sections and notes beyond the tables are shown but carry no state.
    std::string page = "{START}";
    for (int i = 1; i <= 101; i++)
        page += "{SECTION}s" + std::to_string(i) + "{NOTES}{ENDSECTION}";
    page += "{END}";
    writefixture("tutorial/gen_many.htm", page);
    std::string data = "tutorial=gen_many&seed=9";
    // Each name is sent twice, first start and then done, as the two hidden fields of a finished
    // section would be; this hides sections 1 to 99.
    for (int i = 1; i <= 99; i++)
        data += "&section" + std::to_string(i) + "=start&section" + std::to_string(i) + "=done";
    std::string b = body(post(data));
    // Sections 100 and 101 follow each other on one page: without state their ENDSECTION prints
    // neither a done field nor an OK button, so the page runs through to END.
    EXPECT_NE(b.find("<input name=section99 value=done type=hidden>s100"
                     "<center><textarea name=notes100 rows=5 cols=64>Your notes:</textarea>"
                     "</center>s101<center><textarea name=notes101 rows=5 cols=64>Your notes:"
                     "</textarea></center>" + COMPLETE),
              std::string::npos)
        << b.substr(b.size() > 600 ? b.size() - 600 : 0);
    // No field may carry the number 100, although the text and the note box of that section are
    // shown.
    EXPECT_EQ(b.find("section100"), std::string::npos);
}
