// fields.cpp: the request state and the field dispatcher that fills it from the form.
#include <stdlib.h>
#include <string.h>

#include "request.h"
#include "../questions/questions.h"

Request req = {{0}, 0, 1, 1, 0, {0}, {NULL}, 0, NULL, 0, 0, NULL};  // the rest zero
static_assert((int)MAX_MISSES == (int)MAX_QUESTIONS, "a count of misses for every question of a quiz");


// Back to the state of a new process (the FastCGI mode, tests and fuzzing serve many requests
// in one process): the spool file closed, no field, no browser.
void resetrequest(void)
{
    closeinput();
    req.tutorialname[0] = '\0';
    req.tutorialtoolong = 0;
    req.pageno = 1;
    req.sectionno = 1;
    req.seed = 0;
    memset(req.section, 0, sizeof req.section);
    for (int i = 0; i < MAX_NOTES; i++) {
        free(req.notes[i]);
        req.notes[i] = NULL;
    }
    req.displayall = 0;
    free(req.fields);
    req.fields = NULL;
    req.fieldslen = 0;
    req.fieldsover = 0;
    free(req.learner);
    req.learner = NULL;
    free(req.qids);
    req.qids = NULL;
    req.mapped = 0;
    req.remap = 0;
    req.dropped = 0;
    memset(req.misses, 0, sizeof req.misses);
    req.handin = 0;
    free(req.receipt);
    req.receipt = NULL;
    isNetscape = 0;
    isExplorer = 0;
}

// Copies a value into a name buffer, keeping its first NAME_SIZE - 1 characters.
// Returns 1 when the value had to be cut.
static int copyname(char *dst, const char *value)
{
    size_t len = strnlen(value, NAME_SIZE);
    int cut = len >= NAME_SIZE;
    if (cut)
        len = NAME_SIZE - 1;
    memcpy(dst, value, len);
    dst[len] = '\0';
    return cut;
}

static void setsection(const char *name, const char *value)
{
    int n = readdigits(name + 7, NULL);
    if (n < 0 || n >= MAX_SECTIONS)
        return;
    if (strcmp(value, "start") == 0)
        req.section[n] |= SECTION_STARTED;
    else if (strcmp(value, "done") == 0)
        req.section[n] |= SECTION_DONE;
}

static int isnote(const char *name)
{
    return strncmp(name, "notes", 5) == 0;
}

// A note is kept whole up to NOTE_MAX encoded characters, beyond that to the longest prefix
// of whole characters that fits, so that what comes back is always the start of what the
// learner typed.
static void setnote(const char *name, const char *value)
{
    int n = readint(name + 5);
    if (n < 0 || n >= MAX_NOTES)
        return;
    free(req.notes[n]);
    req.notes[n] = NULL;
    if (value[0] == '~') {
        size_t len = strlen(value + 1);
        if (len > NOTE_MAX)
            len = formcut(value + 1, NOTE_MAX);
        char *copy = (char *)malloc(len + 1);
        if (!copy)
            error("Out of memory");
        memcpy(copy, value + 1, len);
        copy[len] = '\0';
        req.notes[n] = copy;
    } else {
        int cut;
        req.notes[n] = URLencodesave(value, NOTE_MAX, &cut);
    }
}

// Bounds the value of a decoded item before it is applied. A note is bounded when it is stored
// (setnote); here a note carried encoded ('~') whose item was cut loses the escape or the
// character that the cut left unfinished, so that it still decodes to the start of what was
// typed. Every other value keeps at most VALUE_MAX bytes, whole characters, as it did when every
// item was read into a line of LINE_SIZE: answers and names need no more.
void boundvalue(const char *name, char *value, int itemcut)
{
    // A receipt line that the Hand in button sends back is whole or no receipt: a long name
    // or many questions make it longer than VALUE_MAX; the item's own bound holds it.
    if (strcmp(name, "receipt") == 0)
        return;
    if (isnote(name)) {
        if (itemcut && value[0] == '~')
            value[1 + formcut(value + 1, strlen(value + 1))] = '\0';
        return;
    }
    size_t len = strnlen(value, VALUE_MAX + 1);
    if (len > VALUE_MAX)
        value[textcut(value, VALUE_MAX)] = '\0';
}

// misses<N>: the answers to question N that missed before the one its answer fields carry.
// A number or value out of range is ignored, as a section or note number is.
static int ismisses(const char *name)
{
    return strncmp(name, "misses", 6) == 0;
}

static void setmisses(const char *name, const char *value)
{
    const char *end;
    int n = readdigits(name + 6, &end);
    int v = readdigits(value, NULL);
    if (*end == '\0' && n >= 0 && n < MAX_MISSES && v >= 0 && v < TRIES_MAX)
        req.misses[n] = (unsigned char)v;
}

static void setfunction(const char *value)
{
    if (strcmp(value, "Send Answers") == 0 || strcmp(value, "Send Answer") == 0)
        return;
    if (strcmp(value, "Complete Tutorial") == 0) {
        req.displayall = 1;
        return;
    }
    if (strcmp(value, "Hand in") == 0) {
        req.handin = 1;
        return;
    }
    error("unknown function value '%s'", HTMLescapestr(value));
}

// Appends the text form-encoded as URLencode encodes it. Returns 0, and appends nothing of
// what does not fit, once the record would pass resumemax.
static int keepencoded(const char *text)
{
    return URLencodeto(req.fields, (size_t)resumemax, &req.fieldslen, text);
}

// Keeps a field for the link back to the page. Once one does not fit, no later field is kept:
// the link could not give the same page.
static void keepfield(const char *name, const char *value)
{
    if (req.fieldsover)
        return;
    if (!req.fields) {
        req.fields = (char *)malloc((size_t)resumemax + 1);
        if (!req.fields)
            error("Out of memory");
        req.fieldslen = 0;
    }
    size_t was = req.fieldslen;
    int fits = 1;
    if (was > 0) {
        fits = was < (size_t)resumemax;
        if (fits)
            req.fields[req.fieldslen++] = '&';
    }
    fits = fits && keepencoded(name);
    if (fits && req.fieldslen < (size_t)resumemax)
        req.fields[req.fieldslen++] = '=';
    else
        fits = 0;
    fits = fits && keepencoded(value);
    if (!fits) {
        req.fieldslen = was;
        req.fieldsover = 1;
    }
    req.fields[req.fieldslen] = '\0';
}

// Applies one form field. The rules are tried in this order; the first that fits decides.
void setformfield(const char *name, const char *value)
{
    // A launch's context is not kept for a link back to the page: it speaks for the learner at
    // the platform, and a link is bookmarked and mailed. A link back to the page hands nothing
    // in: the receipt and its button stay out of it.
    if (strcmp(name, "seed") != 0 && strcmp(name, "OK") != 0 && strcmp(name, "lticontext") != 0 &&
        strcmp(name, "receipt") != 0 && !(strcmp(name, "function") == 0 && strcmp(value, "Hand in") == 0))
        keepfield(name, value);
    if (strcmp(name, "iname") == 0) {
        setquizname(value);
    } else if (strcmp(name, "iqids") == 0) {
        // the identifiers of the page's quiz; of use only before the first answer field
        if (!req.mapped) {
            free(req.qids);
            req.qids = NULL;
            req.qids = strsave(value);
        }
    } else if (strcmp(name, "pageno") == 0) {
        req.pageno = addsat(readint(value), 1);
    } else if (strcmp(name, "sectionno") == 0) {
        req.sectionno = addsat(readint(value), 1);
    } else if (name[0] == 'q') {
        setanswerfield(name, value);
    } else if (strncmp(name, "section", 7) == 0) {
        setsection(name, value);
    } else if (strcmp(name, "function") == 0) {
        setfunction(value);
    } else if (strcmp(name, "tutorial") == 0) {
        req.tutorialtoolong = copyname(req.tutorialname, value);
    } else if (isnote(name)) {
        setnote(name, value);
    } else if (strcmp(name, "seed") == 0) {
        req.seed = readint(value);
    } else if (strcmp(name, "OK") == 0) {
        // the OK button of a section: its work is done by the section fields
    } else if (strcmp(name, "learner") == 0) {
        // the learner's name of a receipt; the last one wins
        free(req.learner);
        req.learner = NULL;
        req.learner = strsave(value);
    } else if (ismisses(name)) {
        setmisses(name, value);
    } else if (hooks.launchcontext && strcmp(name, "lticontext") == 0) {
        hooks.launchcontext(value);
    } else if (strcmp(name, "receipt") == 0) {
        // the receipt line that the Hand in button hands in; the last one wins
        free(req.receipt);
        req.receipt = NULL;
        req.receipt = strsave(value);
    } else {
        error("Unknown form field <code>%s = %s</code>", HTMLescapestr(name), HTMLescapestr(value));
    }
}
