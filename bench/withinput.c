/* withinput: runs a program with its standard input read from a file, for the benchmark of
 * POST requests (the timing tool gives the programs it runs no input of their own).
 *
 *   withinput FILE PROGRAM [ARGUMENT...]
 *
 * Built statically, so that it adds one short exec and nothing else to every run. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fputs("usage: withinput FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        perror(argv[1]);
        return 2;
    }
    if (fd != 0) {
        if (dup2(fd, 0) < 0) {
            perror("dup2");
            return 2;
        }
        close(fd);
    }
    execv(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}
