// form.cpp: STUB, replaced by the question-bank work.
#include "questions.h"
void formatquestion(FILE *, int, const Question *) {}
void printrecordans(FILE *, int, const Question *) {}
