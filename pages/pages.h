// pages.h: the tutorial page reader, its page state and the directive handlers.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include "../base/base.h"
#include "../base/lang.h"
#include "../base/receipt.h"

enum {
    PICK_MAX = 100,  // identifiers one ASK lists
};

// A page being read: a page file, or a text in memory (tests, fuzzing).
typedef TextStream PageStream;

enum { PAGE_EOF = TEXT_EOF };

inline void pageopentext(PageStream *in, const char *text, size_t len)
{
    textopentext(in, text, len);
}

// The next byte of the page, or PAGE_EOF.
inline int pagegetc(PageStream *in)
{
    return textgetc(in);
}

// The page run: the state of one rendering, shared by the directive handlers. Written only
// here, in pages/; startpage gives its start values.
struct PageRun {
    int displayon;     // page text is shown (off in a section already seen)
    int quesopen;      // a question awaits its answer: the rendering ends after its block
    int insection;     // between SECTION and the end of that section
    int sectioncount;  // sections begun so far
    int askcount;      // questions asked in the current section
    int anchorcount;   // answered blocks given an anchor
    int notecount;     // note boxes so far
    int renderended;   // a section end showed its OK button
    // Score counters of the page: questions answered and asked, the sum of their maximum
    // scores and of the scores earned.
    int nanswer;
    int nasked;
    int scoremax;
    int scoretotal;
    int seed;  // the seed of the page's random order: the request's, or one drawn by START
    // The generator of random() is seeded only when the page first draws from it (drawseed):
    // with `drawfrom`, the seed the latest START gave it, or 0 for the state the generator has
    // in a new process (the seed 1). `drawing`: it has been seeded since.
    int drawfrom;
    int drawing;
    int pagefile;  // the page file while it is open: its descriptor plus one; 0: none
    int receiptmade;  // a receipt line was printed: a later MAIL link carries it
    int quizseen;      // a QUIZ directive was read: the first names the page's own script
    int quizdropped;   // the answers came for another script than the page's and were dropped
    int idsprinted;    // the iqids field of the quiz was printed
    int changednoted;  // the notice that the questions changed since the answers was printed
};
extern PageRun page;

// tutorial.cpp
void printHTMLtutorial(const char *name);
void closepagefile(void);
void renderpage(PageStream *in);
int getparamvalue(PageStream *in, char *name, char *value);
// Reads the name of a directive whose '{' was just read into name (NAME_SIZE bytes): the
// characters up to white space, '}' or the end of the page, at most NAME_SIZE - 1 of them (the
// next one read then ends the name). Returns the character that ended it; *len is the number
// of bytes stored.
int readdirectivename(PageStream *in, char *name, int *len);
// The directive names in table order, or null past the last one (for the tutorial checker).
const char *directivename(int index);
// The parameters that the handler of the directive at index reads, null-ended; an empty list:
// the handler discards the rest of the directive up to '}'. Null past the last directive.
const char *const *directiveparams(int index);

// The parameter names the handlers read, compared without regard to case.
inline constexpr char PARAM_PROMPT[] = "Prompt";    // ENDSECTION: the OK button's label
inline constexpr char PARAM_QUIZ[] = "Quiz";        // QUIZ: the quiz name
inline constexpr char PARAM_NUMBER[] = "Number";    // ASK: a question identifier
inline constexpr char PARAM_PICK[] = "Pick";        // ASK: how many to draw
inline constexpr char PARAM_SUBJECT[] = "Subject";  // MAIL: the link text
inline constexpr char PARAM_ADDRESS[] = "Address";  // MAIL: the mail address
inline constexpr char PARAM_MAILSUBJECT[] = "MailSubject";  // MAIL: the mail's subject line
inline constexpr char PARAM_TEXT[] = "Text";        // RESUME: the link text
inline constexpr char PARAM_LANGUAGE[] = "Language";  // START: the language of the program's texts
void skipdirective(PageStream *in, int term);

// Directive handlers: called with the character that ended the directive name.
void dostart(PageStream *in, int term);
void doend(PageStream *in, int term);
void dosection(PageStream *in, int term);
void doendsection(PageStream *in, int term);
void dopageno(PageStream *in, int term);
void dosectionno(PageStream *in, int term);
void doquiz(PageStream *in, int term);
void doask(PageStream *in, int term);
void donanswer(PageStream *in, int term);
void donquestion(PageStream *in, int term);
void donscore(PageStream *in, int term);
void dontotal(PageStream *in, int term);
void donpercent(PageStream *in, int term);
void donotes(PageStream *in, int term);
void domail(PageStream *in, int term);
void doresume(PageStream *in, int term);

// quiz.cpp
// Seeds the generator of random() for the page's draws, once: from the seed of the latest
// START, or as in a new process before any START (see PageRun::drawfrom).
void drawseed(void);
// The first count positions in a random order; the first draw of a page seeds the generator.
int *genrandlist(int *values, int count);
// The questions the page marked so far, for a receipt: "&q=identifier:score:max" for each, the
// identifier form-encoded, in the order they were marked.
const char *markedquestions(void);
// Their answers as given, for a hand-in: "&a=answer" for each, form-encoded, in the same order.
const char *markedanswers(void);
// Forgets them: at the start of each rendering.
void clearmarked(void);

// A submit button of a translated page: the English value, which the browser sends back, and
// the label in the page's language.
void printbutton(const char *name, const char *value, const char *label);

// receipt.cpp
void doreceipt(PageStream *in, int term);
// The receipt line the page printed (page.receiptmade), for the MAIL link.
const char *receiptline(void);
// Forgets the key and the receipt line (resetpage; an error page may leave the key read).
void releasereceipt(void);

// retry.cpp
// The error page's way on after a bound of matching stopped the page: a form that sends the
// learner's state back without the answers of q (see matchingoffer).
struct Question;
void printretryform(FILE *out, const Question *q);
// handin.cpp
// Hands in a receipt line that the form carried (the Hand in button): checked as nivaro-receipt
// verify checks it, with the key and the installation root's scripts, against the tutorial of
// the request and the page as this request marked it (payload: the receipt payload the page
// makes now), then stored once in the results store with the answers as given. Returns
// STORE_ADDED or STORE_ALREADY with the time it was stored in *stored; a receipt that is refused
// or a store that fails ends the request through `error`, and nothing is stored. Whatever else
// should happen at a hand-in (a grade sent on to a platform) belongs after a STORE_ADDED here.
int handin(const ReceiptKey *key, const char *token, const char *payload, long long *stored);

// sections.cpp
// The page run back to its start values; called at the start of each rendering.
void startpage(void);
// Back to the page run of a new process: the page file closed (an error page can leave it
// open), the start values, and the random generator in its first state.
void resetpage(void);
// The seed of the page's random order: the request's, or, where none came, one drawn from the
// clock the first time it is asked for; the page keeps it.
int pageseed(void);
