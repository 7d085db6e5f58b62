// nivaro-receipt: checks the hand-in receipts that the program's {RECEIPT} prints.
//
//   nivaro-receipt verify --key FILE [--key FILE...] [--root DIR] [FILE...]
//
// Reads each FILE (standard input without one), finds every receipt line NIVARO1.<payload>.<tag>
// in the text (a whole mail, quoted-printable soft line breaks inside a line included), and
// prints CSV: the header status,tutorial,page,name,score,total,time,questions and one line per
// receipt. status is valid, forged (no key given signed it: the tag does not match, compared in
// constant time), malformed (no receipt of this version), duplicate (the same receipt seen
// before in this run), or, with --root DIR (the installation root, holding tutorial/),
// script-changed (a question script there no longer has the digest the receipt names). A
// receipt names its key by an identifier; each --key FILE is a key that may have signed one.
//
// Exit status: 0 when every receipt is valid, 1 when any is not, 2 when a key cannot be read
// (missing, unreadable, shorter than 32 bytes) or the command is misused.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <set>
#include <string>
#include <vector>

#include "../base/base.h"
#include "../base/receipt.h"
#include "../base/receiptcheck.h"

namespace {

void usage(FILE *out)
{
    fputs("usage: nivaro-receipt verify --key FILE [--key FILE...] [--root DIR] [FILE...]\n"
          "Finds the receipts in the FILEs (standard input without one) and prints CSV:\n"
          "status,tutorial,page,name,score,total,time,questions; status is valid, forged,\n"
          "malformed, duplicate, or with --root DIR (the installation root) script-changed.\n"
          "Exit status: 0 all valid, 1 any not valid, 2 a key cannot be read or bad usage.\n",
          out);
}

int isb64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A soft line break of quoted-printable at text[i]: its length, or 0.
size_t softbreak(const std::string &text, size_t i)
{
    if (text.compare(i, 2, "=\n") == 0)
        return 2;
    if (text.compare(i, 3, "=\r\n") == 0)
        return 3;
    return 0;
}

// The base64 characters from text[*i] on, across soft line breaks.
std::string b64run(const std::string &text, size_t *i)
{
    std::string out;
    for (;;) {
        size_t soft = softbreak(text, *i);
        if (soft && *i + soft < text.size() && isb64(text[*i + soft])) {
            *i += soft;
            continue;
        }
        if (*i < text.size() && isb64(text[*i])) {
            out += text[(*i)++];
            continue;
        }
        return out;
    }
}

// CSV: a field with a separator, a quote or a line break is quoted; a text field that a
// spreadsheet would take for a formula gets a leading apostrophe.
std::string csv(const std::string &s, int text)
{
    std::string v = s;
    if (text && !v.empty() && strchr("=+-@\t\r", v[0]))
        v = "'" + v;
    if (v.find_first_of(",\"\r\n") == std::string::npos)
        return v;
    std::string out = "\"";
    for (char c : v) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string isotime(const std::string &seconds)
{
    if (seconds.empty())
        return "";
    time_t t = (time_t)atoll(seconds.c_str());
    struct tm tm;
    char buf[64];
    if (!gmtime_r(&t, &tm) || strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
        return "";
    return buf;
}

struct Run {
    std::vector<const ReceiptKey *> keys;
    const char *root = NULL;
    std::set<std::string> seen;
    int receipts = 0, invalid = 0;
};

void report(Run *run, const char *status, const Receipt &r, int fields)
{
    run->receipts++;
    if (strcmp(status, "valid") != 0)
        run->invalid++;
    if (!fields) {
        printf("%s,,,,,,,\n", status);
        return;
    }
    std::string qs;
    for (const std::string &q : r.questions)
        qs += (qs.empty() ? "" : " ") + q;
    printf("%s,%s,%s,%s,%s,%s,%s,%s\n", status, csv(r.tutorial, 1).c_str(), r.page.c_str(),
           csv(r.name, 1).c_str(), r.score.c_str(), r.total.c_str(), isotime(r.time).c_str(),
           csv(qs, 1).c_str());
}

void check(Run *run, Receipt &r)
{
    unsigned char tag[TAG_SIZE];
    int parsed = parsereceipt(&r, tag);
    int again = !run->seen.insert(r.token).second;
    if (!parsed) {
        report(run, again ? "duplicate" : "malformed", r, 0);
        return;
    }
    if (again) {
        report(run, "duplicate", r, 1);
        return;
    }
    static const char *const statuses[] = {"valid", "malformed", "forged", "unknown-key", "script-changed"};
    int status = checkreceipt(r, tag, run->keys.data(), (int)run->keys.size(), run->root);
    report(run, statuses[status], r, 1);
}

void scan(Run *run, const std::string &text)
{
    for (size_t at = text.find("NIVARO"); at != std::string::npos; at = text.find("NIVARO", at + 1)) {
        size_t i = at + 6;
        size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            i++;
        if (i == digits || i >= text.size() || text[i] != '.')
            continue;  // the word in prose, not a receipt
        Receipt r;
        std::string version = text.substr(digits, i - digits);
        i++;
        std::string payload = b64run(text, &i);
        std::string tagtext;
        if (i < text.size() && text[i] == '.') {
            i++;
            tagtext = b64run(text, &i);
        }
        r.token = "NIVARO" + version + "." + payload + "." + tagtext;
        if (version != "1" || payload.empty() || tagtext.empty()) {
            int again = !run->seen.insert(r.token).second;
            report(run, again ? "duplicate" : "malformed", r, 0);
        } else {
            check(run, r);
        }
        at = i - 1;
    }
}

int readall(FILE *f, std::string *out)
{
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    return !ferror(f);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || strcmp(argv[1], "verify") != 0) {
        if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
            usage(stdout);
            return 0;
        }
        usage(stderr);
        return 2;
    }
    Run run;
    std::vector<const char *> keyfiles, files;
    int options = 1;
    for (int i = 2; i < argc; i++) {
        const char *a = argv[i];
        if (options && strcmp(a, "--") == 0) {
            options = 0;
        } else if (options && (strcmp(a, "--key") == 0 || strcmp(a, "--root") == 0)) {
            if (i + 1 >= argc) {
                fprintf(stderr, "nivaro-receipt: %s needs a value\n", a);
                usage(stderr);
                return 2;
            }
            if (a[2] == 'k')
                keyfiles.push_back(argv[++i]);
            else
                run.root = argv[++i];
        } else if (options && a[0] == '-' && a[1]) {
            fprintf(stderr, "nivaro-receipt: unknown option %s\n", a);
            usage(stderr);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (keyfiles.empty()) {
        fputs("nivaro-receipt: no --key given\n", stderr);
        usage(stderr);
        return 2;
    }
    for (const char *path : keyfiles) {
        ReceiptKey *k = (ReceiptKey *)calloc(1, sizeof(ReceiptKey));
        if (!k || !readreceiptkey(path, k)) {
            fprintf(stderr,
                    "nivaro-receipt: cannot read the key %s (missing, unreadable, or not %d to %d "
                    "bytes)\n",
                    path, KEY_MIN, KEY_MAX);
            return 2;
        }
        run.keys.push_back(k);
    }
    std::vector<std::string> texts;
    if (files.empty())
        files.push_back("-");
    for (const char *path : files) {
        std::string text;
        FILE *f = strcmp(path, "-") == 0 ? stdin : fopen(path, "rb");
        if (!f || !readall(f, &text)) {
            fprintf(stderr, "nivaro-receipt: cannot read %s: %s\n", path, strerror(errno));
            return 2;
        }
        if (f != stdin)
            fclose(f);
        texts.push_back(text);
    }
    puts("status,tutorial,page,name,score,total,time,questions");
    for (const std::string &t : texts)
        scan(&run, t);
    for (const ReceiptKey *k : run.keys) {
        clearreceiptkey(const_cast<ReceiptKey *>(k));
        free(const_cast<ReceiptKey *>(k));
    }
    if (run.receipts == 0)
        fputs("nivaro-receipt: no receipt found\n", stderr);
    fflush(stdout);
    return run.invalid ? 1 : 0;
}
