// resume.cpp: a link back to the page as it stands ({RESUME}). Its query carries the fields
// the request came with (request/ keeps them as they were applied) and the seed the page used,
// so that following it, later or in another browser, gives the same page. It carries nothing
// but what the learner sent.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "pages.h"
#include "../base/base.h"
#include "../request/request.h"

static const char defaulttext[] = "Link back to this page";
static const char toolong[] =
    "<em>No link back to this page: the notes and answers are too long for a link.</em>";

// The link into buf (resumemax + 1 bytes): the program's path, '?', the kept fields and the
// seed. Returns its length, or -1 when it would pass resumemax.
static int makelink(char *buf, int seed)
{
    if (req.fieldsover)
        return -1;
    size_t size = (size_t)resumemax + 1;
    int n = snprintf(buf, size, "%s?%s%sseed=%d", cgipath, req.fields ? req.fields : "",
                     req.fieldslen > 0 ? "&" : "", seed);
    if (n < 0 || (size_t)n >= size)
        return -1;
    return n;
}

void doresume(PageStream *in, int term)
{
    char text[NAME_SIZE];
    snprintf(text, sizeof text, "%s", textlanguage.lang != LANG_EN ? tx(TX_RESUME) : defaulttext);
    char name[NAME_SIZE], value[NAME_SIZE];
    int c = term;
    while (c != '}' && c != PAGE_EOF) {
        c = getparamvalue(in, name, value);
        if (strcasecmp(name, PARAM_TEXT) == 0)
            snprintf(text, sizeof text, "%s", value);
    }
    // A page shown again draws the same seed: asked for here even when nothing is shown, as
    // START asks for it.
    int seed = pageseed();
    if (!page.displayon)
        return;
    char *link = (char *)malloc((size_t)resumemax + 1);
    if (!link)
        error("Out of memory");
    int made = makelink(link, seed);
    if (made < 0 && textlanguage.lang != LANG_EN) {
        fprintf(pageout, "<em>%s</em>", tx(TX_RESUME_TOOLONG));
    } else if (made < 0) {
        fputs(toolong, pageout);
    } else {
        fputs("<a href=\"", pageout);
        HTMLescape(pageout, link);
        fputs("\"", pageout);
        // The accessible build names the link by what it does as well as by its text.
        if (accessible) {
            fputs(" aria-label=\"", pageout);
            HTMLescape(pageout, text);
            fprintf(pageout, ": %s\"", tx(TX_RESUME_LABEL));
        }
        fprintf(pageout, ">%s</a>", text);
    }
    free(link);
}
