// checkscript.cpp: checking a question script (.qsc) with the program's own loader.
//
// The script is read Question by Question with scanscript, as loadquestions reads it, while
// scripthook records every tag with its position. Each complete Question is then judged from
// its record and its tags; a format error of the loader is caught through errorexit and placed
// at the tag that caused it. Every MATCH text is compiled with textmatch, and timed.
//
// Answer examples: an ACCEPT or REFUSE tag holds one answer as a learner would type it into the
// text box of its row. The program skips them as it skips every tag it does not know; here each
// one is typed alone into its box through the program's answer fields and the question is marked
// with the program's marking functions. ACCEPT must get a tick, REFUSE a cross.
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "../base/catch.h"
#include "../marking/marking.h"
#include "../questions/questions.h"
#include "../request/request.h"
#include "check.h"

// Runs fn with the page output caught. Returns 1 when it ended in the error page, with the
// page's message in *message.
template <typename Fn>
static int caught(Fn fn, std::string *message)
{
    bool failed = false;
    capture(fn, &failed);
    if (failed && message)
        *message = errormessage();
    return failed;
}

// One tag as the loader read it.
struct TagSeen {
    std::string name, text;
    long at;      // offset of its opening delimiter
    long textat;  // offset of its text
    int open;     // opening delimiter of the Question's form
    int row;      // current row before the tag
    int tag;    // its TAG_ kind, as the loader applies it
    int rules;  // the TAGRULE_ rules of the kind
    int known;  // the name is one of the loader's
    int hadmatch;  // the current row already had a pattern (a MATCH opens an extra row)
};

static std::vector<TagSeen> seen;  // the tags of the Question being read
static int lastevent;
static long lastopen, lasttextat, firstopen;
static int lastform;
static std::string lastname;


// The name by which authors write a remark as a tag: skipped like every unknown tag, but meant.
static const char remarktag[] = "REMARK";

// The answer examples, skipped by the program like every unknown tag and tried here.
static const char accepttag[] = "ACCEPT";
static const char refusetag[] = "REFUSE";

// Names of tags that are meant: the loader's, and the checker's own.
static std::vector<const char *> meantnames;

static int ismeant(const TagSeen &t)
{
    return t.known || t.name == remarktag || t.name == accepttag || t.name == refusetag;
}

// Compilation time of a pattern list above which the checker warns: nivaro compiles the list on
// every request that marks its row.
static const double SLOW_COMPILE_MS = 10;
// Matching time of an answer made to be slow, of SLOW_ANSWER characters, above which the checker
// warns.
static const double SLOW_MATCH_MS = 50;
enum { SLOW_ANSWER = 100 };
// The length of the longer slow answers: the memory some lists take grows with the answer, and
// a learner may well type this much.
enum { LONG_ANSWER = 1000 };
// A pattern list of the Question being judged runs away: its examples are not tried.
static int runawaylist;

static Question table[MAX_QUESTIONS + 1];  // the last record reads a Question beyond the limit
static Response tablerows[MAX_QUESTIONS + 1][MAX_ROWS];  // their rows

void initscriptcheck(void)
{
    const char *name;
    for (int i = 0; (name = scripttagname(i, NULL)) != NULL; i++)
        meantnames.push_back(name);
    meantnames.push_back(accepttag);
    meantnames.push_back(refusetag);
}

static void watch(const ScriptEvent *e)
{
    long at = (long)textoffset(e->in);
    lastevent = e->event;
    lastform = e->open;
    if (e->event == SCRIPT_OPEN) {
        lastopen = at - 1;
        if (firstopen < 0)
            firstopen = lastopen;
        return;
    }
    if (e->event == SCRIPT_NAME) {
        lastname = e->name;
        lasttextat = at;
        return;
    }
    TagSeen t;
    t.name = e->name;
    t.text = e->text;
    t.at = lastopen;
    t.textat = lasttextat;
    t.open = e->open;
    t.row = e->row;
    t.tag = e->tag;
    t.rules = e->rules;
    t.known = e->known;
    t.hadmatch = e->row < MAX_ROWS && e->q->resp[e->row].match != NULL;
    seen.push_back(t);
}

// A tag as it is written in the Question's form.
static std::string tagtext(const std::string &name, int open)
{
    std::string n = shown(name, 30);
    return open == '|' ? "|" + n + "|" : "<" + n + ">";
}

// The tag of a kind as it is written in the Question's form, by its first name in the loader's
// table.
static std::string tagtext(int tag, int open)
{
    const char *name;
    int kind;
    for (int i = 0; (name = scripttagname(i, &kind)) != NULL; i++)
        if (kind == tag)
            return tagtext(std::string(name), open);
    return tagtext(std::string("?"), open);
}

static const char *entityhint(int open)
{
    return open == '|' ? "a '|' inside a text is written &#124;"
                       : "a '<' inside a text is written &lt;";
}

// Whether text skipped before the first tag holds something written as a tag: a known tag name
// between bars, or at the start of a word and followed by '>' (a tag whose '<' is missing).
static int looksliketag(const std::string &text)
{
    for (const char *name : meantnames) {
        std::string n(name);
        if (text.find("|" + n + "|") != std::string::npos)
            return 1;
        for (size_t at = text.find(n + ">"); at != std::string::npos;
             at = text.find(n + ">", at + 1))
            if (at == 0 || isspace((unsigned char)text[at - 1]))
                return 1;
    }
    return 0;
}

// The style text of the list that a STYLE text not in it most likely meant.
static const char *neareststyle(const std::string &text)
{
    std::string t;
    for (char c : text)
        if (!isspace((unsigned char)c))
            t += (char)toupper((unsigned char)c);
    std::string sorted = t;
    std::sort(sorted.begin(), sorted.end());
    const char *s;
    for (int i = 0; (s = stylename(i)) != NULL; i++) {
        std::string candidate(s);
        if (candidate == t)
            return s;
        std::sort(candidate.begin(), candidate.end());
        if (candidate == sorted)
            return s;
    }
    return NULL;
}

// A '|' that stands inside parentheses or brackets of a pattern list: its offset in the text
// and what it stands in, or -1.
static long barinsidegroup(const std::string &p, const char **inside)
{
    int depth = 0;
    int inbracket = 0;
    size_t first = 0;  // where a ']' is still an ordinary member of the list
    for (size_t i = 0; i < p.size(); i++) {
        char c = p[i];
        if (inbracket) {
            if (c == ']' && i != first)
                inbracket = 0;
            else if (c == '|') {
                *inside = "brackets";
                return (long)i;
            }
            continue;
        }
        if (c == '\\') {
            i++;
        } else if (c == '[') {
            inbracket = 1;
            first = i + 1;
            if (first < p.size() && p[first] == '^')
                first++;
        } else if (c == '(') {
            depth++;
        } else if (c == ')') {
            if (depth > 0)
                depth--;
        } else if (c == '|' && depth > 0) {
            *inside = "parentheses";
            return (long)i;
        }
    }
    return -1;
}

// Answers made to be slow for a pattern list: long runs of the characters it names (a letter for
// '.' and '\w' when it names none), alone and followed by a character that ends any match, so
// that the library tries every way the pattern can take the run.
static std::vector<std::string> slowanswers(const std::string &p)
{
    std::string named;
    for (size_t i = 0; i < p.size() && named.size() < 3; i++) {
        unsigned char c = (unsigned char)p[i];
        char add = 0;
        if (c == '\\' && i + 1 < p.size()) {
            char next = p[++i];
            if (!isdigit((unsigned char)next) && !strchr("wWbB<>`'", next))
                add = next;
        } else if (c >= 0x80 || iswhite(c) || strchr("|()*+?.[]^$-", (int)c)) {
            continue;
        } else {
            add = (char)c;
        }
        if (add && named.find(add) == std::string::npos)
            named += add;
    }
    if (named.empty())
        named = "a";
    std::vector<std::string> answers;
    for (char c : named) {
        answers.push_back(std::string(SLOW_ANSWER, c));
        answers.push_back(std::string(SLOW_ANSWER - 1, c) + (c == '!' ? '#' : '!'));
    }
    for (char c : named) {
        answers.push_back(std::string(LONG_ANSWER, c));
        answers.push_back(std::string(LONG_ANSWER - 1, c) + (c == '!' ? '#' : '!'));
    }
    return answers;
}

// An HTML entity other than the five of the script format stands in a MATCH text as its
// characters, which no learner types.
static void checkentities(int file, const TagSeen &t)
{
    const std::string &p = t.text;
    for (size_t at = p.find('&'); at != std::string::npos; at = p.find('&', at + 1)) {
        size_t i = at + 1;
        if (i < p.size() && p[i] == '#')
            i++;
        size_t first = i;
        while (i < p.size() && isalnum((unsigned char)p[i]))
            i++;
        if (i == first || i >= p.size() || p[i] != ';')
            continue;
        std::string entity = p.substr(at, i + 1 - at);
        int five = 0;
        const char *e;
        for (int k = 0; (e = scriptentity(k, NULL)) != NULL; k++)
            five |= entity == e;
        if (five)
            continue;  // reported above, with what the text means instead
        finding(file, t.textat + (long)at, SEV_WARNING,
                "'%s' in a MATCH text is matched as its %zu characters, which no learner types",
                shown(entity, 20).c_str(), entity.size());
        hint("write the character itself (a blank for &nbsp;)");
        return;
    }
}

// Tries a pattern list in a child process: compiles it, then matches the slow answers. Reports
// a list that the program's bound stops, or that takes over SLOW_MATCH_MS on one of them.
// Returns 0 when the list is not to be tried in the checker's own process any further.
static int trypattern(int file, const TagSeen &t, int options)
{
    const std::string &p = t.text;
    std::vector<std::string> answers = slowanswers(p);
    if (answers.size() > TRIAL_STEPS - 1)
        answers.resize(TRIAL_STEPS - 1);
    Trial trial;
    runtrial(&trial, [&](Trial *r) {
        forgetcompiled();
        double began = cpums();
        r->step = 0;
        reporttrial(r);
        matchpattern(p.c_str(), "x", options);
        r->ms[0] = cpums() - began;
        for (size_t i = 0; i < answers.size(); i++) {
            r->step = (int)i + 1;
            reporttrial(r);
            began = cpums();
            matchpattern(p.c_str(), answers[i].c_str(), options);
            r->ms[i + 1] = cpums() - began;
        }
        r->step = (int)answers.size() + 1;
    });
    if (trial.stopped && trial.step == 0) {
        finding(file, t.textat, SEV_ERROR,
                "this pattern list takes over %d s to compile: nivaro stops every request that "
                "marks its row with an error page",
                matchseconds);
        hint("simplify it: repeats of repeats ((a*)*) make the expression slow to compile");
        return 0;
    }
    if (trial.failed && !trial.stopped)
        return 1;  // a list that does not compile is reported below
    int slowest = -1;
    for (size_t i = 0; i < answers.size(); i++)
        if (trial.step > (int)i + 1 && trial.ms[i + 1] > SLOW_MATCH_MS &&
            (slowest < 0 || trial.ms[i + 1] > trial.ms[slowest + 1]))
            slowest = (int)i;
    if (trial.stopped && trial.step >= 1 && trial.step <= (int)answers.size()) {
        const std::string &a = answers[(size_t)trial.step - 1];
        if (trial.stopped == MATCH_STOPPED_MEMORY)
            finding(file, t.textat, SEV_ERROR,
                    "this pattern list needs over %d MB to match an answer of %zu characters "
                    "('%s'): nivaro stops the request with an error page, and a learner can type "
                    "such an answer",
                    matchmegabytes, a.size(), shown(a, 12).c_str());
        else
            finding(file, t.textat, SEV_ERROR,
                    "this pattern list takes over %d s to match an answer of %zu characters "
                    "('%s'): nivaro stops the request with an error page, and a learner can type "
                    "such an answer",
                    matchseconds, a.size(), shown(a, 12).c_str());
        if (trial.stopped == MATCH_STOPPED_MEMORY)
            hint("back references after repeats of repeats (((a*)*)*\\2) make the library keep "
                 "state for every way to split the answer");
        else
            hint("back references after repeats ((.*)\\1) and repeats of repeats make matching "
                 "take time that grows exponentially with the answer");
        return 0;
    }
    if (slowest >= 0) {
        const std::string &a = answers[(size_t)slowest];
        finding(file, t.textat, SEV_WARNING,
                "this pattern list takes %.0f ms to match an answer of %zu characters ('%s'), on "
                "every request that marks it",
                trial.ms[slowest + 1], a.size(), shown(a, 12).c_str());
        hint("back references after repeats ((.*)\\1) and repeats of repeats make matching "
             "take time that grows exponentially with the answer");
    }
    return 1;
}

static void checkmatch(int file, const TagSeen &t, int options)
{
    const std::string &p = t.text;
    const char *e;
    char ch;
    for (int i = 0; (e = scriptentity(i, &ch)) != NULL; i++) {
        size_t at = p.find(e);
        if (at == std::string::npos)
            continue;
        finding(file, t.textat + (long)at, SEV_WARNING,
                "'%s' is not decoded in a MATCH text: it matches the %zu characters %s themselves",
                e, strlen(e), e);
        if (ch == '|')
            hint("give each further alternative a MATCH tag of its own");
        else if (ch == '<' && t.open == '<')
            hint("'<' cannot stand in a MATCH text of the angle form; write the script in the "
                 "bar form");
        break;
    }

    checkentities(file, t);
    if (!trypattern(file, t, options)) {
        runawaylist = 1;
        return;
    }

    // Timed as nivaro meets the list in a request, with nothing compiled before. The time is the
    // CPU time of the checker, so that other work on the machine does not count, and the least
    // of up to three tries, so that a hiccup of the machine is not taken for a slow list (a list
    // far beyond the limit is not tried again).
    std::string message;
    double ms = 0;
    int failed = 0;
    for (int attempt = 0; attempt < 3; attempt++) {
        double took = 0;
        failed = caught(
            [&] {
                initmatching();  // the checker's own budget of matching, for this list alone
                forgetcompiled();
                struct timespec began, ended;
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &began);
                matchpattern(p.c_str(), "x", options);
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ended);
                took = (double)(ended.tv_sec - began.tv_sec) * 1e3 +
                       (double)(ended.tv_nsec - began.tv_nsec) / 1e6;
            },
            &message);
        if (failed)
            break;
        if (attempt == 0 || took < ms)
            ms = took;
        if (ms <= SLOW_COMPILE_MS || ms > 50 * SLOW_COMPILE_MS)
            break;
    }
    if (!failed && ms > SLOW_COMPILE_MS) {
        finding(file, t.textat, SEV_WARNING,
                "this pattern list takes %.0f ms to compile, on every request that marks its row",
                ms);
        hint("simplify it: repeats of repeats, and groups or brackets that run on across its "
             "'|'s, make the expression slow to compile");
    }
    const char *inside = NULL;
    long bar = barinsidegroup(p, &inside);
    if (bar >= 0) {
        if (failed)
            finding(file, t.textat + bar, SEV_ERROR,
                    "'|' inside %s splits the pattern list, so its alternatives do not compile; "
                    "nivaro stops with \"%s\"",
                    inside, message.c_str());
        else
            finding(file, t.textat + bar, SEV_ERROR,
                    "'|' inside %s splits the pattern list into broken alternatives", inside);
        hint("every '|' separates whole alternatives: write each one out in full (ac|bc, not "
             "(a|b)c)");
        return;
    }
    if (!failed)
        return;
    // Place the finding at the first alternative that does not compile on its own.
    long at = t.textat;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && p[i] == '|')
            i++;
        size_t start = i;
        while (i < p.size() && p[i] != '|')
            i++;
        std::string alt = p.substr(start, i - start);
        size_t lead = 0;
        while (lead < alt.size() && iswhite((unsigned char)alt[lead]))
            lead++;
        if (lead == alt.size())
            continue;
        if (caught([&] { textmatch(alt.c_str(), "x"); }, NULL)) {
            at = t.textat + (long)(start + lead);
            break;
        }
    }
    finding(file, at, SEV_ERROR, "pattern list does not compile; nivaro stops with \"%s\"",
            message.c_str());
}

// Unknown tags of the Question read so far. One right after a MATCH means that the pattern held
// the opening delimiter; after that the tags are read out of step and only that is reported.
// Other unknown tags are reported when `all` is set.
static void checkunknown(int file, int all)
{
    for (size_t i = 0; i < seen.size(); i++) {
        const TagSeen &t = seen[i];
        if (ismeant(t))
            continue;
        const char *near = nearest(t.name.c_str(), meantnames.data(), (int)meantnames.size());
        // A tag right after a MATCH that is no misspelt tag name is the rest of the pattern.
        if (i > 0 && seen[i - 1].tag == TAG_MATCH && !near) {
            if (t.open == '<') {
                finding(file, t.at, SEV_ERROR,
                        "'<' cannot stand in a MATCH text of an angle-form script: it starts a "
                        "tag and cuts the pattern");
                hint("write the script in the bar form (|MATCH|...) to use '<' in patterns");
            } else {
                finding(file, t.at, SEV_ERROR,
                        "'|' cannot stand in a MATCH text of a bar-form script: it ends the text "
                        "and cuts the pattern");
                hint("give each further alternative a |MATCH| tag of its own");
            }
            return;
        }
        if (!all)
            continue;
        finding(file, t.at, SEV_ERROR, "unknown tag %s is skipped with its text",
                tagtext(t.name, t.open).c_str());
        if (near)
            hint("did you mean %s?", near);
        else
            hint("%s", entityhint(t.open));
    }
}

static long lineof(int file, long offset)
{
    const SourceFile &f = files[(size_t)file];
    return (long)(std::upper_bound(f.linestarts.begin(), f.linestarts.end(), offset) -
                  f.linestarts.begin());
}

// Where a finding about a tag's text stands: at the text, or at the tag when the text is empty.
static long textplace(const TagSeen &t)
{
    return t.text.empty() ? t.at : t.textat;
}

// The rows of a Question as its tags made them.
struct RowTags {
    std::vector<int> match;  // for each row, the index in `seen` of the MATCH that set its list
    std::vector<long> at;    // for each row, the offset of the first row tag applied to it
};

static void checknumber(int file, const TagSeen &t)
{
    NumberText nt;
    int result = readnumbertext(t.text.c_str(), &nt);
    if (result == NUMBER_OK)
        return;
    if (result == NUMBER_NEGATIVE)
        finding(file, textplace(t), SEV_ERROR,
                "NUMBER '%s' has a negative tolerance: it accepts no answer",
                shown(t.text, 40).c_str());
    else if (result == NUMBER_BACKWARDS)
        finding(file, textplace(t), SEV_ERROR,
                "NUMBER '%s' is a range the wrong way round: it accepts no answer",
                shown(t.text, 40).c_str());
    else
        finding(file, textplace(t), SEV_ERROR, "NUMBER '%s' is no number: it accepts no answer",
                shown(t.text, 40).c_str());
    hint("write the value V, V:T for V plus or minus T, or L..H for a range from L to H "
         "(3.14, 3.14:0.01, 85..100)");
}

// A NUMBER, UNIT or option tag of row `row`, whose text box is that of row `box` (the row
// itself, or the row that opened it as an extra row).
static void checkrowoption(int file, const Question *q, const TagSeen &t, int box, int row)
{
    if (row >= q->nresp || box >= q->nresp)
        return;  // a row that is not counted is reported as such
    int edit = (q->resp[box].style & STYLE_EDIT) != 0;
    // Whether the row and its extra rows hold a number, and a pattern list.
    int number = 0, pattern = 0;
    for (int r = box; r < q->nresp; r++) {
        if (r > box && !(q->resp[r].style & STYLE_EXTRA))
            break;
        if (q->resp[r].match && (q->resp[r].options & ROW_NUMBER))
            number = 1;
        else if (q->resp[r].match)
            pattern = 1;
    }
    if ((t.tag == TAG_NUMBER || t.tag == TAG_UNIT) && !edit) {
        finding(file, t.at, SEV_ERROR, "%s stands on a row without a text box: it is never used",
                tagtext(t.name, t.open).c_str());
        hint("a number is typed into a text row (STYLE E) or a radio row with a text box "
             "(STYLE SE or SEC)");
    } else if (t.tag == TAG_UNIT && !number) {
        finding(file, t.at, SEV_ERROR, "UNIT on a row without NUMBER: it is never used");
        hint("give the row its value with %s", tagtext(TAG_NUMBER, t.open).c_str());
    } else if (t.tag == TAG_UNIT && t.text.find('\n') != std::string::npos) {
        finding(file, textplace(t), SEV_ERROR,
                "UNIT '%s' holds a line break: it stands for two units, neither of them this text",
                shown(t.text, 40).c_str());
        hint("give each spelling its own %s tag", tagtext(TAG_UNIT, t.open).c_str());
    } else if ((t.tag == TAG_NOCASE || t.tag == TAG_TRIM) && !pattern) {
        finding(file, t.at, SEV_ERROR, "%s on a row without MATCH: it changes nothing",
                tagtext(t.name, t.open).c_str());
        hint("%s and %s change how a row's MATCH patterns are tried",
             tagtext(TAG_NOCASE, t.open).c_str(), tagtext(TAG_TRIM, t.open).c_str());
    }
}

// Whether a pattern alternative only spells a number: digits with one decimal mark ('.' escaped
// or not, or ','), an optional sign and exponent.
static int spellsnumber(const std::string &alt)
{
    std::string plain;
    for (size_t i = 0; i < alt.size(); i++) {
        if (alt[i] == '\\' && i + 1 < alt.size() && strchr(".+", alt[i + 1]))
            continue;
        if (strchr(".+*?[]()^$\\", alt[i]) && (i == 0 || alt[i - 1] != '\\'))
            return 0;  // pattern syntax: more than a number
        plain += alt[i];
    }
    NumberText nt;
    return !plain.empty() && plain.find_first_of(":") == std::string::npos &&
           plain.find("..") == std::string::npos &&
           readnumbertext(plain.c_str(), &nt) == NUMBER_OK && nt.kind == NUMBER_EXACT;
}

// Characters beyond ASCII in the patterns of rows that match bytes, and lists that spell only
// numbers.
static void checkcharacters(int file, const Question *q, const RowTags &rows)
{
    int n = q->nresp < MAX_ROWS ? q->nresp : MAX_ROWS;
    int owner = 0;
    for (int r = 0; r < n; r++) {
        const Response *row = &q->resp[r];
        if (!(row->style & STYLE_EXTRA))
            owner = r;
        if (!row->match || (row->options & ROW_NUMBER) || rows.match[(size_t)r] < 0)
            continue;
        const TagSeen &t = seen[(size_t)rows.match[(size_t)r]];
        const std::string &p = t.text;
        // A list of plain numbers refuses the same value written otherwise.
        std::vector<std::string> alts;
        for (size_t i = 0; i <= p.size();) {
            size_t bar = p.find('|', i);
            if (bar == std::string::npos)
                bar = p.size();
            std::string alt = p.substr(i, bar - i);
            alt.erase(0, alt.find_first_not_of(" \t\r\n"));
            alt.erase(alt.find_last_not_of(" \t\r\n") + 1);
            if (!alt.empty())
                alts.push_back(alt);
            i = bar + 1;
        }
        int numbers = !alts.empty();
        for (const std::string &a : alts)
            numbers &= spellsnumber(a);
        if (numbers) {
            finding(file, textplace(t), SEV_WARNING,
                    "pattern list '%s' only spells numbers: the same value written otherwise "
                    "(with a sign, more places, an exponent or blanks) is refused",
                    shown(p, 40).c_str());
            hint("mark a number with %s, with a tolerance if you like (%s3.14:0.005)",
                 tagtext(TAG_NUMBER, t.open).c_str(), tagtext(TAG_NUMBER, t.open).c_str());
        }
        if (testoptions(q, owner, r) & ROW_UTF8)
            continue;
        int nonascii = 0, anychar = 0;
        long inlist = -1;
        int bracket = 0;
        for (size_t i = 0; i < p.size(); i++) {
            unsigned char c = (unsigned char)p[i];
            if (c >= 0x80)
                nonascii = 1;
            if (c == '\\' && i + 1 < p.size()) {
                if (p[i + 1] == 'w' || p[i + 1] == 'W')
                    anychar = 1;
                i++;
            } else if (c == '[' && !bracket) {
                bracket = 1;
            } else if (c == ']' && bracket) {
                bracket = 0;
            } else if (c == '.' && !bracket) {
                anychar = 1;
            } else if (c >= 0x80 && bracket && inlist < 0) {
                inlist = (long)i;
            }
        }
        if (inlist >= 0) {
            finding(file, t.textat + inlist, SEV_WARNING,
                    "a character beyond ASCII in brackets is matched byte by byte: the list "
                    "takes one byte of it, so no answer that holds the character matches");
            hint("give the row %s, which matches characters of UTF-8 text",
                 tagtext(TAG_UTF8, t.open).c_str());
        } else if (nonascii && anychar) {
            finding(file, t.textat, SEV_WARNING,
                    "this pattern list spells characters beyond ASCII, but its '.' and '\\w' "
                    "match one byte, not one such character");
            hint("give the row %s, which matches characters of UTF-8 text",
                 tagtext(TAG_UTF8, t.open).c_str());
        }
    }
}

// The first alternative of a pattern list as an arrow row shows it, when it holds a character
// with a meaning of its own in the pattern syntax: a learner who misses sees that syntax as
// the expected answer. The rows whose first alternative can be shown: every text row of a
// text-entry question, the correct row of a single-choice question when it has a text box.
static void checkshownanswers(int file, const Question *q, const RowTags &rows, int open)
{
    int n = q->nresp < MAX_ROWS ? q->nresp : MAX_ROWS;
    int kind = q->resp[0].style;
    int correct = -1;
    for (int i = 0; i < n; i++)
        if (q->resp[i].style & STYLE_CORRECT)
            correct = i;
    for (int r = 0; r < n; r++) {
        const Response *row = &q->resp[r];
        int shownrow = 0;
        if (kind & STYLE_SINGLE)
            shownrow = r == correct && (row->style & STYLE_EDIT);
        else if (!(kind & STYLE_MULTIPLE) && (kind & STYLE_EDIT))
            shownrow = (row->style & STYLE_EDIT) && !(row->style & STYLE_EXTRA);
        if (!shownrow || !row->match || rows.match[(size_t)r] < 0 || (row->options & ROW_NUMBER) ||
            row->show)
            continue;  // a SHOW says what is shown instead
        std::vector<char> buf(strlen(row->match) + 1);
        const char *first = firstalternative(row->match, buf.data(), (int)buf.size());
        if (!first || !strpbrk(first, "\\.[]*+?()^$"))
            continue;
        const TagSeen &t = seen[(size_t)rows.match[(size_t)r]];
        long lead = (long)strspn(row->match, "|");
        finding(file, t.textat + lead, SEV_WARNING,
                "the first alternative '%s' holds pattern syntax: a learner who misses sees it "
                "as the expected answer",
                shown(first, 40).c_str());
        if (open == '|')
            hint("give the row a first MATCH with a right answer written out plainly "
                 "(|MATCH|Paris before |MATCH|[Pp]aris), or a |SHOW| with the answer as the "
                 "learner should see it (|SHOW|H+ for |MATCH|H\\+)");
        else
            hint("begin the row's patterns with a right answer written out plainly "
                 "(Paris|[Pp]aris, not [Pp]aris|Paris), or give the row a <SHOW> with the answer "
                 "as the learner should see it (<SHOW>H+ for <MATCH>H\\+)");
    }
}

// What marking a question did with one answer typed alone into one box.
struct Marked {
    int ticks, crosses;  // mark rows written
    int matched;         // the row whose pattern list accepted the answer; -1: none did
    int wrongchoice;     // single choice: the box's row is not the correct one
    int failed;          // the marking ended in the error page
    int stopped;         // the bound of matching stopped it
};

// Types answer into the text box of row `box` of a copy of q as the browser sends it (a radio
// row's button first, then its box) through the program's answer fields, and marks the copy
// with the program's marking. The copy, lent to the quiz for the marking, shares the texts of q
// and gets rows and answers of its own.
static Marked markalone(const Question *q, int box, const std::string &answer)
{
    Marked m = {0, 0, -1, 0, 0, 0};
    // In a child process: an example can take a pattern list a long time to match, and the
    // program's bound then stops the child, not the checker.
    Trial trial;
    runtrial(&trial, [&](Trial *r) {
        Response rows[MAX_ROWS];
        QuizLoan loan;
        Question *w = lendquestion(q, rows, &loan);
        char name[32], value[32];
        if (q->resp[box].style & STYLE_SINGLE) {
            snprintf(value, sizeof value, "%d", box);
            setanswerfield("q0", value);
        }
        snprintf(name, sizeof name, "q0p%d", box);
        setanswerfield(name, answer.c_str());
        Marking mk;
        markquestion(w, &mk);
        r->values[0] = mk.ticks;
        r->values[1] = mk.crosses;
        r->values[2] = mk.matched;
        r->values[3] = mk.wrongchoice;
        takebackquestion(&loan);
    });
    m.failed = trial.failed || trial.stopped;
    m.stopped = trial.stopped;
    if (trial.done && !m.failed) {
        m.ticks = trial.values[0];
        m.crosses = trial.values[1];
        m.matched = trial.values[2];
        m.wrongchoice = trial.values[3];
    }
    return m;
}

// Whether a row of the question is marked by a NUMBER.
static int hasnumber(const Question *q)
{
    for (int r = 0; r < q->nresp && r < MAX_ROWS; r++)
        if (q->resp[r].options & ROW_NUMBER)
            return 1;
    return 0;
}

// Tries one answer example and reports it when the marking does not give what it says.
static void tryexample(int file, const Question *q, const TagSeen &t, int box, const RowTags &rows)
{
    int accept = t.name == accepttag;
    // Typed as a learner types it: a text box takes no line break, so the blank lines that
    // follow the example in the script are not part of the answer.
    std::string typed = t.text;
    typed.erase(typed.find_last_not_of("\r\n") + 1);
    Marked m = markalone(q, box, typed);
    if (m.stopped) {
        finding(file, textplace(t), SEV_ERROR,
                "%s '%s' is not marked: matching it takes over %d s, and nivaro stops the "
                "request with an error page",
                t.name.c_str(), shown(typed, 60).c_str(), matchseconds);
        return;
    }
    if (m.failed)
        return;  // the pattern list that does not compile is reported at its MATCH
    if (accept ? m.ticks > 0 && m.crosses == 0 : m.crosses > 0)
        return;
    std::string by;  // the row whose list accepted, as the author finds it
    std::string mark;
    if (m.matched >= 0) {
        const Response *r = &q->resp[m.matched];
        int tag = rows.match[(size_t)m.matched];
        char text[64];
        if (tag >= 0 && r->match) {
            snprintf(text, sizeof text, "the %s on line %ld ", seen[(size_t)tag].name.c_str(),
                     lineof(file, seen[(size_t)tag].at));
            by = text + ("('" + shown(r->match, 40) + "') accepts it");
        } else {
            snprintf(text, sizeof text, "the row on line %ld ", lineof(file, rows.at[(size_t)m.matched]));
            by = text + std::string("has no MATCH, so it accepts every answer");
        }
        snprintf(text, sizeof text, " with mark %g", r->mark);
        mark = text;
    }
    std::string what;
    int kind = q->resp[0].style;
    if (!(kind & STYLE_SINGLE) && (kind & STYLE_MULTIPLE)) {
        what = m.ticks > 0 ? "gets a tick" : m.crosses > 0 ? "gets a cross" : "is not marked";
        what += ": the question is multiple choice (by its first row), and that marking does not "
                "look at typed text";
    } else if (m.ticks == 0 && m.crosses == 0) {
        const Response *b = &q->resp[box];
        if (b->initial && typed == b->initial)
            what = "is not marked: it is the box's initial text, which is no answer when sent back "
                   "unchanged";
        else if (typed.empty() && !(q->resp[box].style & STYLE_SINGLE))
            what = "is not marked: an empty box is no answer";
        else if (kind & STYLE_SINGLE)
            what = "is not marked: the question has no correct row";
        else
            what = "is not marked: the question gets no mark row for it";
    } else if (m.crosses > 0) {
        if (m.wrongchoice)
            what = "gets a cross: its row is not the correct choice";
        else if (m.matched >= 0)
            what = "gets a cross: " + by + mark;
        else if (kind & STYLE_SINGLE)
            what = "gets a cross: neither the pattern list of its row nor those of the extra rows "
                   "after it accept it";
        else if (hasnumber(q))
            what = "gets a cross: no pattern list or NUMBER of the question's text rows accepts "
                   "it";
        else
            what = "gets a cross: no pattern list of the question's text rows accepts it";
    } else {
        what = "gets a tick: " + by + (rows.match[(size_t)m.matched] >= 0 ? mark : "");
    }
    finding(file, textplace(t), SEV_ERROR, "%s '%s' %s", t.name.c_str(), shown(typed, 60).c_str(),
            what.c_str());
}

// An example before the first tag of a Question that the loader knows, or after the last
// ENDQUESTION, stands between questions: the loader would give it to no text box the author
// meant, so it is not tried.
static void outsideexample(int file, const TagSeen &t)
{
    finding(file, t.at, SEV_ERROR, "%s stands outside a question: it is not tried",
            tagtext(t.name, t.open).c_str());
    hint("put it in the row of its text box, before the %s of that row",
         tagtext(TAG_ENDROW, t.open).c_str());
}

// Judges one complete Question from its record and the tags it was read from.
// The identifiers of questions that a later QUESTION inside them replaced, with that tag's line,
// for the pages that ask them.
static std::vector<std::pair<std::string, long>> lostids;

static std::string HTMLdecodetext(const std::string &text)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return HTMLdecode(buf.data());
}

// A MARK text is read as the longest number it begins with: what follows is ignored.
static void checkmark(int file, const TagSeen &t)
{
    const char *start = t.text.c_str();
    const char *p = start;
    while (iswhite((unsigned char)*p))
        p++;
    const char *num = p;
    if (*p == '+' || *p == '-')
        p++;
    int digits = 0;
    while (isdigit((unsigned char)*p)) {
        p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (isdigit((unsigned char)*p)) {
            p++;
            digits++;
        }
    }
    if (digits && (*p == 'e' || *p == 'E')) {
        const char *e = p + 1;
        if (*e == '+' || *e == '-')
            e++;
        if (isdigit((unsigned char)*e)) {
            while (isdigit((unsigned char)*e))
                e++;
            p = e;
        }
    }
    const char *rest = p;
    while (iswhite((unsigned char)*rest))
        rest++;
    if (digits && !*rest)
        return;
    double value = digits ? strtod(std::string(num, (size_t)(p - num)).c_str(), NULL) : 0;
    finding(file, textplace(t), SEV_WARNING, "MARK '%s' is read as %g%s",
            shown(t.text, 30).c_str(), value,
            digits ? ": what follows the number is ignored" : ": it begins with no number");
    hint("a mark is a number with a decimal point, such as 1.5 or -1");
}

// The worth of a mark for comparing rows: a mark of 0 counts as the point (or share) it earns.
static double markworth(double mark)
{
    return mark > 0 ? mark : mark == 0 ? 1 : 0;
}

// An extra row that earns more than its own row: an answer its pattern accepts scores above
// the right answer.
static void checkextramarks(int file, const Question *q, const std::vector<int> &markat)
{
    int owner = 0;
    for (int r = 0; r < q->nresp && r < MAX_ROWS; r++) {
        if (!(q->resp[r].style & STYLE_EXTRA)) {
            owner = r;
            continue;
        }
        if (r == 0)
            continue;  // an extra row belongs to the row above it, and row 0 has none
        double mine = q->resp[r].mark, theirs = q->resp[owner].mark;
        if (markat[(size_t)r] < 0 || markworth(mine) <= markworth(theirs))
            continue;
        const TagSeen &t = seen[(size_t)markat[(size_t)r]];
        finding(file, textplace(t), SEV_WARNING,
                "this extra row's MARK %g is above the %g of its own row: an answer that its "
                "pattern accepts scores more than the right answer",
                mine, theirs);
        hint("give the extra row a lower MARK (a negative one for a known wrong answer)");
    }
}

// A whole number written alone (white space around it allowed), as the loader reads TRIES and
// PENALTY; -1 for any other text.
static long wholenumber(const std::string &text)
{
    size_t a = text.find_first_not_of(" \t\r\n\f\v");
    size_t b = text.find_last_not_of(" \t\r\n\f\v");
    if (a == std::string::npos)
        return -1;
    long n = 0;
    for (size_t i = a; i <= b; i++) {
        if (!isdigit((unsigned char)text[i]) || n > 1000000000L)
            return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n > 2147483647L ? -1 : n;
}

// Trying again: TRIES in range, HINT and PENALTY only with TRIES above 1, no more hints than
// misses can show, and a penalty that leaves a right answer after a miss something.
static void checktries(int file, const Question *q, int open)
{
    const TagSeen *tries = NULL, *penalty = NULL;
    std::vector<const TagSeen *> hints;
    for (const TagSeen &t : seen) {
        if (t.tag == TAG_TRIES)
            tries = &t;
        else if (t.tag == TAG_PENALTY)
            penalty = &t;
        else if (t.tag == TAG_HINT)
            hints.push_back(&t);
    }
    if (tries) {
        long n = wholenumber(tries->text);
        if (n < 1 || n > TRIES_MAX) {
            finding(file, textplace(*tries), SEV_ERROR,
                    "TRIES '%s' is not a number of tries from 1 to %d: the question is marked at "
                    "its first answer",
                    shown(tries->text, 20).c_str(), (int)TRIES_MAX);
            hint("give the answers the learner may try, such as %s3", tagtext(TAG_TRIES, open).c_str());
        }
    }
    if (penalty && wholenumber(penalty->text) < 0) {
        finding(file, textplace(*penalty), SEV_ERROR,
                "PENALTY '%s' is not a whole number of marks: it is read as 0",
                shown(penalty->text, 20).c_str());
        hint("a penalty is the marks a right answer loses for each earlier miss, such as 1");
    }
    if (q->tries < 2) {
        if (!hints.empty()) {
            finding(file, hints[0]->at, SEV_ERROR,
                    "%s without %s above 1 is never shown: the question is marked at its first "
                    "answer",
                    tagtext(TAG_HINT, open).c_str(), tagtext(TAG_TRIES, open).c_str());
            hint("let the learner try again with %s2 or more", tagtext(TAG_TRIES, open).c_str());
        }
        if (penalty) {
            finding(file, penalty->at, SEV_WARNING,
                    "%s without %s above 1 takes nothing: there is no earlier miss",
                    tagtext(TAG_PENALTY, open).c_str(), tagtext(TAG_TRIES, open).c_str());
            hint("let the learner try again with %s2 or more", tagtext(TAG_TRIES, open).c_str());
        }
        return;
    }
    if ((int)hints.size() > q->tries - 1) {
        const TagSeen *extra = hints[(size_t)(q->tries - 1)];
        finding(file, extra->at, SEV_ERROR,
                "%s number %d is never shown: TRIES %d allows %d miss%s, each followed by one hint",
                tagtext(TAG_HINT, open).c_str(), q->tries, q->tries, q->tries - 1,
                q->tries - 1 == 1 ? "" : "es");
        hint("give at most %d %s tag%s, or more TRIES", q->tries - 1, tagtext(TAG_HINT, open).c_str(),
             q->tries - 1 == 1 ? "" : "s");
    }
    int max = maxresponse(q);
    if (q->penalty > 0 && max > 0 && q->penalty >= max) {
        finding(file, textplace(*penalty), SEV_WARNING,
                "PENALTY %d takes the whole of the %d mark%s of a right answer after one miss: "
                "every right answer but the first try's earns 0",
                q->penalty, max, max == 1 ? "" : "s");
        if (max > 1)
            hint("give a PENALTY below %d", max);
        else
            hint("a question worth 1 mark leaves no room for a penalty: leave PENALTY out, or "
                 "give the right row a higher MARK");
    }
}

static void checkquestion(int file, const Question *q, std::map<std::string, long> *ids)
{
    if (seen.empty())
        return;
    int open = seen[0].open;
    long where = seen[0].at;
    for (const TagSeen &t : seen)
        if (t.tag == TAG_QUESTION)
            where = t.at;
    std::string id = q->question ? q->question : "";
    std::string quoted = "'" + shown(id, 40) + "'";
    std::string what = id.empty() ? "the question" : "question " + quoted;

    checkunknown(file, 1);
    runawaylist = 0;
    int merged = 0;  // a QUESTION inside the question: two questions read as one
    const TagSeen *firstid = NULL;
    for (const TagSeen &t : seen) {
        if (t.tag != TAG_QUESTION)
            continue;
        if (!firstid) {
            firstid = &t;
            continue;
        }
        merged = 1;
        std::string earlier = HTMLdecodetext(firstid->text);
        finding(file, t.at, SEV_ERROR,
                "%s inside question '%s' of line %ld, which is not closed: the two are read as "
                "one question, under the identifier '%s'",
                tagtext(TAG_QUESTION, open).c_str(), shown(earlier, 40).c_str(),
                lineof(file, firstid->at), shown(HTMLdecodetext(t.text), 40).c_str());
        hint("close the question before it with %s", tagtext(TAG_ENDQUESTION, open).c_str());
        lostids.push_back({earlier, lineof(file, t.at)});
        firstid = &t;
    }

    // STYLE texts, CORRECT or NUMERIC before STYLE, STYLE after a second MATCH, lost rows.
    std::vector<int> openedbymatch(MAX_ROWS + 1, 0);
    std::vector<int> markat(MAX_ROWS + 1, -1);  // the MARK tag of each row, in `seen`
    RowTags rows;
    rows.match.assign(MAX_ROWS + 1, -1);
    rows.at.assign(MAX_ROWS + 1, -1);
    std::vector<std::pair<size_t, int>> examples;  // an example tag and the row of its box
    std::vector<std::pair<size_t, int>> options;   // a NUMBER, UNIT or option tag and its row
    int pending = -1;  // a CORRECT or NUMERIC tag of the current row before any STYLE
    int lost = 0;
    int begun = 0;     // a tag that the loader knows has come: the Question has begun
    for (size_t i = 0; i < seen.size(); i++) {
        const TagSeen &t = seen[i];
        int row = t.row;
        begun |= t.known;
        int test = (t.rules & TAGRULE_EXTRAROW) != 0;  // a row's test: a pattern or number
        if (test && t.hadmatch && row < MAX_ROWS) {
            row++;
            openedbymatch[(size_t)row] = 1;
        }
        if (test)
            rows.match[(size_t)row] = (int)i;
        if ((t.rules & TAGRULE_OPTION) && row < MAX_ROWS)
            options.push_back({i, row});
        if ((t.rules & TAGRULE_ROW) && rows.at[(size_t)row] < 0)
            rows.at[(size_t)row] = t.at;
        if ((t.name == accepttag || t.name == refusetag) && !begun) {
            outsideexample(file, t);
        } else if (t.name == accepttag || t.name == refusetag) {
            // The example belongs to the box of its row; after a MATCH that opened an extra
            // row, to the box of the row that opened it.
            int box = row;
            while (box > 0 && box < MAX_ROWS && openedbymatch[(size_t)box] &&
                   (q->resp[box].style & STYLE_EXTRA))
                box--;
            if (box >= q->nresp || box >= MAX_ROWS) {
                finding(file, t.at, SEV_ERROR,
                        "%s after the last %s belongs to no text box: it is not tried",
                        tagtext(t.name, open).c_str(), tagtext(TAG_ENDROW, open).c_str());
                hint("put it before the %s of its row", tagtext(TAG_ENDROW, open).c_str());
            } else if (!(q->resp[box].style & STYLE_EDIT)) {
                finding(file, t.at, SEV_ERROR,
                        "%s stands in a row without a text box: it is not tried",
                        tagtext(t.name, open).c_str());
                hint("an example belongs in a text row (STYLE E) or a radio row with a text box "
                     "(STYLE SE or SEC), before its %s",
                     tagtext(TAG_ENDROW, open).c_str());
            } else if (t.text.find_last_not_of("\r\n") != std::string::npos &&
                       t.text.find_first_of("\r\n") < t.text.find_last_not_of("\r\n")) {
                // A text box holds one line: what a learner can type is not this text.
                finding(file, textplace(t), SEV_ERROR,
                        "%s '%s' holds a line break, which a text box does not take: it is not "
                        "tried",
                        t.name.c_str(), shown(t.text, 60).c_str());
                hint("give each answer its own %s tag", tagtext(t.name, open).c_str());
            } else {
                examples.push_back({i, box});
            }
        }
        if (pending >= 0 && seen[(size_t)pending].row != row)
            pending = -1;
        if (t.tag == TAG_CORRECT || t.tag == TAG_NUMERIC) {
            if (pending < 0)
                pending = (int)i;
        } else if (t.tag == TAG_STYLE) {
            int flags = texttostyle(t.text.c_str());
            if (flags == 0) {
                if (t.text.empty())
                    finding(file, t.at, SEV_ERROR,
                            "STYLE without letters gives no flags: the row is a label row");
                else
                    finding(file, t.textat, SEV_ERROR,
                            "STYLE '%s' gives no flags: the row is a label row",
                            shown(t.text, 20).c_str());
                const char *near = neareststyle(t.text);
                if (near)
                    hint("did you mean %s?", near);
                else
                    hint("STYLE letters are S, M, E, EN, SC, MC, SE, SEC or +");
            }
            if (pending >= 0) {
                const TagSeen &p = seen[(size_t)pending];
                finding(file, p.at, SEV_ERROR,
                        "%s before %s is lost: STYLE replaces the flags of the row",
                        tagtext(p.name, open).c_str(), tagtext(TAG_STYLE, open).c_str());
                hint("put %s after %s", tagtext(p.name, open).c_str(),
                     tagtext(TAG_STYLE, open).c_str());
                pending = -1;
            }
            if (openedbymatch[(size_t)row] && flags != STYLE_EXTRA) {
                finding(file, t.at, SEV_WARNING,
                        "STYLE after a second MATCH turns the extra row into a row of its own");
                hint("give the row's STYLE before its first MATCH");
            }
        }
        if ((t.rules & TAGRULE_ROW) && row >= q->nresp && !lost) {
            lost = 1;
            finding(file, t.at, SEV_ERROR,
                    "%s after the last %s goes to a row that is not counted",
                    tagtext(t.name, open).c_str(), tagtext(TAG_ENDROW, open).c_str());
            hint("close the row with %s", tagtext(TAG_ENDROW, open).c_str());
        }
        if (t.tag == TAG_MATCH) {
            int owner = row;
            while (owner > 0 && owner < MAX_ROWS && openedbymatch[(size_t)owner] &&
                   (q->resp[owner].style & STYLE_EXTRA))
                owner--;
            int rowoptions = row < q->nresp && owner < q->nresp ? testoptions(q, owner, row) : 0;
            checkmatch(file, t, rowoptions);
        }
        if (t.tag == TAG_NUMBER)
            checknumber(file, t);
        if (t.tag == TAG_MARK) {
            checkmark(file, t);
            if (row < MAX_ROWS)
                markat[(size_t)row] = (int)i;
        }
    }
    checkextramarks(file, q, markat);
    checktries(file, q, open);
    for (auto &o : options) {
        int box = o.second;
        while (box > 0 && box < MAX_ROWS && openedbymatch[(size_t)box] &&
               (q->resp[box].style & STYLE_EXTRA))
            box--;
        checkrowoption(file, q, seen[o.first], box, o.second);
    }
    if (q->nresp > 0) {
        checkshownanswers(file, q, rows, open);
        checkcharacters(file, q, rows);
        // A list that runs away would stop every example tried on the question.
        for (auto &e : examples)
            if (!runawaylist && !merged)  // merged questions: the examples meet the wrong rows
                tryexample(file, q, seen[e.first], e.second, rows);
    }

    if (!q->question || !*q->question) {
        finding(file, where, SEV_ERROR,
                "question without a %s identifier: no ASK can name it",
                tagtext(TAG_QUESTION, open).c_str());
    } else {
        auto first = ids->find(id);
        if (first != ids->end()) {
            finding(file, where, SEV_WARNING,
                    "identifier %s is used again: one ASK shows both questions", quoted.c_str());
            hint("the first question '%s' is on line %ld", shown(id, std::string::npos).c_str(),
                 lineof(file, first->second));
        } else {
            (*ids)[id] = where;
        }
    }
    if (q->nresp == 0) {
        if (!lost) {
            finding(file, where, SEV_ERROR, "%s has no rows", what.c_str());
            hint("close each row with %s", tagtext(TAG_ENDROW, open).c_str());
        }
        return;
    }
    int kind = q->resp[0].style & (STYLE_SINGLE | STYLE_MULTIPLE | STYLE_EDIT);
    if (!kind || (q->resp[0].style & STYLE_EXTRA)) {
        finding(file, where, SEV_ERROR,
                "the first row of %s has no kind: the question is not marked", what.c_str());
        hint("give the first row a STYLE of S, M or E");
    } else if (q->resp[0].style & STYLE_SINGLE) {
        int correct = 0;
        for (int i = 0; i < q->nresp; i++)
            if (q->resp[i].style & STYLE_CORRECT)
                correct = 1;
        if (!correct) {
            finding(file, where, SEV_ERROR, "%s is single-choice but has no correct row",
                    what.c_str());
            hint("mark the right choice with %sSC", tagtext(TAG_STYLE, open).c_str());
        }
    } else if (q->resp[0].style & STYLE_MULTIPLE) {
        int correct = 0;
        for (int i = 0; i < q->nresp && i < MAX_ROWS; i++)
            if ((q->resp[i].style & STYLE_MULTIPLE) && (q->resp[i].style & STYLE_CORRECT))
                correct = 1;
        if (!correct) {
            finding(file, where, SEV_ERROR,
                    "%s is multiple-choice but has no box marked correct: every answer gets the "
                    "full score",
                    what.c_str());
            hint("mark the boxes to tick with %sMC", tagtext(TAG_STYLE, open).c_str());
        }
    }
}

static void formatfault(int file, const std::string &message, int ateof)
{
    std::string stop = "nivaro stops with \"" + message + "\"";
    // In the bar form a '|' in a text starts a tag name that runs to the next '|': from there on
    // every tag is read out of step, and the file ends in a tag name. The stray '|' opened the
    // first tag name that holds a line break, which no tag name of the format does.
    const TagSeen *stray = NULL;
    if (lastevent == SCRIPT_OPEN && ateof && lastform == '|')
        for (size_t i = 0; i < seen.size() && !stray; i++)
            if (!seen[i].known && seen[i].name.find('\n') != std::string::npos)
                stray = &seen[i];
    if (stray) {
        const TagSeen *before = stray > &seen[0] ? stray - 1 : NULL;
        finding(file, stray->at, SEV_ERROR,
                "'|' in the text of %s starts a tag name, so the tags after it are read out of "
                "step and the file ends in a tag name; %s",
                before ? tagtext(before->name, '|').c_str() : "the question", stop.c_str());
        hint("%s", entityhint('|'));
    } else if (lastevent == SCRIPT_OPEN) {
        if (ateof)
            finding(file, lastopen, SEV_ERROR,
                    "tag name not closed before the end of the file; %s", stop.c_str());
        else
            finding(file, lastopen, SEV_ERROR, "tag name longer than %d characters; %s",
                    TAGNAME_MAX, stop.c_str());
        hint("%s", entityhint(lastform));
    } else if (lastevent == SCRIPT_NAME) {
        finding(file, lasttextat, SEV_ERROR, "text of %s longer than %d characters; %s",
                tagtext(lastname, lastform).c_str(), TEXT_MAX, stop.c_str());
    } else {
        finding(file, seen.empty() ? lastopen : seen.back().at, SEV_ERROR,
                "more than %d rows in one question (extra rows included); %s", MAX_ROWS,
                stop.c_str());
    }
}

// What checkscript found for each file, so that a script named by several pages is checked once.
static std::map<int, ScriptInfo> done;

void forgetfiles(void)
{
    done.clear();
    files.clear();
    findings.clear();
    checkingpage = -1;
}

const ScriptInfo *checkscript(int file)
{
    auto known = done.find(file);
    if (known != done.end())
        return &known->second;
    ScriptInfo &info = done[file];
    info.file = file;
    info.usable = 0;
    info.count = 0;
    const SourceFile &f = files[(size_t)file];
    const std::string &b = f.bytes;

    // A bar-form script must begin with '|' as its first byte, or it is read in the angle form.
    size_t lead = b.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (lead < b.size() && iswhite((unsigned char)b[lead]))
        lead++;
    if (lead > 0 && lead < b.size() && b[lead] == '|') {
        finding(file, 0, SEV_ERROR,
                "bar-form script does not begin with '|': nivaro reads it in the angle form");
        hint("remove the %zu byte%s before the first '|'", lead, lead == 1 ? "" : "s");
        return &info;
    }
    size_t crlf = b.find("\r\n");
    if (crlf != std::string::npos) {
        finding(file, (long)crlf, SEV_ERROR,
                "CR LF line ends: every text keeps a carriage return, so STYLE letters are not "
                "recognised and identifiers do not match");
        hint("save the script with LF line ends");
        return &info;
    }

    static TextStream script;
    TextStream *in = &script;
    int fd = openregular(f.path.c_str());
    if (fd >= 0)
        textopenfd(in, fd);
    if (fd < 0) {
        finding(file, -1, SEV_ERROR, "cannot open the script");
        return &info;
    }
    hooks.scripthook = watch;
    firstopen = -1;
    std::map<std::string, long> ids;
    int usable = 1;
    int count = 0;
    for (;;) {
        Question *q = &table[count];
        if (!q->resp)
            q->resp = tablerows[count];
        seen.clear();
        lastevent = 0;
        int complete = 0;
        std::string message;
        if (caught([&] { complete = scanscript(in, q); }, &message)) {
            if (count < MAX_QUESTIONS) {
                checkunknown(file, 0);
                formatfault(file, message, in->ateof);
            }
            usable = count >= MAX_QUESTIONS;
            break;
        }
        if (count == MAX_QUESTIONS) {
            if (complete)
                finding(file, seen[0].at, SEV_ERROR,
                        "more than %d questions: this one and those after it are not read",
                        MAX_QUESTIONS);
            break;
        }
        if (!complete) {
            checkunknown(file, 1);  // the question is dropped, but what was written wrong in it stays wrong
            // Tags that the loader skips (remarks, examples) after the last question drop
            // nothing.
            int begun = 0;
            for (const TagSeen &t : seen)
                begun |= t.known;
            for (const TagSeen &t : seen)
                if (!begun && (t.name == accepttag || t.name == refusetag))
                    outsideexample(file, t);
            if (begun) {
                finding(file, seen[0].at, SEV_ERROR,
                        "the file ends inside a question without %s: the question is dropped",
                        tagtext(TAG_ENDQUESTION, seen[0].open).c_str());
                hint("end it with %s", tagtext(TAG_ENDQUESTION, seen[0].open).c_str());
            }
            break;
        }
        checkquestion(file, q, &ids);
        if (q->question) {
            int textbox = 0;
            for (int r = 0; r < q->nresp && r < MAX_ROWS; r++)
                textbox |= (q->resp[r].style & STYLE_EDIT) && !(q->resp[r].style & STYLE_EXTRA);
            info.ids.push_back(q->question);
            info.textbox.push_back(textbox);
        }
        count++;
    }
    hooks.scripthook = NULL;
    close(fd);

    if (firstopen < 0) {
        finding(file, -1, SEV_WARNING, "the script holds no tag and so no question");
    } else if (firstopen > 0 && looksliketag(b.substr(0, (size_t)firstopen))) {
        finding(file, 0, SEV_WARNING,
                "text before the first tag is skipped, and it holds what looks like a tag");
        hint("a tag begins with '<'; a remark there may hold no tag name written as a tag");
    }
    info.usable = usable;
    info.count = count;
    info.lostids = lostids;
    lostids.clear();
    return &info;
}
