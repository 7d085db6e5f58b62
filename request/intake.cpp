// intake.cpp: the request's intake: the CGI variables, and the form data read item by item
// into the field dispatcher.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "request.h"


// The spool file of a GET request while it is open.
static int spoolfd = -1;

void closeinput(void)
{
    // The spool file never had a name, or lost it as soon as it was opened: closing it is all
    // that is left.
    if (spoolfd >= 0)
        close(spoolfd);
    spoolfd = -1;
}

static int endsitem(int c)
{
    return c == EOF || c == '&' || c < 0x20 || c > 0x7E;
}

static int formgetc(FormInput *f)
{
    if (f->in)
        return getc_unlocked(f->in);
    if (f->pos < f->len)
        return (unsigned char)f->text[f->pos++];
    f->ateof = 1;
    return EOF;
}

static int formeof(FormInput *f)
{
    return f->in ? feof_unlocked(f->in) : f->ateof;
}

// The item being read: the only copy of it, overwritten by the next one.
static char formitem[ITEM_SIZE];

// Reads the next item of the form data into formitem: the characters up to '&', a character
// that is not printable, or the end of the data. An item longer than ITEM_MAX is cut where
// the text it keeps stays whole (formcut: at the start of an escape or of a character), and
// in->itemcut is set; the rest of it is read and dropped, so it never turns into items of its
// own.
int getnamevalue(FormInput *in, int *remaining, char **item)
{
    in->itemcut = 0;
    if (formeof(in) || *remaining <= 0)
        return 0;
    *item = formitem;
    // The count and the length are kept here while the item is read (the item's bytes could be
    // any object to the compiler). The end of the data is met only by a read, which then ends
    // the item: the loops need not ask for it before each byte.
    int left = *remaining;
    int len = 0;
    int ended = 0;
    if (in->in) {
        FILE *f = in->in;
        while (left > 0 && len < ITEM_MAX) {
            int c = getc_unlocked(f);
            left--;
            if (endsitem(c)) {
                ended = 1;
                break;
            }
            formitem[len++] = (char)c;
        }
    } else {
        while (left > 0 && len < ITEM_MAX) {
            int c = formgetc(in);
            left--;
            if (endsitem(c)) {
                ended = 1;
                break;
            }
            formitem[len++] = (char)c;
        }
    }
    if (!ended && len == ITEM_MAX) {
        while (!formeof(in) && left > 0) {
            int c = formgetc(in);
            left--;
            if (endsitem(c))
                break;
            in->itemcut = 1;
        }
    }
    *remaining = left;
    if (in->itemcut)
        len = (int)formcut(formitem, (size_t)len);
    formitem[len] = '\0';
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

// Copies the query string of a GET request into a spool file, which stays open for the whole
// request; the form data is then read from the query string itself, the same bytes (spoolquery
// below). The file's name is removed as soon as it is open: no spool file can outlive its
// request, even when the process is killed.
static void makespool(void)
{
    char name[NAME_SIZE];
    int made = snprintf(name, sizeof name, "%s/tmXXXXXX", tmpdir);
    int named = made > 0 && made < (int)sizeof name;  // else the template lost its XXXXXX
    char tried[NAME_SIZE];
    memcpy(tried, name, sizeof tried);
    // A file that never has a name where the file system can make one; otherwise a file made
    // exclusively under a unique name, and the name removed at once.
    int fd = open(tmpdir, O_TMPFILE | O_RDWR, 0600);
    if (fd < 0) {
        fd = named ? mkstemp(name) : -1;
        if (fd < 0)
            error("could not create temporary file '%s'", tried);
        unlink(name);
    }
    spoolfd = fd;
    const char *query = getenv("QUERY_STRING");
    size_t len = query ? strlen(query) : 0;
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, query + done, len - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error("could not write temporary file '%s'", name);
        done += (size_t)n;
    }
}

static void spoolquery(int *remaining, FormInput *form)
{
    if (hooks.spoolqueries || access(tmpdir, W_OK | X_OK) != 0)
        makespool();
    const char *query = getenv("QUERY_STRING");
    size_t len = query ? strlen(query) : 0;
    form->in = NULL;
    form->text = query ? query : "";
    form->len = len;
    *remaining = len > (size_t)0x7fffffff ? 0x7fffffff : (int)len;
}

void readrequest(void)
{
    const char *length = getenv("CONTENT_LENGTH");
    int remaining = length ? readint(length) : 0;

    FormInput form = {NULL, NULL, 0, 0, 0, 0};
    const char *method = getenv("REQUEST_METHOD");
    if (!method || strcmp(method, "POST") == 0) {
        form.in = hooks.formin;
    } else if (strcmp(method, "GET") == 0) {
        spoolquery(&remaining, &form);
    } else {
        error("This script should be referenced with a METHOD of POST or GET.");
    }

    const char *type = getenv("CONTENT_TYPE");
    if (type && *type && strcmp(type, "application/x-www-form-urlencoded") != 0) {
        beginerrorpage();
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
    while (getnamevalue(&form, &remaining, &item)) {
        URLdecode(item);
        if (!splititem(item, &name, &value))
            error("Found NULL form field name");
        boundvalue(name, value, form.itemcut);
        setformfield(name, value);
    }
}
