// match.cpp: STUB, replaced by the marking work.
#include "marking.h"
struct re_pattern_buffer re;
void initmatching(void) {}
char *toptail(char *text) { return text; }
int textmatch(const char *, const char *) { return 0; }
const char *firstalternative(const char *, char *buf, int) { buf[0] = 0; return buf; }
