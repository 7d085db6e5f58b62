// nivaro-lti: the LTI 1.3 tool beside the program. As a CGI program it answers a platform's
// login (?lti=login), launch and deep linking request (?lti=launch), a deep link's pick
// (?lti=pick), its key set (?lti=jwks), and every request of a launched page (its form comes
// back here, with the page's signed context). As a command it makes the tool's key and prints
// what a platform's administrator types in:
//
//   nivaro-lti setup TOOL_URL     TOOL_URL: this program's address, https://HOST/cgi-bin/nivaro-lti
//
// Exit status of the command: 0 done, 1 the key could not be made or read, 2 bad usage.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lti.h"
#include "../request/request.h"

static char *body;
static size_t bodylen;
static int streaming;  // the headers are out and pageout is standard output (streampage)

static const char *reason(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    default: return "Internal Server Error";
    }
}

void streampage(void)
{
    if (streaming)
        return;
    fflush(pageout);
    printf("Content-Type: %s\nCache-Control: no-store\n\n", lticontenttype);
    fwrite(body, 1, bodylen, stdout);
    fclose(pageout);
    pageout = stdout;
    streaming = 1;
}

// The response: the status and headers, then what the request's work wrote.
static void respond(const Refusal *r)
{
    if (streaming) {
        fflush(stdout);
        return;
    }
    fflush(pageout);
    if (r->status) {
        printf("Status: %d %s\nContent-Type: text/html; charset=utf-8\nCache-Control: no-store\n\n",
               r->status, reason(r->status));
        printf("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<title>Refused</title></head>\n<body>\n<h1>Not opened</h1>\n<p>");
        HTMLescape(stdout, r->message);
        printf("</p>\n<p>Open the page again from your course.</p>\n</body></html>\n");
    } else if (ltilocation[0]) {
        printf("Status: 302 Found\nLocation: %s\nContent-Type: text/html; charset=utf-8\n"
               "Cache-Control: no-store\n\n", ltilocation);
        fwrite(body, 1, bodylen, stdout);
    } else {
        printf("Content-Type: %s\nCache-Control: no-store\n\n", lticontenttype);
        fwrite(body, 1, bodylen, stdout);
    }
    fflush(stdout);
}

// The program's own error pages (an unknown field, a page that is not there) as it prints them.
static void errorresponse(void)
{
    Refusal none = {0, ""};
    respond(&none);
    exit(0);
}

// The items of a form text, name to value, into the object; the first of a name wins.
static void readitems(const char *text, json_t *form)
{
    std::string all = text ? text : "";
    size_t at = 0;
    while (at <= all.size() && !all.empty()) {
        size_t end = all.find('&', at);
        if (end == std::string::npos)
            end = all.size();
        std::string item = all.substr(at, end - at);
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        std::vector<char> n(name.begin(), name.end()), v(value.begin(), value.end());
        n.push_back('\0');
        v.push_back('\0');
        URLdecode(n.data());
        URLdecode(v.data());
        if (n[0] && !json_object_get(form, n.data()))
            json_object_set_new(form, n.data(), json_stringn_nocheck(v.data(), strlen(v.data())));
        at = end + 1;
    }
}

// The form of an endpoint: the query's items and, for a POST, those of its body.
static json_t *readform(Refusal *r)
{
    json_t *form = json_object();
    readitems(getenv("QUERY_STRING"), form);
    const char *method = getenv("REQUEST_METHOD");
    if (method && strcmp(method, "POST") == 0) {
        const char *length = getenv("CONTENT_LENGTH");
        int len = length ? readint(length) : 0;
        if (len < 0 || len > 4 * TOKEN_MAX) {
            r->status = 400;
            snprintf(r->message, sizeof r->message, "%s", "The request is too large.");
            return form;
        }
        std::string text((size_t)len, '\0');
        size_t got = len > 0 ? fread(&text[0], 1, (size_t)len, stdin) : 0;
        text.resize(got);
        readitems(text.c_str(), form);
    }
    return form;
}

// The endpoint a request asks for: the query's lti item, "" for a page request.
static std::string endpoint(void)
{
    const char *query = getenv("QUERY_STRING");
    if (!query || strncmp(query, "lti=", 4) != 0)
        return "";
    std::string q = query + 4;
    return q.substr(0, q.find('&'));
}

static int cgimain(void)
{
    pageout = open_memstream(&body, &bodylen);
    if (!pageout)
        return 1;
    hooks.errorexit = errorresponse;
    Refusal r = {0, ""};
    std::string what = endpoint();
    if (what.empty()) {
        ltipage(&r);
    } else {
        json_t *form = readform(&r);
        if (r.status)
            ;
        else if (what == "login")
            ltilogin(form, &r);
        else if (what == "launch")
            ltilaunch(form, &r);
        else if (what == "pick")
            ltipick(form, &r);
        else if (what == "jwks")
            ltijwks(&r);
        else {
            r.status = 400;
            snprintf(r.message, sizeof r.message, "%s", "There is no such address of this tool.");
        }
        json_decref(form);
    }
    respond(&r);
    return 0;
}

static int setup(const char *toolurl)
{
    EVP_PKEY *key = readtoolkey(ltikeyfile);
    if (!key && access(ltikeyfile, F_OK) == 0) {
        fprintf(stderr, "nivaro-lti: %s is there but is no RSA key of 2048 bits or more\n", ltikeyfile);
        return 1;
    }
    if (!key) {
        if (!maketoolkey(ltikeyfile) || !(key = readtoolkey(ltikeyfile))) {
            fprintf(stderr, "nivaro-lti: could not make the key %s\n", ltikeyfile);
            return 1;
        }
        printf("Made the tool's key %s (keep it readable by the web server's account alone).\n\n",
               ltikeyfile);
    }
    char kid[64];
    keyid(key, kid);
    EVP_PKEY_free(key);
    printf("What the platform's administrator types in:\n"
           "  Tool URL (target link URI):  %s?lti=launch\n"
           "  Login initiation URL:        %s?lti=login\n"
           "  Redirection URI:             %s?lti=launch\n"
           "  Public keyset URL (JWKS):    %s?lti=jwks\n"
           "  Deep linking URL:            %s?lti=launch\n"
           "  Key identifier (kid):        %s\n\n",
           toolurl, toolurl, toolurl, toolurl, toolurl, kid);
    printf("What the platform gives back goes into a file of %s, such as moodle.json:\n"
           "{\n"
           "  \"issuer\": \"https://moodle.example.edu\",\n"
           "  \"client_id\": \"the client ID the platform made\",\n"
           "  \"deployment_ids\": [\"1\"],\n"
           "  \"login_url\": \"the platform's authentication request URL\",\n"
           "  \"token_url\": \"the platform's access token URL\",\n"
           "  \"jwks_url\": \"the platform's public keyset URL\",\n"
           "  \"tool_url\": \"%s\"\n"
           "}\n",
           ltiregistrations, toolurl);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "setup") == 0 && strncmp(argv[2], "http", 4) == 0 &&
        !strchr(argv[2], '?'))
        return setup(argv[2]);
    if (argc == 1 && getenv("GATEWAY_INTERFACE"))
        return cgimain();
    fputs("usage: nivaro-lti setup TOOL_URL\n"
          "Makes the tool's key where there is none and prints what a platform's administrator\n"
          "types in. Run by a web server (GATEWAY_INTERFACE set) it is the LTI 1.3 tool.\n",
          argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0) ? stdout : stderr);
    return 2;
}
