// nivaro-check: checks tutorial pages and question scripts before they are installed.
//
//   nivaro-check [--tutorial DIR] [--html] FILE...
//
// FILE is a page (.htm, .html) or a question script (.qsc). The script a page's QUIZ names is
// checked with the page: <tutorial directory>/<name>.qsc, as the program finds it. With
// --tutorial, DIR is the tutorial directory; without it, the page's own folder or the nearest
// folder above it that is a tutorial directory (named tutorial, or the installation's own). Every finding is one line "FILE:LINE:COLUMN: error|warning: message", often
// followed by "  hint: ...". Columns count characters from 1.
//
// With --html the same findings come as one HTML document instead: every page named, as a link
// to it through the program (NIVARO_CGI_PATH?tutorial=NAME, NAME its path in the tutorial
// directory), then the findings grouped by file, each with its FILE:LINE:COLUMN linked to its
// page, and the files that could not be read. No FILE is needed then. Run as a CGI program
// (GATEWAY_INTERFACE set), it prints a Content-Type header first; scripts/demo serves it so.
//
// Exit status: 0 when no error was found (warnings allowed), 1 when one was, 2 when a file
// could not be read or the command was misused.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "../base/base.h"
#include "../marking/marking.h"
#include "check.h"

static void usage(FILE *out)
{
    fputs("usage: nivaro-check [--tutorial DIR] [--html] FILE...\n"
          "Checks tutorial pages (.htm, .html) and question scripts (.qsc); a page's\n"
          "question script is checked with it, found in DIR, the tutorial directory, when\n"
          "it is given, else in the folder named tutorial that the page lies in, else beside\n"
          "the page. Exit status: 0 no error, 1 errors found,\n"
          "2 a file could not be read or bad usage.\n"
          "--html: one HTML document, the pages as links and the findings (with a CGI\n"
          "header when GATEWAY_INTERFACE is set).\n",
          out);
}

int main(int argc, char **argv)
{
    int status = 0;
    int named = 0;
    int options = 1;
    int html = 0;
    std::vector<std::pair<int, int>> work;  // file, is a page
    std::vector<int> pages;                 // the pages named, once each
    std::vector<std::string> unread;        // what could not be checked, and why
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = 0;
            continue;
        }
        if (options && (arg == "-h" || arg == "--help")) {
            usage(stdout);
            return 0;
        }
        if (options && arg == "--html") {
            html = 1;
            continue;
        }
        if (options && (arg == "--tutorial" || arg.rfind("--tutorial=", 0) == 0)) {
            std::string dir;
            if (arg == "--tutorial") {
                if (i + 1 >= argc) {
                    usage(stderr);
                    return 2;
                }
                dir = argv[++i];
            } else {
                dir = arg.substr(strlen("--tutorial="));
            }
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            if (dir.empty()) {
                usage(stderr);
                return 2;
            }
            scriptdir = dir == "." ? "" : dir == "/" ? dir : dir + "/";
            scriptdirset = 1;
            continue;
        }
        if (options && arg.size() > 1 && arg[0] == '-') {
            fprintf(stderr, "nivaro-check: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
        named++;
        int ispage = hasending(arg, ".htm") || hasending(arg, ".html");
        if (!ispage && !hasending(arg, ".qsc")) {
            fprintf(stderr, "nivaro-check: %s: not a page (.htm, .html) or question script (.qsc)\n",
                    arg.c_str());
            unread.push_back(arg + ": not a page (.htm, .html) or question script (.qsc)");
            status = 2;
            continue;
        }
        std::string why;
        int file = addfile(arg, &why);
        if (file < 0) {
            fprintf(stderr, "nivaro-check: %s: %s\n", arg.c_str(), why.c_str());
            unread.push_back(arg + ": " + why);
            status = 2;
            continue;
        }
        work.push_back({file, ispage});
        if (ispage && std::find(pages.begin(), pages.end(), file) == pages.end())
            pages.push_back(file);
    }
    if (named == 0 && !html) {
        usage(stderr);
        return 2;
    }
    if (!initpagecheck())
        return 2;
    initscriptcheck();
    initmatching();
    int given = scriptdirset;
    for (auto &w : work) {
        if (w.second) {
            // Without --tutorial, the tutorial directory of a page is the folder it lies in or
            // the nearest one above it that is a tutorial directory, as the program finds it.
            if (!given) {
                const std::string &path = files[(size_t)w.first].path;
                size_t slash = path.rfind('/');
                std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
                std::string top, below;
                if (findtutorialdir(dir.empty() ? "." : dir, std::string(installroot) + "/tutorial",
                                    &top, &below)) {
                    scriptdir = top;
                    scriptdirset = 1;
                } else if (!dir.empty()) {
                    fprintf(stderr,
                            "nivaro-check: %s: warning: no tutorial directory found above it (a "
                            "folder named tutorial): its QUIZ script is looked for beside it, where "
                            "the program finds it only if the page lies at the top of the tutorial "
                            "directory; give --tutorial DIR\n",
                            path.c_str());
                }
            }
            checkingpage = w.first;
            checkpage(w.first);
            checkingpage = -1;
            if (!given) {
                scriptdir.clear();
                scriptdirset = 0;
            }
        } else {
            checkscript(w.first);
        }
    }
    int errors = html ? printfindingshtml(pages, unread) : printfindings();
    fflush(stdout);
    if (status)
        return status;
    return errors > 0 ? 1 : 0;
}
