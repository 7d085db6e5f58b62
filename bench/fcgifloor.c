/* fcgifloor: the floor of the FastCGI mode in the benchmark: a responder of the FastCGI library
 * that reads each request whole and writes the bytes nivaro printed for it, and nothing else.
 *
 *   fcgifloor WORKERS GETFILE POSTFILE
 *
 * Started on a FastCGI listening socket (by spawn-fcgi), it runs as WORKERS processes that take
 * requests from the socket, one at a time each; a GET is answered with the bytes of GETFILE, any
 * other request with those of POSTFILE. */
#include <fcgiapp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *slurp(const char *path, int *len)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        perror(path);
        exit(2);
    }
    size_t size = 0, room = 1 << 16;
    char *buf = malloc(room);
    size_t n;
    while (buf && (n = fread(buf + size, 1, room - size, f)) > 0) {
        size += n;
        if (size == room)
            buf = realloc(buf, room *= 2);
    }
    fclose(f);
    if (!buf || size > (1u << 30)) {
        fprintf(stderr, "fcgifloor: %s cannot be held\n", path);
        exit(2);
    }
    *len = (int)size;
    return buf;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fputs("usage: fcgifloor WORKERS GETFILE POSTFILE\n", stderr);
        return 2;
    }
    int workers = atoi(argv[1]);
    int getlen, postlen;
    char *get = slurp(argv[2], &getlen);
    char *post = slurp(argv[3], &postlen);
    for (int i = 1; i < workers; i++)
        if (fork() == 0)
            break;
    if (FCGX_Init() != 0)
        return 1;
    FCGX_Request request;
    FCGX_InitRequest(&request, 0, 0);
    char in[4096];
    while (FCGX_Accept_r(&request) >= 0) {
        while (FCGX_GetStr(in, sizeof in, request.in) > 0)
            ;
        const char *method = FCGX_GetParam("REQUEST_METHOD", request.envp);
        if (method && strcmp(method, "GET") == 0)
            FCGX_PutStr(get, getlen, request.out);
        else
            FCGX_PutStr(post, postlen, request.out);
        FCGX_Finish_r(&request);
    }
    return 0;
}
