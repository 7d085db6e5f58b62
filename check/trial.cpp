// trial.cpp: the program's matching tried in a child process. A pattern list can take the
// regular-expression library minutes to compile, or to match a long answer; in a child it holds
// up nothing: the program's own bound of matching (its budget of CPU time and memory, fresh in
// each child) ends the run, and the checker reads what the child reported before it ended.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "../base/catch.h"
#include "../marking/marking.h"
#include "check.h"

static int reportfd = -1;

void reporttrial(const Trial *t)
{
    if (reportfd < 0)
        return;
    const char *p = (const char *)t;
    size_t left = sizeof *t;
    while (left > 0) {
        ssize_t n = write(reportfd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= (size_t)n;
    }
}

double cpums(void)
{
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

void runtrial(Trial *t, const std::function<void(Trial *)> &fn)
{
    memset(t, 0, sizeof *t);
    int fds[2];
    if (pipe(fds) != 0) {
        perror("nivaro-check: pipe");
        exit(2);
    }
    fflush(NULL);  // the child writes nothing of the checker's own output
    pid_t pid = fork();
    if (pid < 0) {
        perror("nivaro-check: fork");
        exit(2);
    }
    if (pid == 0) {
        close(fds[0]);
        reportfd = fds[1];
        initmatching();  // a budget of its own
        matchingquestion(NULL);  // named again by the marking that the run does, if any
        bool failed = false;
        capture([&] { fn(t); }, &failed);
        t->failed = failed;
        t->stopped = matchingstopped();
        if (failed)
            snprintf(t->message, sizeof t->message, "%s", errormessage());
        t->done = 1;
        reporttrial(t);
        _exit(0);
    }
    close(fds[1]);
    // The child reports the whole record after each step: the last one read is what it reached.
    Trial got;
    size_t have = 0;
    for (;;) {
        ssize_t n = read(fds[0], (char *)&got + have, sizeof got - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += (size_t)n;
        if (have == sizeof got) {
            *t = got;
            t->reported = 1;
            have = 0;
        }
    }
    close(fds[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that ended without a last report stopped in the middle of a step.
    if (!t->done && !t->stopped)
        t->stopped = MATCH_STOPPED_TIME;
}
