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

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "reader.h"
#include "../base/base.h"
#include "../base/receipt.h"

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
    for (auto &in : inputs)
        readreceipts(&run, in.second, in.first);
    for (const ReceiptKey *k : run.keys) {
        clearreceiptkey(const_cast<ReceiptKey *>(k));
        free(const_cast<ReceiptKey *>(k));
    }
    fflush(stdout);
    return run.invalid ? 1 : 0;
}
