// test_robust.h: a runner of the program for the robustness tests. Beyond what runcgi does it
// measures the peak resident memory of the run, can play a client that hangs up after part of
// the page or never reads, can kill the program at a chosen point, and can run it with a
// resource limit or as an unprivileged user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Under AddressSanitizer the program maps far more memory than it uses: memory bounds are not
// checked there.
#ifdef NIVARO_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

struct Outcome {
    std::string out;   // what was read of standard output
    size_t outsize;    // bytes read of standard output (out keeps them unless keepout is off)
    int status;        // exit status, or 128 + signal
    long maxrsskb;     // peak resident memory of the program, in kilobytes
};

struct RunOptions {
    const char *program = NIVARO_BIN;
    bool keepout = true;            // keep the output in Run::out (otherwise only count it)
    size_t hangupafter = 0;         // close standard output after this many bytes (0: never)
    bool ignoresigpipe = false;     // start the program with SIGPIPE ignored, as some servers do
    bool closeinput = true;         // close standard input once all input was written
    long filesizelimit = -1;        // RLIMIT_FSIZE of the program, in bytes (-1: none)
    bool ignorexfsz = false;        // start the program with SIGXFSZ ignored
    bool unprivileged = false;      // run as nobody when the tests run as root
    // Called once with the program's pid when all input was written; may kill the program.
    std::function<void(pid_t)> whenwritten;
};

Outcome runprogram(const std::vector<std::string> &env, const std::string &input,
               const RunOptions &opt = RunOptions());

// Standard CGI variables of a form POST with this CONTENT_LENGTH.
std::vector<std::string> postenv(size_t length);
// The CGI variables of a GET with this query string.
std::vector<std::string> getenvof(const std::string &query);

// The variables with "NAME=value" set: it replaces a variable of that name or is added.
std::vector<std::string> withvar(std::vector<std::string> env, const std::string &var);

// Files left in a directory (names), "." and ".." aside; an absent directory has none.
std::vector<std::string> leftover(const std::string &dir);

// Waits until the process is blocked reading its standard input or writing its standard
// output, as /proc tells.
// Returns false if it does not happen within a long time, or the process ended.
bool awaitblocked(pid_t pid);

// The targets of the process's open file descriptors, as /proc/PID/fd shows them.
std::vector<std::string> openfiles(pid_t pid);
