// test_robust_run.cpp: the runner of the robustness tests (see test_robust.h).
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

Outcome runprogram(const std::vector<std::string> &env, const std::string &input,
               const RunOptions &opt)
{
    // Without a hook that needs the program's own pid, it runs under the small starter, which
    // measures its memory from its exec on (see tests/robust/spawn.cpp).
    const bool spawned = !opt.whenwritten;
    int in[2], out[2], report[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(report) != 0)
        throw std::runtime_error("pipe");
    signal(SIGPIPE, SIG_IGN);
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> all = env;
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char *v = ::getenv(name);
        if (v)
            all.push_back(std::string(name) + "=" + v);
    }
    std::vector<char *> envp;
    for (auto &e : all)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(spawned ? ROBUST_SPAWN_BIN : opt.program),
                    const_cast<char *>(opt.program), nullptr};
    if (!spawned)
        argv[1] = nullptr;

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int rep = dup(report[1]);  // above every pipe end, which may hold 3 until closed
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        close(report[0]); close(report[1]);
        if (spawned)
            dup2(rep, 3);
        close(rep);
        signal(SIGPIPE, opt.ignoresigpipe ? SIG_IGN : SIG_DFL);
        signal(SIGXFSZ, opt.ignorexfsz ? SIG_IGN : SIG_DFL);
        if (opt.filesizelimit >= 0) {
            struct rlimit rl = {(rlim_t)opt.filesizelimit, (rlim_t)opt.filesizelimit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (opt.unprivileged && geteuid() == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(126);
        }
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(report[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    Outcome r;
    r.outsize = 0;
    size_t sent = 0;
    bool inopen = true;
    bool outopen = true;
    bool told = false;
    auto written = [&]() {
        if (!told && opt.whenwritten) {
            told = true;
            opt.whenwritten(pid);
        }
    };
    if (input.empty()) {
        if (opt.closeinput) {
            close(in[1]);
            inopen = false;
        }
        written();
    }
    static char buf[1 << 16];
    while (outopen) {
        bool wantin = inopen && sent < input.size();
        struct pollfd fds[2] = {{out[0], POLLIN, 0}, {wantin ? in[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (wantin && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
            if (n > 0)
                sent += (size_t)n;
            if (n < 0 || sent == input.size()) {
                if (opt.closeinput || n < 0) {
                    close(in[1]);
                    inopen = false;
                }
                written();
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            size_t want = sizeof buf;
            if (opt.hangupafter > 0 && opt.hangupafter - r.outsize < want)
                want = opt.hangupafter - r.outsize;
            ssize_t n = read(out[0], buf, want);
            if (n <= 0)
                break;
            if (opt.keepout)
                r.out.append(buf, (size_t)n);
            r.outsize += (size_t)n;
            if (opt.hangupafter > 0 && r.outsize >= opt.hangupafter)
                break;  // the client goes away in the middle of the page
        }
    }
    close(out[0]);
    if (inopen)
        close(in[1]);
    int st = 0;
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    while (wait4(pid, &st, 0, &ru) < 0) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.maxrsskb = ru.ru_maxrss;
    if (spawned) {
        char line[64] = "";
        ssize_t n = read(report[0], line, sizeof line - 1);
        line[n > 0 ? n : 0] = '\0';
        if (r.status != 0 || sscanf(line, "%d %ld", &r.status, &r.maxrsskb) != 2)
            throw std::runtime_error("the starter failed: " + std::string(line));
    }
    close(report[0]);
    return r;
}

std::vector<std::string> postenv(size_t length)
{
    return {"REQUEST_METHOD=POST", "CONTENT_LENGTH=" + std::to_string(length),
            "CONTENT_TYPE=application/x-www-form-urlencoded"};
}

std::vector<std::string> getenvof(const std::string &query)
{
    return {"REQUEST_METHOD=GET", "QUERY_STRING=" + query};
}

std::vector<std::string> withvar(std::vector<std::string> env, const std::string &var)
{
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

bool awaitblocked(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const long readcall = SYS_read, writecall = SYS_write;
    // A liveness guard, not a timing check: a program that never blocks fails the test.
    for (int i = 0; i < 60000; i++) {
        std::string stat = readfile(proc + "/stat");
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
        ssize_t n = readlink((dir + "/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0)
            targets.push_back(std::string(target, (size_t)n));
    }
    return targets;
}
