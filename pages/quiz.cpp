// quiz.cpp: quiz blocks (QUIZ, ASK with Pick) and the score counters of a page.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "pages.h"
#include "../base/base.h"
#include "../base/receipt.h"
#include "../marking/marking.h"
#include "../questions/questions.h"
#include "../request/request.h"

static char quespick[PICK_MAX][NAME_SIZE];
static int quespicknum;
static int picklist[PICK_MAX];
static int pickcount;
static GrowText marked;
static GrowText markedtexts;  // "&a=answer" of each marked question, in the same order

const char *markedquestions(void)
{
    return marked.text && marked.len ? marked.text : "";
}

const char *markedanswers(void)
{
    return markedtexts.text && markedtexts.len ? markedtexts.text : "";
}

void clearmarked(void)
{
    marked.len = 0;
    markedtexts.len = 0;
}

// A question's answer as the learner gave it, for a hand-in: each text typed as it came, each
// row chosen or ticked as "#N" (its row in the script, counted from 1), joined by " | ".
static void addanswer(const Question *q)
{
    growputs(&markedtexts, "&a=");
    int first = 1;
    for (int i = 0; i < q->nresp && i < MAX_ROWS; i++) {
        const Response *r = &q->resp[i];
        if (!(r->style & STYLE_CHOSEN) || !r->answer)
            continue;
        if (!first)
            growencoded(&markedtexts, " | ");
        first = 0;
        if (r->style & STYLE_EDIT) {
            growencoded(&markedtexts, r->answer);
        } else {
            char row[16];
            snprintf(row, sizeof row, "#%d", i + 1);
            growencoded(&markedtexts, row);
        }
    }
}

static void addmarked(const char *id, int score, int max)
{
    char numbers[32];
    int n = snprintf(numbers, sizeof numbers, ":%d:%d", score, max);
    growputs(&marked, "&q=");
    growencoded(&marked, id);
    if (n > 0 && (size_t)n < sizeof numbers)
        growadd(&marked, numbers, (size_t)n);
}

// The first count positions in an order drawn from random(): 10 * count exchanges of two
// drawn positions, so every block with a Pick draws the same numbers in every request.
int *genrandlist(int *values, int count)
{
    for (int i = 0; i < count; i++)
        values[i] = i;
    for (long long n = 0; n < 10LL * count; n++) {
        int a = (int)(random() % count);
        int b = (int)(random() % count);
        int t = values[a];
        values[a] = values[b];
        values[b] = t;
    }
    return values;
}

void doquiz(PageStream *in, int term)
{
    char name[NAME_SIZE], value[NAME_SIZE];
    int c = term;
    while (c != '}' && c != PAGE_EOF) {
        c = getparamvalue(in, name, value);
        if (strcasecmp(name, PARAM_QUIZ) == 0)
            setquizname(value);  // a parameter value always fits
    }
    fputs("<input name=\"iname\" value=\"", pageout);
    HTMLescape(pageout, quiz.filename);
    fputs("\" type=hidden>", pageout);
}

// Shows one question that the block names: marked with its feedback when answered, as an
// input form otherwise.
static void askquestion(int j)
{
    Question *q = quizquestion(j);
    // A section that the learner has read but not finished is hidden on the next request; it
    // was sent back to answer its questions. From its quiz block on it is shown again, so that
    // the feedback (or the questions still open) appears below the text already read.
    if (!page.displayon && page.sectioncount >= 0 && page.sectioncount < MAX_SECTIONS &&
        !(req.section[page.sectioncount] & SECTION_DONE))
        page.displayon = 1;
    if (q->answered) {
        page.nanswer = addsat(page.nanswer, 1);
        if (page.askcount == 0) {
            page.anchorcount = addsat(page.anchorcount, 1);
            fprintf(pageout, "<a name=resp%02d></a>", page.anchorcount);
        }
        printrecordans(pageout, j, q);
        int score = formatresponse(page.displayon ? pageout : NULL, q);
        page.scoretotal = addsat(page.scoretotal, score);
        int max = maxresponse(q);
        page.scoremax = addsat(page.scoremax, max);
        page.nasked = addsat(page.nasked, 1);
        addmarked(q->question, score, max);
        addanswer(q);
    } else {
        formatquestion(pageout, j, q);
        page.quesopen = 1;
    }
}

void doask(PageStream *in, int term)
{
    page.askcount = 0;
    pickcount = 0;
    quespicknum = 0;
    char name[NAME_SIZE], value[NAME_SIZE];
    int c = term;
    while (c != '}' && c != PAGE_EOF) {
        c = getparamvalue(in, name, value);
        if (strcasecmp(name, PARAM_NUMBER) == 0) {
            // Numbers after the hundredth do not fit the block and are ignored.
            if (quespicknum < PICK_MAX)
                memcpy(quespick[quespicknum++], value, NAME_SIZE);
        } else if (strcasecmp(name, PARAM_PICK) == 0) {
            pickcount = readint(value);
        }
    }
    loadquiz();

    if (pickcount == 0) {
        pickcount = quespicknum;
        for (int i = 0; i < pickcount; i++)
            picklist[i] = i;
    } else {
        if (pickcount > quespicknum)
            pickcount = quespicknum;
        genrandlist(picklist, pickcount);
    }

    for (int k = 0; k < pickcount; k++) {
        const char *quesnum = quespick[picklist[k]];
        for (int j = findquestion(quesnum, 0); j >= 0; j = findquestion(quesnum, j + 1))
            askquestion(j);
        page.askcount = addsat(page.askcount, 1);
    }
    if (page.displayon && page.quesopen && textlanguage.lang != LANG_EN) {
        fputs("<P><center>", pageout);
        printbutton("function", sendanswervalue(page.askcount), sendanswerlabel(page.askcount));
        fputs("</center>\n", pageout);
    } else if (page.displayon && page.quesopen)
        fprintf(pageout, "<P><center><input type=submit name=function value=\"Send Answer%s\"></center>\n",
                page.askcount > 1 ? "s" : "");
}

static void printcounter(PageStream *in, int term, int value)
{
    skipdirective(in, term);
    if (page.displayon)
        fprintf(pageout, "%d", value);
}

void donanswer(PageStream *in, int term) { printcounter(in, term, page.nanswer); }
void donquestion(PageStream *in, int term) { printcounter(in, term, page.nasked); }
void donscore(PageStream *in, int term) { printcounter(in, term, page.scoretotal); }
void dontotal(PageStream *in, int term) { printcounter(in, term, page.scoremax); }

void donpercent(PageStream *in, int term)
{
    int percent = 0;
    if (page.scoremax != 0) {
        double p = page.scoretotal * 100.0 / page.scoremax + 0.5;
        percent = p >= (double)INT_MAX ? INT_MAX : p <= (double)INT_MIN ? INT_MIN : (int)p;
    }
    printcounter(in, term, percent);
}
