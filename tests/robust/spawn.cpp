// spawn.cpp: runs a program and reports how it ended and its peak resident memory.
//   robust-spawn PROGRAM [ARG...]
// Standard input, output and the environment go to the program unchanged. When it has ended,
// one line "STATUS MAXRSS" goes to descriptor 3: the exit status (128 + signal when a signal
// ended it) and the peak resident memory in kilobytes.
//
// The kernel counts a process's memory from before its exec too, so a program started straight
// from a large process (a test with its data in memory) would be charged for that process. This
// helper is small and linked statically: what it adds to the figure is far below any program.
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        close(3);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int st = 0;
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    while (wait4(pid, &st, 0, &ru) < 0) {
    }
    int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    char line[64];
    int n = snprintf(line, sizeof line, "%d %ld\n", status, ru.ru_maxrss);
    if (write(3, line, (size_t)n) != n)
        return 2;
    return 0;
}
