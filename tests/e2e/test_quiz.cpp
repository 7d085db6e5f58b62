// End-to-end tests of quiz blocks: the worked three-request example, a page that asks every kind
// of question driven to the Complete Tutorial view, Pick orders, counters in hidden sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "harness.h"
#include "markup.h"

// Posts form data to the program and compares the returned pages with text built by helpers such
// as start, text and smark. The pages themselves carry the state: hidden fields hold the page
// number, the seed, the section marks and the answers given so far. A test therefore either passes
// a page through formdata to get the next request, or writes those fields by hand to start in the
// middle of a tutorial. Tests that need a page of their own write a gen_ fixture before they post,
// since the program reads it at request time.
TEST(Quiz, WorkedExampleThreeRequests)
{
    std::string p1 = body(post("tutorial=worked&seed=7"));
    EXPECT_EQ(p1, start("worked", 1, 7) +
                      "\nWelcome\n<input name=section1 value=start type=hidden>\nStep one\n"
                      "<input name=section1 value=done type=hidden>"
                      "<P><center><input type=submit name=\"OK\" value=\"Next\"></center>\n"
                      "<input name=sectionno value=1 type=hidden></form>\n</body></html>\n");

    // formdata collects the controls of p1 and adds the pressed button, so section1=start and
    // section1=done both go back and mark the section as finished.
    std::string p2 = body(post(formdata(p1, "OK=Next")));
    // Step one is gone because its section is finished, but both of its marks are printed again
    // for the next request. Welcome stands outside the sections and stays.
    EXPECT_EQ(p2, start("worked", 2, 7) +
                      "\nWelcome\n<input name=section1 value=start type=hidden>"
                      "<input name=section1 value=done type=hidden>\n"
                      "<input name=section2 value=start type=hidden>\nStep two\n"
                      "<input name=\"iname\" value=\"demo\" type=hidden>\n" + iqids("q1") +
                      TABLE + text("Is the sky blue?") + radio(0, 0, "Yes") + radio(0, 1, "No") +
                      ENDTABLE +
                      "<P><center><input type=submit name=function value=\"Send Answer\">"
                      "</center>\n<input name=sectionno value=2 type=hidden></form>\n"
                      "</body></html>\n");

    // The literal pins what the helper sends: fields in page order, both section1 values kept
    // although they share a name, and the button in its place before sectionno.
    std::string sent = formdata(p2, "function=Send Answer", {{"q0", "0"}});
    EXPECT_EQ(sent, "tutorial=worked&pageno=2&seed=7&section1=start&section1=done&section2=start"
                    "&iname=demo&iqids=q1&q0=0&function=Send+Answer&sectionno=2");
    std::string p3 = body(post(sent));
    // The answered question turns from radio buttons into a panel, and its answer moves to a
    // hidden q0. With nothing left open, section 2 gets its done mark and the text after it
    // follows in the same response.
    EXPECT_EQ(p3, start("worked", 3, 7) +
                      "\nWelcome\n<input name=section1 value=start type=hidden>"
                      "<input name=section1 value=done type=hidden>\n"
                      "<input name=section2 value=start type=hidden>"
                      "<input name=\"iname\" value=\"demo\" type=hidden>" + iqids("q1") +
                      "<a name=resp01></a><input name=\"q0\" type=hidden value=\"0\">" +
                      TABLE + text("Is the sky blue?") + smark("tick", "Yes") + ENDTABLE +
                      "\n<input name=section2 value=done type=hidden>\nClosing\n" + COMPLETE +
                      "<input name=sectionno value=2 type=hidden></form>\n</body></html>\n");
}

// Counters line of the kinds page.
static std::string counters(const std::string &page)
{
    // A page without the line gives an empty string, so the comparison fails with a readable
    // difference instead of substr throwing on npos.
    size_t at = page.find("Answered ");
    return at == std::string::npos ? "" : page.substr(at, page.find('\n', at) - at);
}

TEST(Quiz, EveryKindOfQuestionToTheCompleteView)
{
    // No iname is sent yet, so the script comes from the page's own quiz directive.
    std::string p1 = body(post("tutorial=kinds&seed=11"));
    EXPECT_NE(p1.find("value=\"Send Answers\""), std::string::npos) << p1;
    EXPECT_EQ(p1.find("Tick the primes."), std::string::npos) << "the page stops after the block";

    // Wrong single choice; a radio row with text box answered with a known wrong text.
    std::string p2 = body(post(formdata(p1, "function=Send Answers",
                                        {{"q0", "0"}, {"q1", "0"}, {"q1p0", "Milan"}})));
    // Choice 0 is Lyon: it gets a cross and its own note, then an arrow points to the right
    // choice, Paris. The question on Italy shows the typed text in brackets with the note for that
    // particular wrong answer, and no arrow.
    EXPECT_NE(p2.find("<a name=resp01></a><input name=\"q0\" type=hidden value=\"0\">" + TABLE +
                      text("Which city is the capital of France?") + smark("cross", "Lyon") +
                      snote("Lyon is the third city of France.") + sarrow("Paris") +
                      snote("It is Paris.") + text("Think of the seat of government.") +
                      text("France has 13 regions.") + ENDTABLE +
                      "<input name=\"q1\" type=hidden value=\"0\">"
                      "<input name=\"q1p0\" type=hidden value=\"Milan\">" +
                      TABLE + text("Name the capital of Italy, or pick one.") +
                      smark("cross", "[Milan] ") + snote("Milan is not the capital.") + ENDTABLE),
              std::string::npos)
        << p2;
    // The second block appears only now that both questions of the first are answered.
    EXPECT_NE(p2.find("Tick the primes."), std::string::npos);

    // Multiple choice with one right and one wrong tick.
    std::string p3 = body(post(formdata(p2, "function=Send Answer", {{"q2p0", "on"}, {"q2p1", "on"}})));
    // The boxes are 2, 4, 5 and 9 in the order q2p0 to q2p3. Ticking the first two gives a tick
    // for 2, a cross for 4 and an arrow for the missed 5; 9 was rightly left alone and has no row.
    // The anchor is resp02 because resp01 belongs to the block answered before.
    EXPECT_NE(p3.find("<a name=resp02></a><input name=\"q2p0\" type=hidden value=\"on\">"
                      "<input name=\"q2p1\" type=hidden value=\"on\">" +
                      TABLE + text("Tick the primes.") + mrow("tick", "2") + mrow("cross", "4") +
                      mnote("4 = 2 &times; 2.") + mrow("arrow", "5") + mnote("5 is prime too.") +
                      ENDTABLE),
              std::string::npos)
        << p3;
    // The text box shows its initial text; sent back unchanged it is no answer.
    EXPECT_NE(p3.find("<input name=\"q3p0\" type=text size=20 value=\"type here\">"), std::string::npos);

    // Text entry: the answers in the other order are both accepted.
    std::string p4 = body(post(formdata(p3, "function=Send Answer", {{"q3p0", "blue"}, {"q3p1", "red"}})));
    // blue came in q3p0 and is printed with the label Second:, red came in q3p1 and is printed
    // with First:.
    EXPECT_NE(p4.find(TABLE + text("Name two colours of the French flag.") +
                      mrow("tick", "[blue] Second:") + mrow("tick", "[red] First:") + ENDTABLE),
              std::string::npos)
        << p4;
    // Only the colours score: capital and city were wrong, and primes earned nothing with 5
    // missed, so 1 of 4 is 25%.
    EXPECT_EQ(counters(p4), "Answered 4 of 4, score 1 of 4 = 25%");

    // The final view keeps the counters but no longer offers the button that led to it.
    std::string p5 = body(post(formdata(p4, "function=Complete Tutorial")));
    EXPECT_EQ(counters(p5), "Answered 4 of 4, score 1 of 4 = 25%");
    EXPECT_EQ(p5.find(COMPLETE), std::string::npos);
    EXPECT_NE(p5.find("NIVARO</a>"), std::string::npos);
}

TEST(Quiz, RightAnswersScoreFullMarks)
{
    // One request can answer the whole page, since iname names the script and the answers need no
    // earlier page. rome and Red also show that case does not matter, as red was accepted in lower
    // case above.
    std::string data = "tutorial=kinds&seed=11&iname=allkinds&q0=1&q1=0&q1p0=rome&q2p0=on&q2p2=on"
                       "&q2p3=on&q3p0=Red&q3p1=blue";
    // This browser name selects other table markup, hence TABLE_IE in the expected panel.
    std::string b = body(post(data, {"HTTP_USER_AGENT=Mozilla/4.0 (compatible; MSIE 5.5)"}));
    EXPECT_EQ(counters(b), "Answered 4 of 4, score 4 of 4 = 100%");
    EXPECT_NE(b.find(TABLE_IE + text("Which city is the capital of France?") + smark("tick", "Paris") +
                     text("Well done.") + text("France has 13 regions.") + ENDTABLE),
              std::string::npos)
        << b;
    EXPECT_NE(b.find(smark("tick", "[rome] ")), std::string::npos);
    // The wrong tick shows a cross but costs nothing.
    EXPECT_NE(b.find(mrow("tick", "2") + mrow("tick", "5") + mrow("cross", "9")), std::string::npos);
}

TEST(Quiz, AnswersAndNotesComeBackUnchanged)
{
    // The text would close the value attribute and open a tag if it were printed raw.
    const std::string typed = "\"><x-inj a='1'> & <b>";
    std::string b = body(post("tutorial=kinds&seed=11&iname=allkinds&q0=1&q1=0&q1p0=" +
                              formencode(typed)));
    EXPECT_EQ(b.find("<x-inj"), std::string::npos);
    // Reading the page's controls back proves the round trip: the hidden q1p0 must decode to
    // exactly what was typed, or the answer would change with each request.
    auto c = controls(b);
    bool found = false;
    for (auto &ctl : c)
        found |= ctl.name == "q1p0" && ctl.value == typed;
    EXPECT_TRUE(found);
    // The panel shows the same text escaped, with the single quotes left as they are.
    EXPECT_NE(b.find("[&#34;&gt;&lt;x-inj a='1'&gt; &amp; &lt;b&gt;] Other:"), std::string::npos) << b;
}

TEST(Quiz, PickOrdersRepeatForTheSameSeed)
{
    writefixture("tutorial/gen_pick.htm",
                 "{START}{QUIZ Quiz=allkinds}{ASK Number=capital, Number=city, Number=primes, "
                 "Number=colours, Pick=3}{END}");
    // Returns the order of the questions on the page as letters, a to d by their place in the ASK
    // list. If Italy comes first, then primes, then France, the result is "bca".
    auto order = [](int seedvalue) {
        std::string b = body(post("tutorial=gen_pick&seed=" + std::to_string(seedvalue)));
        std::string seq;
        for (const char *q : {"France?", "Italy", "primes.", "flag."}) {
            size_t at = b.find(q);
            seq += at == std::string::npos ? '-' : (char)('0' + at % 10);
            (void)q;
        }
        // Each entry pairs a position with a letter, so sorting the pairs puts the letters in page
        // order. A question that is not shown adds no entry, which is why the length of the result
        // counts the questions shown.
        std::vector<std::pair<size_t, char>> pos;
        const char *names[] = {"France?", "Italy", "primes.", "flag."};
        for (int i = 0; i < 4; i++) {
            size_t at = b.find(names[i]);
            if (at != std::string::npos)
                pos.push_back({at, (char)('a' + i)});
        }
        std::sort(pos.begin(), pos.end());
        std::string o;
        for (auto &p : pos)
            o += p.second;
        return o;
    };
    std::set<std::string> seen;
    for (int s = 1; s <= 30; s++) {
        std::string o = order(s);
        EXPECT_EQ(o.size(), 3u) << "Pick=3 shows the first three listed";
        EXPECT_EQ(o.find('d'), std::string::npos) << "the fourth listed is never shown";
        // A second request with the same seed must agree, or questions would change places between
        // button presses.
        EXPECT_EQ(order(s), o) << "same seed, same order";
        seen.insert(o);
    }
    // Three questions have six possible orders; 30 seeds must give at least two of them.
    EXPECT_GT(seen.size(), 1u) << "orders differ between seeds";
}

TEST(Quiz, HiddenSectionsStillCountAndCarryAnswers)
{
    writefixture("tutorial/gen_hidden.htm",
                 "{START}{QUIZ Quiz=allkinds}{SECTION}S1{ASK Number=capital}{ENDSECTION}"
                 "{SECTION}S2 {nanswer}/{nquestion} {nscore}/{ntotal} {npercent}{ENDSECTION}{END}");
    // Both marks of section 1 are sent by hand, so the program sees it as finished with its
    // question answered.
    std::string b = body(post("tutorial=gen_hidden&seed=2&iname=allkinds&q0=1&section1=start"
                              "&section1=done"));
    // Neither S1 nor the answer panel is printed, yet q0 stays as a hidden field and the counters
    // in section 2 include it: 1 of 1 answered, 1 of 1 scored. The iqids field lists all four
    // identifiers of the script although the page asks only one.
    EXPECT_EQ(b, start("gen_hidden", 1, 2) + "<input name=\"iname\" value=\"allkinds\" type=hidden>"
                 "<input name=section1 value=start type=hidden>" + iqids("capital city primes colours") +
                 "<a name=resp01></a>"
                 "<input name=\"q0\" type=hidden value=\"1\">"
                 "<input name=section1 value=done type=hidden>"
                 "<input name=section2 value=start type=hidden>S2 1/1 1/1 100"
                 "<input name=section2 value=done type=hidden>"
                 "<P><center><input type=submit name=\"OK\" value=\"OK\"></center>\n"
                 "<input name=sectionno value=2 type=hidden></form>\n</body></html>\n");
}

TEST(Quiz, AskEdges)
{
    writefixture("tutorial/gen_ask.htm",
                 "{START}{QUIZ Quiz=allkinds}{ASK Number=primes, Number=capital}tail{END}");
    // The block's first identifier is unanswered: no anchor for the answered one after it.
    std::string b = body(post("tutorial=gen_ask&seed=1&iname=allkinds&q0=1"));
    size_t form = b.find("Tick the primes.");
    size_t panel = b.find(smark("tick", "Paris"));
    // Both must be found before the comparison, since npos would make the order meaningless.
    ASSERT_NE(form, std::string::npos);
    ASSERT_NE(panel, std::string::npos);
    // The questions keep their listed order; an answered one does not move ahead of an open one.
    EXPECT_LT(form, panel);
    EXPECT_EQ(b.find("<a name=resp"), std::string::npos);
    // The button says Answers although only one of the two questions is still open, and sectionno
    // is 0 on a page without sections.
    EXPECT_NE(b.find("value=\"Send Answers\"></center>\n<input name=sectionno value=0 type=hidden>"
                     "</form>\n</body></html>\n"),
              std::string::npos)
        << b;
    // An open question ends the page after its block, so the text behind it is held back.
    EXPECT_EQ(b.find("tail"), std::string::npos);

    // An ASK of more than 100 Numbers handles the first hundred.
    std::string many = "{START}{QUIZ Quiz=allkinds}{ASK";
    // none0 to none99 match no question but still use up the hundred places, which leaves capital
    // as number 101.
    for (int i = 0; i < 100; i++)
        many += " Number=none" + std::to_string(i);
    many += " Number=capital}{nanswer}{END}";
    writefixture("tutorial/gen_ask100.htm", many);
    b = body(post("tutorial=gen_ask100&seed=1&iname=allkinds&q0=1"));
    // The 0 is the output of {nanswer}; had capital been handled, the answer in q0 would have made
    // it 1.
    EXPECT_NE(b.find(">0<P><center>"), std::string::npos) << b;

    // Netscape 3 scrolls to the last anchor when the page has no sections.
    b = body(post("tutorial=gen_ask&seed=1&iname=allkinds&q0=1&q2p0=on",
                  {"HTTP_USER_AGENT=Mozilla/3.01 (X11)"}));
    // q2p0 answers the block's first identifier as well, so this time there is an anchor to scroll
    // to. The script leaves a hash that is already set alone.
    EXPECT_NE(b.find("</form><script language=JavaScript>if (location.hash==\"\") "
                     "location.hash=\"resp01\";</script>\n"),
              std::string::npos)
        << b;
}

TEST(Quiz, MissingScript)
{
    // The iname field is loaded before any of the page is printed, so the error is the whole
    // response even though the kinds page exists.
    std::string b = body(post("tutorial=kinds&iname=nothere&q0=1"));
    EXPECT_EQ(b, "<h2>Nivaro error</h2>\n<p>Missing script '" TESTROOT
                 "/tutorial/nothere.qsc'\n</body></html>\n");
}

TEST(Quiz, IdentifiersMatchEveryQuestionAndEveryListing)
{
    // The counters string is nanswer/nquestion, a space, then nscore/ntotal. Two questions share
    // the identifier d, answered by q0 and q1, so listing d twice counts each of them twice and
    // gives 4/4 4/4.
    struct Case {
        const char *ask;
        const char *answers;
        const char *counters;
    } cases[] = {
        // One Number shows both questions of that identifier.
        {"{ASK Number=d}", "&q0=0&q1=0", "2/2 2/2"},
        // The same identifier listed twice is handled twice.
        {"{ASK Number=d, Number=d}", "&q0=0&q1=0", "4/4 4/4"},
        // A negative Pick handles nothing; an identifier that matches nothing is skipped.
        {"{ASK Number=d, Pick=-1}{ASK Number=nothing}", "&q0=0&q1=0", "0/0 0/0"},
        // Pick larger than the list shows every listed identifier.
        {"{ASK Number=d, Pick=9}", "&q0=0&q1=0", "2/2 2/2"},
    };
    for (auto &c : cases) {
        writefixture("tutorial/gen_dup.htm", std::string("{START}{QUIZ Quiz=dup}") + c.ask +
                                                 "[{nanswer}/{nquestion} {nscore}/{ntotal}]{END}");
        std::string b = body(post(std::string("tutorial=gen_dup&seed=5&iname=dup") + c.answers));
        // The brackets make the match exact; without them "2/2 2/2" would also be found inside
        // "12/2 2/2".
        EXPECT_NE(b.find(std::string("[") + c.counters + "]"), std::string::npos) << c.ask << "\n" << b;
    }
}

TEST(Quiz, BlocksAndSectionEnds)
{
    // An answered block before the first section leaves its count, so the first section's end
    // is passed without an OK button and the next section is shown in the same response.
    writefixture("tutorial/gen_before.htm",
                 "{START}{QUIZ Quiz=allkinds}{ASK Number=capital}{SECTION}one{ENDSECTION}"
                 "{SECTION}two{ENDSECTION}{END}");
    std::string b = body(post("tutorial=gen_before&seed=4&iname=allkinds&q0=1"));
    // Compare the worked example, where the first section ends with a button and the next one
    // waits for another request.
    EXPECT_NE(b.find("<input name=section1 value=start type=hidden>one"
                     "<input name=section1 value=done type=hidden>"
                     "<input name=section2 value=start type=hidden>two"
                     "<input name=section2 value=done type=hidden>"
                     "<P><center><input type=submit name=\"OK\" value=\"OK\"></center>\n"),
              std::string::npos)
        << b;

    // An unanswered question in a finished, hidden section is still printed as a form, without
    // a Send Answer button, and the page ends there.
    writefixture("tutorial/gen_finished.htm",
                 "{START}{QUIZ Quiz=allkinds}{SECTION}hidden text{ASK Number=primes}after"
                 "{ENDSECTION}{END}");
    // The section is marked finished, but no q2 field comes with it, so primes is still open.
    b = body(post("tutorial=gen_finished&seed=4&section1=start&section1=done"));
    EXPECT_EQ(b.find("hidden text"), std::string::npos);
    EXPECT_NE(b.find("Tick the primes."), std::string::npos) << b;
    // The shorter wording also rules out Send Answers.
    EXPECT_EQ(b.find("Send Answer"), std::string::npos) << b;
    EXPECT_EQ(b.find("after"), std::string::npos) << b;
    // The table is followed directly by the closing fields, with no button of any kind between
    // them.
    EXPECT_NE(b.find(ENDTABLE + "<input name=sectionno value=1 type=hidden></form>\n</body></html>\n"),
              std::string::npos)
        << b;
}
