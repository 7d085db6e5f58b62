// End-to-end tests of a page in another language ({START Language=de}): the program's texts
// from the catalogues, buttons that send what the English ones send, English pages unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"

static const char SCRIPT[] =
    "<QUESTION>a\n<ASK>Is the sky blue?\n<ROW><STYLE>SC\n<PROMPT>Yes\n<ENDROW>\n"
    "<ROW><STYLE>S\n<PROMPT>No\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>b\n<ASK>Is grass green?\n<ROW><STYLE>SC\n<PROMPT>Yes\n<ENDROW>\n"
    "<ROW><STYLE>S\n<PROMPT>No\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>c\n<ASK>Is snow black?\n<ROW><STYLE>S\n<PROMPT>Yes\n<ENDROW>\n"
    "<ROW><STYLE>SC\n<PROMPT>No\n<ENDROW>\n<ENDQUESTION>\n";

// A page of three sections: an OK button, a quiz of one question, one of two; then END.
static std::string walkpage(const std::string &start)
{
    return "<html><body>" + start + "{pageno} {sectionno}\n"
           "{SECTION}One {MAIL Address=help@example.org}{RESUME}{ENDSECTION}\n"
           "{SECTION}{QUIZ Quiz=gen_lang}{ASK Number=a}{ENDSECTION}\n"
           "{SECTION}{ASK Number=b Number=c}{ENDSECTION}\n"
           "{END}</body></html>\n";
}

struct Texts {
    const char *code;
    const char *pageno, *sectionno, *ok, *one, *two, *complete, *completeview, *mail, *resume,
        *built, *credit;
};
// The credit's end: French writes a no-break space (U+00A0) before its colon.
static const Texts LANGUAGES[] = {
    {"de", "Seite 1", "Abschnitt 1", "OK", "Antwort senden", "Antworten senden",
     "Ganzes Tutorial anzeigen", "Gesamtansicht", "Per E-Mail um Hilfe bitten",
     "Link zurück zu dieser Seite", "Tutorial erstellt mit",
     "</a>: interaktive Tutorials für das Web</sub>"},
    {"fr", "Page 1", "Section 1", "OK", "Envoyer la réponse", "Envoyer les réponses",
     "Afficher tout le tutoriel", "Vue d’ensemble", "Demander de l’aide par courriel",
     "Lien de retour vers cette page", "Tutoriel créé avec",
     "</a>\u00a0: des tutoriels interactifs pour le web</sub>"},
    {"es", "Página 1", "Sección 1", "Continuar", "Enviar respuesta", "Enviar respuestas",
     "Ver el tutorial completo", "Vista completa", "Enviar un correo para pedir ayuda",
     "Enlace de vuelta a esta página", "Tutorial creado con",
     "</a>: tutoriales interactivos para la web</sub>"},
};

// The submit buttons of a page.
static std::vector<Control> buttons(const std::string &html)
{
    std::vector<Control> out;
    for (const Control &c : controls(html))
        if (c.type == "submit")
            out.push_back(c);
    return out;
}

// The one button of a page, or a failure.
static Control onlybutton(const std::string &html)
{
    std::vector<Control> b = buttons(html);
    EXPECT_EQ(b.size(), 1u) << html;
    return b.empty() ? Control{} : b[0];
}

struct Walk {
    std::vector<std::string> pages;  // the five pages in order
    std::vector<std::string> sent;   // the form data of the four presses
};

// Walks page gen_walk through its buttons as a learner does: OK, the first Send Answer, the
// second, Complete Tutorial. Each press is the page's only button, pressed by name and value.
static Walk walk(const std::string &start)
{
    writefixture("tutorial/gen_walk.htm", walkpage(start));
    Walk w;
    std::vector<std::map<std::string, std::string>> answers = {
        {}, {{"q0", "0"}}, {{"q1", "0"}, {"q2", "0"}}, {}};
    std::string p = body(post("tutorial=gen_walk&seed=9"));
    w.pages.push_back(p);
    for (auto &a : answers) {
        Control b = onlybutton(p);
        std::string data = formdata(p, b.name + "=" + b.value, a);
        w.sent.push_back(data);
        p = body(post(data));
        w.pages.push_back(p);
    }
    return w;
}

TEST(Language, EveryButtonOfATranslatedPageSendsWhatTheEnglishOneSends)
{
    writefixture("tutorial/gen_lang.qsc", SCRIPT);
    Walk english = walk("{START}");
    ASSERT_EQ(english.pages.size(), 5u);
    // The English walk presses OK, Send Answer, Send Answers, Complete Tutorial.
    const char *values[] = {"OK", "Send Answer", "Send Answers", "Complete Tutorial"};
    for (int i = 0; i < 4; i++) {
        EXPECT_NE(english.sent[(size_t)i].find(formencode(values[i])), std::string::npos)
            << english.sent[(size_t)i];
        EXPECT_EQ(english.pages[(size_t)i].find("<button"), std::string::npos);
    }
    EXPECT_NE(english.pages[4].find("Complete Complete"), std::string::npos) << english.pages[4];
    for (const Texts &t : LANGUAGES) {
        Walk w = walk(std::string("{START Language=") + t.code + "}");
        ASSERT_EQ(w.pages.size(), 5u);
        EXPECT_EQ(w.sent, english.sent) << t.code;
        const char *labels[] = {t.ok, t.one, t.two, t.complete};
        for (int i = 0; i < 4; i++) {
            const std::string &p = w.pages[(size_t)i];
            Control b = onlybutton(p);
            EXPECT_EQ(b.tag, "button") << t.code << " " << p;
            EXPECT_EQ(b.value, values[i]) << t.code;
            EXPECT_EQ(b.label, labels[i]) << t.code;
            EXPECT_EQ(p.find("<input type=submit"), std::string::npos) << t.code << " " << p;
        }
        EXPECT_NE(w.pages[0].find(std::string(t.pageno) + " " + t.sectionno), std::string::npos)
            << w.pages[0];
        EXPECT_NE(w.pages[0].find(std::string(">") + t.mail + "</a>"), std::string::npos)
            << w.pages[0];
        EXPECT_NE(w.pages[0].find(std::string(">") + t.resume + "</a>"), std::string::npos)
            << w.pages[0];
        std::string view = std::string(t.completeview) + " " + t.completeview;
        EXPECT_NE(w.pages[4].find(view), std::string::npos) << w.pages[4];
        EXPECT_NE(w.pages[4].find(std::string("<sub>") + t.built + " <a href="),
                  std::string::npos)
            << w.pages[4];
        EXPECT_NE(w.pages[4].find(t.credit), std::string::npos) << w.pages[4];
        EXPECT_TRUE(buttons(w.pages[4]).empty()) << w.pages[4];
    }
}

TEST(Language, EnglishAndUnknownLanguagesGiveTheBytesOfAPageWithoutOne)
{
    writefixture("tutorial/gen_lang.qsc", SCRIPT);
    std::string requests[] = {"tutorial=gen_lang_en&seed=4",
                              "tutorial=gen_lang_en&seed=4&section1=start&section1=done&OK=OK",
                              "tutorial=gen_lang_en&seed=4&function=Complete+Tutorial"};
    const char *starts[] = {"{START Language=en}", "{START Language=EN}", "{START Language=xx}",
                            "{START Language=''}", "{START Language=deu}"};
    std::vector<std::string> plain;
    writefixture("tutorial/gen_lang_en.htm", walkpage("{START}"));
    for (const std::string &r : requests)
        plain.push_back(body(post(r)));
    EXPECT_NE(plain[0].find("<input type=submit name=\"OK\" value=\"OK\">"), std::string::npos);
    EXPECT_NE(plain[1].find("<input type=submit name=function value=\"Send Answer\">"),
              std::string::npos);
    for (const char *s : starts) {
        writefixture("tutorial/gen_lang_en.htm", walkpage(s));
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ(body(post(requests[i])), plain[i]) << s << " " << requests[i];
    }
}

TEST(Language, AnEmptyNoteBoxOfATranslatedPageIsNoNoteInTheCompleteView)
{
    writefixture("tutorial/gen_lang_notes.htm",
                 "{START Language=de}{SECTION}{NOTES}{ENDSECTION}{SECTION}Two{ENDSECTION}{END}");
    std::string p1 = body(post("tutorial=gen_lang_notes&seed=2"));
    // (The accessible build names the box as well: its markup is not compared here.)
    EXPECT_NE(p1.find("<textarea name=notes01 rows=5 cols=64"), std::string::npos) << p1;
    EXPECT_NE(p1.find(">Ihre Notizen:</textarea>"), std::string::npos) << p1;
    // Untouched, the box's text is shown as no note in the Complete Tutorial view, as the
    // English box's is; a typed note is.
    struct { std::map<std::string, std::string> typed; bool shown; } cases[] = {
        {{}, false},
        {{{"notes01", "Mein Text"}}, true},
    };
    for (auto &c : cases) {
        std::string p2 = body(post(formdata(p1, "OK=OK", c.typed)));
        std::string p3 = body(post(formdata(p2, "OK=OK")));
        std::string view = body(post(formdata(p3, "function=Complete Tutorial")));
        EXPECT_NE(view.find("Two"), std::string::npos) << view;
        EXPECT_EQ(view.find("bgcolor='#D0FFD0'") != std::string::npos, c.shown) << view;
        EXPECT_EQ(view.find("Mein Text") != std::string::npos, c.shown) << view;
    }
}

TEST(Language, EachRequestUsesItsOwnPagesLanguage)
{
    writefixture("tutorial/gen_lang_a.htm", "{START Language=fr}{pageno}{END}");
    writefixture("tutorial/gen_lang_b.htm", "{START}{pageno}{END}");
    writefixture("tutorial/gen_lang_c.htm", "{START Language=de}{START}{pageno}{END}");
    struct { const char *page, *want; } cases[] = {
        {"gen_lang_a", "Page 1<P><center><button type=submit name=function "
                       "value=\"Complete Tutorial\">Afficher tout le tutoriel</button></center>\n"},
        {"gen_lang_b", "Page 1<P><center><input type=submit name=function "
                       "value=\"Complete Tutorial\"></center>\n"},
        // A later START without the parameter keeps the language of the first.
        {"gen_lang_c", "Seite 1<P><center><button type=submit name=function "
                       "value=\"Complete Tutorial\">Ganzes Tutorial anzeigen</button></center>\n"},
    };
    for (auto &c : cases) {
        std::string b = body(post(std::string("tutorial=") + c.page + "&seed=1"));
        EXPECT_NE(b.find(c.want), std::string::npos) << c.page << "\n" << b;
    }
}
