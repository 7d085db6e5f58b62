// script.cpp: STUB, replaced by the question-bank work.
#include "questions.h"
int loadquestions(const char *, Question *) { return 0; }
int scanscript(FILE *, Question *) { return 0; }
char *HTMLdecode(char *text) { return text; }
const char *HTMLencode(const char *text) { return text; }
