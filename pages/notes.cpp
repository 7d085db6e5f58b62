// notes.cpp: note boxes carried from request to request, and the mail link.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "pages.h"
#include "../base/base.h"
#include "../request/request.h"


// The text of an empty box: the English one, or that of the page's language, which a
// translated page's box sends back.
static int isdefaultnote(const char *text)
{
    return strcmp(text, englishtexts[TX_NOTES_DEFAULT]) == 0 ||
           (textlanguage.lang != LANG_EN && strcmp(text, tx(TX_NOTES_DEFAULT)) == 0);
}

// The browser drops one line break that directly follows the opening tag of a textarea or a
// pre element. A note that begins with one (a line feed, or the carriage return of the line
// break a browser sends) gets one more there, so that its first line comes back.
static void keepfirstbreak(const char *text)
{
    if (text[0] == '\n' || text[0] == '\r')
        putc_unlocked('\n', pageout);
}

void donotes(PageStream *in, int term)
{
    skipdirective(in, term);
    page.notecount = addsat(page.notecount, 1);
    int n = page.notecount;
    // Boxes beyond the note table are shown empty and carry nothing: the form field they
    // print is one that the dispatcher ignores.
    const char *note = n < MAX_NOTES ? req.notes[n] : NULL;
    if (page.displayon) {
        // Shown decoded, from a copy: the request's text stays as it came.
        char *shown = note ? strsave(note) : NULL;
        if (shown)
            URLdecode(shown);
        if (req.displayall) {
            if (shown && !isdefaultnote(shown)) {
                fputs("<center><table width='80%' border=1 bgcolor='#D0FFD0'><tr><td><pre>", pageout);
                keepfirstbreak(shown);
                HTMLescape(pageout, shown);
                fputs("</pre></td></tr></table></center>\n", pageout);
            }
        } else {
            // The accessible build names each box by its number: Notes 1, Notes 2, ...
            if (accessible)
                fprintf(pageout, "<center><textarea name=notes%02d rows=5 cols=64 aria-label=\"%s %d\">",
                        n, tx(TX_NOTES_LABEL), n);
            else
                fprintf(pageout, "<center><textarea name=notes%02d rows=5 cols=64>", n);
            const char *empty = tx(TX_NOTES_DEFAULT);
            keepfirstbreak(shown ? shown : empty);
            HTMLescape(pageout, shown ? shown : empty);
            fputs("</textarea></center>", pageout);
        }
        free(shown);
    } else if (note && !isdefaultnote(note)) {
        fprintf(pageout, "<input name=notes%02d type=hidden value=\"~", n);
        HTMLescape(pageout, note);
        fputs("\">\n", pageout);
    }
}

// Writes a text as a mailto header value: every byte but a letter, a digit and - . _ ~ as %XX
// (a UTF-8 character as its bytes), so that a blank stays a blank (not '+') and '&', '#' and '"'
// end nothing.
static void printmailtext(const char *text)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
            *p == '-' || *p == '.' || *p == '_' || *p == '~') {
            putc_unlocked(*p, pageout);
        } else {
            putc_unlocked('%', pageout);
            putc_unlocked(hex[*p >> 4], pageout);
            putc_unlocked(hex[*p & 15], pageout);
        }
    }
}

void domail(PageStream *in, int term)
{
    char mailaddr[NAME_SIZE] = "";
    char mailsubj[NAME_SIZE];        // the link's text
    char mailtopic[NAME_SIZE] = "";  // the mail's own subject (MailSubject)
    snprintf(mailsubj, sizeof mailsubj, "%s", tx(TX_MAIL));
    int linktext = 0;  // Subject was given
    char name[NAME_SIZE], value[NAME_SIZE];
    int c = term;
    while (c != '}' && c != PAGE_EOF) {
        c = getparamvalue(in, name, value);
        if (strcasecmp(name, PARAM_SUBJECT) == 0) {
            snprintf(mailsubj, sizeof mailsubj, "%s", value);
            linktext = 1;
        } else if (strcasecmp(name, PARAM_ADDRESS) == 0) {
            snprintf(mailaddr, sizeof mailaddr, "%s", value);
        } else if (strcasecmp(name, PARAM_MAILSUBJECT) == 0) {
            snprintf(mailtopic, sizeof mailtopic, "%s", value);
        }
    }
    if (!mailaddr[0] || !page.displayon)
        return;
    const char *join = strchr(mailaddr, '?') ? "&amp;" : "?";
    if (!page.receiptmade) {
        if (!mailtopic[0]) {
            fprintf(pageout, "<a href=\"mailto:%s\">%s</a>", mailaddr, mailsubj);
            return;
        }
        fprintf(pageout, "<a href=\"mailto:%s%ssubject=", mailaddr, join);
        printmailtext(mailtopic);
        fprintf(pageout, "\">%s</a>", mailsubj);
        return;
    }
    // After a receipt line the mail carries it: handing in is one click, and the link and the
    // mail say so in the page's language. The line is URL-safe base64 and dots, which a mailto
    // body holds as they are.
    fprintf(pageout, "<a href=\"mailto:%s%ssubject=", mailaddr, join);
    printmailtext(mailtopic[0] ? mailtopic : tx(TX_HANDIN_SUBJECT));
    fputs("&amp;body=", pageout);
    HTMLescape(pageout, receiptline());
    fprintf(pageout, "\">%s</a>", linktext ? mailsubj : tx(TX_HANDIN_MAIL));
}
