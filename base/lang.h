// lang.h: the program's own page texts in the language a page chooses ({START Language=de}).
// The English texts are in base/texts.cpp; the translations come from the gettext catalogues
// po/*.po, compiled at build time into tables (po/catalogue.py writes them).
#pragma once

// The texts, in the order of englishtexts (base/texts.cpp).
enum {
    TX_OK,               // the OK button of a section end
    TX_COMPLETE_TUTORIAL, // the button that shows the whole tutorial at once
    TX_PAGE,             // "Page" of {pageno}
    TX_SECTION,          // "Section" of {sectionno}
    TX_COMPLETE,         // {pageno} and {sectionno} in the Complete Tutorial view
    TX_MAIL,             // the mail link's default text
    TX_RESUME,           // the link back's default text
    TX_RESUME_TOOLONG,
    TX_RESUME_LABEL,     // accessible: what the link back does
    TX_RECEIPT_NOKEY,
    TX_RECEIPT_NAME,
    TX_RECEIPT_MAKE,     // the receipt's button
    TX_RECEIPT_LINE,
    TX_NOTES_DEFAULT,    // the text of an empty note box
    TX_NOTES_LABEL,      // accessible: "Notes" of "Notes 1"
    TX_CORRECT,          // accessible: alternative texts of the feedback icons
    TX_WRONG,
    TX_EXPECTED,
    TX_CHOICE,           // accessible: "Choice" of "Choice 1", a choice without a prompt
    TX_ANSWER,           // accessible: "Answer" of "Answer 1", a text box without a prompt
    TX_BUILT,            // the credit line of the Complete Tutorial view
    TX_ATTRIBUTION,
    TX_QUESTIONS_CHANGED,  // answers left out: the script's questions changed since
    TX_RUNAWAY_RETRY,      // the button of the error page of a pattern stopped by its bound
    TX_TRY_AGAIN,        // a question shown again after a miss, while tries are left
    TX_CREDIT_COLON,     // the colon after NIVARO in the credit line, as the language writes it
    TX_HANDIN_MAIL,      // the mail link's default text after a receipt
    TX_HANDIN_SUBJECT,   // the subject of the mail that carries a receipt
    TX_UNIT_MISSING,     // feedback: a NUMBER answer's number is right, its unit is missing
    TX_UNIT_WRONG,       // feedback: its number is right, its unit is none of the row's
    TX_HANDIN,      // the Hand in button: beside a receipt line, and on a page launched from a platform
    TX_LTI_NOSCORE,
    TX_LTI_NOTYET,
    TX_LTI_TAKEN,  // followed by the score, "3 / 4"
    TX_LTI_NOTTAKEN,  // followed by why
    TX_LTI_UNREACHABLE,
    TX_LTI_NOACCESS,
    TX_LTI_REFUSED,
    TX_LTI_RETRY,
    TX_HANDEDIN,         // followed by the time it was stored
    TX_HANDEDIN_BEFORE,  // the same receipt handed in again
    TX_RECEIPT_BADNAME,  // a name a receipt cannot carry
    TEXTS
};

enum {
    LANG_EN = 0,            // English: the program's texts as they are written in the code
    SENDANSWER_MAX = 100,   // the plural of "Send Answer" is tabled for 1 to this many
    LANG_SLOTS = 8,         // languages there can be: English and up to 7 catalogues
    TRIESLEFT_MAX = 8,      // the plural of "N tries left" is tabled for 1 to this many
};

// A translation catalogue built into the program.
struct Catalogue {
    const char *code;                             // "de"
    const char *texts[TEXTS];                     // in the order of the TX_ values
    const char *sendanswer[SENDANSWER_MAX + 1];   // the button for n questions, n >= 1
    const char *triesleft[TRIESLEFT_MAX + 1];     // "N tries left" for n tries, n >= 1
};
// The generated tables: catalogues[0] .. catalogues[ncatalogues - 1], languages 1 .. ncatalogues.
extern const Catalogue catalogues[];
extern const int ncatalogues;

// The English texts, and the two forms of the quiz button.
extern const char *const englishtexts[TEXTS];
extern const char *const sendanswerforms[2];
// The two forms of "N tries left", with %d for the number.
extern const char *const triesleftforms[2];

// The language of the page being rendered. Written only here, in base/lang.cpp.
struct TextLanguage {
    int lang;  // LANG_EN, or 1 + an index into catalogues
};
extern TextLanguage textlanguage;

// Back to English: at the start of every rendering.
void resetlanguage(void);
// The language of a code ("de", case-insensitive; "en" is English); -1 when no catalogue has it.
int findlanguage(const char *code);
// Sets the page's language (a findlanguage result; anything out of range is English).
void setlanguage(int lang);
// The code of language lang ("en" for English and anything out of range).
const char *languagecode(int lang);
// The languages there are, "en, de, fr, es", for messages.
const char *languagelist(void);

// Text t in the page's language.
inline const char *tx(int t)
{
    int l = textlanguage.lang;
    return l > 0 && l <= ncatalogues ? catalogues[l - 1].texts[t] : englishtexts[t];
}

// The English value of the quiz button for n questions: what the browser sends back.
inline const char *sendanswervalue(int n)
{
    return sendanswerforms[n > 1 ? 1 : 0];
}

// "N tries left" for n tries (1 to TRIESLEFT_MAX) in the page's language.
const char *triesleft(int n);

// The quiz button's label for n questions in the page's language.
inline const char *sendanswerlabel(int n)
{
    int l = textlanguage.lang;
    if (l <= 0 || l > ncatalogues)
        return sendanswervalue(n);
    if (n < 1)
        n = 1;
    if (n > SENDANSWER_MAX)
        n = SENDANSWER_MAX;
    return catalogues[l - 1].sendanswer[n];
}
