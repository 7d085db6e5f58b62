// feedback.cpp: STUB, replaced by the marking work.
#include "marking.h"
int scoretotal;
void formatresponse(FILE *, Question *) {}
int maxresponse(const Question *) { return 0; }
int formatsingle(FILE *, Question *) { return 0; }
int formatmultiple(FILE *, Question *) { return 0; }
int formatedit(FILE *, Question *) { return 0; }
