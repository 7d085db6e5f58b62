// question.cpp: STUB, replaced by the question-bank work.
#include "questions.h"
Question queslist[MAX_QUESTIONS];
int nq;
void freequestion(Question *) {}
int texttostyle(const char *) { return 0; }
const char *styletotext(int) { return ""; }
