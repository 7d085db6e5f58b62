// test_robust_run.cpp: the helpers of the robustness tests (see test_robust.h); the runner
// itself is the end-to-end tests' one (harness.cpp).
#include "test_robust.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

std::vector<std::string> postenv(size_t length)
{
    return {"REQUEST_METHOD=POST", "CONTENT_LENGTH=" + std::to_string(length),
            "CONTENT_TYPE=application/x-www-form-urlencoded"};
}

std::vector<std::string> getenvof(const std::string &query)
{
    return {"REQUEST_METHOD=GET", "QUERY_STRING=" + query};
}

// An entry of the same name is replaced in place, otherwise var is added at the end. env is a
// copy, so the caller's list stays as it was. var must hold a '=': without one, npos + 1 wraps to
// 0, name is empty and the first entry would be replaced.
std::vector<std::string> withvar(std::vector<std::string> env, const std::string &var)
{
    // The '=' is kept in the name so that a longer name with the same beginning does not match.
    std::string name = var.substr(0, var.find('=') + 1);
    for (std::string &e : env) {
        if (e.compare(0, name.size(), name) == 0) {
            e = var;
            return env;
        }
    }
    env.push_back(var);
    return env;
}

// A directory that cannot be opened gives the same empty list as an empty one. The names come in
// readdir's order, not sorted.
std::vector<std::string> leftover(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

static std::string readfile(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return s;
    char b[512];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0)
        s.append(b, n);
    fclose(f);
    return s;
}

// True once the process sleeps in a read of descriptor 0 or a write to descriptor 1; false when it
// has ended or 60000 polls, one millisecond or more apart, have passed.
bool awaitblocked(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const long readcall = SYS_read, writecall = SYS_write;
    // A liveness guard, not a timing check: a program that never blocks fails the test.
    for (int i = 0; i < 60000; i++) {
        std::string stat = readfile(proc + "/stat");
        // The program's name stands in parentheses and may itself hold blanks or ')', so the state
        // letter is looked for after the last ')'.
        size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size())
            return false;
        char state = stat[close + 2];
        if (state == 'Z' || state == 'X')
            return false;
        if (state == 'S') {
            long call = -1;
            unsigned long fd = ~0UL;
            std::string sc = readfile(proc + "/syscall");
            // A process that is not inside a system call has no number and argument here, so
            // sscanf finds fewer than two values and the polling goes on.
            if (sscanf(sc.c_str(), "%ld 0x%lx", &call, &fd) == 2 &&
                ((call == readcall && fd == 0) || (call == writecall && fd == 1)))
                return true;
        }
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, nullptr);
    }
    return false;
}

std::vector<std::string> openfiles(pid_t pid)
{
    std::vector<std::string> targets;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &fd : leftover(dir)) {
        char target[4096];
        // readlink writes no terminating zero, hence the length taken from n. A descriptor closed
        // since the listing gives -1 and is skipped.
        ssize_t n = readlink((dir + "/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0)
            targets.push_back(std::string(target, (size_t)n));
    }
    return targets;
}
