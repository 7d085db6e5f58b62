// flow.cpp: one request, from the header to the end of the page.
#include <stdio.h>

#include "flow.h"
#include "../base/base.h"
#include "../marking/marking.h"
#include "../pages/pages.h"
#include "../questions/questions.h"
#include "../request/request.h"

// Output is written in large blocks; a page is flushed once, at its end.
static char outbuf[1 << 16];

// The help page. The accessible build writes the same texts as a complete, valid document (the
// example address in a <pre> of its own, the colour given by a style).
void printhelppage(void)
{
    FILE *out = pageout;
    if (accessible) {
        printdocumenthead("NIVARO - Web Authoring System");
        fputs("<body style=\"background-color:#FFFFD0\"><h1>NIVARO - Web Authoring System</h1>\n", out);
    } else {
        fputs("<html><head><title>NIVARO - Web Authoring System</title></head>\n", out);
        fputs("<body bgcolor=\"#FFFFD0\"><h1>NIVARO - Web Authoring System</h1>\n", out);
    }
    fputs("<h2>No tutorial file specified</h2>\n", out);
    fputs("<p>To run NIVARO use a URL format like:\n", out);
    if (accessible)
        fprintf(out, "<pre>..%s?tutorial=example</pre>\n", cgipath);
    else
        fprintf(out, "<ul><pre>..%s?tutorial=example</pre></ul>\n", cgipath);
    fprintf(out, "<p>For more information visit the NIVARO home page at <a href=\"%s\">%s</a>\n",
            homepage, homepage);
    fputs(accessible ? "<hr>\n" : "<p><hr>\n", out);
    fprintf(out, "<p>NIVARO version %s\n", version);
    fputs("</body></html>\n", out);
}

void resetprocess(void)
{
    resetrequest();
    resetquiz();
    resetpage();
    releaseescaped();
}

int nivaromain(void)
{
    initmatching();
    hooks.matchingoffer = printretryform;
    if (pageout == stdout)
        setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    fputs("Content-Type: text/html\n\n", pageout);
    setdocumentbegun(0);

    readrequest();

    if (req.tutorialname[0])
        printHTMLtutorial(req.tutorialname);
    else
        printhelppage();

    fflush(pageout);
    closeinput();
    return 0;
}
