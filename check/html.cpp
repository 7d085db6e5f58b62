// html.cpp: the findings as one HTML document (nivaro-check --html), an author's front page of
// a tutorial folder: every page named as a link through the program, then the findings grouped
// by file, each with its place, severity, message and hint. Everything that comes from the files
// or the command line is escaped; bytes that are not UTF-8 are shown as the Latin-1 characters
// they would be.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../base/base.h"
#include "check.h"

// Text for the document, escaped for element content and attribute values alike. A valid UTF-8
// sequence is kept; any other byte above 0x7F is written as a character reference to its Latin-1
// character, and control characters but tab and line feed as references to U+FFFD.
static std::string esc(const std::string &text)
{
    std::string out;
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
                    out += "&#xFFFD;";
                else
                    out += (char)c;
            }
            i++;
            continue;
        }
        // The length of a well-formed sequence starting here (0: none), as UTF-8 defines it:
        // no overlong forms, no surrogates, nothing above U+10FFFF.
        size_t len = 0;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4;
        if (len > 0 && i + len <= n) {
            unsigned char c1 = (unsigned char)text[i + 1];
            unsigned char lo = 0x80, hi = 0xBF;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
            else if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
            int ok = c1 >= lo && c1 <= hi;
            for (size_t k = 2; ok && k < len; k++)
                ok = ((unsigned char)text[i + k] & 0xC0) == 0x80;
            if (ok) {
                out.append(text, i, len);
                i += len;
                continue;
            }
        }
        char ref[16];
        snprintf(ref, sizeof ref, "&#%u;", (unsigned)c);
        out += ref;
        i++;
    }
    return out;
}

// A page's name in a URL's query: every byte but letters, digits and ._~/- as %XX.
static std::string urlencoded(const std::string &name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            strchr("._~/-", c)) {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The address through which the program shows a page, or "" with the reason in *why when it
// cannot show it. The page's name is its path within the tutorial directory (the --tutorial
// directory, or else the current one), without ".htm" when the rest holds no dot: the program
// adds ".htm" to a name without any dot.
static std::string pageaddress(const std::string &path, std::string *why)
{
    std::string name = path;
    if (scriptdirset && !scriptdir.empty()) {
        if (name.compare(0, scriptdir.size(), scriptdir) != 0) {
            *why = "it lies outside the tutorial directory";
            return "";
        }
        name.erase(0, scriptdir.size());
    }
    while (name.compare(0, 2, "./") == 0)
        name.erase(0, 2);
    if (name.empty() || name[0] == '/' || name.compare(0, 3, "../") == 0) {
        *why = "it lies outside the tutorial directory";
        return "";
    }
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0 &&
        name.find('.') == name.size() - 4)
        name.erase(name.size() - 4);
    if (name.find("..") != std::string::npos) {
        *why = "the program reads '..' in a page name as '__'; rename it";
        return "";
    }
    std::string lower = name;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    if (lower.find(".qsc") != std::string::npos) {
        *why = "the program takes a name holding '.qsc' for a copy of a script; rename it";
        return "";
    }
    if (name[0] == '.' || name.find("/.") != std::string::npos) {
        *why = "the program refuses a name with a part that begins with a dot";
        return "";
    }
    return std::string(cgipath) + "?tutorial=" + urlencoded(name);
}

static const char style[] =
    "body { font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; "
    "line-height: 1.4; color: #222; }\n"
    "h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.5em; }\n"
    "h3 { font-size: 1em; margin: 1.2em 0 .3em; }\n"
    "code, .where { font-family: monospace; }\n"
    "ul.findings { list-style: none; padding-left: 0; }\n"
    "ul.findings li { margin: .3em 0; padding: .2em .5em; border-left: 4px solid #999; }\n"
    "li.error { border-color: #b00020 !important; background: #fdecee; }\n"
    "li.warning { border-color: #a86400 !important; background: #fff6e0; }\n"
    "strong.error { color: #b00020; } strong.warning { color: #7a4800; }\n"
    ".hint { color: #444; margin-left: 1.5em; }\n"
    ".note { color: #555; }\n";

static std::string plural(long n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

int printfindingshtml(const std::vector<int> &pages, const std::vector<std::string> &unread)
{
    if (getenv("GATEWAY_INTERFACE"))
        fputs("Content-Type: text/html; charset=utf-8\n\n", stdout);
    char real[PATH_MAX];
    const char *dir = scriptdirset ? (scriptdir.empty() ? "." : scriptdir.c_str()) : ".";
    std::string folder = realpath(dir, real) ? std::string(real) : std::string(dir);

    std::vector<size_t> order = findingorder();
    std::vector<long> errors(files.size()), warnings(files.size());
    long errorcount = 0, warningcount = 0;
    for (const Finding &f : findings) {
        if (f.severity == SEV_ERROR) {
            errors[(size_t)f.file]++;
            errorcount++;
        } else {
            warnings[(size_t)f.file]++;
            warningcount++;
        }
    }
    std::vector<std::string> address(files.size());
    std::vector<std::string> why(files.size());
    for (int p : pages)
        address[(size_t)p] = pageaddress(files[(size_t)p].path, &why[(size_t)p]);

    printf("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Tutorial %s</title>\n<style>\n%s</style>\n</head>\n<body>\n",
           esc(folder).c_str(), style);
    printf("<h1>Tutorial <code>%s</code></h1>\n", esc(folder).c_str());
    printf("<p class=\"note\">Checked by nivaro-check on this load of the page: edit a page or "
           "script and load this page again to see what it finds now.</p>\n");

    printf("<h2>Pages</h2>\n");
    if (pages.empty()) {
        printf("<p id=\"pages\">No pages (.htm, .html) yet.</p>\n");
    } else {
        printf("<ul id=\"pages\">\n");
        for (int p : pages) {
            const SourceFile &f = files[(size_t)p];
            std::string counts;
            if (errors[(size_t)p] || warnings[(size_t)p])
                counts = " <span class=\"note\">(" +
                         (errors[(size_t)p] ? plural(errors[(size_t)p], "error", "errors") : "") +
                         (errors[(size_t)p] && warnings[(size_t)p] ? ", " : "") +
                         (warnings[(size_t)p] ? plural(warnings[(size_t)p], "warning", "warnings")
                                              : "") +
                         ")</span>";
            if (!address[(size_t)p].empty())
                printf("<li><a href=\"%s\">%s</a>%s</li>\n", esc(address[(size_t)p]).c_str(),
                       esc(f.path).c_str(), counts.c_str());
            else
                printf("<li>%s <span class=\"note\">cannot be opened: %s</span>%s</li>\n",
                       esc(f.path).c_str(), esc(why[(size_t)p]).c_str(), counts.c_str());
        }
        printf("</ul>\n");
    }

    printf("<h2>Findings</h2>\n");
    if (errorcount == 0 && warningcount == 0 && unread.empty())
        printf("<p id=\"summary\">No findings: nivaro-check finds nothing to report.</p>\n");
    else
        printf("<p id=\"summary\">%s and %s%s.</p>\n",
               plural(errorcount, "error", "errors").c_str(),
               plural(warningcount, "warning", "warnings").c_str(),
               unread.empty() ? ""
                              : ("; " + plural((long)unread.size(), "file", "files") +
                                 " could not be checked")
                                    .c_str());
    if (!unread.empty()) {
        printf("<ul class=\"findings\" id=\"unread\">\n");
        for (const std::string &u : unread)
            printf("<li class=\"error\"><strong class=\"error\">cannot be checked</strong>: %s"
                   "</li>\n",
                   esc(u).c_str());
        printf("</ul>\n");
    }

    for (size_t i = 0; i < order.size();) {
        int file = findings[order[i]].file;
        const SourceFile &f = files[(size_t)file];
        const std::string &link = address[(size_t)file];
        if (!link.empty())
            printf("<section class=\"file\">\n<h3><a href=\"%s\">%s</a></h3>\n",
                   esc(link).c_str(), esc(f.path).c_str());
        else
            printf("<section class=\"file\">\n<h3>%s</h3>\n", esc(f.path).c_str());
        // A question script: the pages whose QUIZ names it, as links.
        std::vector<int> users;
        for (int u : f.usedby)
            if (!address[(size_t)u].empty())
                users.push_back(u);
        if (!users.empty()) {
            printf("<p class=\"note\">used by");
            for (size_t k = 0; k < users.size(); k++)
                printf("%s <a href=\"%s\">%s</a>", k ? "," : "",
                       esc(address[(size_t)users[k]]).c_str(),
                       esc(files[(size_t)users[k]].path).c_str());
            printf("</p>\n");
        }
        printf("<ul class=\"findings\">\n");
        for (; i < order.size() && findings[order[i]].file == file; i++) {
            const Finding &g = findings[order[i]];
            long line, column;
            position(f, g.offset, &line, &column);
            const char *severity = g.severity == SEV_ERROR ? "error" : "warning";
            std::string where = esc(f.path) + ":" + std::to_string(line) + ":" +
                                std::to_string(column);
            printf("<li class=\"%s\">", severity);
            if (!link.empty())
                printf("<a class=\"where\" href=\"%s\">%s</a>", esc(link).c_str(),
                       where.c_str());
            else
                printf("<span class=\"where\">%s</span>", where.c_str());
            printf(": <strong class=\"%s\">%s</strong>: %s", severity, severity,
                   esc(g.message).c_str());
            if (!g.hint.empty())
                printf("<div class=\"hint\">hint: %s</div>", esc(g.hint).c_str());
            printf("</li>\n");
        }
        printf("</ul>\n</section>\n");
    }
    printf("</body>\n</html>\n");
    return (int)errorcount;
}
