// quiz.cpp: quiz blocks (QUIZ, ASK with Pick) and the score counters of a page.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "pages.h"
#include "../base/base.h"
#include "../marking/marking.h"
#include "../questions/questions.h"
#include "../request/request.h"

static char quespick[PICK_MAX][NAME_SIZE];
static int quespicknum;
static int picklist[PICK_MAX];
static int pickcount;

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
        if (strcasecmp(name, "Quiz") == 0)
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
    Question *q = &quiz.queslist[j];
    if (!displayon && sectioncount >= 0 && sectioncount < MAX_SECTIONS &&
        !(section[sectioncount] & SECTION_DONE))
        displayon = 1;
    if (q->answered) {
        nanswer = addsat(nanswer, 1);
        if (askcount == 0) {
            anchorcount = addsat(anchorcount, 1);
            fprintf(pageout, "<a name=resp%02d></a>", anchorcount);
        }
        printrecordans(pageout, j, q);
        formatresponse(displayon ? pageout : NULL, q);
        scoremax = addsat(scoremax, maxresponse(q));
        nasked = addsat(nasked, 1);
    } else {
        formatquestion(pageout, j, q);
        quesopen = 1;
    }
}

void doask(PageStream *in, int term)
{
    askcount = 0;
    pickcount = 0;
    quespicknum = 0;
    char name[NAME_SIZE], value[NAME_SIZE];
    int c = term;
    while (c != '}' && c != PAGE_EOF) {
        c = getparamvalue(in, name, value);
        if (strcasecmp(name, "Number") == 0) {
            // Numbers after the hundredth do not fit the block and are ignored.
            if (quespicknum < PICK_MAX)
                memcpy(quespick[quespicknum++], value, NAME_SIZE);
        } else if (strcasecmp(name, "Pick") == 0) {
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
        for (int j = 0; j < quiz.nq; j++) {
            if (quiz.queslist[j].question && strcmp(quiz.queslist[j].question, quesnum) == 0)
                askquestion(j);
        }
        askcount = addsat(askcount, 1);
    }
    if (displayon && quesopen)
        fprintf(pageout, "<P><center><input type=submit name=function value=\"Send Answer%s\"></center>\n",
                askcount > 1 ? "s" : "");
}

static void printcounter(PageStream *in, int term, int value)
{
    skipdirective(in, term);
    if (displayon)
        fprintf(pageout, "%d", value);
}

void donanswer(PageStream *in, int term) { printcounter(in, term, nanswer); }
void donquestion(PageStream *in, int term) { printcounter(in, term, nasked); }
void donscore(PageStream *in, int term) { printcounter(in, term, scoretotal); }
void dontotal(PageStream *in, int term) { printcounter(in, term, scoremax); }

void donpercent(PageStream *in, int term)
{
    int percent = 0;
    if (scoremax != 0) {
        double p = scoretotal * 100.0 / scoremax + 0.5;
        percent = p >= (double)INT_MAX ? INT_MAX : p <= (double)INT_MIN ? INT_MIN : (int)p;
    }
    printcounter(in, term, percent);
}
