// intake.cpp: the request flow: header, form data intake, help page and error page.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "request.h"
#include "../marking/marking.h"
#include "../pages/pages.h"

char iline[LINE_SIZE];
char sline[LINE_SIZE];

FILE *pageout = stdout;
FILE *instream;
int instreamistemp;

static void exitrequest(void)
{
    exit(0);
}

void (*errorexit)(void) = exitrequest;

// Output is written in large blocks; a page is flushed once, at its end.
static char outbuf[1 << 16];

void closeinput(void)
{
    // The spool file lost its name as soon as it was opened, so closing it is all that is left.
    if (instream && instreamistemp)
        fclose(instream);
    instream = NULL;
    instreamistemp = 0;
}

void error(const char *fmt, ...)
{
    va_list ap;
    fputs("<h2>Nivaro error</h2>\n<p>", pageout);
    va_start(ap, fmt);
    vfprintf(pageout, fmt, ap);
    va_end(ap);
    fputs("\n</body></html>\n", pageout);
    fflush(pageout);
    closeinput();
    errorexit();
    exit(0);
}

void FPRINTF(FILE *out, const char *fmt, ...)
{
    if (!out)
        return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(out, fmt, ap);
    va_end(ap);
}

static int endsitem(int c)
{
    return c == EOF || c == '&' || c < 0x20 || c > 0x7E;
}

// Reads the next item of the form data into iline: the characters up to '&', a character that
// is not printable, or the end of the data. An item longer than ITEM_MAX keeps its first ITEM_MAX
// characters; the rest of it is read and dropped, so it never turns into items of its own.
int getnamevalue(FILE *in, int *remaining, char **item)
{
    if (feof(in) || *remaining <= 0)
        return 0;
    *item = iline;
    int len = 0;
    int ended = 0;
    while (!feof(in) && *remaining > 0 && len < ITEM_MAX) {
        int c = getc_unlocked(in);
        (*remaining)--;
        if (endsitem(c)) {
            ended = 1;
            break;
        }
        iline[len++] = (char)c;
    }
    if (!ended && len == ITEM_MAX) {
        while (!feof(in) && *remaining > 0) {
            int c = getc_unlocked(in);
            (*remaining)--;
            if (endsitem(c))
                break;
        }
    }
    iline[len] = '\0';
    return len > 0;
}

// Splits a decoded item into name and value at its first '=' after any leading '='.
// Returns 0 when the item has no name.
int splititem(char *item, char **name, char **value)
{
    while (*item == '=')
        item++;
    if (!*item)
        return 0;
    char *eq = strchr(item, '=');
    *name = item;
    if (eq) {
        *eq = '\0';
        *value = eq + 1;
    } else {
        *value = item + strlen(item);
    }
    return 1;
}

// Copies the query string of a GET request into a spool file, so that GET and POST data pass
// through the same reader. The file's name is removed as soon as it is open: no spool file can
// outlive its request, even when the process is killed.
static FILE *spoolquery(int *remaining)
{
    char name[NAME_SIZE];
    snprintf(name, sizeof name, "%s/tmXXXXXX", tmpdir);
    char tried[NAME_SIZE];
    memcpy(tried, name, sizeof tried);
    int fd = mkstemp(name);
    if (fd < 0)
        error("could not create temporary file '%s'", tried);
    unlink(name);
    FILE *f = fdopen(fd, "w+b");
    if (!f) {
        close(fd);
        error("could not create temporary file '%s'", name);
    }
    instream = f;
    instreamistemp = 1;
    const char *query = getenv("QUERY_STRING");
    size_t len = query ? strlen(query) : 0;
    if (len > 0 && fwrite_unlocked(query, 1, len, f) != len)
        error("could not write temporary file '%s'", name);
    if (fflush(f) != 0 || fseek(f, 0, SEEK_SET) != 0)
        error("could not write temporary file '%s'", name);
    *remaining = len > (size_t)0x7fffffff ? 0x7fffffff : (int)len;
    return f;
}

void printhelppage(void)
{
    FILE *out = pageout;
    fputs("<html><head><title>NIVARO - Web Authoring System</title></head>\n", out);
    fputs("<body bgcolor=\"#FFFFD0\"><h1>NIVARO - Web Authoring System</h1>\n", out);
    fputs("<h2>No tutorial file specified</h2>\n", out);
    fputs("<p>To run NIVARO use a URL format like:\n", out);
    fprintf(out, "<ul><pre>..%s?tutorial=example</pre></ul>\n", cgipath);
    fprintf(out, "<p>For more information visit the NIVARO home page at <a href=\"%s\">%s</a>\n",
            homepage, homepage);
    fputs("<p><hr>\n", out);
    fprintf(out, "<p>NIVARO version %s\n", version);
    fputs("</body></html>\n", out);
}

int nivaromain(void)
{
    filename[0] = '\0';
    initmatching();
    if (pageout == stdout)
        setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    fputs("Content-Type: text/html\n\n", pageout);

    const char *length = getenv("CONTENT_LENGTH");
    int remaining = length ? readint(length) : 0;

    const char *method = getenv("REQUEST_METHOD");
    if (!method || strcmp(method, "POST") == 0) {
        instream = stdin;
        instreamistemp = 0;
    } else if (strcmp(method, "GET") == 0) {
        spoolquery(&remaining);
    } else {
        error("This script should be referenced with a METHOD of POST or GET.");
    }

    const char *type = getenv("CONTENT_TYPE");
    if (type && *type && strcmp(type, "application/x-www-form-urlencoded") != 0) {
        fputs("CONTENT_TYPE='", pageout);
        HTMLescape(pageout, type);
        fputs("'\n", pageout);
        error("This script can only be used to decode form results");
    }

    if (remaining == 0)
        remaining = DEFAULT_REMAINING;

    const char *agent = getenv("HTTP_USER_AGENT");
    if (agent) {
        if (strncmp(agent, "Mozilla/3", 9) == 0)
            isNetscape = 1;
        if (strstr(agent, "MSIE"))
            isExplorer = 1;
    }

    char *item, *name, *value;
    while (getnamevalue(instream, &remaining, &item)) {
        URLdecode(item);
        if (!splititem(item, &name, &value))
            error("Found NULL form field name");
        setformfield(name, value);
    }

    if (tutorialname[0])
        printHTMLtutorial(tutorialname);
    else
        printhelppage();

    fflush(pageout);
    closeinput();
    return 0;
}
