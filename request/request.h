// request.h: request state, form intake, error page and text helpers shared by every subsystem.
#pragma once

#include <stdio.h>

// Limits of the request side. Each is a buffer size; the longest text a buffer holds is one less.
enum {
    LINE_SIZE = 4096,           // iline and sline: one form item, one script text, one pattern expression
    ITEM_MAX = LINE_SIZE - 1,   // most characters kept of one form item
    NAME_SIZE = 256,            // names and short texts (tutorial and quiz names, directive words)
    DEFAULT_REMAINING = 10000,  // characters read when the server gives no CONTENT_LENGTH
    MAX_SECTIONS = 100,         // section flag table; sections are numbered from 1
    MAX_NOTES = 100,            // note table; note boxes are numbered from 1
};

enum {
    SECTION_STARTED = 1,  // the section was shown: its start field came back
    SECTION_DONE = 2,     // the section was closed: its done field came back
};

// Build settings (config.cpp): fixed at build time, never read at run time.
extern const char installroot[];  // directory that holds tutorial/ (pages and question scripts)
extern const char cgipath[];      // URL path of the program, used as the form action
extern const char iconprefix[];   // URL prefix under which icons/ is served
extern const char homepage[];     // address shown in the help page and the credit line
extern const char tmpdir[];       // directory of the GET spool file
extern const char version[];      // version text of the help page

// Scratch lines shared by the form reader, the note encoder, the script reader and the pattern
// matcher; each user finishes with a line before the next one starts.
extern char iline[LINE_SIZE];
extern char sline[LINE_SIZE];

// Request state, filled by setformfield in arrival order.
extern char tutorialname[NAME_SIZE];
extern int tutorialtoolong;   // the tutorial field did not fit tutorialname: the page is refused
extern char filename[NAME_SIZE];
extern int filenametoolong;   // the iname field did not fit filename: the script is refused
extern int pageno;
extern int sectionno;
extern int seed;
extern unsigned char section[MAX_SECTIONS];
extern char *notes[MAX_NOTES];
extern int displayall;
extern int isNetscape;
extern int isExplorer;

// Output of the response. Standard output of a CGI program; tests and the FastCGI mode point
// it elsewhere.
extern FILE *pageout;
// Where the form data of a POST request is read from: standard input, or the request's input
// in the FastCGI mode.
extern FILE *formin;


// Called by error once the page is finished; ends the process unless a harness replaces it
// (a replacement must not return: it throws or jumps out).
extern void (*errorexit)(void);

// Where the form data comes from: a stream (standard input of a POST request), or the query
// string of a GET request, read from memory once the spool file holds a copy of it. Both are
// read alike: `ateof` is set by the first read past the end, as a stream's end-of-file flag is.
struct FormInput {
    FILE *in;          // the stream, or null for the text
    const char *text;  // the query string
    size_t len, pos;
    int ateof;
};

// intake.cpp
int nivaromain(void);
int getnamevalue(FormInput *in, int *remaining, char **item);
int splititem(char *item, char **name, char **value);
void printhelppage(void);
[[noreturn]] void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void FPRINTF(FILE *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void closeinput(void);

// fastcgi.cpp
int fastcgisocket(void);
int fastcgimain(void);

// fields.cpp
void resetrequest(void);
void setformfield(const char *name, const char *value);

// answers.cpp
void setanswerfield(const char *name, const char *value);

// text.cpp
void URLencode(const char *src, char *dst, int size);
void URLdecode(char *text);
void zapdots(char *path);
int openregular(const char *path);
char *strsave(const char *text);
void HTMLescape(FILE *out, const char *text);
// A heap copy for a message of the error page; the copies live until releaseescaped, which the
// error page calls once the message is out.
char *HTMLescapestr(const char *text);
void releaseescaped(void);
int readint(const char *text);
int readdigits(const char *text, const char **end);
int addone(int value);
