// nivaro-import: turns question banks in GIFT and Moodle XML into question scripts.
//
//   nivaro-import [-o DIR] [--form angle|bar] [--page] FILE...
//
// Writes DIR/NAME.qsc for each FILE (NAME: the file's name without its extension), a bank of
// more than 100 questions into NAME.qsc, NAME-2.qsc and so on; with --page also DIR/NAME.htm,
// a page that asks every question of its script in sections of ten. Every script is checked as
// nivaro-check checks it before it gets its name: a question that fails the check is left out.
// Findings are lines "FILE:LINE:COLUMN: warning|error: message" at the source; the last line
// counts the questions written, approximated and left out.
//
// Exit status: 0 when every question was written, 1 when any was left out, 2 when a file could
// not be read or was refused, or the command was misused.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../base/base.h"
#include "../check/check.h"
#include "../marking/marking.h"
#include "import.h"

enum {
    SCRIPT_QUESTIONS_MAX = 100,  // the loader's questions of one script
    IMPORT_FILE_MAX = 64 << 20,  // a bank larger than this is refused
};

static std::vector<ImportFinding> report;
static int written, approximated, leftout;

static void say(const std::string &file, long line, long column, int severity,
                const std::string &message)
{
    report.push_back({file, line, column, severity, message});
}

static void usage(FILE *out)
{
    fputs("usage: nivaro-import [-o DIR] [--form angle|bar] [--page] FILE...\n"
          "Converts question banks in GIFT (.gift, .txt) and Moodle XML (.xml) into question\n"
          "scripts DIR/NAME.qsc (DIR: the current directory unless -o is given), in the angle\n"
          "form unless --form bar is given; --page also writes DIR/NAME.htm, a tutorial page\n"
          "that asks every question. Exit status: 0 every question written, 1 some left out,\n"
          "2 a file could not be read or was refused, or bad usage.\n",
          out);
}

// The whole file; "" and *why when it cannot be read.
static int readbank(const std::string &path, std::string *bytes, std::string *why)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *why = strerror(errno);
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return 0;
    }
    if (st.st_size > IMPORT_FILE_MAX) {
        *why = "larger than 64 MB, more than a question bank holds";
        return 0;
    }
    int fd = openregular(path.c_str());
    FILE *in = fd >= 0 ? fdopen(fd, "rb") : NULL;
    if (!in) {
        *why = strerror(errno);
        if (fd >= 0)
            close(fd);
        return 0;
    }
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0) {
        bytes->append(block, n);
        if (bytes->size() > IMPORT_FILE_MAX) {
            fclose(in);
            *why = "larger than 64 MB, more than a question bank holds";
            return 0;
        }
    }
    int failed = ferror(in);
    fclose(in);
    if (failed) {
        *why = "read error";
        return 0;
    }
    return 1;
}

static std::string basename(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

static int writefile(const std::string &path, const std::string &text, std::string *why)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        *why = strerror(errno);
        return 0;
    }
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = strerror(errno);
            close(fd);
            return 0;
        }
        at += (size_t)n;
    }
    if (close(fd) != 0) {
        *why = strerror(errno);
        return 0;
    }
    return 1;
}

// A converted question waiting for its script.
struct Pending {
    BankQuestion *q;
    std::string id;
    std::string text;
};

// Checks the script of these questions as nivaro-check does, under a temporary name in dir,
// leaving out every question with an error, until the rest checks clean; then gives the script
// its name. Returns 0 when the file could not be written.
static int writescript(const std::string &source, const std::string &dir, const std::string &name,
                       std::vector<Pending> *qs)
{
    static int serial;
    for (;;) {
        std::string text;
        std::vector<std::pair<long, long>> spans;
        for (const Pending &p : *qs) {
            long from = (long)text.size();
            text += p.text;
            spans.push_back({from, (long)text.size()});
        }
        if (qs->empty())
            return 1;
        std::string temp = dir + "." + name + ".qsc." + std::to_string((long)getpid()) + "-" +
                           std::to_string(++serial);
        std::string why;
        if (!writefile(temp, text, &why)) {
            fprintf(stderr, "nivaro-import: %s: %s\n", temp.c_str(), why.c_str());
            unlink(temp.c_str());
            return 0;
        }
        int file = addfile(temp, &why);
        if (file < 0) {
            fprintf(stderr, "nivaro-import: %s: %s\n", temp.c_str(), why.c_str());
            unlink(temp.c_str());
            return 0;
        }
        findings.clear();
        checkscript(file);
        std::set<size_t> failed;
        std::vector<std::pair<size_t, std::string>> warnings;
        for (const Finding &f : findings) {
            if (f.file != file)
                continue;
            size_t which = qs->size();
            for (size_t i = 0; i < spans.size(); i++)
                if (f.offset >= spans[i].first && f.offset < spans[i].second)
                    which = i;
            if (which == qs->size())
                which = 0;  // about the script as a whole: its first question
            std::string message = f.message + (f.hint.empty() ? "" : " (" + f.hint + ")");
            if (f.severity == SEV_ERROR) {
                if (!failed.count(which)) {
                    BankQuestion *q = (*qs)[which].q;
                    say(source, q->line, q->column, IMP_ERROR,
                        "question '" + (*qs)[which].id +
                            "' is left out: its script fails nivaro-check: " + message);
                }
                failed.insert(which);
            } else {
                warnings.push_back({which, message});
            }
        }
        findings.clear();
        if (failed.empty()) {
            for (auto &w : warnings) {
                BankQuestion *q = (*qs)[w.first].q;
                say(source, q->line, q->column, IMP_WARNING,
                    "question '" + (*qs)[w.first].id + "': nivaro-check: " + w.second);
            }
            std::string final = dir + name + ".qsc";
            if (rename(temp.c_str(), final.c_str()) != 0) {
                fprintf(stderr, "nivaro-import: %s: %s\n", final.c_str(), strerror(errno));
                unlink(temp.c_str());
                return 0;
            }
            return 1;
        }
        unlink(temp.c_str());
        std::vector<Pending> kept;
        for (size_t i = 0; i < qs->size(); i++) {
            if (failed.count(i)) {
                leftout++;
                if (!(*qs)[i].q->approximated.empty())
                    approximated--;
                written--;
            } else {
                kept.push_back((*qs)[i]);
            }
        }
        *qs = kept;
    }
}

// Converts one bank. Returns 2 when it was refused or could not be read, 1 when a question was
// left out, 0 otherwise.
static int importfile(const std::string &path, const std::string &dir, int bar, int page)
{
    std::string bytes, why;
    if (!readbank(path, &bytes, &why)) {
        fprintf(stderr, "nivaro-import: %s: %s\n", path.c_str(), why.c_str());
        return 2;
    }
    std::vector<BankQuestion> bank;
    if (looksxml(bytes)) {
        long line = 1, column = 1;
        if (!readmoodle(bytes, &bank, &why, &line, &column)) {
            say(path, line, column, IMP_ERROR, why + "; nothing is written for it");
            return 2;
        }
    } else {
        long bad;
        if (!validutf8(bytes, &bad)) {
            long line, column;
            lineandcolumn(bytes, bad, &line, &column);
            say(path, line, column, IMP_ERROR,
                "not UTF-8 text (a byte that begins no UTF-8 character); nothing is written "
                "for it: save it as UTF-8");
            return 2;
        }
        if (!readgift(bytes, &bank, &why)) {
            say(path, 1, 1, IMP_ERROR, why + "; nothing is written for it");
            return 2;
        }
    }
    std::string source = path;
    std::string name = basename(path);
    // Two banks of one name would write one script.
    static std::map<std::string, std::string> names;
    auto known = names.find(name);
    if (known != names.end()) {
        say(path, 1, 1, IMP_ERROR,
            "its script " + name + ".qsc would replace the one written for " + known->second +
                "; nothing is written for it: rename one of the two");
        return 2;
    }
    names[name] = path;
    std::set<std::string> used;
    std::vector<Pending> pending;
    int status = 0;
    for (size_t i = 0; i < bank.size(); i++) {
        BankQuestion *q = &bank[i];
        std::string base = identifier(q->name, i + 1), id = base;
        for (int n = 2; used.count(id); n++)
            id = base + "_" + std::to_string(n);
        used.insert(id);
        std::string text;
        if (q->leftout.empty())
            text = writequestion(q, id, bar, source + " line " + std::to_string(q->line), &why);
        if (!q->leftout.empty() || text.empty()) {
            say(path, q->line, q->column, IMP_ERROR,
                "question '" + id + "' is left out: " + (q->leftout.empty() ? why : q->leftout));
            leftout++;
            status = 1;
            continue;
        }
        for (const std::string &a : q->approximated)
            say(path, q->line, q->column, IMP_WARNING, "question '" + id + "' is approximated: " + a);
        if (!q->approximated.empty())
            approximated++;
        written++;
        pending.push_back({q, id, text});
    }
    int before = leftout;
    for (size_t at = 0, part = 1; at < pending.size(); at += SCRIPT_QUESTIONS_MAX, part++) {
        std::vector<Pending> chunk(pending.begin() + (long)at,
                                   pending.begin() + (long)std::min(pending.size(),
                                                                    at + SCRIPT_QUESTIONS_MAX));
        std::string scriptname = part == 1 ? name : name + "-" + std::to_string(part);
        if (!writescript(source, dir, scriptname, &chunk))
            return 2;
        if (page && !chunk.empty()) {
            std::vector<std::string> ids;
            for (const Pending &p : chunk)
                ids.push_back(p.id);
            std::string htm = dir + scriptname + ".htm";
            if (!writefile(htm, writepage(scriptname, scriptname, ids), &why)) {
                fprintf(stderr, "nivaro-import: %s: %s\n", htm.c_str(), why.c_str());
                return 2;
            }
        }
    }
    if (leftout > before)
        status = 1;
    return status;
}

int main(int argc, char **argv)
{
    std::string dir;
    int bar = 0, page = 0, options = 1;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = 0;
        } else if (options && (arg == "-h" || arg == "--help")) {
            usage(stdout);
            return 0;
        } else if (options && (arg == "-o" || arg == "--form")) {
            if (i + 1 >= argc) {
                fprintf(stderr, "nivaro-import: %s needs a value\n", arg.c_str());
                usage(stderr);
                return 2;
            }
            std::string value = argv[++i];
            if (arg == "-o") {
                dir = value;
            } else if (value == "angle" || value == "bar") {
                bar = value == "bar";
            } else {
                fprintf(stderr, "nivaro-import: --form is angle or bar, not '%s'\n", value.c_str());
                return 2;
            }
        } else if (options && arg == "--page") {
            page = 1;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            fprintf(stderr, "nivaro-import: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) {
        usage(stderr);
        return 2;
    }
    if (!dir.empty()) {
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            fprintf(stderr, "nivaro-import: %s: not a directory\n", dir.c_str());
            return 2;
        }
        if (dir.back() != '/')
            dir += '/';
    }
    initscriptcheck();
    initmatching();
    int status = 0;
    for (const std::string &in : inputs)
        status = std::max(status, importfile(in, dir, bar, page));
    // In the order of the files on the command line, and by line within a file.
    std::map<std::string, size_t> order;
    for (const ImportFinding &f : report)
        order.insert({f.file, order.size()});
    std::stable_sort(report.begin(), report.end(), [&](const ImportFinding &a, const ImportFinding &b) {
        size_t fa = order[a.file], fb = order[b.file];
        if (fa != fb)
            return fa < fb;
        return a.line < b.line;
    });
    for (const ImportFinding &f : report)
        printf("%s:%ld:%ld: %s: %s\n", f.file.c_str(), f.line, f.column,
               f.severity == IMP_ERROR ? "error" : "warning", f.message.c_str());
    printf("nivaro-import: %d question%s written, %d approximated, %d left out\n", written,
           written == 1 ? "" : "s", approximated, leftout);
    fflush(stdout);
    return status;
}
