// html.cpp: text in Moodle's auto-format (GIFT's default [moodle], Moodle XML's
// moodle_auto_format) written as the HTML that Moodle shows: its markup kept, its line breaks as
// <br>, and what a page must not run dropped. The text is read and written again by libxml2's
// HTML parser (Debian: libxml2-dev), which reads markup as browsers do, closes what is left open
// and escapes a '<' or '&' that begins no markup.
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <string.h>
#include <strings.h>

#include "import.h"

// Elements that run code, load other documents or change the page around the question.
static int runs(const char *name)
{
    static const char *const names[] = {"script", "style",   "iframe", "frame",  "frameset",
                                        "object", "embed",   "applet", "base",   "link",
                                        "meta",   "noscript", "template", "form", "html",
                                        "head",   "body",    "title"};
    for (const char *n : names)
        if (strcasecmp(n, name) == 0)
            return 1;
    return 0;
}

// A link that runs code when it is followed or loaded: javascript:, vbscript:, and data: other
// than an image's.
static int codelink(const char *value)
{
    std::string v;
    for (const char *p = value; *p; p++)
        if ((unsigned char)*p > ' ')
            v += (char)(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    return v.compare(0, 11, "javascript:") == 0 || v.compare(0, 9, "vbscript:") == 0 ||
           (v.compare(0, 5, "data:") == 0 && v.compare(0, 11, "data:image/") != 0);
}

static void note(std::vector<std::string> *dropped, const std::string &what)
{
    for (const std::string &d : *dropped)
        if (d == what)
            return;
    dropped->push_back(what);
}

static void clean(xmlNodePtr node, std::vector<std::string> *dropped)
{
    for (xmlNodePtr c = node->children, next; c; c = next) {
        next = c->next;
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const char *name = (const char *)c->name;
        if (runs(name)) {
            note(dropped, std::string("<") + name + ">");
            xmlUnlinkNode(c);
            xmlFreeNode(c);
            continue;
        }
        for (xmlAttrPtr a = c->properties, nexta; a; a = nexta) {
            nexta = a->next;
            const char *attr = (const char *)a->name;
            xmlChar *value = xmlGetProp(c, a->name);
            int bad = strncasecmp(attr, "on", 2) == 0 || (value && codelink((const char *)value));
            if (value)
                xmlFree(value);
            if (bad) {
                note(dropped, strncasecmp(attr, "on", 2) == 0
                                  ? std::string("the attribute ") + attr
                                  : std::string("a link that runs code in ") + attr);
                xmlRemoveProp(a);
            }
        }
        clean(c, dropped);
    }
}

std::string renderhtml(const std::string &text, std::vector<std::string> *dropped)
{
    if (text.empty())
        return text;
    std::string wrapped = "<div>";
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r')
            continue;
        if (text[i] == '\n')
            wrapped += "<br>";
        else
            wrapped += text[i];
    }
    wrapped += "</div>";
    htmlDocPtr doc = htmlReadMemory(wrapped.data(), (int)wrapped.size(), NULL, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                        HTML_PARSE_NODEFDTD | HTML_PARSE_NOIMPLIED);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : NULL;
    if (!root) {
        if (doc)
            xmlFreeDoc(doc);
        return htmlescape(text);
    }
    clean(root, dropped);
    std::string out;
    xmlBufferPtr buf = xmlBufferCreate();
    xmlOutputBufferPtr o = buf ? xmlOutputBufferCreateBuffer(buf, xmlFindCharEncodingHandler("UTF-8"))
                               : NULL;
    if (o) {
        for (xmlNodePtr c = root->children; c; c = c->next)
            htmlNodeDumpFormatOutput(o, doc, c, "UTF-8", 0);
        xmlOutputBufferFlush(o);
        out.assign((const char *)xmlBufferContent(buf), (size_t)xmlBufferLength(buf));
        xmlOutputBufferClose(o);
    } else {
        out = htmlescape(text);
    }
    if (buf)
        xmlBufferFree(buf);
    xmlFreeDoc(doc);
    return out;
}
