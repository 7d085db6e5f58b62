// End-to-end tests of the row tags beyond the STYLE letters (NUMBER, UNIT, NOCASE, TRIM, UTF8):
// the fixture page numbers asks a question of each, answered as a learner types.
#include <gtest/gtest.h>

#include "harness.h"
#include "markup.h"

namespace {

// The icons of the feedback panel of question n, in order: "t" for a tick, "x" for a cross,
// "a" for an arrow.
std::string verdict(const std::string &page, int n)
{
    std::string field = "name=\"q" + std::to_string(n);
    size_t at = page.find(field);
    if (at == std::string::npos)
        return "?";
    size_t end = page.find("</table>", at);
    std::string icons;
    for (size_t i = page.find("/icons/", at); i < end; i = page.find("/icons/", i + 1)) {
        std::string name = page.substr(i + 7, page.find(".gif", i) - i - 7);
        if (name != "null")
            icons += name == "tick" ? "t" : name == "cross" ? "x" : "a";
    }
    return icons;
}

TEST(RowTags, ThePageMarksNumbersCaseBlanksAndCharacters)
{
    struct {
        const char *answers;   // the answer fields, form-encoded
        const char *verdicts;  // of the eight questions, separated by blanks
        const char *score;
    } cases[] = {
        {"q0p0=%2B3.15&q1p0=9.81m/s&q2p0=2.5&q3p0=90+%C2%B0C&q4p0=++PARIS+++city+"
         "&q5p0=CAF%C3%89&q6p0=CO%E2%82%82&q7=1&q7p1=314e-2",
         "t t t t t t t t", "Score 8 of 8"},
        {"q0p0=3%2C14&q1p0=981+m%2Fs&q2p0=2%2C5+units&q3p0=101+C&q4p0=Lyon"
         "&q5p0=tea&q6p0=CO2x&q7=0",
         "xa xa t xa xa xa xa xa", "Score 1 of 8"},
    };
    for (const auto &c : cases) {
        std::string page = body(post(std::string("tutorial=numbers&iname=numbers&") + c.answers));
        std::string got;
        for (int n = 0; n < 8; n++)
            got += (n ? " " : "") + verdict(page, n);
        EXPECT_EQ(got, c.verdicts) << c.answers << "\n" << page;
        EXPECT_NE(page.find(c.score), std::string::npos) << c.answers << "\n" << page;
    }
}

TEST(RowTags, TheExpectedAnswerAndTheExplanationOfAKnownSlip)
{
    std::string page = body(post("tutorial=numbers&iname=numbers&q0p0=3&q1p0=981+m%2Fs&q2p0=2"
                                 "&q3p0=70&q4p0=lyon&q5p0=x&q6p0=x&q7=0"));
    // A unit slip caught by the extra row's NUMBER: its explanation, then the value expected,
    // with the row's first unit.
    std::string note = "<tr><td align=right valign=top width=20><img src=\"" + ICONS +
                       "null.gif\"></td><td align=left valign=top>That is in centimetres per "
                       "second.</td></tr>\n";
    EXPECT_NE(page.find(mrow("cross", "[981 m/s] ") + note + mrow("arrow", "[9.81 m/s] ")),
              std::string::npos)
        << page;
    EXPECT_NE(page.find(mrow("arrow", "[85 to 100 °C] ")), std::string::npos) << page;
    // A NOCASE row's extra row ignores case too.
    EXPECT_NE(page.find("Lyon is the third city."), std::string::npos) << page;
    // The answers go back as they were typed.
    EXPECT_NE(page.find("<input name=\"q1p0\" type=hidden value=\"981 m/s\">"), std::string::npos);
}

// A number that its row accepts, with its unit missing or none of the row's: a cross, then what
// was wrong, in the page's language, then the expected answer. A wrong number, a unit the row
// takes, the extra row's number and a row without units say nothing of units.
TEST(RowTags, ARightNumberWithoutItsUnitSaysSo)
{
    const std::string missing = "The number is right; the unit is missing.";
    const std::string wrong = "The number is right; the unit is wrong.";
    struct { const char *lang, *answers; std::string said[4]; } cases[] = {
        {"en", "q0p0=3.14+m&q1p0=9.81&q2p0=2%2C5+kg&q3p0=90+F", {"", missing, wrong, wrong}},
        {"en", "q0p0=3&q1p0=9.81+km%2Fh&q2p0=2.5&q3p0=90", {"", wrong, "", missing}},
        {"en", "q0p0=3.14&q1p0=981&q2p0=3+units&q3p0=50+C", {"", "", "", ""}},
        {"en", "q0p0=x&q1p0=9.81+m%2Fs&q2p0=units&q3p0=%C2%B0C", {"", "", "", ""}},
        {"de", "q0p0=3.14&q1p0=9.81&q2p0=2%2C5+kg&q3p0=90", {"", "Die Zahl stimmt, aber die Einheit fehlt.",
                                                            "Die Zahl stimmt, aber die Einheit ist falsch.",
                                                            "Die Zahl stimmt, aber die Einheit fehlt."}},
        {"fr", "q0p0=3.14&q1p0=+9.81++&q2p0=2%2C5+kg&q3p0=90",
         {"", "Le nombre est juste, mais il manque l\u2019unit\u00e9.",
          "Le nombre est juste, mais l\u2019unit\u00e9 ne convient pas.",
          "Le nombre est juste, mais il manque l\u2019unit\u00e9."}},
        {"es", "q0p0=3.14&q1p0=9.81&q2p0=2%2C5+kg&q3p0=90", {"", "El n\u00famero es correcto, pero falta la unidad.",
                                                            "El n\u00famero es correcto, pero la unidad es incorrecta.",
                                                            "El n\u00famero es correcto, pero falta la unidad."}},
    };
    for (const auto &c : cases) {
        writefixture("tutorial/gen_units.htm", std::string("{START Language=") + c.lang +
                                                   "}{QUIZ Quiz=numbers}"
                                                   "{ASK Number=pi, Number=g, Number=half, Number=boil}{END}");
        std::string page = body(post(std::string("tutorial=gen_units&iname=numbers&") + c.answers));
        for (int n = 0; n < 4; n++) {
            // The panel of question n: from its answer field to the end of its table.
            size_t at = page.find("name=\"q" + std::to_string(n) + "p0\"");
            ASSERT_NE(at, std::string::npos) << page;
            std::string panel = page.substr(at, page.find("</table>", at) - at);
            // Of the texts of every language seen here, only the one expected, or none.
            for (const std::string &text : {missing, wrong, c.said[0], c.said[1], c.said[2], c.said[3]}) {
                if (text.empty())
                    continue;
                EXPECT_EQ(panel.find(text) != std::string::npos, text == c.said[n])
                    << c.lang << " " << c.answers << " question " << n << ": " << text << "\n" << panel;
            }
            if (c.said[n].empty())
                continue;
            // A note row of the text-entry form (a spacer icon, the text in the second cell),
            // between the cross and the expected answer.
            size_t note = panel.find("valign=top>" + c.said[n] + "</td></tr>\n");
            ASSERT_NE(note, std::string::npos) << panel;
            size_t row = panel.rfind("<tr>", note);
            EXPECT_NE(panel.substr(row, note - row).find("null.gif"), std::string::npos) << panel;
            size_t cross = panel.find("cross.gif"), arrow = panel.find("arrow.gif");
            EXPECT_TRUE(cross < row && note < arrow && arrow != std::string::npos) << c.lang << " " << n << "\n" << panel;
        }
    }
}

}  // namespace
