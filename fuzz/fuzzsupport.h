// fuzzsupport.h: what every fuzz target shares: the error page turned into an exception, a
// null output stream, and the reset of all request, page and question state between inputs.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "../base/catch.h"

// The error page is thrown as ErrorExit (base/catch.h): an input that ends in it ends normally.

// Where the pages go: /dev/null, opened once.
extern FILE *fuzzout;

// Once per process: error hook, output stream, pattern buffer.
void fuzzsetup(void);

// Back to the state of a fresh process (resetprocess, the owners' resets), the pages going to
// fuzzout.
void fuzzreset(void);

// Whether a pattern list is one of the degenerate ones that the regular-expression library
// compiles only with exponential memory or time: each '+' copies the expression it repeats, so
// runs of '+' double it again and again ("a++++..."), and repetitions nested more than three
// deep ("^r?+++++x$", "^(((((r*)+)+)+)+)+x$") or long runs of '*' ("a*****...", 160 of them
// take 30 seconds) make the closure computation of the compiler explode, as do many
// alternatives that can match the empty text inside a repeated group (a list left open,
// "(a?|b|c?|...)+", which joins its alternatives into that group). Anchors inside a group
// repeated by '+' or '*' cost most: every '|' of a group that runs across alternatives puts
// "$|^" into it, and 50 of them in "(x|||...)+" take seconds, a few such groups in a row or
// nested in one another minutes; a ')' inside a bracket list closes no group. Only an author
// writes patterns; inputs with such patterns are passed over so that the fuzzing time goes
// elsewhere.
int fuzzpatternheavy(const char *patterns);

// Applies a form field through the real dispatcher.
void fuzzfield(const char *name, const char *value);
