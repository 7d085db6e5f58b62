// nivaro-receipt: checks the hand-in receipts that the program's {RECEIPT} prints.
//
//   nivaro-receipt verify --key FILE [--key FILE...] [--root DIR] [FILE|FOLDER...]
//
// Reads each FILE (standard input without one; each file of a FOLDER, in name order): a mail
// (read by GMime: quoted-printable and base64 bodies, the text of every part in its charset), an
// mbox file (each message on its own), or plain text; finds every receipt line
// NIVARO1.<payload>.<tag> (also one that a mail program wrapped) and prints CSV: the header
// status,tutorial,page,name,score,total,time,questions,file and one line per receipt of each
// message, the same receipt in several parts of one message once. status is valid, forged (the
// key it names signed it, but the tag does not match, compared in constant time), unknown-key
// (it names none of the keys given), malformed (no receipt of this version, or a field that is
// not valid UTF-8 or holds control characters: never printed), duplicate (seen before in this
// run), with --root DIR (the installation root, holding tutorial/) script-changed (a question
// script there no longer has the digest the receipt names), or none (a message without any
// receipt). file is the file, with ":N" for the Nth message of an mbox.
//
// Exit status: 0 when every receipt is valid, 1 when any is not or a message holds none, 2 when
// a key cannot be read (missing, unreadable, shorter than 32 bytes), --root is no directory, or
// the command is misused.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <gmime/gmime.h>
#include <sys/stat.h>

#include <algorithm>

#include "../base/base.h"
#include "../base/receipt.h"
#include "../base/receiptcheck.h"

namespace {

void usage(FILE *out)
{
    fputs("usage: nivaro-receipt verify --key FILE [--key FILE...] [--root DIR] [FILE|FOLDER...]\n"
          "Finds the receipts in the mails, mbox files and texts given (standard input without\n"
          "one) and prints CSV: status,tutorial,page,name,score,total,time,questions,file;\n"
          "status is valid, forged, unknown-key, malformed, duplicate, none (no receipt in a\n"
          "message), or with --root DIR (the installation root) script-changed.\n"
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

// A line break that a mail program put into a long line (with the blank of format=flowed
// before it): its length, or 0.
size_t hardbreak(const std::string &text, size_t i)
{
    size_t n = i < text.size() && text[i] == ' ' ? 1 : 0;
    if (text.compare(i + n, 1, "\n") == 0)
        return n + 1;
    if (text.compare(i + n, 2, "\r\n") == 0)
        return n + 2;
    return 0;
}

// The base64 characters from text[*i] on, across soft line breaks, and with wrapped across
// every line break too.
std::string b64run(const std::string &text, size_t *i, int wrapped = 0, size_t limit = std::string::npos)
{
    std::string out;
    while (out.size() < limit) {
        size_t soft = softbreak(text, *i);
        if (!soft && wrapped)
            soft = hardbreak(text, *i);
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
    return out;
}

// CSV: a text field (tutorial, name, questions, file) is always quoted, a quote doubled, so that
// a reader sees one row per receipt whatever it holds; one that a spreadsheet would take for a
// formula gets a leading apostrophe. The other fields are numbers and words of this program.
std::string csv(const std::string &s, int text)
{
    std::string v = s;
    if (text && !v.empty() && strchr("=+-@\t\r", v[0]))
        v = "'" + v;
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

// A file's name as a CSV field: its bytes as they are, but a control character as \xNN, so
// that no name moves a terminal's cursor.
std::string filefield(const std::string &name)
{
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out == "-" ? "\"-\"" : csv(out, 1);  // "-": standard input
}

void report(Run *run, const char *status, const Receipt &r, int fields, const std::string &file)
{
    run->receipts++;
    if (strcmp(status, "valid") != 0)
        run->invalid++;
    if (!fields) {
        printf("%s,,,,,,,,%s\n", status, filefield(file).c_str());
        return;
    }
    std::string qs;
    for (const std::string &q : r.questions)
        qs += (qs.empty() ? "" : " ") + q;
    printf("%s,%s,%s,%s,%s,%s,%s,%s,%s\n", status, csv(r.tutorial, 1).c_str(), r.page.c_str(),
           csv(r.name, 1).c_str(), r.score.c_str(), r.total.c_str(), isotime(r.time).c_str(),
           csv(qs, 1).c_str(), filefield(file).c_str());
}

void check(Run *run, Receipt &r, const std::string &file)
{
    unsigned char tag[TAG_SIZE];
    int parsed = parsereceipt(&r, tag);
    int again = !run->seen.insert(r.token).second;
    if (!parsed) {
        report(run, again ? "duplicate" : "malformed", r, 0, file);
        return;
    }
    if (again) {
        report(run, "duplicate", r, 1, file);
        return;
    }
    static const char *const statuses[] = {"valid", "malformed", "forged", "unknown-key", "script-changed"};
    int status = checkreceipt(r, tag, run->keys.data(), (int)run->keys.size(), run->root);
    report(run, statuses[status], r, 1, file);
}

// The receipts of one text, in order: each NIVARO<digits>. with what follows it. A receipt
// that a mail program wrapped is read again across its line breaks, and that reading is taken
// when it gives a receipt of the program's form where the line alone gives none.
void scan(const std::string &text, std::vector<std::string> *tokens)
{
    for (size_t at = text.find("NIVARO"); at != std::string::npos; at = text.find("NIVARO", at + 1)) {
        size_t i = at + 6;
        size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            i++;
        if (i == digits || i >= text.size() || text[i] != '.')
            continue;  // the word in prose, not a receipt
        std::string version = text.substr(digits, i - digits);
        size_t start = i + 1, end = start;
        std::string token;
        for (int wrapped = 0; wrapped < 2; wrapped++) {
            size_t j = start;
            std::string payload = b64run(text, &j, wrapped);
            // The break may fall just before the dot between payload and tag.
            size_t br = softbreak(text, j) ? softbreak(text, j) : wrapped ? hardbreak(text, j) : 0;
            if (br && j + br < text.size() && text[j + br] == '.')
                j += br;
            std::string tagtext;
            if (j < text.size() && text[j] == '.') {
                j++;
                // A tag has TAG_B64 characters: what follows a wrapped one is the next line's.
                tagtext = b64run(text, &j, wrapped, wrapped ? (size_t)TAG_B64 : std::string::npos);
            }
            Receipt r;
            r.token = "NIVARO" + version + "." + payload + "." + tagtext;
            unsigned char tag[TAG_SIZE];
            int parses = parsereceipt(&r, tag);
            if (!wrapped || parses) {
                token = r.token;
                end = j;
            }
            if (parses)
                break;
        }
        tokens->push_back(token);
        at = end - 1;
    }
}

// One message (a mail, a file, a message of an mbox): its receipts, the same one found in
// several of its parts counted once; a message without any is told as `none`.
void checkmessage(Run *run, const std::vector<std::string> &texts, const std::string &file)
{
    std::vector<std::string> tokens, unique;
    for (const std::string &t : texts)
        scan(t, &tokens);
    std::set<std::string> here;
    for (const std::string &t : tokens)
        if (here.insert(t).second)
            unique.push_back(t);
    if (unique.empty()) {
        Receipt none;
        report(run, "none", none, 0, file);
        return;
    }
    for (const std::string &t : unique) {
        Receipt r;
        r.token = t;
        check(run, r, file);
    }
}

// Whether a text begins as a mail does: a header line, or the "From " line of an mbox.
int ismail(const std::string &text)
{
    if (text.compare(0, 5, "From ") == 0)
        return 1;
    size_t i = 0;
    while (i < text.size() && text[i] > ' ' && text[i] < 127 && text[i] != ':')
        i++;
    return i > 0 && i < text.size() && text[i] == ':';
}

void collecttext(GMimeObject *, GMimeObject *part, gpointer data)
{
    if (!GMIME_IS_TEXT_PART(part))
        return;
    char *text = g_mime_text_part_get_text((GMimeTextPart *)part);
    if (text) {
        ((std::vector<std::string> *)data)->push_back(text);
        g_free(text);
    }
}

// A mail, or each message of an mbox file, read by GMime: every text part decoded from its
// transfer encoding (quoted-printable, base64) and its charset into UTF-8.
void checkmail(Run *run, const std::string &data, const std::string &file)
{
    int mbox = data.compare(0, 5, "From ") == 0;
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(parser, mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
    int n = 0;
    while (!g_mime_parser_eos(parser)) {
        GMimeMessage *m = g_mime_parser_construct_message(parser, NULL);
        if (!m)
            break;
        n++;
        std::vector<std::string> texts;
        g_mime_message_foreach(m, collecttext, &texts);
        checkmessage(run, texts, mbox ? file + ":" + std::to_string(n) : file);
        g_object_unref(m);
        if (!mbox)
            break;
    }
    if (n == 0)
        checkmessage(run, {data}, file);  // not a mail after all: the text as it is
    g_object_unref(parser);
    g_object_unref(stream);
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
    g_mime_init();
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
        // A key that others may read can sign receipts in their hands: say so.
        struct stat st;
        if (stat(path, &st) == 0 && (st.st_mode & S_IROTH))
            fprintf(stderr, "nivaro-receipt: warning: the key %s is readable by every account; "
                    "make it readable by its owner alone (chmod 600)\n", path);
    }
    if (run.root) {
        struct stat st;
        if (stat(run.root, &st) != 0 || !S_ISDIR(st.st_mode)) {
            fprintf(stderr, "nivaro-receipt: --root %s is no directory\n", run.root);
            usage(stderr);
            return 2;
        }
    }
    // Each input: standard input, a file (a mail, an mbox, or plain text), or a folder of them.
    std::vector<std::pair<std::string, std::string>> inputs;  // name, contents
    if (files.empty())
        files.push_back("-");
    for (const char *path : files) {
        std::vector<std::string> names;
        struct stat st;
        if (strcmp(path, "-") != 0 && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            DIR *d = opendir(path);
            if (!d) {
                fprintf(stderr, "nivaro-receipt: cannot read %s: %s\n", path, strerror(errno));
                return 2;
            }
            while (struct dirent *e = readdir(d)) {
                std::string full = std::string(path) + "/" + e->d_name;
                struct stat fst;
                if (e->d_name[0] != '.' && stat(full.c_str(), &fst) == 0 && S_ISREG(fst.st_mode))
                    names.push_back(full);
            }
            closedir(d);
            std::sort(names.begin(), names.end());
        } else {
            names.push_back(path);
        }
        for (const std::string &name : names) {
            std::string text;
            FILE *f = name == "-" ? stdin : fopen(name.c_str(), "rb");
            if (!f || !readall(f, &text)) {
                fprintf(stderr, "nivaro-receipt: cannot read %s: %s\n", name.c_str(), strerror(errno));
                return 2;
            }
            if (f != stdin)
                fclose(f);
            inputs.push_back({name, text});
        }
    }
    puts("status,tutorial,page,name,score,total,time,questions,file");
    for (auto &in : inputs) {
        if (ismail(in.second))
            checkmail(&run, in.second, in.first);
        else
            checkmessage(&run, {in.second}, in.first);
    }
    for (const ReceiptKey *k : run.keys) {
        clearreceiptkey(const_cast<ReceiptKey *>(k));
        free(const_cast<ReceiptKey *>(k));
    }
    fflush(stdout);
    return run.invalid ? 1 : 0;
}
