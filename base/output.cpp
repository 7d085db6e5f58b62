// output.cpp: the output channel, the scratch lines, the browser flags and the error page.
#include <stdarg.h>
#include <stdlib.h>
#include <unistd.h>

#include "base.h"

REQUESTDATA FILE *pageout = stdout;

REQUESTDATA int isNetscape;
REQUESTDATA int isExplorer;

static void exitrequest(void)
{
    exit(0);
}

REQUESTDATA Hooks hooks = {exitrequest, NULL, 0, 1, stdin, 1, NULL};

// The request's page has begun its document (the accessible build's head): set at the start of
// each request (setdocumentbegun), as this layer holds no record of the request's own.
REQUESTDATA static int documentbegun;

void setdocumentbegun(int begun)
{
    documentbegun = begun;
}

void printdocumenthead(const char *title)
{
    fprintf(pageout,
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>%s</title></head>\n",
            title);
    documentbegun = 1;
}

void beginerrorpage(void)
{
    if (accessible && !documentbegun) {
        printdocumenthead("Nivaro error");
        fputs("<body>\n", pageout);
    }
}

// What the request still holds (its spool file, the page or script being read) is released by
// the end of the process, or, where the process goes on, by the owners' resets before the next
// request.
// The message of the latest error page, kept until the next one, also across requests (the
// checker reads it after the request that wrote it has ended).
static char *message;
static const char *made;  // the message of errormade, which is not copied

const char *errormessage(void)
{
    return message ? message : made ? made : "";
}

void error(const char *fmt, ...)
{
    va_list ap;
    free(message);
    message = NULL;
    made = NULL;
    va_start(ap, fmt);
    int n = vsnprintf(NULL, 0, fmt, ap);
    va_end(ap);
    if (n >= 0 && (message = (char *)malloc((size_t)n + 1)) != NULL) {
        va_start(ap, fmt);
        int written = vsnprintf(message, (size_t)n + 1, fmt, ap);
        va_end(ap);
        if (written != n)
            message[0] = '\0';
    }
    beginerrorpage();
    fputs("<h2>Nivaro error</h2>\n<p>", pageout);
    va_start(ap, fmt);
    vfprintf(pageout, fmt, ap);
    va_end(ap);
    fputs("\n</body></html>\n", pageout);
    fflush(pageout);
    releaseescaped();
    hooks.errorexit();
    exit(0);
}

void errormade(const char *text, void (*tail)(void))
{
    // The message is not copied: errormessage() gives the text itself.
    message = NULL;  // a copy of an earlier page's message is left, not released
    made = text;
    beginerrorpage();
    fputs("<h2>Nivaro error</h2>\n<p>", pageout);
    fputs(text, pageout);
    if (tail)
        tail();
    fputs("\n</body></html>\n", pageout);
    fflush(pageout);
    // A CGI process ends at once: not even the handlers at exit run on a heap that may be in
    // the middle of a change.
    if (hooks.errorexit == exitrequest)
        _exit(0);
    hooks.errorexit();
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

void FPUTS(FILE *out, const char *text)
{
    if (out)
        fputs_unlocked(text, out);
}
