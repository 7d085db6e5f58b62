// fuzz_form.cpp: the whole request: CGI variables and form data through the real field loop,
// then the page render (or help page) against the fixture root.
//
// Input: four bytes that choose the CGI variables, then the form data.
//   byte 0: REQUEST_METHOD   byte 1: CONTENT_TYPE   byte 2: HTTP_USER_AGENT
//   byte 3: CONTENT_LENGTH
// The form data is standard input for POST (and an unset method), the query string for GET.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzzsupport.h"
#include "../flow/flow.h"
#include "../request/request.h"

static const char *const methods[] = {NULL, "POST", "POST", "POST", "GET", "GET", "GET", NULL};
static const char *const othermethods[] = {"", "HEAD", "get", "PUT"};
static const char *const types[] = {
    NULL, "", "application/x-www-form-urlencoded; charset=UTF-8",
    "application/x-www-form-urlencoded", "application/x-www-form-urlencoded",
    "application/x-www-form-urlencoded", "application/x-www-form-urlencoded",
    "multipart/form-data"};
static const char *const agents[] = {
    NULL, "Mozilla/3.01 (X11; I; Linux)", "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)",
    "Mozilla/3.0 (compatible; MSIE 3.02)", "Lynx/2.8.9"};
static const char *const lengths[] = {"-1", "0", " +12", "abc", "99999999999", "2147483647"};

// The CGI variables of one input, as the environment the program reads them from. setenv
// would keep a copy of every value ever set (the C library never frees one), so the texts live
// here, each reused from input to input, and environ points at them while the request runs.
extern char **environ;
enum { VARS = 5 };
static std::string vartext[VARS];  // "NAME=value"
static char *varlist[VARS + 1];
static int nvars;

static void setvar(const char *name, const char *value)
{
    if (!value || nvars == VARS)
        return;
    std::string &t = vartext[nvars];
    t.assign(name);
    t += '=';
    t += value;
    varlist[nvars++] = &t[0];
    varlist[nvars] = NULL;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t head[4] = {0, 0, 0, 0};
    size_t nhead = size < 4 ? size : 4;
    memcpy(head, data, nhead);
    const char *body = (const char *)data + nhead;
    size_t bodylen = size - nhead;

    fuzzreset();
    nvars = 0;
    varlist[0] = NULL;

    const char *method = methods[head[0] % 8];
    if (head[0] % 8 == 7)
        method = othermethods[(head[0] / 8) % 4];
    setvar("REQUEST_METHOD", head[0] % 8 == 0 ? NULL : method);
    setvar("CONTENT_TYPE", types[head[1] % 8]);
    setvar("HTTP_USER_AGENT", agents[head[2] % 5]);
    char length[32];
    switch (head[3] % 4) {
    case 0:
        setvar("CONTENT_LENGTH", NULL);
        break;
    case 1:
        snprintf(length, sizeof length, "%zu", bodylen);
        setvar("CONTENT_LENGTH", length);
        break;
    case 2:
        snprintf(length, sizeof length, "%d", head[3] / 4);
        setvar("CONTENT_LENGTH", length);
        break;
    default:
        setvar("CONTENT_LENGTH", lengths[(head[3] / 4) % 6]);
        break;
    }
    // The query string of a GET request is an environment text: it ends at the first NUL.
    std::string query(body, strnlen(body, bodylen));
    setvar("QUERY_STRING", query.c_str());

    // The body as standard input (a memory stream cannot be empty: an empty body is /dev/null).
    std::string copy(body, bodylen);
    FILE *in = bodylen > 0 ? fmemopen(&copy[0], bodylen, "r") : fopen("/dev/null", "r");
    if (!in)
        return 0;
    char **savedenv = environ;
    hooks.formin = in;
    environ = varlist;
    try {
        nivaromain();
    } catch (ErrorExit &) {
    }
    environ = savedenv;
    hooks.formin = stdin;
    fclose(in);
    closeinput();
    return 0;
}
