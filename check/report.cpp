// report.cpp: files under check, the findings and how they are printed, and word helpers.
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "../base/base.h"
#include "check.h"

std::deque<SourceFile> files;
std::vector<Finding> findings;
int checkingpage = -1;

int findfile(const std::string &path)
{
    char real[PATH_MAX];
    std::string key = realpath(path.c_str(), real) ? std::string(real) : path;
    for (size_t i = 0; i < files.size(); i++)
        if (files[i].key == key)
            return (int)i;
    return -1;
}

// A script added while a page is checked is one its QUIZ names.
static void noteuse(int file)
{
    if (checkingpage < 0 || file == checkingpage || !hasending(files[(size_t)file].path, ".qsc"))
        return;
    std::vector<int> &users = files[(size_t)file].usedby;
    if (std::find(users.begin(), users.end(), checkingpage) == users.end())
        users.push_back(checkingpage);
}

int addfile(const std::string &path, std::string *why)
{
    int known = findfile(path);
    if (known >= 0) {
        noteuse(known);
        return known;
    }
    // Looked at before it is opened, and opened as the program opens pages and scripts, so that
    // a FIFO or a device among the files never blocks the checker.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *why = strerror(errno);
        return -1;
    }
    int fd = S_ISREG(st.st_mode) ? openregular(path.c_str()) : -1;
    FILE *in = fd >= 0 ? fdopen(fd, "rb") : NULL;
    if (!in) {
        *why = S_ISREG(st.st_mode) ? strerror(errno) : "not a regular file";
        if (fd >= 0)
            close(fd);
        return -1;
    }
    SourceFile f;
    f.path = path;
    char real[PATH_MAX];
    f.key = realpath(path.c_str(), real) ? std::string(real) : path;
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0)
        f.bytes.append(block, n);
    int failed = ferror(in);
    fclose(in);
    if (failed) {
        *why = "read error";
        return -1;
    }
    f.linestarts.push_back(0);
    for (size_t i = 0; i < f.bytes.size(); i++)
        if (f.bytes[i] == '\n')
            f.linestarts.push_back((long)i + 1);
    files.push_back(f);
    noteuse((int)files.size() - 1);
    return (int)files.size() - 1;
}

// The whole formatted text, however long.
static std::string formatted(const char *fmt, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    char text[1024];
    int n = vsnprintf(text, sizeof text, fmt, ap);
    std::string out;
    if (n < 0) {
        out = fmt;
    } else if ((size_t)n < sizeof text) {
        out.assign(text, (size_t)n);
    } else {
        std::vector<char> big((size_t)n + 1);
        int m = vsnprintf(big.data(), big.size(), fmt, again);
        out.assign(big.data(), m < 0 ? 0 : (size_t)m);
    }
    va_end(again);
    return out;
}

static void addfinding(int file, long offset, int severity, const char *fmt, va_list ap)
{
    findings.push_back({file, offset, severity, formatted(fmt, ap), ""});
}

void finding(int file, long offset, int severity, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    addfinding(file, offset, severity, fmt, ap);
    va_end(ap);
}

void hint(const char *fmt, ...)
{
    if (findings.empty())
        return;
    va_list ap;
    va_start(ap, fmt);
    findings.back().hint = formatted(fmt, ap);
    va_end(ap);
}

// Line and column (both from 1) of a byte offset. Columns count characters: the continuation
// bytes of a UTF-8 sequence do not start a column of their own.
void position(const SourceFile &f, long offset, long *line, long *column)
{
    if (offset < 0) {
        *line = *column = 1;
        return;
    }
    if (offset > (long)f.bytes.size())
        offset = (long)f.bytes.size();
    size_t l = (size_t)(std::upper_bound(f.linestarts.begin(), f.linestarts.end(), offset) -
                        f.linestarts.begin()) - 1;
    long col = 1;
    for (long i = f.linestarts[l]; i < offset; i++)
        if (((unsigned char)f.bytes[(size_t)i] & 0xC0) != 0x80)
            col++;
    *line = (long)l + 1;
    *column = col;
}

// The findings in the order they are reported: by file, in the order the files were added, and
// within a file by place.
std::vector<size_t> findingorder(void)
{
    std::vector<size_t> order(findings.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [](size_t a, size_t b) {
        if (findings[a].file != findings[b].file)
            return findings[a].file < findings[b].file;
        return findings[a].offset < findings[b].offset;
    });
    return order;
}

int printfindings(void)
{
    int errors = 0;
    for (size_t i : findingorder()) {
        const Finding &f = findings[i];
        long line, column;
        position(files[(size_t)f.file], f.offset, &line, &column);
        printf("%s:%ld:%ld: %s: %s\n", files[(size_t)f.file].path.c_str(), line, column,
               f.severity == SEV_ERROR ? "error" : "warning", f.message.c_str());
        if (!f.hint.empty())
            printf("  hint: %s\n", f.hint.c_str());
        if (f.severity == SEV_ERROR)
            errors++;
    }
    return errors;
}

// A text as it can stand in one line of a report: control characters written as \n, \r, \t or
// \xNN, cut after max characters with "..." added.
std::string shown(const std::string &text, size_t max)
{
    std::string out;
    size_t n = 0;
    for (unsigned char c : text) {
        if (n == max) {
            out += "...";
            break;
        }
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else
            out += (char)c;
        n++;
    }
    return out;
}

// Edit distance of two words, letters compared without regard to case.
int editdistance(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    std::vector<int> prev(lb + 1), cur(lb + 1);
    for (size_t j = 0; j <= lb; j++)
        prev[j] = (int)j;
    for (size_t i = 1; i <= la; i++) {
        cur[0] = (int)i;
        for (size_t j = 1; j <= lb; j++) {
            int same = tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 1]);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
        }
        prev.swap(cur);
    }
    return prev[lb];
}

// The name of the list that word most likely meant: one equal to it but for case or blanks
// around it, otherwise the nearest by edit distance if that is small for the word's length
// (1 for words of 3 or 4 characters, 2 for longer ones). Null when none is near.
const char *nearest(const char *word, const char *const *names, int count)
{
    std::string trimmed(word);
    while (!trimmed.empty() && isspace((unsigned char)trimmed.back()))
        trimmed.pop_back();
    size_t lead = 0;
    while (lead < trimmed.size() && isspace((unsigned char)trimmed[lead]))
        lead++;
    trimmed.erase(0, lead);
    for (int i = 0; i < count; i++)
        if (strcasecmp(trimmed.c_str(), names[i]) == 0)
            return names[i];
    size_t len = trimmed.size();
    int limit = len >= 5 ? 2 : len >= 3 ? 1 : 0;
    const char *best = NULL;
    int bestdistance = limit + 1;
    for (int i = 0; i < count; i++) {
        int d = editdistance(trimmed.c_str(), names[i]);
        if (d < bestdistance) {
            best = names[i];
            bestdistance = d;
        }
    }
    return best;
}

int hasending(const std::string &path, const char *ending)
{
    size_t n = strlen(ending);
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ending) == 0;
}
