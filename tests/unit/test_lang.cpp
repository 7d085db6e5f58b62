// test_lang.cpp: the catalogues built into the program: language codes, each catalogue's
// plural of the quiz button, and the page's language reset at every rendering.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "testutil.h"
#include "../../base/lang.h"
#include "../../pages/pages.h"

// Checks language lookup by code, the texts each catalogue hands out and the language a rendered
// page starts in. The chosen language is shared state: setlanguage decides what later calls of tx
// and sendanswerlabel return, so the tests that call it end with resetlanguage. The last test sets
// the language through page text instead and looks for the translated word in the captured output.
TEST(Lang, CodesNameTheirCatalogues)
{
    // A null in found means that findlanguage must return -1. Case is ignored, but the whole code
    // has to match: "d", "deu" and "en-GB" find nothing.
    struct { const char *code; const char *found; } cases[] = {
        {"en", "en"}, {"EN", "en"}, {"de", "de"}, {"DE", "de"}, {"fr", "fr"}, {"es", "es"},
        {"xx", NULL}, {"", NULL}, {"deu", NULL}, {"d", NULL}, {"en-GB", NULL},
    };
    for (auto &c : cases) {
        int lang = findlanguage(c.code);
        if (!c.found)
            EXPECT_EQ(lang, -1) << c.code;
        else
            EXPECT_STREQ(languagecode(lang), c.found) << c.code;
    }
    EXPECT_EQ(findlanguage("en"), LANG_EN);
    EXPECT_STREQ(languagelist(), "en, de, es, fr");
    // -1 is also what findlanguage returns for an unknown code, so passing that result straight on
    // yields English.
    EXPECT_STREQ(languagecode(-1), "en");
    EXPECT_STREQ(languagecode(ncatalogues + 1), "en");
}

TEST(Lang, EachCataloguesPluralOfTheQuizButton)
{
    struct { const char *code; int n; const char *label; } cases[] = {
        {"en", 1, "Send Answer"}, {"en", 2, "Send Answers"}, {"en", 100, "Send Answers"},
        {"de", 1, "Antwort senden"}, {"de", 2, "Antworten senden"},
        {"de", 21, "Antworten senden"}, {"de", 100, "Antworten senden"},
        {"fr", 1, "Envoyer la réponse"}, {"fr", 2, "Envoyer les réponses"},
        {"fr", 100, "Envoyer les réponses"},
        {"es", 1, "Enviar respuesta"}, {"es", 2, "Enviar respuestas"},
        {"es", 11, "Enviar respuestas"},
        // Beyond the table: the nearest end of it.
        {"de", 0, "Antwort senden"}, {"de", 500, "Antworten senden"},
    };
    for (auto &c : cases) {
        setlanguage(findlanguage(c.code));
        EXPECT_STREQ(sendanswerlabel(c.n), c.label) << c.code << " " << c.n;
        // What the browser sends back is the English value, whatever the language.
        EXPECT_STREQ(sendanswervalue(c.n), c.n > 1 ? "Send Answers" : "Send Answer");
    }
    resetlanguage();
}

TEST(Lang, EveryCatalogueTranslatesEveryText)
{
    for (int l = 1; l <= ncatalogues; l++) {
        setlanguage(l);
        int same = 0;
        for (int t = 0; t < TEXTS; t++) {
            // ASSERT stops the test here, before strlen and strcmp would read a null pointer.
            ASSERT_NE(tx(t), nullptr);
            EXPECT_GT(strlen(tx(t)), 0u) << languagecode(l) << " " << englishtexts[t];
            same += strcmp(tx(t), englishtexts[t]) == 0;
        }
        // A catalogue compiled into English would show every text as it is.
        EXPECT_LT(same, TEXTS / 4) << languagecode(l);
    }
    resetlanguage();
    // EXPECT_EQ compares pointers, not characters: after the reset tx must hand out the entries of
    // englishtexts themselves.
    for (int t = 0; t < TEXTS; t++)
        EXPECT_EQ(tx(t), englishtexts[t]);
}

TEST(Lang, EveryRenderingStartsInEnglish)
{
    // The order matters: each English case follows one that switched the language, so a German or
    // Spanish setting that survived would show up in it.
    struct { const char *text; const char *want; } cases[] = {
        {"{START Language=de}{pageno}", "Seite 2"},
        {"{START}{pageno}", "Page 2"},
        {"{START Language=es}{sectionno}", "Sección 1"},
        {"{pageno}", "Page 2"},
    };
    for (auto &c : cases) {
        bool failed = true;
        std::string out = capture(
            [&] {
                setformfield("tutorial", "plain");
                setformfield("pageno", "1");  // the page after page 1
                static PageStream in;
                startpage();
                pageopentext(&in, c.text, strlen(c.text));
                renderpage(&in);
            },
            &failed);
        ASSERT_FALSE(failed) << out;
        EXPECT_NE(out.find(c.want), std::string::npos) << c.text << "\n" << out;
        resetrequest();
    }
}
