// tutorial.cpp: the page reader: page file, character loop, directive table, parameters, page end.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "pages.h"
#include "../base/base.h"
#include "../request/request.h"

PageRun page = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct Directive {
    const char *name;
    void (*handler)(PageStream *in, int term);
    const char *params[4];  // the parameters the handler reads, null-ended
};

// Directive names are exact and case-sensitive. The parameter lists are the tutorial
// checker's as well.
static const Directive directives[] = {
    {"START", dostart, {PARAM_LANGUAGE, NULL}},
    {"END", doend, {NULL}},
    {"SECTION", dosection, {NULL}},
    {"ENDSECTION", doendsection, {PARAM_PROMPT, NULL}},
    {"pageno", dopageno, {NULL}},
    {"sectionno", dosectionno, {NULL}},
    {"QUIZ", doquiz, {PARAM_QUIZ, NULL}},
    {"ASK", doask, {PARAM_NUMBER, PARAM_PICK, NULL}},
    {"nanswer", donanswer, {NULL}},
    {"nquestion", donquestion, {NULL}},
    {"nscore", donscore, {NULL}},
    {"ntotal", dontotal, {NULL}},
    {"npercent", donpercent, {NULL}},
    {"NOTES", donotes, {NULL}},
    {"MAIL", domail, {PARAM_SUBJECT, PARAM_ADDRESS, PARAM_MAILSUBJECT, NULL}},
    {"RESUME", doresume, {PARAM_TEXT, NULL}},
    {"RECEIPT", doreceipt, {NULL}},
    {NULL, NULL, {NULL}},
};

// Discards the rest of a directive up to and including its '}'.
void skipdirective(PageStream *in, int term)
{
    int c = term;
    while (c != '}' && c != PAGE_EOF)
        c = pagegetc(in);
}

// param -> name '=' value | name ; value -> 'text' | "text" | bare
// Parameters are separated by white space and commas. Returns the character that ended the
// parameter: '}' or end of page when the directive is finished.
int getparamvalue(PageStream *in, char *name, char *value)
{
    name[0] = '\0';
    value[0] = '\0';
    int c;
    do
        c = pagegetc(in);
    while (iswhite(c) || c == ',');
    if (c == '}' || c == PAGE_EOF)
        return c;

    int n = 0;
    name[n++] = (char)c;
    for (;;) {
        c = pagegetc(in);
        if (c == PAGE_EOF || iswhite(c) || c == '}' || c == '=' || c == ',')
            break;
        if (n == NAME_SIZE - 1)
            break;  // the character that overran the name ends it and is dropped
        name[n++] = (char)c;
    }
    name[n] = '\0';
    if (c != '=')
        return c;

    n = 0;
    c = pagegetc(in);
    if (c == '\'' || c == '"') {
        int quote = c;
        for (;;) {
            c = pagegetc(in);
            if (c == quote || c == PAGE_EOF || n == NAME_SIZE - 1)
                break;
            value[n++] = (char)c;
        }
        value[n] = '\0';
        return c;
    }
    if (c == PAGE_EOF)
        return c;
    value[n++] = (char)c;
    for (;;) {
        c = pagegetc(in);
        if (c == PAGE_EOF || iswhite(c) || c == '}' || c == ',')
            break;
        if (n == NAME_SIZE - 1)
            break;
        value[n++] = (char)c;
    }
    value[n] = '\0';
    return c;
}

const char *directivename(int index)
{
    if (index < 0 || index >= (int)(sizeof directives / sizeof directives[0]))
        return NULL;
    return directives[index].name;
}

const char *const *directiveparams(int index)
{
    if (index < 0 || index >= (int)(sizeof directives / sizeof directives[0]) - 1)
        return NULL;
    return directives[index].params;
}

int readdirectivename(PageStream *in, char *name, int *len)
{
    int n = 0;
    int c;
    for (;;) {
        c = pagegetc(in);
        if (c == PAGE_EOF || c == '}' || iswhite(c) || n == NAME_SIZE - 1)
            break;
        name[n++] = (char)c;
    }
    name[n] = '\0';
    *len = n;
    return c;
}

static void rundirective(PageStream *in)
{
    char name[NAME_SIZE];
    int n;
    int c = readdirectivename(in, name, &n);
    // The first characters tell most names apart without a call.
    for (const Directive *d = directives; d->name; d++) {
        if (d->name[0] == name[0] && strcmp(d->name, name) == 0) {
            d->handler(in, c);
            return;
        }
    }
    // Not a directive: the brace, the word and its terminator are page text.
    if (page.displayon) {
        putc_unlocked('{', pageout);
        fwrite_unlocked(name, 1, (size_t)n, pageout);
        if (c != PAGE_EOF)
            putc_unlocked(c, pageout);
    }
}

enum {
    DIRECT_RUN = 1 << 14,  // plain text from this length on is written without a copy
    PIPE_WIDE = 1 << 20,   // what an output pipe is widened to for a long page
};

// Writes a run of plain page text. A long run goes from the page buffer straight to the
// output's file, after what is buffered before it; a short one, or an output without a file,
// goes through the output's buffer.
static void writerun(const unsigned char *text, size_t len)
{
    int fd = len >= DIRECT_RUN ? fileno_unlocked(pageout) : -1;
    if (fd < 0 || fflush_unlocked(pageout) != 0) {
        fwrite_unlocked(text, 1, len, pageout);
        return;
    }
    // Into a pipe, a long page goes faster when the pipe holds more than its first 64 KB: the
    // program and the reader then take turns less often. Where the output is no pipe, or the
    // system allows no wider one, nothing changes.
    static int widened;
    if (!widened) {
        widened = 1;
        fcntl(fd, F_SETPIPE_SZ, PIPE_WIDE);
    }
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the reader is gone: the rest of the page is dropped, as by the stream
        text += n;
        len -= (size_t)n;
    }
}

// Copies the page to the output, running the directives where they stand, until the end of the
// page, a section end that waits for its OK button, or the character after a quiz block that
// asked a question still awaiting its answer.
void renderpage(PageStream *in)
{
    for (;;) {
        if (!page.quesopen && in->pos < in->len) {
            // Plain text up to the next brace goes out as one block.
            const unsigned char *start = in->buf + in->pos;
            size_t avail = in->len - in->pos;
            const unsigned char *brace = (const unsigned char *)memchr(start, '{', avail);
            size_t run = brace ? (size_t)(brace - start) : avail;
            if (run > 0) {
                if (page.displayon)
                    writerun(start, run);
                in->pos += run;
                continue;
            }
        }
        int c = pagegetc(in);
        if (c == PAGE_EOF || page.quesopen)
            break;
        if (c != '{') {
            if (page.displayon)
                putc_unlocked(c, pageout);
            continue;
        }
        rundirective(in);
        if (page.renderended)
            break;
    }

    if (!in->ateof) {
        fprintf(pageout, "<input name=sectionno value=%d type=hidden>", page.sectioncount);
        fputs("</form>", pageout);
        fputs("\n</body></html>\n", pageout);
    }
    if (page.anchorcount > 0 && page.sectioncount == 0 && isNetscape)
        fprintf(pageout,
                "<script language=JavaScript>if (location.hash==\"\") "
                "location.hash=\"resp%02d\";</script>\n",
                page.anchorcount);
    if (req.displayall)  // the credit line, in the page's language (base/texts.cpp)
        fprintf(pageout, "<P><P><sub>%s <a href=\"%s\">NIVARO</a>%s %s</sub>\n", tx(TX_BUILT),
                homepage, tx(TX_CREDIT_COLON), tx(TX_ATTRIBUTION));
    fflush(pageout);
}

// A page name that could reach what is not a page. Question scripts are the answer keys of
// their quizzes, and so are an editor's copies of them: every name holding ".qsc", in any case
// and in any component (example.qsc, example.qsc~, example.QSC.orig, keys.qsc/example), since
// a directory of that name is a copy of scripts as much as a file is. A component that begins
// with a dot is a hidden file or directory (.example.qsc.swp, .git/objects/..., .svn/...),
// which an author's checkout keeps beside the pages, or "." itself, which would let a name walk
// through a link the path rules cannot see. `rel` is the path below tutorial/, after the ".."
// rule.
static int notapage(const char *rel)
{
    for (const char *p = rel; *p; p++) {
        if ((p == rel || p[-1] == '/') && *p == '.')
            return 1;
        if (p[0] == '.' && strncasecmp(p, ".qsc", 4) == 0)
            return 1;
    }
    return 0;
}

// The reader of the page, process-wide for its buffer; the file it reads is the request's
// (PageRun::pagefile).
static PageStream pagefile;

// Closes the page file that an error page left open in the middle of the page.
void closepagefile(void)
{
    if (page.pagefile > 0)
        close(page.pagefile - 1);
    page.pagefile = 0;
}

void printHTMLtutorial(const char *name)
{
    // Built in a buffer larger than any page path, so that a name too long for a path is
    // refused whole instead of being cut into the name of another file.
    char path[4 * NAME_SIZE];
    int made = snprintf(path, sizeof path, "%s/tutorial/", installroot);
    // An installation root too long for the buffer names no page.
    int fits = made > 0 && (size_t)made < sizeof path;
    size_t prefix = fits ? (size_t)made : 0;
    snprintf(path + prefix, sizeof path - prefix, "%s%s", name, strchr(name, '.') ? "" : ".htm");
    zapdots(path + prefix);

    int fd = -1;
    if (fits && !req.tutorialtoolong && strlen(path) < NAME_SIZE && !notapage(path + prefix))
        fd = openregular(path);
    if (fd < 0)
        error("Could not find file '%s'", HTMLescapestr(path));

    // From here on the page's own document is being written; an error page adds to it.
    setdocumentbegun(1);
    startpage();
    page.pagefile = fd + 1;
    textopenfd(&pagefile, fd);
    renderpage(&pagefile);
    closepagefile();
}
