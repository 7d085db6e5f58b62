// questions.h: question records, the question script loader and the question form.
#pragma once

#include <stdio.h>

enum {
    MAX_QUESTIONS = 100,  // questions read from one script
    MAX_ROWS = 32,        // response rows of one question, extra rows included
    TAGNAME_MAX = 256,    // longest tag name of a script; one more is a format error
    TEXT_MAX = 4096,      // longest tag text of a script; one more is a format error
};

// Style flags of a response row.
enum {
    STYLE_CORRECT = 0x01,
    STYLE_NUMERIC = 0x02,
    STYLE_CHOSEN = 0x04,
    STYLE_USED = 0x08,
    STYLE_SINGLE = 0x10,
    STYLE_EDIT = 0x20,
    STYLE_MULTIPLE = 0x40,
    STYLE_EXTRA = 0x80,
};

struct Response {
    int style;      // STYLE_ flags
    char *initial;  // starting text of the row's text box
    char *prompt;   // label of the row (author's HTML)
    char *match;    // pattern list, as written in the script
    double mark;    // the row's mark; 0 when none was given
    char *explain;  // shown when the learner gave this response
    char *missed;   // shown when this correct response was not given
    char *answer;   // the learner's value for this row, from the request
};

struct Question {
    char *question;  // identifier, named by ASK
    char *ask;       // the question text (author's HTML)
    char *help;      // shown when the score is below the maximum
    char *comment;   // always shown after marking
    char *congrat;   // shown on full marks
    Response resp[MAX_ROWS];
    int nresp;       // rows in use
    int answered;    // the request carried an answer
};

extern Question queslist[MAX_QUESTIONS];
extern int nq;  // questions loaded into queslist; 0: no quiz loaded yet

// question.cpp
void freequestion(Question *q);
int texttostyle(const char *text);
const char *styletotext(int flags);

// script.cpp
int loadquestions(const char *name, Question *table);
int scanscript(FILE *in, Question *q);
char *HTMLdecode(char *text);
const char *HTMLencode(const char *text);

// form.cpp
void formatquestion(FILE *out, int index, const Question *q);
void printrecordans(FILE *out, int index, const Question *q);
