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

// The questions marked by the request, as the receipt names them: emptied by each page
// (clearmarked); the buffer is kept for the life of the process.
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

// tries: the answers a question that takes several took to close it, named by the receipt; 0
// for every other question, whose part is as it always was.
static void addmarked(const char *id, int score, int max, int tries)
{
    char numbers[48];
    int n = tries > 0 ? snprintf(numbers, sizeof numbers, ":%d:%d:%d", score, max, tries)
                      : snprintf(numbers, sizeof numbers, ":%d:%d", score, max);
    growputs(&marked, "&q=");
    growencoded(&marked, id);
    if (n > 0 && (size_t)n < sizeof numbers)
        growadd(&marked, numbers, (size_t)n);
}

// The first count positions in an order drawn from random(): 10 * count exchanges of two
// drawn positions, so every block with a Pick draws the same numbers in every request.
void drawseed(void)
{
    if (!page.drawing) {
        srandom(page.drawfrom ? (unsigned)page.drawfrom : 1u);
        page.drawing = 1;
    }
}

int *genrandlist(int *values, int count)
{
    if (count > 0)
        drawseed();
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
    // The page asks and marks the questions of its own script, the one its first QUIZ names:
    // answers that came for another (the form's iname field is the learner's to change) are
    // dropped, and the page asks afresh, as when its form carries no answers.
    if (!page.quizseen) {
        page.quizseen = 1;
        if (quiz.nq > 0 && strcmp(quiz.loadedname, quiz.filename) != 0) {
            dropquiz();
            page.quizdropped = 1;
        }
    }
    fputs("<input name=\"iname\" value=\"", pageout);
    HTMLescape(pageout, quiz.filename);
    fputs("\" type=hidden>", pageout);
}

// The field that carries the misses of question j on with the page.
static void printmisses(int j, int misses)
{
    if (misses > 0)
        fprintf(pageout, "<input name=misses%d value=%d type=hidden>", j, misses);
}

// The misses that came for question j: none when the answers came for another script.
static int missesof(int j)
{
    return page.quizdropped ? 0 : questionmisses(j);
}

// An answered question that takes several tries (q->tries). Returns 1 when its answer missed
// with tries left: the question is then shown again, holding the answer, and counts as not yet
// answered; 0 when it is closed, *misses then being the misses before its closing answer.
static int tryagain(int j, const Question *q, int *misses)
{
    int before = missesof(j);
    if (before > q->tries - 1)
        before = q->tries - 1;  // a field from another script: the answer is the last try
    *misses = before;
    if (before + 1 >= q->tries)
        return 0;
    Marking m;
    markquestion(q, &m);
    if (m.score >= maxresponse(q))
        return 0;
    Again again = {m.crossed, before + 1, q->tries - before - 1};
    formatagain(pageout, j, q, &again);
    printmisses(j, before + 1);
    return 1;
}

// Shows one question that the block names: marked with its feedback when answered, as an
// input form otherwise.
static void askquestion(int j)
{
    Question *q = quizquestion(j);
    // A section that the learner has read but not finished is hidden on the next request; it
    // was sent back to answer its questions. From its quiz block on it is shown again, so that
    // the feedback (or the questions still open) appears below the text already read. So is a
    // finished section whose question lost its answer (the questions changed since): the page
    // stops after this block, and must show the learner what to answer and the button.
    if (!page.displayon && page.sectioncount >= 0 && page.sectioncount < MAX_SECTIONS &&
        (!(req.section[page.sectioncount] & SECTION_DONE) ||
         (!q->answered && (req.dropped || page.quizdropped))))
        page.displayon = 1;
    if (req.dropped && page.displayon && !page.changednoted) {
        page.changednoted = 1;
        fprintf(pageout, "<p><em>%s</em></p>\n", tx(TX_QUESTIONS_CHANGED));
    }
    int misses = 0;
    if (q->answered && q->tries > 1 && tryagain(j, q, &misses)) {
        page.quesopen = 1;
    } else if (q->answered) {
        page.nanswer = addsat(page.nanswer, 1);
        if (page.askcount == 0) {
            page.anchorcount = addsat(page.anchorcount, 1);
            fprintf(pageout, "<a name=resp%02d></a>", page.anchorcount);
        }
        printrecordans(pageout, j, q);
        int score;
        if (q->tries > 1) {
            printmisses(j, misses);
            score = formatfinal(page.displayon ? pageout : NULL, q, misses);
        } else {
            score = formatresponse(page.displayon ? pageout : NULL, q);
        }
        page.scoretotal = addsat(page.scoretotal, score);
        int max = maxresponse(q);
        page.scoremax = addsat(page.scoremax, max);
        page.nasked = addsat(page.nasked, 1);
        addmarked(q->question, score, max, q->tries > 1 ? misses + 1 : 0);
        addanswer(q);
    } else {
        formatquestion(pageout, j, q);
        // A question sent back without an answer (its text box emptied) keeps its misses.
        if (q->tries > 1 && j < MAX_MISSES)
            printmisses(j, missesof(j) < q->tries ? missesof(j) : q->tries - 1);
        page.quesopen = 1;
    }
}

void doask(PageStream *in, int term)
{
    page.askcount = 0;
    // The identifiers the block lists (Number) in order, and the order in which they are asked.
    char quespick[PICK_MAX][NAME_SIZE];
    int quespicknum = 0;
    int picklist[PICK_MAX];
    int pickcount = 0;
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
    // Before any answer field of the page: the positions of its answer fields are those of
    // these identifiers.
    if (!page.idsprinted && quiz.nq > 0) {
        page.idsprinted = 1;
        fputs("<input name=\"iqids\" value=\"", pageout);
        fputs(quizidentifiers(), pageout);  // letters, digits, '+', '%', '#' and blanks
        fputs("\" type=hidden>", pageout);
    }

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
