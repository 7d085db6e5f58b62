// retry.cpp: the way on from a page that a bound of matching stopped. The answer that ran away
// travels in the hidden fields, so every later press of the page would spend the budget again;
// the error page offers one button that sends the learner's state back as the page had it
// (tutorial, page and section numbers, seed, sections, notes, name, the other answers) without
// the answers of that question. Written without the heap: the bound may have stopped the
// library inside it.
#include <string.h>

#include "pages.h"
#include "../base/base.h"
#include "../marking/marking.h"
#include "../questions/questions.h"
#include "../request/request.h"

static void putnumber(FILE *out, long long n)
{
    char buf[24];
    char *p = buf + sizeof buf;
    *--p = '\0';
    unsigned long long u = n < 0 ? 0ull - (unsigned long long)n : (unsigned long long)n;
    do {
        *--p = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        *--p = '-';
    fputs(p, out);
}

static void hiddentext(FILE *out, const char *name, const char *value)
{
    fputs("<input type=hidden name=\"", out);
    fputs(name, out);
    fputs("\" value=\"", out);
    HTMLescape(out, value);
    fputs("\">", out);
}

static void hiddennumber(FILE *out, const char *name, long long value)
{
    fputs("<input type=hidden name=\"", out);
    fputs(name, out);
    fputs("\" value=\"", out);
    putnumber(out, value);
    fputs("\">", out);
}

void printretryform(FILE *out, const Question *q)
{
    int taken = q && q >= quiz.queslist && q < quiz.queslist + quiz.nq
                    ? (int)(q - quiz.queslist) : -1;
    if (taken < 0 || !req.tutorialname[0])
        return;
    // The page's own form is left open where the page stopped; a form inside it would not be
    // one of its own.
    fputs("\n</form><form method=POST action=\"", out);
    fputs(cgipath, out);
    fputs("\">", out);
    hiddentext(out, "tutorial", req.tutorialname);
    if (hooks.launchform)
        hooks.launchform();  // a page launched from a learning platform: its signed context
    // The numbers as the stopped page's form sent them: the next page counts on from them.
    hiddennumber(out, "pageno", (long long)req.pageno - 1);
    hiddennumber(out, "sectionno", (long long)req.sectionno - 1);
    hiddennumber(out, "seed", page.seed != 0 ? page.seed : req.seed);
    for (int n = 0; n < MAX_SECTIONS; n++) {
        char name[16] = "section";
        char *p = name + 7;
        if (n >= 10)
            *p++ = (char)('0' + n / 10);
        *p++ = (char)('0' + n % 10);
        *p = '\0';
        if (req.section[n] & SECTION_STARTED)
            hiddentext(out, name, "start");
        if (req.section[n] & SECTION_DONE)
            hiddentext(out, name, "done");
    }
    for (int n = 0; n < MAX_NOTES; n++) {
        if (!req.notes[n])
            continue;
        char name[16] = "notes";
        name[5] = (char)('0' + n / 10);
        name[6] = (char)('0' + n % 10);
        name[7] = '\0';
        // The note as the page keeps it: form-encoded, marked so by '~'.
        fputs("<input type=hidden name=\"", out);
        fputs(name, out);
        fputs("\" value=\"~", out);
        HTMLescape(out, req.notes[n]);
        fputs("\">", out);
    }
    if (req.learner)
        hiddentext(out, "learner", req.learner);
    hiddentext(out, "iname", quiz.filename);
    if (quiz.idlistmade)
        hiddentext(out, "iqids", quizidentifiers());
    for (int j = 0; j < quiz.nq && j < MAX_QUESTIONS; j++) {
        const Question *r = &quiz.queslist[j];
        if (j == taken)
            continue;
        if (r->answered)
            printrecordans(out, j, r);
        int misses = page.quizdropped ? 0 : questionmisses(j);
        if (misses > 0) {
            char name[24] = "misses";
            char *p = name + 6;
            if (j >= 10)
                *p++ = (char)('0' + j / 10);
            *p++ = (char)('0' + j % 10);
            *p = '\0';
            hiddennumber(out, name, misses);
        }
    }
    if (req.displayall)
        hiddentext(out, "function", "Complete Tutorial");
    fputs("\n<p><button type=submit name=function value=\"Send Answer\">", out);
    fputs(tx(TX_RUNAWAY_RETRY), out);
    fputs("</button></form>", out);
}
