// base.h: what every part of the program may use, and nothing else: the limits of its texts,
// the build settings, the output channel and the browser flags, the error page, and the text
// helpers.
//
// Writers: the output channel is standard output unless a harness or the FastCGI mode points
// it elsewhere; the browser flags are set by the request intake (request/) from the user agent;
// the error hook is replaced only by a harness or the FastCGI mode.
#pragma once

#include <stddef.h>
#include <stdio.h>

// Limits of the texts. Each is a buffer size; the longest text a buffer holds is one less.
enum {
    LINE_SIZE = 4096,          // a line of text: one pattern expression, one encoded script text
    NAME_SIZE = 256,           // names and short texts (tutorial and quiz names, directive words)
};

// A small variable that every request reads or writes is kept among the initialised data,
// whose pages the start of the process writes anyway, rather than alone on a page of the zeroed
// data that its first use would cost a page fault (two, when it is read before it is written).
#define REQUESTDATA __attribute__((section(".data")))

// Build settings (config.cpp): fixed at build time, never read at run time.
extern const char installroot[];  // directory that holds tutorial/ (pages and question scripts)
extern const char cgipath[];      // URL path of the program, used as the form action
extern const char iconprefix[];   // URL prefix under which icons/ is served
extern const char homepage[];     // address shown in the help page and the credit line
extern const char tmpdir[];       // directory of the GET spool file
extern const char version[];      // version text of the help page
// The accessible build (NIVARO_ACCESSIBLE): the markup also carries what assistive technology
// needs (alternative texts of the icons, names of the inputs, complete help and error pages).
// Each printer that adds to its markup tests this constant in an ordinary `if`; when it is 0
// the output is the plain markup, byte for byte.
extern const int accessible;
// What the regular-expression library may spend on the typed answers of one request: CPU
// seconds, and megabytes of memory beyond what the process holds when it first needs it.
extern const int matchseconds;
extern const int matchmegabytes;
// The longest link back to a page ({RESUME}) that is printed, in bytes of its URL (path and
// query): what web servers accept in a request line by default.
extern const int resumemax;
// The file of the key that signs hand-in receipts ({RECEIPT}); its contents are never printed.
extern const char receiptkey[];
// The results store of hand-ins: an SQLite file, or a libpq URI "postgresql:..."; used only
// where it is set up (results/store.h, storesetup), otherwise the pages are as without it.
extern const char resultsstore[];

// Output of the response. Standard output of a CGI program; tests and the FastCGI mode point
// it elsewhere.
extern FILE *pageout;

struct ScriptEvent;
struct Question;

// The switches of the program's modes and test harnesses, in one record: each field as below
// in a CGI process, set only by the FastCGI mode (flow/fastcgi.cpp), the request flow, a test
// or fuzzing harness, or the tutorial checker; the part named beside a field reads it.
// Process-wide: no request changes them.
struct Hooks {
    // base: called by error once the page is finished; ends the process unless a harness or
    // the FastCGI mode replaces it (a replacement must not return: it throws or jumps out).
    void (*errorexit)(void);
    // questions: null. When set, scanscript reports each step of reading a tag to it; the
    // observer only looks, it changes neither the stream's position nor the record.
    void (*scripthook)(const ScriptEvent *event);
    // questions: off. When set (the FastCGI mode), loadquestions keeps the scripts it parses
    // and takes a script from what it kept while the file's bytes are the ones it parsed.
    int scriptcaching;
    // marking: on; cleared by tests that compare the two ways of matching.
    int simplematching;
    // request: where the form data of a POST request is read from: standard input, or the
    // request's input in the FastCGI mode.
    FILE *formin;
    // request: 1 (the CGI program): the query string of a GET request is copied into a spool
    // file first. 0 (the FastCGI mode): the copy is left out while the spool directory could
    // take it, since the query is read from memory either way; when it could not, the spool
    // file is tried as in the CGI program, so that the request ends in the same error page.
    int spoolqueries;
    // marking: what the error page of a match stopped by its bound offers after its message:
    // set by the request flow to a form that sends the learner's state back without the
    // answers of q (the question named), so that the page can be used again. Written without
    // the heap.
    void (*matchingoffer)(FILE *out, const Question *q);
    // The launch tool (nivaro-lti) of a page opened from a learning platform; null in the
    // program, which refuses the field lticontext as it refuses any unknown one.
    // request: takes the value of the field lticontext, which the tool checks before the page.
    void (*launchcontext)(const char *value);
    // pages: prints the launch's hidden fields into the form wrapper (START), and the hand-in
    // where a receipt is (RECEIPT), or at END on a page without one.
    void (*launchform)(void);
    void (*launchhandin)(void);
};
extern Hooks hooks;

// The browser, told by the user agent: Netscape 3 (jumps to the latest feedback) and Internet
// Explorer (its own table frame).
extern int isNetscape;
extern int isExplorer;

// A file read in large blocks through a buffer of the program's own, or a text in memory
// (tests, fuzzing): the tutorial pages and the question scripts.
enum {
    TEXT_BUF = 1 << 18,  // read-ahead of a file; only what a read fills is ever touched
    TEXT_EOF = -1,
};

struct TextStream {
    int fd;                    // -1 for a text in memory
    const unsigned char *buf;  // bytes read ahead
    size_t pos, len;           // next byte, bytes in buf
    long long start;           // offset in the file of buf[0]
    int ateof;                 // a read has met the end
    unsigned char store[TEXT_BUF];
};

// stream.cpp
void textopenfd(TextStream *in, int fd);
void textopentext(TextStream *in, const char *text, size_t len);
// Reads the next block; returns its first byte (consumed), or TEXT_EOF.
int textfill(TextStream *in);
// Reads a file just opened into the buffer as far as it fits. Returns 1 when the whole file
// is then in buf[0..len) with at least one byte of the buffer to spare behind it, 0 when the
// file is larger: the stream then goes on reading it block by block.
int textreadwhole(TextStream *in);

// The next byte, or TEXT_EOF.
inline int textgetc(TextStream *in)
{
    if (in->pos < in->len)
        return in->buf[in->pos++];
    return textfill(in);
}

// Puts back the byte that the last textgetc returned (never TEXT_EOF).
inline void textungetc(TextStream *in)
{
    in->pos--;
}

// Offset of the next byte from the start of the file or text.
inline long long textoffset(const TextStream *in)
{
    return in->start + (long long)in->pos;
}

// output.cpp
// The error page: the message (a format, its arguments already escaped where they come from
// the request), the end of the page, then errorexit.
[[noreturn]] void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The error page for a message already made, written without the heap: for a request whose
// heap may be in the middle of a change (matching stopped by its bound). `tail` (null: none)
// writes what follows the message, also without the heap.
[[noreturn]] void errormade(const char *text, void (*tail)(void));
// The message of the latest error page as text (the tutorial checker reports it).
const char *errormessage(void);
// fprintf that writes nothing on a null stream (feedback of a question on a page not shown).
void FPRINTF(FILE *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// fputs that writes nothing on a null stream: a text written as it stands, without formatting.
void FPUTS(FILE *out, const char *text);
// The documents that the accessible build writes whole (help page, error page) begin with this
// head: a language, a character set, a viewport and the title.
void printdocumenthead(const char *title);
// Whether the response has begun an HTML document: the request flow clears it at the start of
// each request, the page reader sets it once it copies a tutorial page, printdocumenthead sets
// it. An error page of the accessible build opens a document of its own only where none began.
void setdocumentbegun(int begun);
// Opens that document where it is needed; called before anything of an error page is written.
void beginerrorpage(void);

// text.cpp
void URLencode(const char *src, char *dst, int size);
void URLdecode(char *text);
// Where a text that goes on after its first `len` bytes may be cut so that what is kept is whole
// characters: the length of that prefix, `len` itself or up to 3 bytes less (never inside a
// UTF-8 sequence).
size_t textcut(const char *text, size_t len);
// The same for a form-encoded text: the longest prefix of its first `len` characters that ends
// neither inside a "%XX" escape nor, once decoded, inside a UTF-8 sequence.
size_t formcut(const char *text, size_t len);
// Form-encodes, as URLencode does, the longest prefix of the text that encodes to at most `max`
// characters and is whole characters, into a new heap copy; *cut is set when text was left out.
char *URLencodesave(const char *src, size_t max, int *cut);
// Form-encodes the text, as URLencode does, into dst from dst[*len] on, within its first `size`
// bytes. Returns 1 with *len moved past what was written; 0 when it does not fit, *len then as
// it was (no terminator is written either way).
int URLencodeto(char *dst, size_t size, size_t *len, const char *src);
void zapdots(char *path);
int openregular(const char *path);
char *strsave(const char *text);
void HTMLescape(FILE *out, const char *text);
// HTMLescape of the first len bytes of text.
void HTMLescapelen(FILE *out, const char *text, size_t len);
// A heap copy for a message of the error page; the copies live until releaseescaped, which the
// error page calls once the message is out.
char *HTMLescapestr(const char *text);
void releaseescaped(void);
int readint(const char *text);
int readdigits(const char *text, const char **end);

// a + b, held at the ends of the range of int.
inline int addsat(int a, int b)
{
    long long v = (long long)a + b;
    return v > 0x7fffffff ? 0x7fffffff : v < -0x7fffffff - 1 ? -0x7fffffff - 1 : (int)v;
}

// The white space of the pages, scripts and pattern lists: the six characters that isspace
// knows in the C locale (blank, tab, newline, vertical tab, form feed, carriage return). Any
// other byte, and the end of a page, is none.
inline int iswhite(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
