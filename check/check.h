// check.h: nivaro-check, the tutorial checker: files under check, findings, and the two checkers.
//
// The checker reads pages and question scripts with the program's own reader and loader
// (PageStream, readdirectivename, getparamvalue, scanscript, textmatch), so that what it
// reports is what `nivaro` does with the same files.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

enum {
    SEV_WARNING = 1,
    SEV_ERROR = 2,
};

// A file under check, read whole.
struct SourceFile {
    std::string path;             // as named on the command line or built from a QUIZ
    std::string key;              // the real path, so that a file is checked once
    std::string bytes;
    std::vector<long> linestarts; // offset of the first byte of every line
    std::vector<int> usedby;      // a question script: the pages whose QUIZ names it
};

struct Finding {
    int file;
    long offset;  // byte offset in the file; -1: the file as a whole (line 1, column 1)
    int severity;
    std::string message;
    std::string hint;  // empty: none
};

// What a page needs to know of a question script.
struct ScriptInfo {
    int file;      // index into files
    int usable;    // the loader reads it to its end without a format error
    int count;     // complete questions read
    std::vector<std::string> ids;  // the identifiers of those questions (absent ones left out)
    std::vector<int> textbox;      // for each identifier: the question has a text box
    // Identifiers that a QUESTION inside their question replaced (it was not closed), with the
    // line of that tag.
    std::vector<std::pair<std::string, long>> lostids;
};

// report.cpp
extern std::deque<SourceFile> files;  // a deque: adding a file moves none of the others
extern std::vector<Finding> findings;
int addfile(const std::string &path, std::string *why);  // -1 when it cannot be read
int findfile(const std::string &path);                   // -1 when not added yet
// The files and findings forgotten (the checker's reset), for a tool that checks one file after
// another and keeps nothing of the earlier ones.
void forgetfiles(void);
void finding(int file, long offset, int severity, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void hint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int printfindings(void);  // prints them all; returns the number of errors
std::vector<size_t> findingorder(void);
void position(const SourceFile &f, long offset, long *line, long *column);
// The page being checked (-1 while none is): a script added meanwhile is one it uses.
extern int checkingpage;

// html.cpp: the front page of the pages named and of the findings, one HTML document (with a
// CGI header when run as a CGI program); unread lists the files that could not be checked, with
// why. Returns the number of errors.
int printfindingshtml(const std::vector<int> &pages, const std::vector<std::string> &unread);
std::string shown(const std::string &text, size_t max);
const char *nearest(const char *word, const char *const *names, int count);
int editdistance(const char *a, const char *b);
int hasending(const std::string &path, const char *ending);

// checkscript.cpp
const ScriptInfo *checkscript(int file);
void initscriptcheck(void);

// checkpage.cpp
void checkpage(int file);
int initpagecheck(void);  // 0 when the program has a directive the checker does not know
// The tutorial directory named with --tutorial, ending in '/' ("" for the current one), where
// every page's script is looked for; scriptdirset is 0 when scripts are looked for beside
// their pages.
extern std::string scriptdir;
extern int scriptdirset;

// tutorialdir.cpp: whether the folder dir lies in a tutorial directory: dir itself or the
// nearest folder above it that is named "tutorial" (as the installation root holds it), or that
// is the configured tutorial directory. *top: the way to it from dir as given, "" or ending in
// '/'; *below: dir's folders below it, "" or ending in '/'.
int findtutorialdir(const std::string &dir, const std::string &configured, std::string *top,
                    std::string *below);

// trial.cpp: the program's matching run in a child process, under the program's bound.
enum { TRIAL_STEPS = 16 };
struct Trial {
    int reported;  // the child reported back at least once
    int done;      // the child ran to its end
    int stopped;   // the bound of matching stopped it (step: where)
    int failed;    // an error page ended it (message)
    int step;      // the step it was in when it last reported
    double ms[TRIAL_STEPS];  // CPU milliseconds of each step that finished
    int values[8];           // what the run found, for its caller
    char message[256];       // the error page's message
};
// Runs fn in a child process with a fresh budget of matching; fn reports its steps through
// reporttrial. *t is what the child reported last, with done, stopped and failed set.
void runtrial(Trial *t, const std::function<void(Trial *)> &fn);
void reporttrial(const Trial *t);
double cpums(void);  // CPU time of the process, in milliseconds
