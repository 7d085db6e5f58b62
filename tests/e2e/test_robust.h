// test_robust.h: helpers of the robustness tests; they run the program with runprogram
// (harness.h), which measures the peak resident memory of the run, can play a client that hangs
// up after part of the page or never reads, can kill the program at a chosen point, and can run
// it with a resource limit or as an unprivileged user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

// Under AddressSanitizer the program maps far more memory than it uses: memory bounds are not
// checked there.
#ifdef NIVARO_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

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
