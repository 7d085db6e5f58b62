// catch.h: the error page as an exception, and the page output caught in memory, for what runs
// the program's functions many times in one process: the tests, the fuzz targets and the
// checker. The program itself never includes it.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "base.h"

// Thrown in place of ending the process once the error page is written.
struct ErrorExit {};

inline void throwerrorexit(void)
{
    throw ErrorExit{};
}

// Runs fn with pageout pointed at a memory stream and the error page thrown, and returns what
// was printed. Sets *failed (when given) to whether the run ended in the error page; its
// message is then errormessage().
template <typename Fn>
std::string capture(Fn fn, bool *failed = nullptr)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *mem = open_memstream(&buf, &len);
    if (!mem) {
        perror("open_memstream");
        exit(2);
    }
    FILE *saved = pageout;
    void (*savedexit)(void) = hooks.errorexit;
    pageout = mem;
    hooks.errorexit = throwerrorexit;
    bool err = false;
    try {
        fn();
    } catch (ErrorExit &) {
        err = true;
    }
    pageout = saved;
    hooks.errorexit = savedexit;
    fclose(mem);
    std::string out(buf ? buf : "", len);
    free(buf);
    if (failed)
        *failed = err;
    return out;
}
