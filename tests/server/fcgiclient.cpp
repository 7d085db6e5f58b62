// fcgiclient: what the FastCGI tests need and no common tool does.
//
//   fcgiclient request SOCKET ROLE [-cut BYTES] NAME=VALUE...
//       One request on the Unix socket SOCKET in the role ROLE (1 responder, 2 authorizer,
//       3 filter), with the parameters NAME=VALUE and the standard input of this program as
//       its input. With -cut, only the first BYTES of the input are sent and the connection is
//       closed for writing without the input's end, as a server that fails in the middle of a
//       request. Writes what the application printed to standard output and one line to
//       standard error: "end APPSTATUS PROTOCOLSTATUS", or "no end" when the connection closed
//       without the request's end.
//   fcgiclient reset PROGRAM [ARG...]
//       Runs PROGRAM with a TCP connection that its peer has reset as standard input.
//   fcgiclient mmap FILE
//       Maps FILE shared and, for each line "OFFSET TEXT" of standard input, writes TEXT at
//       OFFSET through the mapping; prints "written" after each.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

enum { BEGIN_REQUEST = 1, END_REQUEST = 3, PARAMS = 4, STDIN = 5, STDOUT = 6, RECORD_MAX = 65535 };

static void die(const char *what)
{
    fprintf(stderr, "fcgiclient: %s: %s\n", what, strerror(errno));
    exit(2);
}

static void writeall(int fd, const unsigned char *buf, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            die("write");
        buf += n;
        len -= (size_t)n;
    }
}

// Reads exactly len bytes; returns 0 at the end of the connection before them.
static int readall(int fd, unsigned char *buf, size_t len)
{
    while (len > 0) {
        ssize_t n = read(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ECONNRESET)
            return 0;
        if (n < 0)
            die("read");
        if (n == 0)
            return 0;
        buf += n;
        len -= (size_t)n;
    }
    return 1;
}

static void record(int fd, int type, const unsigned char *body, size_t len)
{
    unsigned char head[8] = {1, (unsigned char)type, 0, 1, (unsigned char)(len >> 8),
                             (unsigned char)len, 0, 0};
    writeall(fd, head, sizeof head);
    if (len > 0)
        writeall(fd, body, len);
}

// Appends a name or value length as the protocol encodes it.
static size_t putlength(unsigned char *at, size_t len)
{
    if (len < 128) {
        at[0] = (unsigned char)len;
        return 1;
    }
    at[0] = (unsigned char)(0x80 | (len >> 24));
    at[1] = (unsigned char)(len >> 16);
    at[2] = (unsigned char)(len >> 8);
    at[3] = (unsigned char)len;
    return 4;
}

static int request(const char *path, int role, long cut, char **pairs, int npairs)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        die("socket");
    struct sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof sa.sun_path) {
        fprintf(stderr, "fcgiclient: socket path too long\n");
        return 2;
    }
    memcpy(sa.sun_path, path, strlen(path) + 1);
    if (connect(fd, (struct sockaddr *)&sa, sizeof sa) != 0)
        die("connect");

    unsigned char begin[8] = {(unsigned char)(role >> 8), (unsigned char)role, 0, 0, 0, 0, 0, 0};
    record(fd, BEGIN_REQUEST, begin, sizeof begin);
    static unsigned char buf[RECORD_MAX];
    for (int i = 0; i < npairs; i++) {
        const char *eq = strchr(pairs[i], '=');
        size_t nlen = eq ? (size_t)(eq - pairs[i]) : strlen(pairs[i]);
        const char *value = eq ? eq + 1 : "";
        size_t vlen = strlen(value);
        if (nlen + vlen + 8 > sizeof buf) {
            fprintf(stderr, "fcgiclient: parameter too long\n");
            return 2;
        }
        size_t at = putlength(buf, nlen);
        at += putlength(buf + at, vlen);
        memcpy(buf + at, pairs[i], nlen);
        memcpy(buf + at + nlen, value, vlen);
        record(fd, PARAMS, buf, at + nlen + vlen);
    }
    record(fd, PARAMS, NULL, 0);

    long sent = 0;
    for (;;) {
        size_t want = sizeof buf;
        if (cut >= 0 && (long)want > cut - sent)
            want = (size_t)(cut - sent);
        if (want == 0)
            break;
        ssize_t n = read(0, buf, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            die("read the input");
        if (n == 0)
            break;
        record(fd, STDIN, buf, (size_t)n);
        sent += n;
    }
    if (cut >= 0)
        shutdown(fd, SHUT_WR);
    else
        record(fd, STDIN, NULL, 0);

    unsigned char head[8];
    while (readall(fd, head, sizeof head)) {
        size_t len = ((size_t)head[4] << 8 | head[5]) + head[6];
        if (!readall(fd, buf, len))
            break;
        size_t content = (size_t)head[4] << 8 | head[5];
        if (head[1] == STDOUT) {
            writeall(1, buf, content);
        } else if (head[1] == END_REQUEST && content >= 8) {
            unsigned long app = (unsigned long)buf[0] << 24 | (unsigned long)buf[1] << 16 |
                                (unsigned long)buf[2] << 8 | buf[3];
            fprintf(stderr, "end %lu %d\n", app, buf[4]);
            return 0;
        }
    }
    fprintf(stderr, "no end\n");
    return 0;
}

static int reset(char **argv)
{
    int lis = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (lis < 0 || bind(lis, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(lis, 1) != 0 ||
        getsockname(lis, (struct sockaddr *)&sa, &len) != 0)
        die("listen");
    int conn = socket(AF_INET, SOCK_STREAM, 0);
    if (conn < 0 || connect(conn, (struct sockaddr *)&sa, sizeof sa) != 0)
        die("connect");
    int peer = accept(lis, NULL, NULL);
    if (peer < 0)
        die("accept");
    struct linger hard = {1, 0};  // closed with a reset
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);
    close(lis);
    // The reset has arrived once a read says so.
    char c;
    if (read(conn, &c, 1) >= 0 || errno != ECONNRESET)
        die("the connection was not reset");
    if (dup2(conn, 0) < 0)
        die("dup2");
    close(conn);
    execv(argv[0], argv);
    die(argv[0]);
    return 2;
}

static int mapwrite(const char *path)
{
    int fd = open(path, O_RDWR);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0)
        die(path);
    unsigned char *map =
        (unsigned char *)mmap(NULL, (size_t)st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        die("mmap");
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        char *text;
        long at = strtol(line, &text, 10);
        if (*text == ' ')
            text++;
        size_t len = strcspn(text, "\n");
        if (at < 0 || (size_t)at > (size_t)st.st_size || len > (size_t)st.st_size - (size_t)at) {
            fprintf(stderr, "fcgiclient: %ld is outside the file\n", at);
            return 2;
        }
        memcpy(map + at, text, len);
        printf("written\n");
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 4 && strcmp(argv[1], "request") == 0) {
        int role = atoi(argv[3]);
        long cut = -1;
        int first = 4;
        if (argc >= 6 && strcmp(argv[4], "-cut") == 0) {
            cut = atol(argv[5]);
            first = 6;
        }
        return request(argv[2], role, cut, argv + first, argc - first);
    }
    if (argc >= 3 && strcmp(argv[1], "reset") == 0)
        return reset(argv + 2);
    if (argc == 3 && strcmp(argv[1], "mmap") == 0)
        return mapwrite(argv[2]);
    fprintf(stderr, "usage: fcgiclient request SOCKET ROLE [-cut BYTES] NAME=VALUE...\n"
                    "       fcgiclient reset PROGRAM [ARG...]\n"
                    "       fcgiclient mmap FILE\n");
    return 2;
}
