// moodle.cpp: the Moodle XML reader. The document is read by expat, which decodes entities,
// character references, CDATA sections and the declared encoding as XML defines them, into a
// small tree of elements; the questions are then taken from the tree.
#include <expat.h>
#include <sodium.h>
#include <string.h>

#include <algorithm>

#include "import.h"

// Children are indexes into Tree.nodes and not pointers, because that vector moves its elements as
// it grows.
struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string text;          // the character data directly inside the element
    std::vector<int> children;
    long line, column;
};

// An entity that the reader does not read (an external one), at its place.
struct Unread {
    int question;  // the node of the question it stands in; -1: outside every question
    long line;
    std::string name;
};

struct Tree {
    std::vector<Node> nodes;
    std::vector<int> open;     // the elements not closed yet; -1 for markup inside a <text>
    int textnode;              // the <text> being read, -1 when none
    int depthfault;
    std::vector<Unread> unread;
};

// The root counts as one level, so the fault is set when a 65th element is open at once.
enum { MAX_DEPTH = 64 };

// An attribute value written back as markup.
static std::string quoted(const char *value)
{
    std::string out = "\"";
    for (const char *p = value; *p; p++) {
        if (*p == '&')
            out += "&amp;";
        else if (*p == '<')
            out += "&lt;";
        else if (*p == '"')
            out += "&quot;";
        else
            out += *p;
    }
    return out + "\"";
}

// An HTML element that has no end tag (<br/> is written <br>, as a page holds it).
static int voidelement(const char *name)
{
    static const char *const names[] = {"area", "base", "br", "col", "embed", "hr", "img",
                                        "input", "link", "meta", "source", "track", "wbr"};
    for (const char *n : names)
        if (strcmp(n, name) == 0)
            return 1;
    return 0;
}

// Returns 1 when the element is a node of the tree; markup inside a <text> (HTML written without
// CDATA, Speed of <b>light</b>) is kept in the text as it was written.
static int startelement(Tree *t, const XML_Char *name, const XML_Char **attrs)
{
    if (t->textnode >= 0) {
        std::string &text = t->nodes[(size_t)t->textnode].text;
        text += std::string("<") + name;
        for (int i = 0; attrs[i] && attrs[i + 1]; i += 2)
            text += std::string(" ") + attrs[i] + "=" + quoted(attrs[i + 1]);
        text += ">";
        t->open.push_back(-1);
        if (t->open.size() > MAX_DEPTH)
            t->depthfault = 1;
        return 0;
    }
    Node n;
    n.name = name;
    for (int i = 0; attrs[i] && attrs[i + 1]; i += 2)
        n.attrs.push_back({attrs[i], attrs[i + 1]});
    n.line = n.column = 0;
    int index = (int)t->nodes.size();
    if (!t->open.empty())
        t->nodes[(size_t)t->open.back()].children.push_back(index);
    t->nodes.push_back(n);
    t->open.push_back(index);
    if (n.name == "text")
        t->textnode = index;
    if (t->open.size() > MAX_DEPTH)
        t->depthfault = 1;
    return 1;
}

static void XMLCALL endelement(void *data, const XML_Char *name)
{
    Tree *t = (Tree *)data;
    if (t->open.empty())
        return;
    if (t->open.back() < 0 && !voidelement(name))
        t->nodes[(size_t)t->textnode].text += std::string("</") + name + ">";
    else if (t->open.back() == t->textnode)
        t->textnode = -1;
    t->open.pop_back();
}

static void XMLCALL characters(void *data, const XML_Char *s, int len)
{
    Tree *t = (Tree *)data;
    if (t->open.empty() || len <= 0)
        return;
    int at = t->open.back() < 0 ? t->textnode : t->open.back();
    t->nodes[(size_t)at].text.append(s, (size_t)len);
}

// The places of the elements: expat knows them while it reads, so the start handler's parser
// is kept here.
static XML_Parser current;
static void XMLCALL startplaced(void *data, const XML_Char *name, const XML_Char **attrs)
{
    Tree *t = (Tree *)data;
    if (!startelement(t, name, attrs))
        return;
    Node &n = t->nodes.back();
    n.line = (long)XML_GetCurrentLineNumber(current);
    n.column = (long)XML_GetCurrentColumnNumber(current) + 1;
}

// An entity that is not read stands as nothing: noted at its place, for a warning.
static void unread(Tree *t, const std::string &name)
{
    int question = -1;
    for (int o : t->open)
        if (o >= 0 && t->nodes[(size_t)o].name == "question")
            question = o;
    t->unread.push_back({question, (long)XML_GetCurrentLineNumber(current), name});
}

static int XMLCALL externalentity(XML_Parser p, const XML_Char *context, const XML_Char *base,
                                  const XML_Char *system, const XML_Char *pub)
{
    (void)base;
    (void)pub;
    std::string name = context ? context : "";
    unread((Tree *)XML_GetUserData(p), name.empty() ? std::string(system ? system : "") : name);
    return XML_STATUS_OK;
}

static void XMLCALL skippedentity(void *data, const XML_Char *name, int parameter)
{
    if (!parameter)
        unread((Tree *)data, name);
}

int looksxml(const std::string &bytes)
{
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0) {
        // UTF-16: a document whose first character after blanks is '<'.
        int little = bytes[0] == '\xFF';
        for (size_t k = 2; k + 1 < bytes.size(); k += 2) {
            unsigned char lo = (unsigned char)bytes[k + (little ? 0 : 1)];
            unsigned char hi = (unsigned char)bytes[k + (little ? 1 : 0)];
            if (hi == 0 && (lo == ' ' || lo == '\t' || lo == '\n' || lo == '\r'))
                continue;
            return hi == 0 && lo == '<';
        }
        return 0;
    }
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ||
                                bytes[i] == '\r'))
        i++;
    return bytes.compare(i, 5, "<?xml") == 0 || bytes.compare(i, 5, "<quiz") == 0;
}

static const Node *child(const Tree &t, const Node &n, const char *name)
{
    // Looks at direct children only and returns the first match. The pointer leads into t.nodes,
    // so it holds only while no node is added; it is used after parsing is done.
    for (int c : n.children)
        if (t.nodes[(size_t)c].name == name)
            return &t.nodes[(size_t)c];
    return NULL;
}

static std::string attr(const Node &n, const char *name)
{
    for (auto &a : n.attrs)
        if (a.first == name)
            return a.second;
    return "";
}

// The <text> of an element, as the element's format says.
static std::string textof(const Tree &t, const Node *n, BankQuestion *q)
{
    if (!n)
        return "";
    const Node *text = child(t, *n, "text");
    std::string s = text ? trim(text->text) : "";
    std::string format = attr(*n, "format");
    if (format == "" || format == "html")
        return s;
    if (format == "moodle_auto_format") {
        std::vector<std::string> dropped;
        std::string html = renderhtml(s, &dropped);
        if (!dropped.empty()) {
            std::string list;
            for (size_t i = 0; i < dropped.size(); i++)
                list += (i == 0 ? "" : i + 1 == dropped.size() ? " and " : ", ") + dropped[i];
            std::string what = "its text in Moodle's auto-format is written as HTML without " +
                               list + ", which a page must not run";
            if (std::find(q->dropped.begin(), q->dropped.end(), what) == q->dropped.end())
                q->dropped.push_back(what);
        }
        return html;
    }
    if (format == "markdown") {
        static const char note[] = "markdown text is written as plain text";
        int known = 0;
        for (auto &a : q->approximated)
            known |= a == note;
        if (!known)
            q->approximated.push_back(note);
    }
    return htmlescape(s);
}

static std::string plaintext(const Tree &t, const Node *n)
{
    if (!n)
        return "";
    const Node *text = child(t, *n, "text");
    // Some elements wrap their value in <text>, others such as <single> may hold it directly; both
    // forms are read.
    return text ? trim(text->text) : trim(n->text);
}

// The files a question embeds: every <file name=... path=... encoding="base64"> below it, and
// Moodle's old <image> with its <image_base64>. Their bytes are decoded with libsodium.
static int decodebase64(const std::string &text, std::string *bytes)
{
    bytes->assign(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    if (sodium_base642bin((unsigned char *)&(*bytes)[0], bytes->size(), text.data(), text.size(),
                          " \t\r\n", &len, NULL, sodium_base64_VARIANT_ORIGINAL) != 0)
        return 0;
    bytes->resize(len);
    return 1;
}

static void filesbelow(const Tree &t, const Node &n, std::vector<const Node *> *out)
{
    for (int c : n.children) {
        const Node &k = t.nodes[(size_t)c];
        if (k.name == "file")
            out->push_back(&k);
        else
            filesbelow(t, k, out);
    }
}

static int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A link's %XX escapes decoded.
static std::string urldecoded(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        int hi, lo;
        if (s[i] == '%' && i + 2 < s.size() &&
            (hi = hexdigit(s[i + 1])) >= 0 && (lo = hexdigit(s[i + 2])) >= 0) {
            out += (char)(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The links "@@PLUGINFILE@@/PATH" of the question's texts made placeholders of the files that
// the question embeds (FILE_LINK_BEGIN, index, FILE_LINK_END); a link to a file it does not
// hold, or a file that cannot be decoded, leaves the question out.
static void linkfiles(const Tree &t, const Node &n, BankQuestion *q)
{
    std::vector<const Node *> embedded;
    filesbelow(t, n, &embedded);
    std::vector<std::string> paths;  // "/" PATH NAME of each file of q->files
    for (const Node *f : embedded) {
        std::string name = attr(*f, "name"), path = attr(*f, "path");
        if (path.empty() || path[0] != '/')
            path = "/" + path;
        if (path.back() != '/')
            path += '/';
        BankFile file;
        file.name = name;
        if (attr(*f, "encoding") != "base64" || !decodebase64(f->text, &file.bytes)) {
            q->leftout = "its file '" + name + "' is not embedded in base64";
            return;
        }
        paths.push_back(path + name);
        q->files.push_back(file);
    }
    // Moodle's older form: one image of the question, appended to its text.
    const Node *image = child(t, n, "image"), *data = child(t, n, "image_base64");
    std::string imagename = image ? trim(image->text) : "";
    if (data && !trim(data->text).empty()) {
        BankFile file;
        size_t slash = imagename.rfind('/');
        file.name = imagename.empty() ? "image.png" : imagename.substr(slash + 1);
        if (!decodebase64(data->text, &file.bytes)) {
            q->leftout = "its image '" + file.name + "' is not embedded in base64";
            return;
        }
        q->files.push_back(file);
        paths.push_back("");
        q->text += std::string(" <img src=\"") + FILE_LINK_BEGIN +
                   std::to_string(q->files.size() - 1) + FILE_LINK_END + "\" alt=\"\">";
    } else if (!imagename.empty()) {
        if (imagename.compare(0, 7, "http://") != 0 && imagename.compare(0, 8, "https://") != 0) {
            q->leftout = "its image '" + imagename + "' is not in the bank (an <image> without "
                         "<image_base64>)";
            return;
        }
        q->text += " <img src=\"" + htmlescape(imagename) + "\" alt=\"\">";
    }
    static const char marker[] = "@@PLUGINFILE@@";
    auto relink = [&](std::string *text) {
        std::string out;
        size_t at = 0;
        for (;;) {
            size_t found = text->find(marker, at);
            if (found == std::string::npos)
                break;
            out += text->substr(at, found - at);
            // The link ends at the quote it began after, else at a blank or markup; what
            // follows a '?' or '#' in it (a ?time= of Moodle's) is no part of the file's name.
            size_t from = found + strlen(marker);
            char quote = found > 0 ? (*text)[found - 1] : 0;
            size_t end = quote == '"' || quote == '\'' ? text->find(quote, from)
                                                        : text->find_first_of("\"'<> \t\r\n)", from);
            if (end == std::string::npos)
                end = text->size();
            size_t name = text->find_first_of("?#", from);
            std::string path = urldecoded(text->substr(from, std::min(name, end) - from));
            size_t k = 0;
            while (k < paths.size() && paths[k] != path)
                k++;
            if (k == paths.size()) {
                if (q->leftout.empty())
                    q->leftout = "it links the file '" + path.substr(path.empty() ? 0 : 1) +
                                 "', which the bank does not hold";
                return;
            }
            out += FILE_LINK_BEGIN + std::to_string(k) + FILE_LINK_END;
            at = end;
        }
        out += text->substr(at);
        *text = out;
    };
    relink(&q->text);
    relink(&q->general);
    for (BankAnswer &a : q->answers) {
        relink(&a.text);
        relink(&a.feedback);
    }
}

static void readquestion(const Tree &t, const Node &n, BankQuestion *q)
{
    q->kind = KIND_OTHER;
    q->usecase = 0;
    q->line = n.line;
    q->column = n.column;
    std::string type = attr(n, "type");
    q->name = plaintext(t, child(t, n, "name"));
    q->text = textof(t, child(t, n, "questiontext"), q);
    q->general = textof(t, child(t, n, "generalfeedback"), q);
    if (type == "multichoice") {
        std::string single = trim(plaintext(t, child(t, n, "single")));
        q->kind = single == "false" || single == "0" ? KIND_MULTIPLE : KIND_SINGLE;
    } else if (type == "truefalse") {
        q->kind = KIND_TRUEFALSE;
    } else if (type == "shortanswer") {
        q->kind = KIND_SHORT;
        std::string u = trim(plaintext(t, child(t, n, "usecase")));
        q->usecase = u == "1" || u == "true";
    } else if (type == "numerical") {
        q->kind = KIND_NUMERICAL;
    } else {
        q->leftout = type.empty() ? "a question without a type"
                                  : "a question of type '" + type + "', which a script cannot mark";
        return;
    }
    int best = -1;
    std::vector<std::string> owntruefalse;  // the bank's own words for True and False
    for (int c : n.children) {
        const Node &a = t.nodes[(size_t)c];
        if (a.name != "answer")
            continue;
        BankAnswer b;
        b.correct = 0;
        b.num = NUM_NONE;
        b.value = b.second = 0;
        b.wildcard = 0;
        std::string fraction = attr(a, "fraction");
        if (fraction.empty())
            fraction = "0";
        if (!readdouble(fraction, &b.fraction) || b.fraction < -100 || b.fraction > 100) {
            q->leftout = "an answer whose fraction '" + fraction + "' is not from -100 to 100";
            q->line = a.line;
            q->column = a.column;
            return;
        }
        if (q->kind == KIND_SHORT || q->kind == KIND_NUMERICAL) {
            b.text = plaintext(t, &a);
        } else {
            b.text = textof(t, &a, q);
        }
        b.feedback = textof(t, child(t, a, "feedback"), q);
        if (q->kind == KIND_NUMERICAL) {
            b.num = NUM_TOLERANCE;
            std::string tol = plaintext(t, child(t, a, "tolerance"));
            if (b.text == "*") {
                b.wildcard = 1;
            } else if (!readdouble(b.text, &b.value) ||
                       (!tol.empty() && !readdouble(tol, &b.second))) {
                q->leftout = "the answer '" + b.text + "' or its tolerance is not a number";
                q->line = a.line;
                q->column = a.column;
                return;
            }
            if (b.second < 0)
                b.second = -b.second;
        }
        if (q->kind == KIND_TRUEFALSE) {
            // The right row is the one of full credit, whatever its words; they are True and
            // False however they are spelt, the bank's own words where it has others (Vrai,
            // Faux), and by their order where it has none.
            std::string word = trim(plaintext(t, &a)), lower = word;
            for (char &ch : lower)
                ch = (char)(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
            if (lower == "true" || lower == "false") {
                b.text = lower == "true" ? "True" : "False";
            } else if (word.empty()) {
                b.text = q->answers.empty() ? "True" : "False";
            } else {
                b.text = htmlescape(word);
                owntruefalse.push_back(word);
            }
        }
        if (best < 0 || b.fraction > q->answers[(size_t)best].fraction)
            best = (int)q->answers.size();
        q->answers.push_back(b);
    }
    if (!owntruefalse.empty()) {
        std::string words;
        for (size_t i = 0; i < owntruefalse.size(); i++)
            words += (i ? ", '" : "'") + owntruefalse[i] + "'";
        q->dropped.push_back("the choices are written in the bank's words " + words +
                             ", not as True and False");
    }
    if (q->kind == KIND_SINGLE || q->kind == KIND_TRUEFALSE) {
        if (best >= 0 && q->answers[(size_t)best].fraction > 0)
            q->answers[(size_t)best].correct = 1;
    } else if (q->kind == KIND_MULTIPLE) {
        for (auto &b : q->answers)
            b.correct = b.fraction > 0;
    }
    // Hints are what a multiple-try question shows after each miss: each one is another try.
    for (int c : n.children) {
        const Node &h = t.nodes[(size_t)c];
        if (h.name == "hint")
            q->hints.push_back(textof(t, &h, q));
    }
    std::string penalty = trim(plaintext(t, child(t, n, "penalty")));
    if (!penalty.empty() && (!readdouble(penalty, &q->penalty) || q->penalty < 0 || q->penalty > 1))
        q->penalty = 0;
    if (q->kind == KIND_NUMERICAL && child(t, n, "units")) {
        const Node *units = child(t, n, "units");
        if (!units->children.empty())
            q->approximated.push_back("the units are left out: the number alone is accepted");
    }
    if (q->leftout.empty())
        linkfiles(t, n, q);
    // What Moodle holds beyond the marks and texts, which a script does not carry: said in one
    // warning, so that a teacher knows what to do by hand.
    // (Hints and the penalty are carried, as TRIES, HINT and PENALTY, above; a penalty without
    // hints plays no part, since such a question takes one try.)
    std::vector<std::string> what;
    double number;
    std::string grade = plaintext(t, child(t, n, "defaultgrade"));
    if (readdouble(grade, &number) && number != 1)
        what.push_back("its weight " + numbertext(number) + " (every question here is worth one point)");
    std::string shuffle = plaintext(t, child(t, n, "shuffleanswers"));
    if (shuffle == "1" || shuffle == "true")
        what.push_back("the shuffling of its choices");
    std::string combined;
    for (const char *f : {"correctfeedback", "partiallycorrectfeedback", "incorrectfeedback"})
        if (!plaintext(t, child(t, n, f)).empty())
            combined += std::string(combined.empty() ? "" : ", ") +
                        (f[0] == 'c' ? "correct" : f[0] == 'p' ? "partially correct" : "incorrect");
    if (!combined.empty())
        what.push_back("its feedback for answers " + combined);
    if (!what.empty()) {
        std::string list;
        for (size_t i = 0; i < what.size(); i++)
            list += (i == 0 ? "" : i + 1 == what.size() ? " and " : ", ") + what[i];
        q->dropped.push_back("not carried into the script: " + list);
    }
}

int readmoodle(const std::string &bytes, std::vector<BankQuestion> *out, std::string *why,
               long *line, long *column)
{
    Tree t;
    t.depthfault = 0;
    t.textnode = -1;
    XML_Parser p = XML_ParserCreate(NULL);
    if (!p) {
        *why = "out of memory";
        return 0;
    }
    current = p;
    XML_SetUserData(p, &t);
    XML_SetElementHandler(p, startplaced, endelement);
    XML_SetCharacterDataHandler(p, characters);
    XML_SetExternalEntityRefHandler(p, externalentity);
    XML_SetSkippedEntityHandler(p, skippedentity);
    // A document type that defines entities is refused by expat's defaults only in part: no
    // external entity is ever read.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    int ok = 1;
    const size_t chunk = 1 << 20;
    for (size_t at = 0; ok && at <= bytes.size(); at += chunk) {
        size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
        int last = at + n >= bytes.size();
        if (XML_Parse(p, bytes.data() + at, (int)n, last) == XML_STATUS_ERROR) {
            enum XML_Error code = XML_GetErrorCode(p);
            long bad;
            if (code == XML_ERROR_INVALID_TOKEN && !validutf8(bytes, &bad) &&
                bytes.find("encoding=") == std::string::npos)
                *why = "not UTF-8 text (and no other encoding is declared)";
            else
                *why = std::string("not well-formed XML: ") + XML_ErrorString(code);
            *line = (long)XML_GetCurrentLineNumber(p);
            *column = (long)XML_GetCurrentColumnNumber(p) + 1;
            ok = 0;
        }
        if (last)
            break;
        if (t.depthfault) {
            *why = "elements nested deeper than a Moodle XML bank nests them";
            *line = *column = 1;
            ok = 0;
        }
    }
    XML_ParserFree(p);
    current = NULL;
    if (!ok)
        return 0;
    if (t.depthfault) {
        *why = "elements nested deeper than a Moodle XML bank nests them";
        *line = *column = 1;
        return 0;
    }
    if (t.nodes.empty() || t.nodes[0].name != "quiz") {
        *why = "not a Moodle XML bank: its root element is not <quiz>";
        *line = t.nodes.empty() ? 1 : t.nodes[0].line;
        *column = t.nodes.empty() ? 1 : t.nodes[0].column;
        return 0;
    }
    std::string category;  // the category the next question is the first of
    for (int c : t.nodes[0].children) {
        const Node &n = t.nodes[(size_t)c];
        if (n.name != "question")
            continue;
        if (attr(n, "type") == "category") {
            category = plaintext(t, child(t, n, "category"));
            continue;
        }
        BankQuestion q;
        readquestion(t, n, &q);
        if (!category.empty())
            q.dropped.push_back("it begins the category '" + category + "', which is not kept: "
                                "the questions of every category go into one script");
        category.clear();
        for (const Unread &u : t.unread)
            if (u.question == c)
                q.dropped.push_back("the external entity '" + u.name + "' on line " +
                                    std::to_string(u.line) + " is not read: nothing stands "
                                    "in its place");
        out->push_back(std::move(q));
    }
    return 1;
}
