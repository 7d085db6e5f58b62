// reader.cpp: the reader of nivaro-receipt verify over a text held in memory: a mail or an mbox
// file (read by GMime: quoted-printable and base64 bodies, the text of every part in its
// charset) or plain text; every receipt line NIVARO1.<payload>.<tag> found in it (also one that
// a mail program wrapped), checked and reported as a CSV row.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <set>
#include <string>
#include <vector>

#include <gmime/gmime.h>

#include "reader.h"
#include "../base/base.h"
#include "../base/receipt.h"
#include "../base/receiptcheck.h"

namespace {
int isb64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A soft line break of quoted-printable at text[i]: its length, or 0.
size_t softbreak(const std::string &text, size_t i)
{
    if (text.compare(i, 2, "=\n") == 0)
        return 2;
    if (text.compare(i, 3, "=\r\n") == 0)
        return 3;
    return 0;
}

// A line break that a mail program put into a long line (with the blank of format=flowed
// before it): its length, or 0.
size_t hardbreak(const std::string &text, size_t i)
{
    size_t n = i < text.size() && text[i] == ' ' ? 1 : 0;
    if (text.compare(i + n, 1, "\n") == 0)
        return n + 1;
    if (text.compare(i + n, 2, "\r\n") == 0)
        return n + 2;
    return 0;
}

// The base64 characters from text[*i] on, across soft line breaks, and with wrapped across
// every line break too.
std::string b64run(const std::string &text, size_t *i, int wrapped = 0, size_t limit = std::string::npos)
{
    std::string out;
    while (out.size() < limit) {
        size_t soft = softbreak(text, *i);
        if (!soft && wrapped)
            soft = hardbreak(text, *i);
        if (soft && *i + soft < text.size() && isb64(text[*i + soft])) {
            *i += soft;
            continue;
        }
        if (*i < text.size() && isb64(text[*i])) {
            out += text[(*i)++];
            continue;
        }
        return out;
    }
    return out;
}

// CSV: a text field (tutorial, name, questions, file) is always quoted, a quote doubled, so that
// a reader sees one row per receipt whatever it holds; one that a spreadsheet would take for a
// formula gets a leading apostrophe. The other fields are numbers and words of this program.
std::string csv(const std::string &s, int text)
{
    std::string v = s;
    if (text && !v.empty() && strchr("=+-@\t\r", v[0]))
        v = "'" + v;
    std::string out = "\"";
    for (char c : v) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string isotime(const std::string &seconds)
{
    if (seconds.empty())
        return "";
    time_t t = (time_t)atoll(seconds.c_str());
    struct tm tm;
    char buf[64];
    if (!gmtime_r(&t, &tm) || strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
        return "";
    return buf;
}



// A file's name as a CSV field: its bytes as they are, but a control character as \xNN, so
// that no name moves a terminal's cursor.
std::string filefield(const std::string &name)
{
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out == "-" ? "\"-\"" : csv(out, 1);  // "-": standard input
}

void report(Run *run, const char *status, const Receipt &r, int fields, const std::string &file)
{
    run->receipts++;
    if (strcmp(status, "valid") != 0)
        run->invalid++;
    if (!fields) {
        fprintf(run->out, "%s,,,,,,,,%s\n", status, filefield(file).c_str());
        return;
    }
    std::string qs;
    for (const std::string &q : r.questions)
        qs += (qs.empty() ? "" : " ") + q;
    fprintf(run->out, "%s,%s,%s,%s,%s,%s,%s,%s,%s\n", status, csv(r.tutorial, 1).c_str(), r.page.c_str(),
           csv(r.name, 1).c_str(), r.score.c_str(), r.total.c_str(), isotime(r.time).c_str(),
           csv(qs, 1).c_str(), filefield(file).c_str());
}

void check(Run *run, Receipt &r, const std::string &file)
{
    unsigned char tag[TAG_SIZE];
    int parsed = parsereceipt(&r, tag);
    int again = !run->seen.insert(r.token).second;
    if (!parsed) {
        report(run, again ? "duplicate" : "malformed", r, 0, file);
        return;
    }
    if (again) {
        report(run, "duplicate", r, 1, file);
        return;
    }
    static const char *const statuses[] = {"valid", "malformed", "forged", "unknown-key", "script-changed"};
    int status = checkreceipt(r, tag, run->keys.data(), (int)run->keys.size(), run->root);
    report(run, statuses[status], r, 1, file);
}

// The receipts of one text, in order: each NIVARO<digits>. with what follows it. A receipt
// that a mail program wrapped is read again across its line breaks, and that reading is taken
// when it gives a receipt of the program's form where the line alone gives none.
void scan(const std::string &text, std::vector<std::string> *tokens)
{
    for (size_t at = text.find("NIVARO"); at != std::string::npos; at = text.find("NIVARO", at + 1)) {
        size_t i = at + 6;
        size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            i++;
        if (i == digits || i >= text.size() || text[i] != '.')
            continue;  // the word in prose, not a receipt
        std::string version = text.substr(digits, i - digits);
        size_t start = i + 1, end = start;
        std::string token;
        for (int wrapped = 0; wrapped < 2; wrapped++) {
            size_t j = start;
            std::string payload = b64run(text, &j, wrapped);
            // The break may fall just before the dot between payload and tag.
            size_t br = softbreak(text, j) ? softbreak(text, j) : wrapped ? hardbreak(text, j) : 0;
            if (br && j + br < text.size() && text[j + br] == '.')
                j += br;
            std::string tagtext;
            if (j < text.size() && text[j] == '.') {
                j++;
                // A tag has TAG_B64 characters: what follows a wrapped one is the next line's.
                tagtext = b64run(text, &j, wrapped, wrapped ? (size_t)TAG_B64 : std::string::npos);
            }
            Receipt r;
            r.token = "NIVARO" + version + "." + payload + "." + tagtext;
            unsigned char tag[TAG_SIZE];
            int parses = parsereceipt(&r, tag);
            if (!wrapped || parses) {
                token = r.token;
                end = j;
            }
            if (parses)
                break;
        }
        tokens->push_back(token);
        at = end - 1;
    }
}

// One message (a mail, a file, a message of an mbox): its receipts, the same one found in
// several of its parts counted once; a message without any is told as `none`.
void checkmessage(Run *run, const std::vector<std::string> &texts, const std::string &file)
{
    std::vector<std::string> tokens, unique;
    for (const std::string &t : texts)
        scan(t, &tokens);
    std::set<std::string> here;
    for (const std::string &t : tokens)
        if (here.insert(t).second)
            unique.push_back(t);
    if (unique.empty()) {
        Receipt none;
        report(run, "none", none, 0, file);
        return;
    }
    for (const std::string &t : unique) {
        Receipt r;
        r.token = t;
        check(run, r, file);
    }
}

}  // namespace

// Whether a text begins as a mail does: a header line, or the "From " line of an mbox.
static int ismail(const std::string &text)
{
    if (text.compare(0, 5, "From ") == 0)
        return 1;
    size_t i = 0;
    while (i < text.size() && text[i] > ' ' && text[i] < 127 && text[i] != ':')
        i++;
    return i > 0 && i < text.size() && text[i] == ':';
}

static void collecttext(GMimeObject *, GMimeObject *part, gpointer data)
{
    if (!GMIME_IS_TEXT_PART(part))
        return;
    char *text = g_mime_text_part_get_text((GMimeTextPart *)part);
    if (text) {
        ((std::vector<std::string> *)data)->push_back(text);
        g_free(text);
    }
}

// A mail, or each message of an mbox file, read by GMime: every text part decoded from its
// transfer encoding (quoted-printable, base64) and its charset into UTF-8.
static void checkmail(Run *run, const std::string &data, const std::string &file)
{
    int mbox = data.compare(0, 5, "From ") == 0;
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(parser, mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
    int n = 0;
    while (!g_mime_parser_eos(parser)) {
        GMimeMessage *m = g_mime_parser_construct_message(parser, NULL);
        if (!m)
            break;
        n++;
        std::vector<std::string> texts;
        g_mime_message_foreach(m, collecttext, &texts);
        checkmessage(run, texts, mbox ? file + ":" + std::to_string(n) : file);
        g_object_unref(m);
        if (!mbox)
            break;
    }
    if (n == 0)
        checkmessage(run, {data}, file);  // not a mail after all: the text as it is
    g_object_unref(parser);
    g_object_unref(stream);
}

void readreceipts(Run *run, const std::string &data, const std::string &file)
{
    static int ready;
    if (!ready) {
        g_mime_init();
        ready = 1;
    }
    if (ismail(data))
        checkmail(run, data, file);
    else
        checkmessage(run, {data}, file);
}

void resetrun(Run *run)
{
    run->seen.clear();
    run->receipts = 0;
    run->invalid = 0;
}
