// checkpage.cpp: checking a tutorial page (.htm, .html) with the program's own page reader.
//
// The page is read as a PageStream over the whole file in memory, so that the stream's position
// is the byte offset of what was read. Directive names are read with readdirectivename and
// looked up in the program's directive table, parameters are read with getparamvalue, and the
// text of a directive without parameters is skipped with skipdirective, exactly as the page
// reader does. The checker then follows what the directives do: sections and notes counted,
// the question script that QUIZ names checked and its identifiers compared with those of ASK.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "../pages/pages.h"
#include "../request/request.h"
#include "check.h"

// A directive and the parameters its handler reads, as the program's directive table gives
// them (directiveparams). Directives without parameters discard the rest of their text up
// to '}'.
struct DirectiveParams {
    const char *name;
    int takesparams;
    const char *const *params;  // names compared without regard to case; null-ended
};

static std::vector<DirectiveParams> directiveparamlist;
static std::vector<const char *> directivenames;

static const DirectiveParams *finddirective(const char *name)
{
    for (const DirectiveParams &p : directiveparamlist)
        if (strcmp(p.name, name) == 0)
            return &p;
    return NULL;
}

int initpagecheck(void)
{
    const char *name;
    for (int i = 0; (name = directivename(i)) != NULL; i++) {
        const char *const *params = directiveparams(i);
        directiveparamlist.push_back({name, params[0] != NULL, params});
        directivenames.push_back(name);
    }
    return 1;
}

struct Param {
    std::string name, value;
    long at;       // offset of the name
    long valueat;  // offset of the value
    int end;       // the character that ended it
};

// A stretch of a page that the browser does not show as text: an HTML comment, a script or a
// style sheet. Directives there still run, but a brace word that is none stays unseen.
struct Unshown {
    long from, to;     // from its '<' up to the end of what closes it
    const char *what;
};

// Whether an element named `tag` opens at offset i: '<', the name in any case, then the end of
// the name.
static int opensat(const std::string &b, size_t i, const char *tag)
{
    size_t n = strlen(tag);
    if (i + 1 + n > b.size() || strncasecmp(b.c_str() + i + 1, tag, n) != 0)
        return 0;
    if (i + 1 + n == b.size())
        return 1;
    unsigned char c = (unsigned char)b[i + 1 + n];
    return isspace(c) || c == '>' || c == '/';
}

static std::vector<Unshown> unshownparts(const std::string &b)
{
    static const struct {
        const char *tag, *what;
    } elements[] = {{"script", "script"}, {"style", "style sheet"}};
    std::vector<Unshown> parts;
    size_t i = 0;
    while ((i = b.find('<', i)) != std::string::npos) {
        size_t end = std::string::npos;
        const char *what = NULL;
        if (b.compare(i, 4, "<!--") == 0) {
            end = b.find("-->", i + 4);
            end = end == std::string::npos ? b.size() : end + 3;
            what = "comment";
        } else {
            for (auto &e : elements) {
                if (!opensat(b, i, e.tag))
                    continue;
                // The element ends at its closing tag, whatever stands between.
                size_t n = strlen(e.tag);
                end = b.size();
                for (size_t j = b.find("</", i + 1); j != std::string::npos; j = b.find("</", j + 2))
                    if (j + 2 + n <= b.size() && strncasecmp(b.c_str() + j + 2, e.tag, n) == 0) {
                        end = j + 2 + n;
                        break;
                    }
                what = e.what;
                break;
            }
        }
        if (!what) {
            i++;
            continue;
        }
        parts.push_back({(long)i, (long)end, what});
        i = end;
    }
    return parts;
}

// The state of a page as the directives leave it.
struct PageCheck {
    int file;
    std::string dir;   // directory of the page with its '/', where its scripts lie; "" for .
    int sawstart, sawend, sawquiz;
    int sections, notes, insection;
    int sectionasked;  // the open section holds an ASK that asks questions
    std::string quiz;                 // the script QUIZ named last
    const ScriptInfo *quizscript;     // its check, null when it does not exist
    const ScriptInfo *loaded;         // the script the first ASK loaded, once it held questions
    std::string loadedname;
    long askoutside;  // the first ASK outside a section since a section last ended; -1: none
    long typedat;     // the first NOTES, or ASK of a question with a text box; -1: none
    const char *typedwhat;  // what stands there
    std::vector<Unshown> unshown;  // comments, scripts and style sheets, in page order
    size_t nextunshown;            // the first of them that does not end before what is read
};

// What unshown stretch the offset lies in, or null. Offsets are asked for in increasing order.
static const char *unshownat(PageCheck *pc, long at)
{
    while (pc->nextunshown < pc->unshown.size() && pc->unshown[pc->nextunshown].to <= at)
        pc->nextunshown++;
    if (pc->nextunshown < pc->unshown.size() && pc->unshown[pc->nextunshown].from <= at)
        return pc->unshown[pc->nextunshown].what;
    return NULL;
}

static int iswordonly(const char *name)
{
    if (!*name)
        return 0;
    for (const char *p = name; *p; p++)
        if (!isalpha((unsigned char)*p))
            return 0;
    return 1;
}

static int iscapitals(const char *name)
{
    for (const char *p = name; *p; p++)
        if (!isupper((unsigned char)*p))
            return 0;
    return 1;
}

// A brace word that is no directive: a misspelt one when it is near a directive or written all
// in capitals (as the directives that do something are), which learners then see as page text.
// A single capital in braces ({A}, a set) is taken for page text. In a comment, a script or a
// style sheet learners do not see it: one near a directive is a warning there, capitals alone
// are left alone.
static void notadirective(PageCheck *pc, const char *name, long at)
{
    if (!iswordonly(name) || strlen(name) > 20)
        return;
    const char *near = nearest(name, directivenames.data(), (int)directivenames.size());
    const char *in = unshownat(pc, at);
    char fate[64];
    int n = in ? snprintf(fate, sizeof fate, "it is left in the %s as it stands", in)
               : snprintf(fate, sizeof fate, "it is shown as page text");
    if (n < 0 || (size_t)n >= sizeof fate)
        return;
    int severity = in ? SEV_WARNING : SEV_ERROR;
    if (near && strcasecmp(near, name) == 0)
        finding(pc->file, at, severity,
                "'{%s' is not a directive: directive names are case-sensitive; %s", name, fate);
    else if (near || (!in && strlen(name) > 1 && iscapitals(name)))
        finding(pc->file, at, severity, "'{%s' is not a directive; %s", name, fate);
    else
        return;
    if (near)
        hint("did you mean {%s}?", near);
    else
        hint("write the brace as &#123; to show the word in braces");
}

// The offset where the next parameter begins: past white space and commas from `from`.
static long paramstart(const std::string &b, long from)
{
    while (from < (long)b.size() && (iswhite((unsigned char)b[(size_t)from]) || b[(size_t)from] == ','))
        from++;
    return from;
}

// The value that stands after the '=' at offset eq, blanks skipped, as the author wrote it: a
// quoted value with its quotes (up to the closing one, or to the end of the directive when it
// is missing), a bare one up to a blank, a comma or '}'.
static std::string writtenvalue(const std::string &b, long eq)
{
    size_t p = (size_t)eq + 1;
    while (p < b.size() && iswhite((unsigned char)b[p]))
        p++;
    size_t end = p;
    if (p < b.size() && (b[p] == '\'' || b[p] == '"')) {
        size_t close = b.find(b[p], p + 1);
        size_t brace = b.find('}', p + 1);
        end = close != std::string::npos && (brace == std::string::npos || close < brace)
                  ? close + 1
                  : brace != std::string::npos ? brace : b.size();
    } else {
        while (end < b.size() && !iswhite((unsigned char)b[end]) && b[end] != ',' &&
               b[end] != '}')
            end++;
    }
    return b.substr(p, end - p);
}

static void checkparams(PageCheck *pc, const DirectiveParams *d, const std::vector<Param> &params)
{
    int file = pc->file;
    const std::string &b = files[(size_t)file].bytes;
    const size_t full = std::string::npos;  // hints show what to write in full
    for (size_t i = 0; i < params.size(); i++) {
        const Param &p = params[i];
        if (p.name[0] == '=') {
            std::string before = i > 0 ? params[i - 1].name : "";
            finding(file, p.at, SEV_ERROR,
                    "blank before '=': %s reads the parameter %s without a value", d->name,
                    before.empty() ? "before it" : ("'" + shown(before, 30) + "'").c_str());
            hint("write %s=%s", shown(before, full).c_str(),
                 shown(writtenvalue(b, p.at), full).c_str());
            return;  // what follows is read out of step
        }
        if (!p.value.empty() && iswhite((unsigned char)p.value[0])) {
            finding(file, p.valueat, SEV_ERROR,
                    "blank after '=': the value of %s begins with it", shown(p.name, 30).c_str());
            hint("write %s=%s", shown(p.name, full).c_str(),
                 shown(writtenvalue(b, p.valueat - 1), full).c_str());
            return;
        }
        int known = 0;
        int count = 0;
        for (const char *const *n = d->params; *n; n++, count++)
            known |= strcasecmp(*n, p.name.c_str()) == 0;
        if (known)
            continue;
        // Words after a value written without quotes: the value ended at the first blank.
        if (p.value.empty() && i > 0 && !params[i - 1].value.empty() && params[i - 1].end != ',' &&
            b[(size_t)params[i - 1].valueat - 1] == '=') {
            size_t last = i;
            while (last + 1 < params.size() && params[last + 1].value.empty() &&
                   params[last].end != ',')
                last++;
            const Param &v = params[i - 1];
            size_t end = params[last].at + params[last].name.size();
            std::string whole = b.substr((size_t)v.valueat, end - (size_t)v.valueat);
            finding(file, p.at, SEV_ERROR,
                    "the value of %s ends at the first blank: '%s' is read as %s",
                    shown(v.name, 30).c_str(),
                    shown(b.substr((size_t)p.at, end - (size_t)p.at), 40).c_str(),
                    last > i ? "parameters of their own" : "a parameter of its own");
            hint("quote a value that holds blanks: %s='%s'", shown(v.name, full).c_str(),
                 shown(whole, full).c_str());
            i = last;
            continue;
        }
        finding(file, p.at, SEV_ERROR, "unknown parameter '%s' of %s is ignored",
                shown(p.name, 30).c_str(), d->name);
        const char *near = nearest(p.name.c_str(), d->params, count);
        if (near)
            hint("did you mean %s?", near);
        else if (count == 1)
            hint("%s takes the parameter %s", d->name, d->params[0]);
        else {
            std::string list;
            for (int k = 0; k < count; k++)
                list += std::string(k == 0 ? "" : k == count - 1 ? " and " : ", ") + d->params[k];
            hint("%s takes the parameters %s", d->name, list.c_str());
        }
    }
}

std::string scriptdir;
int scriptdirset = 0;

// The path of a quiz's script as the program builds it in the tutorial directory:
// <dir>/<name>.qsc, with every ".." of the name made "__". The directory is the one given with
// --tutorial (the program reads every script from the top of its tutorial directory, also for a
// page in a sub-directory), or else the page's own.
static std::string scriptpath(const PageCheck *pc, const std::string &name)
{
    char zapped[NAME_SIZE];
    snprintf(zapped, sizeof zapped, "%s", name.c_str());
    zapdots(zapped);
    return (scriptdirset ? scriptdir : pc->dir) + zapped + ".qsc";
}

static void doquizcheck(PageCheck *pc, long at, const std::vector<Param> &params)
{
    const Param *quiz = NULL;
    for (const Param &p : params)
        if (strcasecmp(p.name.c_str(), PARAM_QUIZ) == 0)
            quiz = &p;
    if (!quiz) {
        finding(pc->file, at, SEV_WARNING,
                "{QUIZ} without Quiz=: the script named by the request is used");
        hint("write {QUIZ Quiz=name} for the script name.qsc beside the page");
        return;
    }
    if (pc->sawquiz && pc->loaded && quiz->value != pc->loadedname) {
        finding(pc->file, quiz->valueat, SEV_WARNING,
                "the questions of '%s' are already loaded: the ASKs below still use them",
                shown(pc->loadedname, 40).c_str());
        hint("a page uses one question script");
    }
    pc->sawquiz = 1;
    pc->quiz = quiz->value;
    pc->quizscript = NULL;
    std::string path = scriptpath(pc, quiz->value);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        finding(pc->file, quiz->valueat, SEV_ERROR, "question script %s does not exist",
                shown(path, 80).c_str());
        return;
    }
    std::string why;
    int file = addfile(path, &why);
    if (file < 0) {
        finding(pc->file, quiz->valueat, SEV_ERROR, "question script %s cannot be read: %s",
                shown(path, 80).c_str(), why.c_str());
        return;
    }
    pc->quizscript = checkscript(file);
}

// Returns the number of questions the ASK asks for: that many are counted for the section's
// end, found in the script or not.
static int doaskcheck(PageCheck *pc, long at, const std::vector<Param> &params)
{
    int file = pc->file;
    if (!pc->sawquiz) {
        finding(file, at, SEV_ERROR, "{ASK} before any {QUIZ}: no question script is named");
        hint("put {QUIZ Quiz=name} above the first ASK of the page");
    }
    std::vector<const Param *> numbers;
    const Param *pick = NULL;
    for (const Param &p : params) {
        if (strcasecmp(p.name.c_str(), PARAM_NUMBER) == 0)
            numbers.push_back(&p);
        else if (strcasecmp(p.name.c_str(), PARAM_PICK) == 0)
            pick = &p;
    }
    int listed = (int)numbers.size();
    if (listed == 0)
        finding(file, at, SEV_WARNING, "{ASK} names no question");
    if (listed > PICK_MAX)
        finding(file, numbers[PICK_MAX]->at, SEV_WARNING,
                "more than %d questions listed: those after the %dth are ignored", PICK_MAX,
                PICK_MAX);
    if (listed > PICK_MAX)
        listed = PICK_MAX;
    int asked = listed;
    if (pick) {
        int n = readint(pick->value.c_str());
        if (n < 0)
            asked = 0;
        else if (n > 0 && n < listed)
            asked = n;
        const char *p = pick->value.c_str();
        while (iswhite((unsigned char)*p) || *p == '+' || *p == '-')
            p++;
        if (!isdigit((unsigned char)*p))
            finding(file, pick->valueat, SEV_WARNING,
                    "Pick '%s' is not a number: the questions are asked in the listed order",
                    shown(pick->value, 20).c_str());
        else if (n < 0)
            finding(file, pick->valueat, SEV_WARNING, "Pick below 0: no question is asked");
        else if (n > listed && listed > 0) {
            finding(file, pick->valueat, SEV_WARNING,
                    "Pick=%d is larger than the %d listed question%s: all are asked in random "
                    "order",
                    n, listed, listed == 1 ? "" : "s");
            hint("write Pick=%d", listed);
        } else if (n > 0 && n < listed) {
            finding(file, pick->valueat, SEV_WARNING,
                    "Pick=%d asks only the first %d of the %d listed questions; the others are "
                    "never asked",
                    n, n, listed);
            hint("Pick shuffles the listed questions, it does not choose among them");
        }
    }

    // The first ASK loads the script QUIZ named (again at every ASK while it held none).
    if (!pc->loaded && pc->quizscript && pc->quizscript->usable && pc->quizscript->count > 0) {
        pc->loaded = pc->quizscript;
        pc->loadedname = pc->quiz;
    }
    const ScriptInfo *s = pc->loaded ? pc->loaded : pc->quizscript;
    if (!s || !s->usable)
        return asked;
    for (int i = 0; i < listed; i++) {
        const Param *p = numbers[(size_t)i];
        int found = 0;
        for (size_t k = 0; k < s->ids.size(); k++) {
            if (s->ids[k] != p->value)
                continue;
            found = 1;
            if (s->textbox[k] && i < asked && pc->typedat < 0) {
                pc->typedat = at;
                pc->typedwhat = "a question with a text box";
            }
        }
        if (found)
            continue;
        int lost = 0;
        for (const auto &l : s->lostids) {
            if (l.first != p->value || lost)
                continue;
            lost = 1;
            finding(file, p->valueat, SEV_ERROR,
                    "no question '%s' in %s: that question is not closed with ENDQUESTION, so "
                    "the QUESTION on line %ld inside it replaced its identifier",
                    shown(p->value, 40).c_str(), files[(size_t)s->file].path.c_str(), l.second);
        }
        if (lost)
            continue;
        finding(file, p->valueat, SEV_ERROR, "no question '%s' in %s",
                shown(p->value, 40).c_str(), files[(size_t)s->file].path.c_str());
        std::vector<const char *> ids;
        for (const std::string &id : s->ids)
            ids.push_back(id.c_str());
        const char *near = nearest(p->value.c_str(), ids.data(), (int)ids.size());
        if (near)
            hint("did you mean %s?", near);
    }
    return asked;
}

// Whether the page declares its character set: a meta tag that names a charset.
static int declarescharset(const std::string &b)
{
    std::string lower(b);
    for (char &c : lower)
        c = (char)tolower((unsigned char)c);
    for (size_t at = lower.find("<meta"); at != std::string::npos;
         at = lower.find("<meta", at + 1)) {
        size_t end = lower.find('>', at);
        size_t cs = lower.find("charset", at);
        if (cs != std::string::npos && (end == std::string::npos || cs < end))
            return 1;
    }
    return 0;
}

// Where text occurs in the page, its letters compared without regard to case; -1: nowhere.
static long findnocase(const std::string &b, const char *text, size_t from = 0)
{
    size_t n = strlen(text);
    for (size_t i = from; i + n <= b.size(); i++)
        if (strncasecmp(b.c_str() + i, text, n) == 0)
            return (long)i;
    return -1;
}

// Whether the page declares a viewport: a meta tag named viewport.
static int declaresviewport(const std::string &b)
{
    for (long at = findnocase(b, "<meta"); at >= 0; at = findnocase(b, "<meta", (size_t)at + 1)) {
        size_t end = b.find('>', (size_t)at);
        long v = findnocase(b, "viewport", (size_t)at);
        if (v >= 0 && (end == std::string::npos || (size_t)v < end))
            return 1;
    }
    return 0;
}

// The value of a link's tutorial field, decoded as a form field is; empty when the address is
// no link to the program with such a field. Sets *nameat to the name's offset in the address.
static std::string linkedtutorial(const std::string &href, size_t *nameat)
{
    size_t query = href.find('?');
    if (query == std::string::npos)
        return "";
    std::string path = href.substr(0, query);
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const char *program = strrchr(cgipath, '/');
    program = program ? program + 1 : cgipath;
    if (!path.empty() && last != program)
        return "";  // an address of another program or page
    for (size_t at = query; at < href.size();) {
        size_t start = at + 1;
        if (href.compare(start, 4, "amp;") == 0)
            start += 4;
        size_t end = href.find_first_of("&#", start);
        if (end == std::string::npos)
            end = href.size();
        if (href.compare(start, 9, "tutorial=") == 0) {
            *nameat = start + 9;
            std::string name;
            for (size_t i = start + 9; i < end; i++) {
                if (href[i] == '+') {
                    name += ' ';
                } else if (href[i] == '%' && i + 2 < end && isxdigit((unsigned char)href[i + 1]) &&
                           isxdigit((unsigned char)href[i + 2])) {
                    name += (char)strtol(href.substr(i + 1, 2).c_str(), NULL, 16);
                    i += 2;
                } else {
                    name += href[i];
                }
            }
            return name;
        }
        if (end >= href.size() || href[end] == '#')
            break;
        at = end;
    }
    return "";
}

// Links to tutorial pages through the program (href="...nivaro?tutorial=NAME", or a relative
// "?tutorial=NAME") whose page does not exist.
static void checklinks(PageCheck *pc)
{
    const std::string &b = files[(size_t)pc->file].bytes;
    for (long at = findnocase(b, "href"); at >= 0; at = findnocase(b, "href", (size_t)at + 4)) {
        size_t p = (size_t)at + 4;
        while (p < b.size() && iswhite((unsigned char)b[p]))
            p++;
        if (p >= b.size() || b[p] != '=')
            continue;
        p++;
        while (p < b.size() && iswhite((unsigned char)b[p]))
            p++;
        size_t start = p, end;
        if (p < b.size() && (b[p] == '"' || b[p] == '\'')) {
            start = p + 1;
            end = b.find(b[p], start);
        } else {
            end = b.find_first_of(" \t\r\n>", p);
        }
        if (end == std::string::npos)
            end = b.size();
        size_t nameat = 0;
        std::string name = linkedtutorial(b.substr(start, end - start), &nameat);
        if (name.empty())
            continue;
        std::string path = (scriptdirset ? scriptdir : pc->dir) + name;
        if (name.find('.') == std::string::npos)
            path += ".htm";
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            continue;
        finding(pc->file, (long)(start + nameat), SEV_WARNING,
                "link to the tutorial page '%s', which does not exist: %s",
                shown(name, 40).c_str(), path.c_str());
    }
}

static PageStream pagetext;

void checkpage(int file)
{
    PageCheck pc = {};
    pc.file = file;
    pc.askoutside = -1;
    pc.typedat = -1;
    const std::string &b = files[(size_t)file].bytes;
    const std::string &path = files[(size_t)file].path;
    size_t slash = path.rfind('/');
    pc.dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);

    pc.unshown = unshownparts(b);
    pageopentext(&pagetext, b.data(), b.size());
    for (;;) {
        int c = pagegetc(&pagetext);
        if (c == PAGE_EOF)
            break;
        if (c != '{')
            continue;
        long at = (long)pagetext.pos - 1;
        char name[NAME_SIZE];
        int len;
        int term = readdirectivename(&pagetext, name, &len);
        const DirectiveParams *d = finddirective(name);
        if (!d) {
            notadirective(&pc, name, at);
            continue;
        }

        std::vector<Param> params;
        int closed;
        long from = (long)pagetext.pos;
        if (d->takesparams) {
            char pname[NAME_SIZE], pvalue[NAME_SIZE];
            c = term;
            while (c != '}' && c != PAGE_EOF) {
                long start = paramstart(b, (long)pagetext.pos);
                c = getparamvalue(&pagetext, pname, pvalue);
                if (!pname[0])
                    continue;
                Param p;
                p.name = pname;
                p.value = pvalue;
                p.at = start;
                p.valueat = start + (long)p.name.size() + 1;
                if (p.valueat < (long)b.size() && (b[(size_t)p.valueat - 1] == '=') &&
                    (b[(size_t)p.valueat] == '\'' || b[(size_t)p.valueat] == '"'))
                    p.valueat++;
                p.end = c;
                params.push_back(p);
            }
            closed = c == '}';
        } else {
            skipdirective(&pagetext, term);
            closed = term == '}' || (term != PAGE_EOF && (long)pagetext.pos > from &&
                                     b[pagetext.pos - 1] == '}');
        }
        long to = (long)pagetext.pos - (closed && (long)pagetext.pos > from ? 1 : 0);
        std::string rest = to > from ? b.substr((size_t)from, (size_t)(to - from)) : "";
        int blank = 1;
        for (char r : rest)
            blank &= iswhite((unsigned char)r);
        int runaway = !closed || rest.find('{') != std::string::npos ||
                      (!d->takesparams && rest.find('\n') != std::string::npos && !blank);
        if (d->takesparams && !runaway)
            for (const Param &p : params)
                runaway |= p.name.find('<') != std::string::npos;
        if (runaway) {
            if (!closed && blank)
                finding(file, at, SEV_WARNING, "{%s has no closing '}'", name);
            else if (!closed)
                finding(file, at, SEV_ERROR,
                        "{%s has no closing '}': the rest of the page is read as its text",
                        name);
            else {
                long line = (long)(std::upper_bound(files[(size_t)file].linestarts.begin(),
                                                    files[(size_t)file].linestarts.end(),
                                                    to) -
                                   files[(size_t)file].linestarts.begin());
                finding(file, at, SEV_ERROR,
                        "{%s has no closing '}': the text up to the '}' on line %ld is read as "
                        "its text",
                        name, line);
            }
            hint("end the directive with '}'");
        } else if (!d->takesparams && !blank) {
            finding(file, from, SEV_WARNING, "%s takes no parameters: '%s' is ignored", name,
                    shown(rest, 40).c_str());
        } else if (d->takesparams) {
            checkparams(&pc, d, params);
        }

        if (strcmp(name, "START") == 0) {
            pc.sawstart = 1;
            for (const Param &p : params)
                if (strcasecmp(p.name.c_str(), PARAM_LANGUAGE) == 0 &&
                    findlanguage(p.value.c_str()) < 0) {
                    finding(file, p.valueat, SEV_WARNING,
                            "no translation of the language '%s': the program's texts on this "
                            "page are English",
                            shown(p.value, 40).c_str());
                    hint("the languages there are: %s", languagelist());
                }
        } else if (strcmp(name, "END") == 0) {
            pc.sawend = 1;
        } else if (strcmp(name, "SECTION") == 0) {
            if (pc.askoutside >= 0 && !pc.insection) {
                // The ASK counted its questions, and nothing reset the count before this
                // section's end looks at it.
                if (pc.sections == 0)
                    finding(file, pc.askoutside, SEV_ERROR,
                            "{ASK} before the first {SECTION}: once its questions are answered, "
                            "section 1 ends without its button");
                else
                    finding(file, pc.askoutside, SEV_ERROR,
                            "{ASK} outside a section: once its questions are answered, section "
                            "%d ends without its button",
                            pc.sections + 1);
                hint("put the ASK inside a section, between {SECTION} and {ENDSECTION}");
            }
            pc.askoutside = -1;
            if (++pc.sections == MAX_SECTIONS)
                finding(file, at, SEV_ERROR, "more than %d sections on one page",
                        MAX_SECTIONS - 1);
            pc.insection = 1;
            pc.sectionasked = 0;
        } else if (strcmp(name, "ENDSECTION") == 0) {
            for (const Param &p : params)
                if (pc.insection && pc.sectionasked && strcasecmp(p.name.c_str(), "Prompt") == 0) {
                    finding(file, p.at, SEV_WARNING,
                            "the Prompt of this {ENDSECTION} is never shown: a section that asks "
                            "questions ends with the quiz's button, and once they are answered "
                            "it ends without one");
                    hint("leave the Prompt out, or end the section before its questions");
                }
            if (!pc.insection)
                finding(file, at, SEV_WARNING,
                        "{ENDSECTION} without an open {SECTION}: it closes section %d",
                        pc.sections);
            pc.insection = 0;
            pc.askoutside = -1;
        } else if (strcmp(name, "NOTES") == 0) {
            if (++pc.notes == MAX_NOTES)
                finding(file, at, SEV_ERROR, "more than %d note boxes on one page",
                        MAX_NOTES - 1);
            if (pc.typedat < 0) {
                pc.typedat = at;
                pc.typedwhat = "a note box";
            }
        } else if (strcmp(name, "QUIZ") == 0) {
            doquizcheck(&pc, at, params);
        } else if (strcmp(name, "ASK") == 0) {
            int asked = doaskcheck(&pc, at, params);
            if (pc.insection && asked > 0)
                pc.sectionasked = 1;
            if (!pc.insection)
                pc.askoutside = asked == 0 ? -1 : pc.askoutside >= 0 ? pc.askoutside : at;
        }
    }
    if (pc.typedat >= 0 && !declarescharset(b)) {
        finding(file, pc.typedat, SEV_WARNING,
                "the page has %s but declares no character set: what the learner types beyond "
                "ASCII comes back as &#...; entities",
                pc.typedwhat);
        hint("declare one in the head of the page: <meta charset=\"utf-8\">");
    }
    long head = findnocase(b, "<head");
    if (head >= 0 && !declaresviewport(b)) {
        finding(file, head, SEV_WARNING,
                "the page declares no viewport: phones lay it out 980 pixels wide and shrink it "
                "to fit");
        hint("declare one in the head of the page: <meta name=\"viewport\" "
             "content=\"width=device-width, initial-scale=1\">");
    }
    checklinks(&pc);
    if (!pc.sawstart) {
        finding(file, -1, SEV_ERROR, "the page has no {START}: it opens no form");
        hint("put {START} just inside the body");
    }
    if (!pc.sawend) {
        finding(file, (long)b.size(), SEV_ERROR,
                "the page has no {END}: no Complete Tutorial button, and the form is not "
                "closed");
        hint("put {END} just before </body>");
    }
}
