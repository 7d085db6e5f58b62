// receipt.cpp: a hand-in receipt ({RECEIPT}): a text box for the learner's name and, once it
// holds one, the line NIVARO1.<payload>.<tag>. The payload names the page, the learner, the
// time, the seed, the digest of the question script and the score of each marked question; the
// tag is its HMAC-SHA256 with the server's key, which only base/receipt.cpp reads. Without a
// usable key the directive prints a notice and the page is otherwise the same.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "pages.h"
#include "../base/base.h"
#include "../base/receipt.h"
#include "../questions/questions.h"
#include "../request/request.h"
#include "../results/store.h"

static const char nokey[] = "<p><em>Receipts are not set up on this server.</em></p>\n";

static ReceiptKey key;
static GrowText line;  // the receipt line of the page, for MAIL
static GrowText payload;  // its payload; kept here, so that an error page leaves nothing behind

void releasereceipt(void)
{
    clearreceiptkey(&key);
    growfree(&line);
    growfree(&payload);
}

const char *receiptline(void)
{
    return page.receiptmade && line.text ? line.text : "";
}

// Whether the name holds anything but white space.
static int hasname(const char *name)
{
    for (const char *p = name; *p; p++)
        if (!iswhite((unsigned char)*p))
            return 1;
    return 0;
}

// The Hand in button with the receipt it hands in, and after a hand-in the time it was stored.
// On a page launched from a learning platform the tool prints the one Hand in button
// (hooks.launchhandin): pressed, it hands in here and sends the score to the platform.
static void printhandin(int handed, long long stored)
{
    fputs("<p>", pageout);
    if (hooks.launchhandin)
        ;
    else if (textlanguage.lang != LANG_EN)
        printbutton("function", "Hand in", tx(TX_HANDIN));
    else
        fputs("<input type=submit name=function value=\"Hand in\">", pageout);
    fputs("<input name=receipt type=hidden value=\"", pageout);
    HTMLescape(pageout, line.text);
    fputs("\">", pageout);
    if (handed) {
        time_t t = (time_t)stored;
        struct tm tm;
        char when[64] = "";
        if (gmtime_r(&t, &tm))
            strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
        fprintf(pageout, " <strong>%s %s</strong>",
                tx(handed == STORE_ALREADY ? TX_HANDEDIN_BEFORE : TX_HANDEDIN), when);
    }
    fputs("</p>\n", pageout);
}

static void addnumber(GrowText *t, long long n)
{
    char buf[32];
    int len = snprintf(buf, sizeof buf, "%lld", n);
    if (len > 0 && (size_t)len < sizeof buf)
        growadd(t, buf, (size_t)len);
}

// The payload: form-encoded fields in a fixed order; a question is "identifier:score:max" and
// the script "name:digest", their parts form-encoded, so that ':' only ever separates them.
static void makepayload(GrowText *t, const char *name)
{
    growputs(t, "k=");
    growputs(t, key.id);
    growputs(t, "&tutorial=");
    growencoded(t, req.tutorialname);
    growputs(t, "&page=");
    addnumber(t, req.pageno);
    growputs(t, "&name=");
    growencoded(t, name);
    growputs(t, "&time=");
    addnumber(t, (long long)time(NULL));
    growputs(t, "&seed=");
    addnumber(t, pageseed());
    if (quiz.nq > 0 && quiz.filename[0] && !quiz.filenametoolong) {
        char path[4 * NAME_SIZE];
        int made = snprintf(path, sizeof path, "%s/tutorial/", installroot);
        char hex[2 * DIGEST_SIZE + 1] = "-";
        if (made > 0 && (size_t)made < sizeof path) {
            int n = snprintf(path + made, sizeof path - (size_t)made, "%s.qsc", quiz.filename);
            zapdots(path + made);  // the script the loader read
            if (n > 0 && (size_t)n < sizeof path - (size_t)made && !sha256file(path, hex))
                snprintf(hex, sizeof hex, "%s", "-");
        }
        growputs(t, "&script=");
        growencoded(t, quiz.filename);
        growputs(t, ":");
        growputs(t, hex);
    }
    growputs(t, markedquestions());
    growputs(t, "&score=");
    addnumber(t, page.scoretotal);
    growputs(t, "&total=");
    addnumber(t, page.scoremax);
}

// The name goes along with every button press, also through a part of the page not shown.
static void hiddenname(void)
{
    if (!req.learner)
        return;
    fputs("<input name=learner type=hidden value=\"", pageout);
    HTMLescape(pageout, req.learner);
    fputs("\">\n", pageout);
}

void doreceipt(PageStream *in, int term)
{
    skipdirective(in, term);
    if (!page.displayon) {
        hiddenname();
        return;
    }
    int translated = textlanguage.lang != LANG_EN;
    if (!readreceiptkey(receiptkey, &key)) {
        if (translated)
            fprintf(pageout, "<p><em>%s</em></p>\n", tx(TX_RECEIPT_NOKEY));
        else
            fputs(nokey, pageout);
        hiddenname();
        if (hooks.launchhandin)
            hooks.launchhandin();
        return;
    }
    const char *name = req.learner ? req.learner : "";
    if (translated)
        fprintf(pageout, "<p><label>%s <input name=learner type=text size=40 value=\"",
                tx(TX_RECEIPT_NAME));
    else
        fputs("<p><label>Your name for the receipt: <input name=learner type=text size=40 value=\"",
              pageout);
    HTMLescape(pageout, name);
    if (translated) {
        fputs("\"></label> ", pageout);
        printbutton("\"OK\"", "Make receipt", tx(TX_RECEIPT_MAKE));
        fputs("</p>\n", pageout);
    } else {
        fputs("\"></label> <input type=submit name=\"OK\" value=\"Make receipt\"></p>\n", pageout);
    }
    if (hasname(name) && !receipttext(name, strlen(name))) {
        fprintf(pageout, "<p><em>%s</em></p>\n", tx(TX_RECEIPT_BADNAME));
    } else if (hasname(name)) {
        payload.len = 0;
        makepayload(&payload, name);
        // With a results store, the receipt goes along with a Hand in button; pressed, the
        // receipt it carried is handed in and shown again, so that a second press hands in the
        // same one (and is told so).
        int store = storesetup(resultsstore);
        long long stored = 0;
        int handed = 0;
        line.len = 0;
        if (store && req.handin && req.receipt) {
            handed = handin(&key, req.receipt, payload.text, &stored);
            growputs(&line, req.receipt);
        } else {
            signreceipt(&line, &key, payload.text, payload.len);
        }
        // The line has no blank: it wraps anywhere on a narrow screen, whatever the page's style
        // sheet says of code, and still copies whole (a wrap inserts nothing).
        static const char wrapping[] =
            "<code style=\"white-space:normal;overflow-wrap:anywhere;word-break:break-all\">";
        if (translated)
            fprintf(pageout, "<p>%s<br>%s", tx(TX_RECEIPT_LINE), wrapping);
        else
            fprintf(pageout, "<p>Your receipt, to copy into a mail to your teacher:<br>%s", wrapping);
        HTMLescape(pageout, line.text);
        fputs("</code></p>\n", pageout);
        if (store)
            printhandin(handed, stored);
        page.receiptmade = 1;
    }
    clearreceiptkey(&key);
    if (hooks.launchhandin)
        hooks.launchhandin();
}
