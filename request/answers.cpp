// answers.cpp: STUB, replaced by the question-bank work.
#include "request.h"
void setanswerfield(const char *, const char *) {}
