// marking.h: answer matching, the three marking functions and the feedback panel.
#pragma once

#include <stdio.h>

#include "../questions/questions.h"

// match.cpp
void initmatching(void);
char *toptail(char *text);
int textmatch(const char *patterns, const char *answer);
// The expression that the latest textmatch joined from its list (every alternative anchored).
const char *lastexpression(void);
// The storage of the pattern buffer that the next compile uses (it is reused, never grown).
size_t patternbuffersize(void);
// Drops the expressions kept compiled, so that the next textmatch of every list compiles again
// (the checker times the compilation). The program never calls it.
void forgetcompiled(void);
const char *firstalternative(const char *patterns, char *buf, int size);
// Writes the first alternative of a pattern list in brackets, "[%s] ", for an arrow row; writes
// nothing when the list is missing or made only of "|".
void printfirstalternative(FILE *out, const char *patterns);

// rows.cpp: feedback rows. The form says whose rows they are: single-choice feedback writes
// narrower arrow and note rows; check-box and text-box feedback differ only in the note row.
enum { ROWS_SINGLE, ROWS_MULTIPLE, ROWS_EDIT };
int rowsinuse(const Question *q);
void markrowstart(FILE *out, int tick);
void arrowrowstart(FILE *out, int form);
void rowend(FILE *out);
void printprompt(FILE *out, const char *text);
void printanswer(FILE *out, const char *answer);
void noterow(FILE *out, const char *text, int form);
void refusedanswer(FILE *out, const Response *row, const char *answer, int arrowform, int noteform);

// simplematch.cpp
// Matches "^alt$" from the first character of the answer without the library, for the common
// part of the pattern syntax. Returns 0 when the alternative is beyond that part (the library
// must decide), else 1 with *accepted set. `groups` clear: alternatives with groups are not taken.
int simplematch(const char *alt, const char *answer, int groups, int *accepted);
// Set in the program; cleared by tests that compare the two ways of matching.
extern int simplematching;

// single.cpp
int formatsingle(FILE *out, const Question *q);

// multiple.cpp
int formatmultiple(FILE *out, const Question *q);
int formatedit(FILE *out, const Question *q);
// The row whose pattern list accepts an answer typed alone into a text-entry question, as
// formatedit finds it: the list of the first text row that accepts it, or of one of that row's
// "+" rows; -1 when none does (the tutorial checker tries its answer examples with it).
int acceptingrow(const Question *q, const char *answer);

// The worth of all the rows that earn a share of a question, together: each of n such rows
// earns SHARES_TOTAL / n, so that earning every share gives just over one point (1 once
// truncated) and missing any gives less than 1, which truncates to 0.
constexpr double SHARES_TOTAL = 1.01;

// feedback.cpp
// Writes the feedback panel of an answered question and returns the score it earned.
int formatresponse(FILE *out, const Question *q);
int maxresponse(const Question *q);
// A score or maximum summed in a double, truncated toward zero; values beyond the range of int
// are held at its ends, and a value that is not a number counts as 0.
int scoretoint(double value);
