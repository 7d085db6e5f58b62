// fastcgi.cpp: the FastCGI mode. Started on a listening socket (as spawn-fcgi, lighttpd's
// mod_fastcgi and other process managers start FastCGI programs), the program stays up and
// answers request after request with exactly the bytes it prints as a CGI program.
//
// The process that was started supervises NIVARO_WORKERS workers (default 1, at most
// MAX_WORKERS), which share the listening socket and each take one request at a time; a worker
// that ends, killed or not, is replaced. Every request runs the CGI request flow with the
// request's variables as the environment, the request's input as standard input and its
// output as the page. The error page ends the request, not the worker: whatever the request
// held is released and the state goes back to that of a new process before the next one.
#include <errno.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fastcgi.h>
#include <fcgiapp.h>

#include "flow.h"
#include "../base/base.h"
#include "../marking/marking.h"
#include "../questions/questions.h"
#include "../request/request.h"

extern char **environ;

enum {
    MAX_WORKERS = 256,
    STOP_WAIT = 5,  // seconds a stopping worker may take to finish its request
    LISTEN_FD = 0,  // FastCGI: the listening socket is the standard input
    CANNOT_ACCEPT = 3,  // exit status of a worker that could not take a single request
};

// Standard input is a listening socket. A socket that nothing is connected to is not enough
// (the FastCGI library's own test): a connection that its peer has reset is one too, and a
// program started on it would only fork workers that cannot accept. Done without the library,
// whose start-up would also take over signals of a CGI process.
int fastcgisocket(void)
{
    int listening = 0;
    socklen_t len = sizeof listening;
    return getsockopt(LISTEN_FD, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 &&
           len == sizeof listening && listening != 0;
}

// ---- one request ------------------------------------------------------------------------

// Process-wide: where the error page of any request returns to (the loop of serve).
static jmp_buf requestend;

// The error page has been written: back to the request loop.
static void endrequest(void)
{
    longjmp(requestend, 1);
}

// The page goes out through the request's output stream in large blocks. A client that went
// away takes the rest of the page with it: what cannot be written is dropped.
//
// A request whose form data could not be read to its end (the server's connection failed in
// the middle of it) is not answered at all: the page made from the part that came would be a
// page of another request. Its output is dropped and the connection closed without the
// request's end, so that the server fails the request instead of passing the page on.
//
// The streams of the request being served, the cookie of both of its files.
struct Served {
    FCGX_Stream *in, *out;
    int inputcut;  // its form data could not be read to its end
};

static ssize_t pagewrite(void *cookie, const char *buf, size_t size)
{
    Served *served = (Served *)cookie;
    FCGX_Stream *out = served->out;
    size_t done = 0;
    while (done < size && !served->inputcut && !FCGX_GetError(out)) {
        size_t n = size - done;
        if (n > (size_t)(1 << 30))
            n = (size_t)(1 << 30);
        if (FCGX_PutStr(buf + done, (int)n, out) < 0)
            break;
        done += n;
    }
    return (ssize_t)size;
}

static ssize_t formread(void *cookie, char *buf, size_t size)
{
    Served *served = (Served *)cookie;
    FCGX_Stream *in = served->in;
    if (size > (size_t)(1 << 30))
        size = (size_t)(1 << 30);
    int n = FCGX_GetStr(buf, (int)size, in);
    if (n < (int)size && FCGX_GetError(in) != 0) {
        served->inputcut = 1;
        return 0;
    }
    return n < 0 ? -1 : n;
}

// Process-wide: the buffers of the two files, used by each request in turn.
static char pagebuf[1 << 16];
static char formbuf[1 << 12];

// Runs one request; returns 0 when it must not be ended as answered (inputcut).
static int serve(FCGX_Request *request)
{
    static const cookie_io_functions_t outfns = {NULL, pagewrite, NULL, NULL};
    static const cookie_io_functions_t infns = {formread, NULL, NULL, NULL};
    char **ownenv = environ;
    Served served = {request->in, request->out, 0};
    FILE *out = fopencookie(&served, "w", outfns);
    FILE *in = fopencookie(&served, "r", infns);
    if (out && in) {
        setvbuf(out, pagebuf, _IOFBF, sizeof pagebuf);
        setvbuf(in, formbuf, _IOFBF, sizeof formbuf);
        environ = request->envp;
        pageout = out;
        hooks.formin = in;
        if (setjmp(requestend) == 0)
            nivaromain();
        fflush(out);
        if (matchingstopped()) {
            // The bound of matching stopped the library, maybe inside the heap: the worker
            // answers this request and ends without touching the heap again; the supervisor
            // starts another one.
            FCGX_Finish_r(request);
            _exit(0);
        }
    } else {
        FCGX_PutS("Status: 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\n"
                  "out of memory\n", request->out);
    }
    if (out)
        fclose(out);
    if (in)
        fclose(in);
    environ = ownenv;
    pageout = stdout;
    hooks.formin = stdin;
    resetprocess();  // everything the request left behind
    int answered = !served.inputcut;
    return answered;
}

// A request in a role other than the responder's (an authorizer's, a filter's) is refused as
// the protocol says, with the end of a request in an unknown role, and its connection closed.
static void refuserole(FCGX_Request *request)
{
    FCGI_EndRequestRecord end = {};
    end.header.version = FCGI_VERSION_1;
    end.header.type = FCGI_END_REQUEST;
    end.header.requestIdB1 = (unsigned char)((request->requestId >> 8) & 0xff);
    end.header.requestIdB0 = (unsigned char)(request->requestId & 0xff);
    end.header.contentLengthB0 = (unsigned char)sizeof end.body;
    end.body.protocolStatus = FCGI_UNKNOWN_ROLE;
    const char *at = (const char *)&end;
    size_t left = sizeof end;
    while (left > 0) {
        ssize_t n = write(request->ipcFd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
        left -= (size_t)n;
    }
    FCGX_Free(request, 1);
}

// A stop (SIGTERM from the supervisor, or from the system when the supervisor is gone; SIGUSR1
// from a process manager) ends an idle worker at once and a busy one once its request is
// answered. The library's own handlers interrupt the reads of a request: the form data would
// end where the signal came.
static volatile sig_atomic_t serving, stopasked;  // process-wide, as the signals are

static void onworkerstop(int)
{
    if (!serving)
        _exit(0);
    stopasked = 1;
}

// A worker: takes requests from the listening socket until it fails or the worker is stopped.
[[noreturn]] static void work(pid_t supervisor)
{
    // A worker does not outlive its supervisor.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != supervisor)
        _exit(0);
    if (FCGX_Init() != 0)
        _exit(1);
    struct sigaction stop = {};
    stop.sa_handler = onworkerstop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, NULL);
    sigaction(SIGUSR1, &stop, NULL);
    hooks.errorexit = endrequest;
    hooks.scriptcaching = 1;
    hooks.spoolqueries = 0;  // the query is read from memory; the spool file would only be written
    srandom(1);
    FCGX_Request request;
    FCGX_InitRequest(&request, LISTEN_FD, 0);
    for (int served = 0;; served = 1) {
        serving = 0;
        if (stopasked)
            _exit(0);
        int taken = FCGX_Accept_r(&request);
        if (taken < 0) {
            if (served > 0)
                _exit(0);
            fprintf(stderr, "nivaro: a worker cannot take requests from its socket: %s\n",
                    strerror(-taken));
            _exit(CANNOT_ACCEPT);
        }
        serving = 1;
        if (request.role != FCGI_RESPONDER)
            refuserole(&request);
        else if (serve(&request))
            FCGX_Finish_r(&request);
        else
            FCGX_Free(&request, 1);
    }
}

// ---- the supervisor ---------------------------------------------------------------------

static volatile sig_atomic_t stopping;

static void onstop(int)
{
    stopping = 1;
}

static void onchild(int)
{
}

static int workercount(void)
{
    const char *text = getenv("NIVARO_WORKERS");
    if (!text || !*text)
        return 1;
    const char *end;
    int n = readdigits(text, &end);
    if (*end || n < 1)
        return 1;
    return n > MAX_WORKERS ? MAX_WORKERS : n;
}

struct Worker {
    pid_t pid;
    time_t started;
};

static pid_t startworker(sigset_t *oldmask)
{
    pid_t supervisor = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGTERM, &dfl, NULL);
        sigaction(SIGINT, &dfl, NULL);
        sigaction(SIGHUP, &dfl, NULL);
        sigaction(SIGCHLD, &dfl, NULL);
        sigprocmask(SIG_SETMASK, oldmask, NULL);
        work(supervisor);
    }
    return pid;
}

int fastcgimain(void)
{
    int count = workercount();
    int failed = 0;
    static Worker workers[MAX_WORKERS];

    sigset_t watched, oldmask;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGHUP);
    sigaddset(&watched, SIGCHLD);
    sigprocmask(SIG_BLOCK, &watched, &oldmask);
    struct sigaction act = {};
    act.sa_handler = onstop;
    sigaction(SIGTERM, &act, NULL);
    sigaction(SIGINT, &act, NULL);
    sigaction(SIGHUP, &act, NULL);
    act.sa_handler = onchild;
    sigaction(SIGCHLD, &act, NULL);

    sigset_t waitmask = oldmask;
    sigdelset(&waitmask, SIGTERM);
    sigdelset(&waitmask, SIGINT);
    sigdelset(&waitmask, SIGHUP);
    sigdelset(&waitmask, SIGCHLD);

    while (!stopping) {
        for (int i = 0; i < count; i++) {
            if (workers[i].pid > 0)
                continue;
            // A worker that ends as soon as it starts (a socket it cannot take requests from)
            // is started again at most once a second.
            time_t now = time(NULL);
            if (workers[i].started != 0 && now - workers[i].started < 1)
                sleep(1);
            workers[i].started = time(NULL);
            pid_t pid = startworker(&oldmask);
            workers[i].pid = pid > 0 ? pid : 0;
        }
        int running = 0;
        for (int i = 0; i < count; i++)
            running += workers[i].pid > 0;
        if (running < count)
            sleep(1);  // fork failed: try again in a second
        else
            sigsuspend(&waitmask);
        pid_t pid;
        int status;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            for (int i = 0; i < count; i++)
                if (workers[i].pid == pid)
                    workers[i].pid = 0;
            if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_ACCEPT)
                failed = 1;
        }
        if (failed) {
            fputs("nivaro: the workers cannot take requests from standard input; stopping\n",
                  stderr);
            stopping = 1;
        }
    }

    // A worker ends once the request it serves is answered; one that is still held after
    // STOP_WAIT seconds (a client that stalls) is killed.
    for (int i = 0; i < count; i++)
        if (workers[i].pid > 0)
            kill(workers[i].pid, SIGTERM);
    for (int tick = 0;; tick++) {
        int left = 0;
        for (int i = 0; i < count; i++) {
            if (workers[i].pid > 0 && waitpid(workers[i].pid, NULL, WNOHANG) == workers[i].pid)
                workers[i].pid = 0;
            left += workers[i].pid > 0;
        }
        if (left == 0)
            break;
        if (tick == STOP_WAIT * 20)
            for (int i = 0; i < count; i++)
                if (workers[i].pid > 0)
                    kill(workers[i].pid, SIGKILL);
        struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return failed;
}
