// sections.cpp: the form wrapper, sections behind OK buttons, page and section numbers.
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "pages.h"
#include "../base/base.h"
#include "../request/request.h"

// A seed drawn from the clock lies below this.
enum : unsigned long { SEED_RANGE = 100000UL };

void startpage(void)
{
    page = PageRun{};
    page.displayon = 1;
    resetlanguage();
    clearmarked();
}

void resetpage(void)
{
    closepagefile();
    releasereceipt();
    startpage();  // the generator is seeded again before the next page draws (drawseed)
}

// A section number beyond the flag table is a section that carries no state: it prints no
// start or done field, is always shown, and its end is always passed.
static int stateful(int n)
{
    return n >= 0 && n < MAX_SECTIONS;
}

int pageseed(void)
{
    if (page.seed == 0)
        page.seed = req.seed != 0 ? req.seed : (int)((unsigned long)time(NULL) % SEED_RANGE);
    return page.seed;
}

void printbutton(const char *name, const char *value, const char *label)
{
    fprintf(pageout, "<button type=submit name=%s value=\"%s\">%s</button>", name, value, label);
}

// {START Language=de}: the program's texts in that language; English without the parameter,
// with "en", or with a code no catalogue has. A later START of the page may change it.
void dostart(PageStream *in, int term)
{
    char name[NAME_SIZE], value[NAME_SIZE];
    int c = term;
    while (c != '}' && c != PAGE_EOF) {
        c = getparamvalue(in, name, value);
        if (strcasecmp(name, PARAM_LANGUAGE) == 0)
            setlanguage(findlanguage(value));
    }
    fprintf(pageout, "<form method=POST action=\"%s\">", cgipath);
    fputs("<input name=tutorial value=\"", pageout);
    HTMLescape(pageout, req.tutorialname);
    fputs("\" type=hidden>", pageout);
    fprintf(pageout, "<input name=pageno value=%d type=hidden>", req.pageno);
    // The request's seed, or one drawn by the first START of a page without one; a later START
    // of the page keeps it.
    fprintf(pageout, "<input name=seed value=\"%d\" type=hidden>", pageseed());
    if (hooks.launchform)
        hooks.launchform();
    page.drawfrom = page.seed;  // the draws after each START begin from its seed
    page.drawing = 0;
}

void doend(PageStream *in, int term)
{
    skipdirective(in, term);
    if (!req.displayall && textlanguage.lang != LANG_EN) {
        fputs("<P><center>", pageout);
        printbutton("function", "Complete Tutorial", tx(TX_COMPLETE_TUTORIAL));
        fputs("</center>\n", pageout);
    } else if (!req.displayall) {
        fputs("<P><center><input type=submit name=function value=\"Complete Tutorial\"></center>\n",
              pageout);
    }
    if (hooks.launchhandin)
        hooks.launchhandin();
    fprintf(pageout, "<input name=sectionno value=%d type=hidden>", page.sectioncount);
    fputs("</form>", pageout);
    page.displayon = 1;
}

// Closes section page.sectioncount: its done field, then its OK button when it is neither answered
// through a quiz nor finished before, which ends the rendering.
static void sectionend(const char *label)
{
    if (!stateful(page.sectioncount)) {
        page.askcount = 0;
        page.displayon = 1;
        return;
    }
    fprintf(pageout, "<input name=section%d value=done type=hidden>", page.sectioncount);
    if (page.askcount == 0 && !(req.section[page.sectioncount] & SECTION_DONE)) {
        if (textlanguage.lang != LANG_EN && (!label || strcmp(label, "OK") == 0)) {
            fputs("<P><center>", pageout);
            printbutton("\"OK\"", "OK", tx(TX_OK));
            fputs("</center>\n", pageout);
        } else if (label)
            fprintf(pageout, "<P><center><input type=submit name=\"OK\" value=\"%s\"></center>\n",
                    label);
        else
            fputs("<P><center><input type=submit name=\"OK\" value=\"OK\"></center>\n", pageout);
        page.renderended = 1;
        return;
    }
    page.askcount = 0;
    page.displayon = 1;
}

void dosection(PageStream *in, int term)
{
    skipdirective(in, term);
    if (page.insection) {
        page.insection = 0;
        sectionend(NULL);
        if (page.renderended)
            return;
    }
    page.sectioncount = addsat(page.sectioncount, 1);
    if (stateful(page.sectioncount)) {
        fprintf(pageout, "<input name=section%d value=start type=hidden>", page.sectioncount);
        if (!req.displayall)
            page.displayon = !(req.section[page.sectioncount] & SECTION_STARTED);
    } else {
        page.displayon = 1;
    }
    page.insection = 1;
}

void doendsection(PageStream *in, int term)
{
    page.insection = 0;
    char okprompt[NAME_SIZE];
    snprintf(okprompt, sizeof okprompt, "%s", "OK");
    char name[NAME_SIZE], value[NAME_SIZE];
    int c = term;
    while (c != '}' && c != PAGE_EOF) {
        c = getparamvalue(in, name, value);
        if (strcasecmp(name, PARAM_PROMPT) == 0)
            snprintf(okprompt, sizeof okprompt, "%s", value);
    }
    sectionend(okprompt);
}

// Prints "Complete" in the Complete Tutorial view, otherwise the label and the number.
static void printnumber(PageStream *in, int term, const char *label, int value)
{
    skipdirective(in, term);
    if (!page.displayon)
        return;
    if (req.displayall)
        fputs(tx(TX_COMPLETE), pageout);
    else
        fprintf(pageout, "%s %d", label, value);
}

void dopageno(PageStream *in, int term)
{
    printnumber(in, term, tx(TX_PAGE), req.pageno);
}

// The request's section number: the section the learner is about to see.
void dosectionno(PageStream *in, int term)
{
    printnumber(in, term, tx(TX_SECTION), req.sectionno);
}
