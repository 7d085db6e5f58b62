// nivaro-results: the teacher's view of the hand-ins in the results store.
//
//   nivaro-results [--db VALUE] [--tutorial NAME] [--since DATE] [--summary first|last|best] [--csv]
//   nivaro-results --init [--db VALUE]
//
// Prints CSV: name,tutorial,page,time,score,total,handins and a column q:ID (score/max) for
// every question identifier, one row per hand-in (handins: which hand-in of this learner and
// tutorial it is, counted by the receipts' times from 1), or with --summary one row per learner
// name and tutorial: the first, the last or the best hand-in (the highest score, the first of
// equals), handins the count of that learner's hand-ins. Run as a CGI program (GATEWAY_INTERFACE
// set) it prints the same as an HTML page, the query taking tutorial, since, summary and
// format=csv. Exit status 0, 1 when nothing matched, 2 when the store cannot be opened or on
// misuse. The store is --db VALUE, or NIVARO_RESULTS of the environment, or the build's
// NIVARO_RESULTS. The web server serves the page only behind a password (docs/deployment.md).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "store.h"

#ifndef NIVARO_RESULTS
#define NIVARO_RESULTS "/var/lib/nivaro/results.sqlite"
#endif

namespace {

struct Answer {
    std::string question, answer;
    int score, max;
};

struct Row {
    std::string name, tutorial;
    int page, score, total;
    long long time, stored;
    std::vector<Answer> answers;
    int handins = 0;  // which hand-in of the learner, or in a summary how many
};

void collect(const HandIn *h, void *arg)
{
    Row r;
    r.name = h->name;
    r.tutorial = h->tutorial;
    r.page = h->page;
    r.score = h->score;
    r.total = h->total;
    r.time = h->time;
    r.stored = h->stored;
    for (int i = 0; i < h->nanswers; i++)
        r.answers.push_back({h->answers[i].question, h->answers[i].answer, h->answers[i].score, h->answers[i].max});
    ((std::vector<Row> *)arg)->push_back(r);
}

void usage(FILE *out)
{
    fputs("usage: nivaro-results [--db VALUE] [--tutorial NAME] [--since DATE] [--summary first|last|best] [--csv]\n"
          "       nivaro-results --init [--db VALUE]\n"
          "Prints the hand-ins of the results store as CSV: name,tutorial,page,time,score,total,handins\n"
          "and q:ID (score/max) for each question; DATE is YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ (UTC).\n"
          "Exit status: 0 rows printed, 1 nothing matched, 2 the store cannot be opened or bad usage.\n",
          out);
}

// A date in UTC: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ; -1 when it is neither.
long long readdate(const char *text)
{
    struct tm tm = {};
    int y, mo, d, h = 0, mi = 0, s = 0, n = 0;
    size_t len = strlen(text);
    if (len == 10 && sscanf(text, "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3 && n == 10) {
    } else if (len == 20 && sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &y, &mo, &d, &h, &mi, &s, &n) == 6 &&
               n == 20) {
    } else {
        return -1;
    }
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return -1;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return (long long)timegm(&tm);
}

std::string isotime(long long seconds)
{
    time_t t = (time_t)seconds;
    struct tm tm;
    char buf[64];
    if (!gmtime_r(&t, &tm) || strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
        return "";
    return buf;
}

// A CSV field: always quoted; a text that a spreadsheet would take for a formula gets a
// leading apostrophe; a control character that could move a terminal's cursor is shown as
// \xNN (line breaks stay: the quotes hold them).
std::string csv(const std::string &s)
{
    std::string out = "\"";
    if (!s.empty() && strchr("=+-@\t\r", s[0]))
        out += '\'';
    for (unsigned char c : s) {
        if (c == '"') {
            out += "\"\"";
        } else if ((c < 0x20 && c != '\n') || c == 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string html(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string urlencode(const std::string &s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.')
            out += (char)c;
        else
            out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

int hexvalue(int c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string urldecode(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexvalue(s[i + 1]) >= 0 && hexvalue(s[i + 2]) >= 0) {
            out += (char)(hexvalue(s[i + 1]) * 16 + hexvalue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Numbers each learner's hand-ins of a tutorial by their receipts' times, or keeps one row of
// each with the count.
std::vector<Row> arrange(std::vector<Row> rows, const std::string &summary)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.time < b.time; });
    std::map<std::pair<std::string, std::string>, int> count;
    for (Row &r : rows)
        r.handins = ++count[{r.name, r.tutorial}];
    if (summary.empty())
        return rows;
    std::map<std::pair<std::string, std::string>, size_t> chosen;
    std::vector<std::pair<std::string, std::string>> order;
    for (size_t i = 0; i < rows.size(); i++) {
        auto key = std::make_pair(rows[i].name, rows[i].tutorial);
        auto at = chosen.find(key);
        if (at == chosen.end()) {
            chosen[key] = i;
            order.push_back(key);
        } else if (summary == "last" || (summary == "best" && rows[i].score > rows[at->second].score)) {
            at->second = i;
        }
    }
    std::vector<Row> out;
    for (auto &key : order) {
        Row r = rows[chosen[key]];
        r.handins = count[key];
        out.push_back(r);
    }
    return out;
}

std::vector<std::string> questionsof(const std::vector<Row> &rows)
{
    std::vector<std::string> ids;
    std::map<std::string, int> seen;
    for (const Row &r : rows)
        for (const Answer &a : r.answers)
            if (seen[a.question]++ == 0)
                ids.push_back(a.question);
    return ids;
}

const Answer *answerto(const Row &r, const std::string &id)
{
    for (const Answer &a : r.answers)
        if (a.question == id)
            return &a;
    return NULL;
}

void printcsv(const std::vector<Row> &rows)
{
    std::vector<std::string> ids = questionsof(rows);
    printf("name,tutorial,page,time,score,total,handins");
    for (const std::string &id : ids)
        printf(",%s", csv("q:" + id).c_str());
    printf("\n");
    for (const Row &r : rows) {
        printf("%s,%s,%d,%s,%d,%d,%d", csv(r.name).c_str(), csv(r.tutorial).c_str(), r.page, isotime(r.time).c_str(),
               r.score, r.total, r.handins);
        for (const std::string &id : ids) {
            const Answer *a = answerto(r, id);
            if (a)
                printf(",%d/%d", a->score, a->max);
            else
                printf(",");
        }
        printf("\n");
    }
}

const char style[] =
    "body{font-family:sans-serif;margin:1em 2em;color:#222}table{border-collapse:collapse}"
    "th,td{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top}"
    "td.full{background:#dfd}td.part{background:#ffd}td.none{background:#fdd}"
    ".answer{display:block;color:#555;font-size:.85em}nav a{margin-right:1em}";

void printpage(const std::vector<Row> &all, const std::vector<Row> &rows, const std::string &tutorial,
               const std::string &summary, const std::string &since)
{
    printf("Content-Type: text/html; charset=utf-8\r\n\r\n");
    printf("<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8><title>Results%s%s</title><style>%s</style>"
           "</head><body>\n",
           tutorial.empty() ? "" : ": ", html(tutorial).c_str(), style);
    if (tutorial.empty()) {
        printf("<h1>Results</h1>\n<p>Hand-ins of these tutorial pages:</p>\n<ul>\n");
        std::map<std::string, int> count;
        std::vector<std::string> names;
        for (const Row &r : all)
            if (count[r.tutorial]++ == 0)
                names.push_back(r.tutorial);
        for (const std::string &n : names)
            printf("<li><a href=\"?tutorial=%s\">%s</a> (%d)</li>\n", html(urlencode(n)).c_str(), html(n).c_str(),
                   count[n]);
        printf("</ul>\n</body></html>\n");
        return;
    }
    std::string query = "?tutorial=" + urlencode(tutorial) + (since.empty() ? "" : "&since=" + urlencode(since));
    printf("<h1>Results: %s</h1>\n<nav>", html(tutorial).c_str());
    printf("<a href=\"%s\">every hand-in</a>", html(query).c_str());
    for (const char *s : {"first", "last", "best"})
        printf("<a href=\"%s&amp;summary=%s\">%s of each learner</a>", html(query).c_str(), s, s);
    printf("<a href=\"%s&amp;format=csv\">CSV</a></nav>\n",
           html(query + (summary.empty() ? "" : "&summary=" + summary)).c_str());
    std::vector<std::string> ids = questionsof(rows);
    printf("<table>\n<tr><th>Name</th><th>Page</th><th>Time</th><th>Score</th><th>Hand-ins</th>");
    for (const std::string &id : ids)
        printf("<th>%s</th>", html(id).c_str());
    printf("</tr>\n");
    std::vector<int> right(ids.size()), asked(ids.size());
    for (const Row &r : rows) {
        printf("<tr><td>%s</td><td>%d</td><td>%s</td><td>%d/%d</td><td>%d</td>", html(r.name).c_str(), r.page,
               isotime(r.time).c_str(), r.score, r.total, r.handins);
        for (size_t i = 0; i < ids.size(); i++) {
            const Answer *a = answerto(r, ids[i]);
            if (!a) {
                printf("<td></td>");
                continue;
            }
            asked[i]++;
            if (a->max > 0 && a->score >= a->max)
                right[i]++;
            const char *kind = a->max > 0 && a->score >= a->max ? "full" : a->score > 0 ? "part" : "none";
            printf("<td class=%s title=\"%s\">%d/%d<span class=answer>%s</span></td>", kind, html(a->answer).c_str(),
                   a->score, a->max, html(a->answer).c_str());
        }
        printf("</tr>\n");
    }
    printf("</table>\n");
    // Each question's share of full marks, as bars drawn in SVG: no script needed.
    const int barw = 300, rowh = 24, label = 160;
    int height = rowh * (int)ids.size() + 10;
    printf("<h2>Right answers per question</h2>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" "
           "height=\"%d\" role=img aria-label=\"Share of right answers per question\">\n",
           label + barw + 60, height);
    for (size_t i = 0; i < ids.size(); i++) {
        int share = asked[i] ? right[i] * 100 / asked[i] : 0;
        int y = (int)i * rowh + 5;
        printf("<text x=\"0\" y=\"%d\" font-size=\"14\">%s</text>", y + 16, html(ids[i]).c_str());
        printf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#eee\"/>", label, y, barw, rowh - 6);
        printf("<rect class=bar x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#4a4\"><title>%s: %d of %d</title></rect>",
               label, y, barw * share / 100, rowh - 6, html(ids[i]).c_str(), right[i], asked[i]);
        printf("<text x=\"%d\" y=\"%d\" font-size=\"14\">%d%%</text>\n", label + barw + 6, y + 16, share);
    }
    printf("</svg>\n</body></html>\n");
}

// A CGI query's value of one name, decoded; empty when it is not there.
std::string queryvalue(const std::string &query, const std::string &name)
{
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        std::string item = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (item.compare(0, name.size() + 1, name + "=") == 0)
            return urldecode(item.substr(name.size() + 1));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return "";
}

int fail(int cgi, const char *status, const char *message)
{
    if (cgi) {
        printf("Status: %s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n%s\n", status, message);
        return 0;
    }
    fprintf(stderr, "nivaro-results: %s\n", message);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *cgienv = getenv("GATEWAY_INTERFACE");
    int cgi = cgienv && cgienv[0];
    // The store: --db, or NIVARO_RESULTS of the environment (which a web server's configuration
    // may set for the page; no request can), or the one the program was built with.
    const char *envdb = getenv("NIVARO_RESULTS");
    std::string db = envdb && envdb[0] ? envdb : NIVARO_RESULTS, tutorial, since, summary;
    int csvout = !cgi, init = 0, havetutorial = 0;
    if (cgi) {
        const char *q = getenv("QUERY_STRING");
        std::string query = q ? q : "";
        tutorial = queryvalue(query, "tutorial");
        havetutorial = !tutorial.empty();
        since = queryvalue(query, "since");
        summary = queryvalue(query, "summary");
        csvout = queryvalue(query, "format") == "csv";
    } else {
        for (int i = 1; i < argc; i++) {
            std::string a = argv[i];
            if (a == "--help" || a == "-h") {
                usage(stdout);
                return 0;
            } else if (a == "--csv") {
                csvout = 1;
            } else if (a == "--init") {
                init = 1;
            } else if (a == "--db" || a == "--tutorial" || a == "--since" || a == "--summary") {
                if (i + 1 >= argc) {
                    fprintf(stderr, "nivaro-results: %s needs a value\n", a.c_str());
                    usage(stderr);
                    return 2;
                }
                std::string v = argv[++i];
                if (a == "--db")
                    db = v;
                else if (a == "--tutorial")
                    tutorial = v, havetutorial = 1;
                else if (a == "--since")
                    since = v;
                else
                    summary = v;
            } else {
                fprintf(stderr, "nivaro-results: unknown argument %s\n", a.c_str());
                usage(stderr);
                return 2;
            }
        }
    }
    if (!summary.empty() && summary != "first" && summary != "last" && summary != "best") {
        if (!cgi)
            usage(stderr);
        return fail(cgi, "400 Bad Request", "--summary is first, last or best");
    }
    long long from = 0;
    if (!since.empty() && (from = readdate(since.c_str())) < 0) {
        if (!cgi)
            usage(stderr);
        return fail(cgi, "400 Bad Request", "--since is a date YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ");
    }
    char err[STORE_ERROR_SIZE];
    // The page of a store that nobody has handed in to yet is an empty one: it makes the file
    // (the program would make it at the first hand-in); the command says there is none.
    Store *s = openstore(db.c_str(), init || (cgi && storesetup(db.c_str())) ? STORE_CREATE : 0, err, sizeof err);
    if (!s) {
        if (cgi)
            fprintf(stderr, "nivaro-results: %s\n", err);  // the server's log: it may name a host
        return fail(cgi, "503 Service Unavailable", cgi ? "The results store cannot be opened." : err);
    }
    if (init) {
        closestore(s);
        printf("nivaro-results: the store is ready (schema version %d)\n", STORE_SCHEMA);
        return 0;
    }
    std::vector<Row> rows, all;
    HandInFilter f = {havetutorial ? tutorial.c_str() : NULL, from};
    long n = readhandins(s, &f, collect, &rows, err, sizeof err);
    if (n >= 0 && cgi && !havetutorial)
        all = rows;
    closestore(s);
    if (n < 0) {
        if (cgi)
            fprintf(stderr, "nivaro-results: %s\n", err);
        return fail(cgi, "503 Service Unavailable", cgi ? "The results store cannot be read." : err);
    }
    rows = arrange(rows, summary);
    if (cgi && !csvout) {
        printpage(all, rows, tutorial, summary, since);
        return 0;
    }
    if (cgi)
        printf("Content-Type: text/csv; charset=utf-8\r\nContent-Disposition: attachment; filename=\"results.csv\"\r\n\r\n");
    printcsv(rows);
    fflush(stdout);
    return cgi ? 0 : rows.empty() ? 1 : 0;
}
