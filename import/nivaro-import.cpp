// nivaro-import: turns question banks in GIFT and Moodle XML into question scripts.
//
//   nivaro-import [-o DIR] [--form angle|bar] [--page] [--force] FILE...
//
// Writes DIR/NAME.qsc for each FILE (NAME: the file's name without its extension, made of
// ASCII letters, digits, '-' and '_'), a bank of more than 100 questions into NAME.qsc,
// NAME-2.qsc and so on; with --page also DIR/NAME.htm, a page that asks every question of its
// script in sections of ten; the images a Moodle XML bank embeds as DIR/NAME-IMAGE. Every script
// is checked as nivaro-check checks it before it gets its name: a question that fails the check
// is left out. Findings are lines "FILE:LINE:COLUMN: warning|error: message" at the source; the
// last line counts the questions written, approximated and left out.
//
// Every name a run writes is reserved before anything is written: a bank whose files would
// replace those of a bank before it, or files that are there already and that this run did not
// write (unless --force is given), is refused with nothing written for it. No file is written
// through a symbolic link: each is written under a temporary name and then given its own.
//
// Exit status: 0 when every question was written, 1 when any was left out, 2 when a file could
// not be read, refused or not written, or the command was misused.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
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
static std::vector<std::string> notes;  // lines after the findings, before the count
static int written, approximated, leftout;

static void usage(FILE *out)
{
    fputs("usage: nivaro-import [-o DIR] [--form angle|bar] [--page] [--force] FILE...\n"
          "Converts question banks in GIFT (.gift, .txt) and Moodle XML (.xml) into question\n"
          "scripts DIR/NAME.qsc (DIR: the current directory unless -o is given), in the angle\n"
          "form unless --form bar is given; --page also writes DIR/NAME.htm, a tutorial page\n"
          "that asks every question. Files that are there already are kept, and their bank\n"
          "is not written, unless --force is given. Exit status: 0 every question written,\n"
          "1 some left out, 2 a file could not be read, refused or not written, or bad usage.\n",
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
    bytes->reserve((size_t)st.st_size);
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

// Writes text to dir/name: into a new temporary file (created, never opened through a link),
// then renamed to its name. Without force an existing name is never replaced, even one that
// appeared since the run looked; with force the name is replaced, a link by the file itself,
// never the file the link points to.
static int writefile(const std::string &dir, const std::string &name, const std::string &text,
                     int force, std::string *why)
{
    static int serial;
    // A short temporary name, so that it fits wherever the final name fits.
    std::string temp = dir + ".nivaro-import." + std::to_string((long)getpid()) + "." +
                       std::to_string(++serial);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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
            *why = strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(temp.c_str());
            return 0;
        }
        at += (size_t)n;
    }
    if (close(fd) != 0) {
        *why = strerror(errno);
        unlink(temp.c_str());
        return 0;
    }
    std::string final = dir + name;
    int r;
    if (force) {
        r = rename(temp.c_str(), final.c_str());
    } else {
        r = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a hard link is made only where no name is.
            r = link(temp.c_str(), final.c_str());
            if (r == 0)
                unlink(temp.c_str());
        }
    }
    if (r != 0) {
        *why = errno == EEXIST ? "it appeared while the bank was written, and is kept"
                               : strerror(errno);
        unlink(temp.c_str());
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

// One bank of the command line: what it holds and every file it will write.
struct Job {
    std::string path;
    std::string stem;                            // NAME of its files
    std::vector<BankQuestion> bank;
    std::vector<ImportFinding> found;            // reported unless the bank is refused
    std::vector<std::vector<Pending>> scripts;   // the questions of NAME.qsc, NAME-2.qsc, ...
    std::vector<std::string> scriptnames;        // without ".qsc"
    std::vector<std::pair<std::string, std::string>> files;  // embedded files: name in DIR, bytes
    std::vector<std::string> names;              // every name it writes in DIR
    int bar;                                     // the form of its scripts
    int leftout;                                 // questions left out before the check
    int checkleftout;                            // and by the check
    int status;
};

static void say(Job *job, long line, long column, int severity, const std::string &message)
{
    job->found.push_back({job->path, line, column, severity, message});
}

// A name for an embedded file in DIR: the bank's NAME, '-' and the file's own name, made of
// ASCII letters, digits, '.', '-' and '_' without a leading dot or two dots in a row; "" when
// the file is of a kind that a page does not show (and might be taken for a page or a script).
static std::string filename(const std::string &stem, const std::string &given)
{
    std::string folded = asciifold(given), name;
    for (unsigned char c : folded) {
        int keep = isalnum(c) || c == '-' || c == '_' || c == '.';
        char ch = keep ? (char)c : '_';
        if (ch == '.' && (name.empty() || name.back() == '.'))
            ch = '_';
        if (ch == '_' && !name.empty() && name.back() == '_')
            continue;
        name += ch;
    }
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char &c : ext)
        c = (char)tolower((unsigned char)c);
    static const char *const shown[] = {"png", "jpg", "jpeg", "gif", "webp", "svg", "bmp",
                                        "ico", "mp3", "ogg", "oga", "wav", "mp4", "webm", "pdf"};
    int known = 0;
    for (const char *k : shown)
        known |= ext == k;
    if (!known)
        return "";
    std::string base = name.substr(0, dot);
    if (base.size() > 100)
        base.resize(100);
    return stem + "-" + base + "." + ext;
}

// The question's links to its files made links to their names in DIR, each file given one
// name for the bank (a second file of the same name and other bytes gets "-2" and so on).
// 0 and *why when a file cannot be written.
static int placefiles(Job *job, BankQuestion *q, std::map<std::string, std::string> *byname,
                      std::string *why)
{
    std::vector<std::string> placed;
    for (const BankFile &f : q->files) {
        std::string name = filename(job->stem, f.name);
        if (name.empty()) {
            *why = "it embeds the file '" + f.name + "', of a kind a page does not show";
            return 0;
        }
        size_t dot = name.rfind('.');
        std::string chosen = name;
        for (int n = 2;; n++) {
            auto known = byname->find(chosen);
            if (known == byname->end()) {
                (*byname)[chosen] = f.bytes;
                job->files.push_back({chosen, f.bytes});
                break;
            }
            if (known->second == f.bytes)
                break;
            chosen = name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
        }
        placed.push_back(chosen);
    }
    auto relink = [&](std::string *text) {
        std::string out;
        for (size_t i = 0; i < text->size(); i++) {
            size_t end;
            if ((*text)[i] == FILE_LINK_BEGIN &&
                (end = text->find(FILE_LINK_END, i)) != std::string::npos) {
                size_t k = (size_t)atol(text->substr(i + 1, end - i - 1).c_str());
                out += k < placed.size() ? placed[k] : "";
                i = end;
            } else {
                out += (*text)[i];
            }
        }
        *text = out;
    };
    relink(&q->text);
    relink(&q->general);
    for (BankAnswer &a : q->answers) {
        relink(&a.text);
        relink(&a.feedback);
    }
    return 1;
}

// The tutorial directory that -o lies in, and the folder of -o below it ("" for its top).
static int intutorial;
static std::string below;

// Reads and converts one bank into *job. Returns 0 when it was refused or could not be read.
static int readjob(Job *job, int bar)
{
    job->bar = bar;
    std::string bytes, why;
    const std::string &path = job->path;
    if (!readbank(path, &bytes, &why)) {
        fprintf(stderr, "nivaro-import: %s: %s\n", path.c_str(), why.c_str());
        return 0;
    }
    std::vector<BankQuestion> &bank = job->bank;
    if (looksxml(bytes)) {
        long line = 1, column = 1;
        if (!readmoodle(bytes, &bank, &why, &line, &column)) {
            say(job, line, column, IMP_ERROR, why + "; nothing is written for it");
            return 0;
        }
    } else {
        long bad;
        size_t nul = bytes.find('\0');
        if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
            say(job, 1, 1, IMP_ERROR,
                "UTF-16 text; nothing is written for it: save it as UTF-8");
            return 0;
        }
        if (!validutf8(bytes, &bad)) {
            long line, column;
            lineandcolumn(bytes, bad, &line, &column);
            say(job, line, column, IMP_ERROR,
                "not UTF-8 text (a byte that begins no UTF-8 character); nothing is written "
                "for it: save it as UTF-8");
            return 0;
        }
        if (nul != std::string::npos) {
            long line, column;
            lineandcolumn(bytes, (long)nul, &line, &column);
            say(job, line, column, IMP_ERROR,
                "a NUL byte, which ends a text where the program reads it; nothing is written "
                "for it");
            return 0;
        }
        if (!readgift(bytes, &bank, &why)) {
            say(job, 1, 1, IMP_ERROR, why + "; nothing is written for it");
            return 0;
        }
    }
    const std::string &source = path;
    std::set<std::string> used;
    std::map<std::string, int> nextnumber;  // a name's next "_N", so that no count starts over
    std::map<std::string, std::string> byname;
    std::vector<Pending> pending;
    for (size_t i = 0; i < bank.size(); i++) {
        BankQuestion *q = &bank[i];
        std::string base = identifier(q->name, i + 1), id = base;
        if (used.count(id)) {
            int &n = nextnumber[base];
            if (n < 2)
                n = 2;
            for (; used.count(id = base + "_" + std::to_string(n)); n++) {
            }
            n++;
        }
        used.insert(id);
        std::string text;
        size_t filesbefore = job->files.size();
        if (q->leftout.empty() && !q->files.empty() && !placefiles(job, q, &byname, &why))
            q->leftout = why;
        if (q->leftout.empty())
            text = writequestion(q, id, bar, source + " line " + std::to_string(q->line), &why);
        if (!q->leftout.empty() || text.empty()) {
            // The files that only this question embeds are not written either.
            for (size_t k = filesbefore; k < job->files.size(); k++)
                byname.erase(job->files[k].first);
            job->files.resize(filesbefore);
            say(job, q->line, q->column, IMP_ERROR,
                "question '" + id + "' is left out: " + (q->leftout.empty() ? why : q->leftout));
            job->leftout++;
            continue;
        }
        for (const std::string &a : q->approximated)
            say(job, q->line, q->column, IMP_WARNING, "question '" + id + "' is approximated: " + a);
        for (const std::string &d : q->dropped)
            say(job, q->line, q->column, IMP_WARNING, "question '" + id + "': " + d);
        // The text is written again when its script is checked, so that the texts of a large
        // bank are not all held at once.
        pending.push_back({q, id, ""});
    }
    for (size_t at = 0, part = 1; at < pending.size(); at += SCRIPT_QUESTIONS_MAX, part++) {
        job->scripts.push_back(std::vector<Pending>(
            std::make_move_iterator(pending.begin() + (long)at),
            std::make_move_iterator(pending.begin() +
                                    (long)std::min(pending.size(), at + SCRIPT_QUESTIONS_MAX))));
        job->scriptnames.push_back(part == 1 ? job->stem : job->stem + "-" + std::to_string(part));
    }
    return 1;
}

// The checking of the scripts runs in processes of their own, started before any bank is read,
// a few side by side. The checker tries every pattern list and answer example in a child
// process, and a child of a small process is made in the same short time however large the
// bank that the importer holds (a child of a process holding a 60 MB bank would copy its page
// tables every time). Each checking process forgets every script once it is checked, so that it
// stays small.
enum { CHECKERS_MAX = 4 };

struct Checker {
    int to, from;
    pid_t pid;
    int task;  // the task being checked, -1 when idle
};
static std::vector<Checker> checkers;

// A finding of the checker in a script, sent back to the importer.
struct Checked {
    long offset;
    int severity;
    std::string message;
};

static int sendall(int fd, const void *data, size_t size)
{
    const char *p = (const char *)data;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        p += n;
        size -= (size_t)n;
    }
    return 1;
}

static int readall(int fd, void *data, size_t size)
{
    char *p = (char *)data;
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        p += n;
        size -= (size_t)n;
    }
    return 1;
}

static int sendtext(int fd, const std::string &text)
{
    unsigned long long size = text.size();
    return sendall(fd, &size, sizeof size) && sendall(fd, text.data(), text.size());
}

static int readtext(int fd, std::string *text, unsigned long long max)
{
    unsigned long long size;
    if (!readall(fd, &size, sizeof size) || size > max)
        return 0;
    text->assign((size_t)size, '\0');
    return size == 0 || readall(fd, &(*text)[0], (size_t)size);
}

// A checking process: reads scripts, checks each under a temporary name in dir, and sends back
// its findings, or a count of -1 and why it could not be checked.
static void checkerloop(const std::string &dir, int in, int out)
{
    initscriptcheck();
    initmatching();
    std::string text;
    for (long serial = 1; readtext(in, &text, (unsigned long long)IMPORT_FILE_MAX * 2); serial++) {
        std::string temp = ".nivaro-import-check." + std::to_string((long)getpid()) + "." +
                           std::to_string(serial) + ".qsc";
        std::string why;
        long count = -1;
        int file = -1;
        if (writefile(dir, temp, text, 0, &why)) {
            file = addfile(dir + temp, &why);
            if (file >= 0)
                checkscript(file);
            unlink((dir + temp).c_str());
        }
        std::vector<Checked> got;
        if (file >= 0) {
            for (const Finding &f : findings)
                if (f.file == file)
                    got.push_back({f.offset, f.severity,
                                   f.message + (f.hint.empty() ? "" : " (" + f.hint + ")")});
            count = (long)got.size();
        }
        forgetfiles();
        if (!sendall(out, &count, sizeof count))
            break;
        if (count < 0 && !sendtext(out, "cannot write into " +
                                            (dir.empty() ? std::string("the current directory") : dir) +
                                            ": " + why))
            break;
        for (const Checked &c : got)
            if (!sendall(out, &c.offset, sizeof c.offset) ||
                !sendall(out, &c.severity, sizeof c.severity) || !sendtext(out, c.message))
                _exit(0);
    }
    _exit(0);
}

static int startcheckers(const std::string &dir, int count)
{
    for (int k = 0; k < count; k++) {
        int down[2], up[2];
        if (pipe(down) != 0)
            return 0;
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            return 0;
        }
        fflush(NULL);
        pid_t pid = fork();
        if (pid < 0)
            return 0;
        if (pid == 0) {
            // The ends of the other checking processes' pipes are theirs alone.
            for (const Checker &c : checkers) {
                close(c.to);
                close(c.from);
            }
            close(down[1]);
            close(up[0]);
            checkerloop(dir, down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        fcntl(down[1], F_SETFD, FD_CLOEXEC);
        fcntl(up[0], F_SETFD, FD_CLOEXEC);
        checkers.push_back({down[1], up[0], pid, -1});
    }
    return 1;
}

static void stopcheckers(void)
{
    for (Checker &c : checkers) {
        close(c.to);
        close(c.from);
        int status;
        while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    checkers.clear();
}

// The findings of a checking process in the script it was sent; 0 and *why when it stopped.
static int readchecked(const Checker &c, std::vector<Checked> *got, std::string *why)
{
    long count;
    *why = "the checking of the scripts stopped";
    if (!readall(c.from, &count, sizeof count))
        return 0;
    if (count < 0) {
        if (!readtext(c.from, why, 1 << 20))
            *why = "the checking of the scripts stopped";
        return 0;
    }
    for (long i = 0; i < count; i++) {
        Checked k;
        if (!readall(c.from, &k.offset, sizeof k.offset) ||
            !readall(c.from, &k.severity, sizeof k.severity) ||
            !readtext(c.from, &k.message, 1 << 20))
            return 0;
        got->push_back(k);
    }
    return 1;
}

// One script of a bank on its way: its questions, checked until they check clean.
struct Task {
    Job *job;
    size_t part;  // its place among the bank's scripts
    std::string text;
    std::vector<std::pair<long, long>> spans;  // where each question stands in the text
};

static void maketext(Task *t)
{
    t->text.clear();
    t->spans.clear();
    for (Pending &p : t->job->scripts[t->part]) {
        long from = (long)t->text.size();
        if (p.text.empty()) {
            std::string why;
            p.text = writequestion(p.q, p.id, t->job->bar,
                                   t->job->path + " line " + std::to_string(p.q->line), &why);
        }
        t->text += p.text;
        t->spans.push_back({from, (long)t->text.size()});
    }
}

// What the checker found in a task's script: every question with an error is left out and the
// rest is to be checked again; 1 when none had one, so that the script is written.
static int takechecked(Task *t, const std::vector<Checked> &got)
{
    std::vector<Pending> &qs = t->job->scripts[t->part];
    std::set<size_t> failed;
    std::vector<std::pair<size_t, std::string>> warnings;
    for (const Checked &f : got) {
        size_t which = qs.size();
        for (size_t i = 0; i < t->spans.size(); i++)
            if (f.offset >= t->spans[i].first && f.offset < t->spans[i].second)
                which = i;
        if (which == qs.size())
            which = 0;  // about the script as a whole: its first question
        if (f.severity == SEV_ERROR) {
            if (!failed.count(which)) {
                BankQuestion *q = qs[which].q;
                say(t->job, q->line, q->column, IMP_ERROR,
                    "question '" + qs[which].id + "' is left out: its script fails nivaro-check: " +
                        f.message);
            }
            failed.insert(which);
        } else {
            warnings.push_back({which, f.message});
        }
    }
    if (failed.empty()) {
        for (auto &w : warnings) {
            BankQuestion *q = qs[w.first].q;
            say(t->job, q->line, q->column, IMP_WARNING,
                "question '" + qs[w.first].id + "': nivaro-check: " + w.second);
        }
        return 1;
    }
    std::vector<Pending> kept;
    for (size_t i = 0; i < qs.size(); i++) {
        if (failed.count(i)) {
            leftout++;
            t->job->checkleftout++;
        } else {
            kept.push_back(qs[i]);
        }
    }
    qs = kept;
    maketext(t);
    return 0;
}

// Writes a checked script and its page. Returns 0 when a file could not be written.
static int writescript(Task *t, const std::string &dir, int page, int force)
{
    Job *job = t->job;
    const std::vector<Pending> &qs = job->scripts[t->part];
    const std::string &name = job->scriptnames[t->part];
    std::string why;
    if (!writefile(dir, name + ".qsc", t->text, force, &why)) {
        fprintf(stderr, "nivaro-import: %s%s.qsc: %s\n", dir.c_str(), name.c_str(), why.c_str());
        return 0;
    }
    for (const Pending &p : qs) {
        written++;
        approximated += !p.q->approximated.empty();
    }
    if (!page)
        return 1;
    std::vector<std::string> ids;
    for (const Pending &p : qs)
        ids.push_back(p.id);
    if (!writefile(dir, name + ".htm", writepage(below + name, name, ids), force, &why)) {
        fprintf(stderr, "nivaro-import: %s%s.htm: %s\n", dir.c_str(), name.c_str(), why.c_str());
        return 0;
    }
    if (intutorial)
        notes.push_back("nivaro-import: " + dir + name + ".htm asks its questions at tutorial=" +
                        below + name);
    return 1;
}

// Writes the banks that were not refused: their files, then each script once it checks clean,
// the scripts checked side by side. A bank with a file that cannot be written gets status 2,
// and nothing more of it is written.
static void writejobs(std::vector<Job> &jobs, const std::string &dir, int page, int force)
{
    std::vector<Task> tasks;
    for (Job &job : jobs) {
        if (job.status == 2)
            continue;
        leftout += job.leftout;
        std::string why;
        for (auto &f : job.files)
            if (job.status != 2 && !writefile(dir, f.first, f.second, force, &why)) {
                fprintf(stderr, "nivaro-import: %s%s: %s\n", dir.c_str(), f.first.c_str(),
                        why.c_str());
                job.status = 2;
            }
        for (size_t k = 0; k < job.scripts.size() && job.status != 2; k++) {
            Task t;
            t.job = &job;
            t.part = k;
            tasks.push_back(t);
        }
    }
    // The parts of each bank in order, one after the other, so that a page's address follows
    // its script's in the report.
    std::vector<int> queue;
    for (size_t i = 0; i < tasks.size(); i++)
        queue.push_back((int)i);
    std::vector<int> checked(tasks.size(), 0);  // 1 checked clean, 2 abandoned
    size_t next = 0, nextwrite = 0;
    for (;;) {
        for (Checker &c : checkers) {
            while (c.task < 0 && next < queue.size()) {
                Task &t = tasks[(size_t)queue[next++]];
                if (t.job->status == 2 || t.job->scripts[t.part].empty()) {
                    checked[(size_t)(&t - &tasks[0])] = 2 - (t.job->status != 2);
                    continue;
                }
                if (t.text.empty())
                    maketext(&t);  // made when it is first sent, so that few are held at once
                if (!sendtext(c.to, t.text)) {
                    fprintf(stderr, "nivaro-import: the checking of the scripts stopped\n");
                    t.job->status = 2;
                    checked[(size_t)(&t - &tasks[0])] = 2;
                    continue;
                }
                c.task = (int)(&t - &tasks[0]);
            }
        }
        // Written in the order of the command line as they are checked.
        while (nextwrite < tasks.size() && checked[nextwrite]) {
            Task &t = tasks[nextwrite++];
            if (checked[nextwrite - 1] == 1 && t.job->status != 2 &&
                !t.job->scripts[t.part].empty() && !writescript(&t, dir, page, force))
                t.job->status = 2;
            // Written: its texts are not needed any more.
            std::string().swap(t.text);
            for (Pending &p : t.job->scripts[t.part])
                std::string().swap(p.text);
        }
        int busy = 0;
        for (const Checker &c : checkers)
            busy |= c.task >= 0;
        if (!busy)
            break;
        std::vector<pollfd> fds;
        std::vector<Checker *> whose;
        for (Checker &c : checkers)
            if (c.task >= 0) {
                fds.push_back({c.from, POLLIN, 0});
                whose.push_back(&c);
            }
        if (poll(fds.data(), (nfds_t)fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            perror("nivaro-import: poll");
            exit(2);
        }
        for (size_t k = 0; k < fds.size(); k++) {
            if (!fds[k].revents)
                continue;
            Checker &c = *whose[k];
            Task &t = tasks[(size_t)c.task];
            std::vector<Checked> got;
            std::string why;
            if (!readchecked(c, &got, &why)) {
                fprintf(stderr, "nivaro-import: %s\n", why.c_str());
                t.job->status = 2;
                checked[(size_t)c.task] = 2;
            } else if (takechecked(&t, got)) {
                checked[(size_t)c.task] = 1;
            } else {
                queue.insert(queue.begin() + (long)next, c.task);  // checked again, first
            }
            c.task = -1;
        }
    }
}

int main(int argc, char **argv)
{
    std::string dir;
    int bar = 0, page = 0, force = 0, options = 1;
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
        } else if (options && arg == "--force") {
            force = 1;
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
    std::string top;
    intutorial = findtutorialdir(dir.empty() ? "." : dir, std::string(installroot) + "/tutorial",
                                 &top, &below);
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (!startcheckers(dir, cores < 1 ? 1 : cores > CHECKERS_MAX ? CHECKERS_MAX : (int)cores)) {
        fprintf(stderr, "nivaro-import: cannot start the checking of the scripts: %s\n",
                strerror(errno));
        return 2;
    }
    int status = 0;
    // Every bank read and every name it would write reserved, in the order of the command line,
    // before anything is written.
    std::vector<Job> jobs(inputs.size());
    std::map<std::string, std::string> reserved;  // a name in DIR, the bank that writes it
    for (size_t j = 0; j < inputs.size(); j++) {
        Job *job = &jobs[j];
        job->path = inputs[j];
        job->stem = filestem(inputs[j]);
        job->leftout = 0;
        job->checkleftout = 0;
        job->status = 0;
        if (!readjob(job, bar)) {
            job->status = 2;
            continue;
        }
        for (const std::string &s : job->scriptnames) {
            job->names.push_back(s + ".qsc");
            if (page)
                job->names.push_back(s + ".htm");
        }
        for (auto &f : job->files)
            job->names.push_back(f.first);
        size_t writes = job->names.size();
        if (job->scriptnames.empty())
            job->names.push_back(job->stem + ".qsc");  // reserved, so that no other bank takes it
        std::string clash, existing;
        int kept = 0;
        for (size_t k = 0; k < job->names.size(); k++) {
            const std::string &n = job->names[k];
            auto known = reserved.find(n);
            if (known != reserved.end() && clash.empty()) {
                const char *kind = hasending(n, ".qsc") ? "script" : hasending(n, ".htm") ? "page"
                                                                                          : "file";
                clash = std::string("its ") + kind + " " + n + " would replace the one written for " +
                        known->second + "; nothing is written for it: rename one of the two";
            }
            struct stat st;
            if (!force && k < writes && lstat((dir + n).c_str(), &st) == 0) {
                existing += (kept++ ? ", " : "") + dir + n;
            }
        }
        if (clash.empty() && kept)
            clash = existing + (kept == 1 ? " is there already and is kept" : " are there already and are kept") +
                    ": this run did not write " + (kept == 1 ? "it" : "them") +
                    "; nothing is written for this bank (--force replaces " +
                    (kept == 1 ? "it" : "them") + ")";
        if (!clash.empty()) {
            job->found.clear();
            say(job, 1, 1, IMP_ERROR, clash);
            job->status = 2;
            job->scripts.clear();
            job->files.clear();
            continue;
        }
        for (const std::string &n : job->names)
            reserved[n] = job->path;
    }
    writejobs(jobs, dir, page, force);
    for (Job &job : jobs) {
        report.insert(report.end(), std::make_move_iterator(job.found.begin()),
                      std::make_move_iterator(job.found.end()));
        job.found.clear();
        if (job.status == 2)
            status = 2;
        else if (job.leftout || job.checkleftout)
            status = std::max(status, 1);
    }
    stopcheckers();
    if (page && !intutorial)
        notes.push_back("nivaro-import: " + (dir.empty() ? std::string("the current directory") : dir) +
                        " lies in no tutorial directory (a folder named tutorial): its pages "
                        "name their scripts as the program finds them at the top of the "
                        "tutorial directory");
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
    for (const std::string &n : notes)
        printf("%s\n", n.c_str());
    printf("nivaro-import: %d question%s written, %d approximated, %d left out\n", written,
           written == 1 ? "" : "s", approximated, leftout);
    fflush(stdout);
    return status;
}
