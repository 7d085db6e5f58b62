// question.cpp: the question table, emptying a record, and the STYLE letters of a row.
#include <stdlib.h>
#include <string.h>

#include "questions.h"

char filename[NAME_SIZE];
int filenametoolong;
Question queslist[MAX_QUESTIONS];
int nq;
int questouched;

// Releases a text owned by a record and makes it absent.
static void releasetext(char **text)
{
    if (*text) {
        free(*text);
        *text = NULL;
    }
}

void freequestion(Question *q)
{
    releasetext(&q->question);
    releasetext(&q->ask);
    releasetext(&q->help);
    releasetext(&q->comment);
    releasetext(&q->congrat);
    int n = q->nresp;
    if (n > MAX_ROWS)
        n = MAX_ROWS;
    for (int i = 0; i < n; i++) {
        Response *r = &q->resp[i];
        releasetext(&r->initial);
        releasetext(&r->prompt);
        releasetext(&r->match);
        releasetext(&r->explain);
        releasetext(&r->missed);
        r->style = 0;
        r->mark = 0;
    }
    q->nresp = 0;
}

// STYLE texts of a script and the flags they give; the whole text is compared.
struct StyleName {
    const char *text;
    int flags;
};

static const StyleName stylenames[] = {
    {"S", STYLE_SINGLE},
    {"M", STYLE_MULTIPLE},
    {"E", STYLE_EDIT},
    {"EN", STYLE_EDIT | STYLE_NUMERIC},
    {"SC", STYLE_SINGLE | STYLE_CORRECT},
    {"MC", STYLE_MULTIPLE | STYLE_CORRECT},
    {"SE", STYLE_SINGLE | STYLE_EDIT},
    {"SEC", STYLE_SINGLE | STYLE_EDIT | STYLE_CORRECT},
    {"+", STYLE_EXTRA},
};

int texttostyle(const char *text)
{
    if (!text || !text[0])
        return 0;
    for (size_t i = 0; i < sizeof stylenames / sizeof stylenames[0]; i++)
        if (strcmp(text, stylenames[i].text) == 0)
            return stylenames[i].flags;
    return 0;
}

const char *styletotext(int flags)
{
    static char letters[16];
    const char *kind = "";
    if ((flags & STYLE_SINGLE) && (flags & STYLE_EDIT))
        kind = "SE";
    else if (flags & STYLE_SINGLE)
        kind = "S";
    else if (flags & STYLE_MULTIPLE)
        kind = "M";
    else if (flags & STYLE_EDIT)
        kind = "E";
    snprintf(letters, sizeof letters, "%s%s", kind, (flags & STYLE_NUMERIC) ? "N" : "");
    return letters;
}
