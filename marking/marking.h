// marking.h: answer matching, the three marking functions and the feedback panel.
#pragma once

#include <stdio.h>
#include <regex.h>

#include "../questions/questions.h"

// The one compiled-pattern buffer of the process.
extern struct re_pattern_buffer re;

// Sum of the scores of every question marked in this request.
extern int scoretotal;

// match.cpp
void initmatching(void);
char *toptail(char *text);
int textmatch(const char *patterns, const char *answer);
const char *firstalternative(const char *patterns, char *buf, int size);
// Writes the first alternative of a pattern list in brackets, "[%s] ", for an arrow row; writes
// nothing when the list is missing or made only of "|".
void printfirstalternative(FILE *out, const char *patterns);

// single.cpp
int formatsingle(FILE *out, Question *q);

// multiple.cpp
int formatmultiple(FILE *out, Question *q);
int formatedit(FILE *out, Question *q);

// feedback.cpp
void formatresponse(FILE *out, Question *q);
int maxresponse(const Question *q);
// A score or maximum summed in a double, truncated toward zero; values beyond the range of int
// are held at its ends, and a value that is not a number counts as 0.
int scoretoint(double value);
