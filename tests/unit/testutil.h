// testutil.h: helpers for unit tests: capture page output, turn the error page into an exception.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../../request/request.h"

// Thrown by the error hook in place of ending the process.
struct ErrorExit {};

inline void throwerrorexit(void) { throw ErrorExit{}; }

// Runs fn with pageout pointed at a memory stream and returns what was printed. Sets *failed
// (when given) to whether the run ended in the error page.
template <typename Fn>
std::string capture(Fn fn, bool *failed = nullptr)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *mem = open_memstream(&buf, &len);
    FILE *saved = pageout;
    void (*savedexit)(void) = errorexit;
    pageout = mem;
    errorexit = throwerrorexit;
    bool err = false;
    try {
        fn();
    } catch (ErrorExit &) {
        err = true;
    }
    pageout = saved;
    errorexit = savedexit;
    fclose(mem);
    std::string out(buf, len);
    free(buf);
    if (failed)
        *failed = err;
    return out;
}

// A question script or page given as text, opened as a stream.
inline FILE *textstream(const std::string &text)
{
    return fmemopen(const_cast<char *>(text.data()), text.size(), "r");
}
