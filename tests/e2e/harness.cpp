// harness.cpp: the CGI runner of every end-to-end test and the browser stand-in.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

// Forks a CGI program with pipes on its standard input and output, feeds it a request and collects
// its page, exit status and peak memory. Above that sits a small browser: a page is scanned for
// its controls, these are joined with typed values into encoded form data, and that string becomes
// the input of the next POST. The two halves meet in the response text, whose content header is
// checked and cut off before parsing. Fixture files must be in place before the request that reads
// them. Failures of the harness itself are thrown as runtime_error.
Outcome runprogram(const std::vector<std::string> &env, const std::string &input,
               const RunOptions &opt)
{
    // Without a hook that needs the program's own pid, it runs under the small starter, which
    // measures its memory from its exec on (see tests/robust/spawn.cpp).
    const bool spawned = opt.measure && !opt.whenwritten;
    // The third pipe carries the starter's one-line report, apart from the program's own output.
    int in[2], out[2], report[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(report) != 0)
        throw std::runtime_error("pipe");
    // A program that exits without reading its input would otherwise kill the test process on the
    // next write; ignored, the signal becomes a failed write that the loop handles. The setting
    // stays in force after the return.
    signal(SIGPIPE, SIG_IGN);
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> all = env;
    // The program gets no environment but the caller's, so sanitizer settings have to be handed on
    // by name.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char *v = ::getenv(name);
        if (v)
            all.push_back(std::string(name) + "=" + v);
    }
    std::vector<char *> envp;
    // These pointers lead into the strings of `all`, which must not change from here until the
    // exec.
    for (auto &e : all)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    // With the starter the arguments are starter, program, null; without it the second entry
    // becomes null and the program is run directly.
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
        // The starter gets the report pipe as descriptor 3. In a direct run the copy is just
        // closed, so the program inherits no end of it.
        if (spawned)
            dup2(rep, 3);
        close(rep);
        // An ignored signal stays ignored across exec, so the SIGPIPE setting made above would
        // reach the program if it were not set again here.
        signal(SIGPIPE, opt.ignoresigpipe ? SIG_IGN : SIG_DFL);
        signal(SIGXFSZ, opt.ignorexfsz ? SIG_IGN : SIG_DFL);
        if (opt.filesizelimit >= 0) {
            struct rlimit rl = {(rlim_t)opt.filesizelimit, (rlim_t)opt.filesizelimit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (opt.unprivileged && geteuid() == 0) {
            // The group goes first: once the user id is dropped, the process may no longer change
            // its group.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(126);
        }
        // execve returns only on failure. _exit then ends the child without running the exit
        // handlers or flushing the stdio buffers copied from the test process.
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    // The parent must drop its copies of the child's ends: while it held out[1] open, reading the
    // output would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(report[1]);
    // A blocking write of an input larger than the pipe could stall while the program itself waits
    // for its output to be read. Non-blocking, the write takes what fits and the loop returns to
    // reading.
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    Outcome r;
    r.outsize = 0;
    size_t sent = 0;
    bool inopen = true;
    bool outopen = true;
    bool told = false;
    // Runs the hook at most once, when the input is finished, which includes a write that failed
    // because the program stopped reading.
    auto written = [&]() {
        if (!told && opt.whenwritten) {
            told = true;
            opt.whenwritten(pid);
        }
    };
    // The loop below never writes an empty input, so its end of file and the hook are dealt with
    // here.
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
        // poll skips an entry with descriptor -1, so a finished input neither wakes the loop nor
        // keeps it spinning.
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
            // Reads never go past the hang-up point, so the subtraction cannot wrap. With
            // hangupafter 100000 and 65536 bytes already read, the next read asks for 34464.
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
    // Closed before the wait: after a hang-up, a program still writing gets SIGPIPE or a write
    // error instead of blocking on a full pipe that nobody empties.
    close(out[0]);
    // A program still waiting for input sees its end here; otherwise the wait below could last
    // forever.
    if (inopen)
        close(in[1]);
    int st = 0;
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    while (wait4(pid, &st, 0, &ru) < 0) {
    }
    // A program killed by SIGKILL, signal 9, gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.maxrsskb = ru.ru_maxrss;
    // Here the status and memory so far are the starter's own. It must have exited with 0, and its
    // report, two numbers such as "0 5120", replaces them: exit status 0 and 5120 kilobytes.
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

// Runs the program directly, without the starter, because a Reply has no place for the memory
// figure.
Reply runcgi(const std::vector<std::string> &env, const std::string &input, const char *program)
{
    RunOptions opt;
    opt.program = program;
    opt.measure = false;
    Outcome o = runprogram(env, input, opt);
    return Reply{o.out, o.status};
}

Reply post(const std::string &data, const std::vector<std::string> &extra)
{
    std::vector<std::string> env = {"REQUEST_METHOD=POST",
                                    "CONTENT_LENGTH=" + std::to_string(data.size()),
                                    "CONTENT_TYPE=application/x-www-form-urlencoded"};
    // Extra variables are appended and replace nothing, so a name given again is passed twice.
    env.insert(env.end(), extra.begin(), extra.end());
    return runcgi(env, data);
}

// The query goes in as it stands; the caller encodes it. The empty input closes standard input at
// once.
Reply get(const std::string &query, const std::vector<std::string> &extra)
{
    std::vector<std::string> env = {"REQUEST_METHOD=GET", "QUERY_STRING=" + query};
    env.insert(env.end(), extra.begin(), extra.end());
    return runcgi(env, "");
}

std::string body(const Reply &r)
{
    static const std::string header = "Content-Type: text/html\n\n";
    // The header must match byte for byte at the very start, so output with anything before it, or
    // with a further header line, throws.
    if (r.out.compare(0, header.size(), header) != 0)
        throw std::runtime_error("response without the content header: " + r.out.substr(0, 80));
    return r.out.substr(header.size());
}

std::string formencode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would index
    // outside the hex digits. "a b&c" becomes "a+b%26c", and the UTF-8 bytes C3 A9 become
    // "%C3%A9".
    for (unsigned char c : text) {
        if (isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
            out += (char)c;
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string entitydecode(const std::string &s)
{
    static const std::pair<const char *, char> ents[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#34;", '"'}, {"&quot;", '"'}};
    std::string out;
    // One pass, never rescanning what it wrote: "&amp;lt;" becomes "&lt;", not "<". An entity
    // missing from the table is copied unchanged.
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&') {
            for (auto &e : ents) {
                size_t n = strlen(e.first);
                if (s.compare(i, n, e.first) == 0) {
                    out += e.second;
                    i += n;
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            out += s[i++];
    }
    return out;
}

// Attributes of a tag that starts at `pos` (just after the tag name), up to its '>'.
static std::map<std::string, std::string> attributes(const std::string &html, size_t &pos)
{
    std::map<std::string, std::string> attrs;
    while (pos < html.size() && html[pos] != '>') {
        if (isspace((unsigned char)html[pos])) {
            pos++;
            continue;
        }
        size_t start = pos;
        while (pos < html.size() && html[pos] != '=' && html[pos] != '>' &&
               !isspace((unsigned char)html[pos]))
            pos++;
        std::string name = html.substr(start, pos - start);
        // Lower case lets the callers look up "name", "type" and "value" however the page spells
        // them.
        for (auto &ch : name)
            ch = (char)tolower((unsigned char)ch);
        // Stays empty for an attribute without "=", which is still entered in the map, so count()
        // finds it.
        std::string value;
        if (pos < html.size() && html[pos] == '=') {
            pos++;
            if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                char q = html[pos++];
                // A quoted value runs to the matching quote, so it may hold spaces and ">"; an
                // unquoted one ends at either.
                size_t end = html.find(q, pos);
                if (end == std::string::npos)
                    end = html.size();
                value = html.substr(pos, end - pos);
                pos = end + 1;
            } else {
                size_t vs = pos;
                while (pos < html.size() && html[pos] != '>' && !isspace((unsigned char)html[pos]))
                    pos++;
                value = html.substr(vs, pos - vs);
            }
        }
        attrs[name] = entitydecode(value);
    }
    return attrs;
}

std::string linefeeds(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A CR LF pair counts as one break: "a\r\nb\rc" becomes "a\nb\nc".
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                i++;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A text box's value as a browser sends it: every line break as CR LF.
static std::string crlf(const std::string &text)
{
    std::string out;
    // Going through single line feeds first keeps a text that already has CR LF from getting a
    // second CR.
    for (char ch : linefeeds(text)) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

std::vector<Control> controls(const std::string &html)
{
    std::vector<Control> out;
    // Walks the page from one "<" to the next, so the controls come out in page order, which
    // formdata relies on. Tag names are matched in lower case; a closing tag has "/" after the "<"
    // and is passed over.
    for (size_t pos = 0; (pos = html.find('<', pos)) != std::string::npos;) {
        pos++;
        bool isinput = html.compare(pos, 5, "input") == 0;
        bool istext = html.compare(pos, 8, "textarea") == 0;
        bool isbutton = html.compare(pos, 6, "button") == 0;
        if (!isinput && !istext && !isbutton)
            continue;
        pos += isinput ? 5 : isbutton ? 6 : 8;
        auto attrs = attributes(html, pos);
        Control c;
        c.tag = isinput ? "input" : isbutton ? "button" : "textarea";
        c.name = attrs["name"];
        if (isbutton) {
            // A button without a type submits the form; its label is its content.
            c.type = attrs.count("type") ? attrs["type"] : "submit";
            for (auto &ch : c.type)
                ch = (char)tolower((unsigned char)ch);
            c.value = attrs["value"];
            // attributes() left pos at the tag's ">", so the label starts one past it. For a
            // button with value "Send Answer" and content "Antwort senden", value and label are
            // kept apart; only the value is ever sent.
            size_t open = html.find('>', pos);
            size_t end = html.find("</button>", pos);
            if (open != std::string::npos && end != std::string::npos && open < end)
                c.label = entitydecode(html.substr(open + 1, end - open - 1));
        } else if (isinput) {
            c.type = attrs.count("type") ? attrs["type"] : "text";
            for (auto &ch : c.type)
                ch = (char)tolower((unsigned char)ch);
            c.value = attrs["value"];
        } else {
            // As a browser reads it: line breaks become line feeds, and one line feed right
            // after the opening tag is not part of the text.
            c.type = "textarea";
            // Without a closing tag the text runs to the end of the page.
            size_t end = html.find("</textarea>", pos);
            std::string text = linefeeds(html.substr(pos + 1, end - pos - 1));
            if (!text.empty() && text[0] == '\n')
                text.erase(0, 1);
            c.value = entitydecode(text);
        }
        out.push_back(c);
    }
    return out;
}

// Names in `input` that match no control on the page are ignored without an error.
std::string formdata(const std::string &html, const std::string &button,
                     const std::map<std::string, std::string> &input)
{
    std::string data;
    auto add = [&](const std::string &name, const std::string &value) {
        if (!data.empty())
            data += '&';
        data += formencode(name) + "=" + formencode(value);
    };
    bool pressed = false;
    for (const Control &c : controls(html)) {
        if (c.name.empty())
            continue;
        auto it = input.find(c.name);
        // Hidden fields go out as printed, even if `input` has an entry of that name.
        if (c.type == "hidden") {
            add(c.name, c.value);
        } else if (c.type == "submit") {
            // The comparison uses the decoded name and value, not their encoded form. Only the
            // first match is sent, so two identical buttons on a page still give one pair.
            if (!pressed && button == c.name + "=" + c.value) {
                add(c.name, c.value);
                pressed = true;
            }
        } else if (c.type == "radio") {
            // A printed "checked" plays no part. With {"q0", "1"}, the rows with values 0 and 1
            // send just q0=1.
            if (it != input.end() && it->second == c.value)
                add(c.name, c.value);
        } else if (c.type == "checkbox") {
            // Naming the box ticks it; what is sent is the box's own value, not the one in
            // `input`.
            if (it != input.end())
                add(c.name, c.value);
        } else if (c.type == "textarea") {
            add(c.name, crlf(it != input.end() ? it->second : c.value));
        } else {
            add(c.name, it != input.end() ? it->second : c.value);
        }
    }
    // An empty `button` means a submission with no button pressed; a named one missing from the
    // page is an error.
    if (!pressed && !button.empty())
        throw std::runtime_error("the page has no button " + button);
    return data;
}

void writefixture(const std::string &relpath, const std::string &content)
{
    std::string path = std::string(TESTROOT) + "/" + relpath;
    // Creates each parent directory in turn, starting at 1 to skip a leading slash. Results of
    // mkdir are ignored since the directory often exists; a real failure shows up at fopen.
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
    // Written beside it and renamed into place: tests that run at the same time and write the
    // same fixture never let the program read it half written.
    std::string part = path + ".part" + std::to_string((long)getpid());
    // The process id in the name keeps parallel test processes apart, and staying in the same
    // directory lets rename replace the target in one step.
    FILE *f = fopen(part.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + part);
    size_t written = fwrite(content.data(), 1, content.size(), f);
    // fclose comes first because buffered bytes may fail only when flushed; an incomplete file is
    // thus never renamed into place.
    if (fclose(f) != 0 || written != content.size() || rename(part.c_str(), path.c_str()) != 0) {
        unlink(part.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

bool spoolempty()
{
    DIR *d = opendir(SPOOLCHECK_SPOOL);
    // A directory that cannot be opened, such as one not yet created, counts as empty.
    if (!d)
        return true;
    bool empty = true;
    while (struct dirent *e = readdir(d)) {
        // Any other entry counts, subdirectories and hidden files included.
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            empty = false;
    }
    closedir(d);
    return empty;
}
