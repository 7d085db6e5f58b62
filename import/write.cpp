// write.cpp: a converted question as question-script text, in the angle or the bar form, and
// the tutorial page that asks a script's questions.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "import.h"

enum {
    SCRIPT_TEXT_MAX = 4096,  // the loader's longest text
    SCRIPT_ROWS_MAX = 32,    // the loader's rows of one question, extra rows included
};

// A question being written: its text so far, its rows, and why it cannot be written.
struct Out {
    std::string text;
    int bar;
    int rows;
    std::string fault;
};

static void tag(Out *o, const char *name)
{
    o->text += o->bar ? "|" : "<";
    o->text += name;
    o->text += o->bar ? "|" : ">";
}

// A decoded text (HTML) written so that the loader gives it back: '&' always, '<' in the
// angle form and '|' in the bar form as entities; carriage returns dropped.
static std::string encoded(const std::string &text, int bar)
{
    std::string out;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '&')
            out += "&amp;";
        else if (!bar && c == '<')
            out += "&lt;";
        else if (bar && c == '|')
            out += "&#124;";
        else
            out += c;
    }
    return out;
}

// A tag with a decoded text.
static void textline(Out *o, const char *name, const std::string &text)
{
    std::string e = encoded(text, o->bar);
    while (!e.empty() && (e.back() == '\n' || e.back() == ' '))
        e.pop_back();
    if (e.size() > SCRIPT_TEXT_MAX - 1 && o->fault.empty())
        o->fault = std::string("its ") + name + " text is longer than a script text may be (" +
                   std::to_string(SCRIPT_TEXT_MAX) + " characters)";
    tag(o, name);
    o->text += e + "\n";
}

// A tag with a text that is not decoded (MATCH, NUMBER, ACCEPT, REFUSE), written as it is.
static void rawline(Out *o, const char *name, const std::string &text)
{
    tag(o, name);
    o->text += text + "\n";
}

static void endrow(Out *o)
{
    tag(o, "ENDROW");
    o->text += "\n";
}

static void rowbegin(Out *o, const char *style)
{
    tag(o, "ROW");
    tag(o, "STYLE");
    o->text += std::string(style) + "\n";
    o->rows++;
}

// The mark of a fraction of full credit (percent) as a MARK text.
static std::string marktext(double fraction)
{
    return numbertext(fraction / 100);
}

// A short answer as a pattern: regular-expression syntax escaped, '*' any run of characters,
// "\*" a star. A character the form cannot hold in a MATCH becomes '.' (*approx set).
static std::string pattern(const std::string &answer, int bar, int *approx)
{
    static const char special[] = "\\()[]{}+?.*^$";
    std::string out;
    for (size_t i = 0; i < answer.size(); i++) {
        char c = answer[i];
        if (c == '\\' && i + 1 < answer.size() && answer[i + 1] == '*') {
            out += "\\*";
            i++;
        } else if (c == '*') {
            out += ".*";
        } else if (c == '|' || (!bar && c == '<') || c == '\n' || c == '\r') {
            out += '.';
            *approx = 1;
        } else if (strchr(special, c)) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// The answer as a learner would type it: the wildcards left out, "\*" a star.
static std::string typed(const std::string &answer)
{
    std::string out;
    for (size_t i = 0; i < answer.size(); i++) {
        if (answer[i] == '\\' && i + 1 < answer.size() && answer[i + 1] == '*') {
            out += '*';
            i++;
        } else if (answer[i] != '*') {
            out += answer[i];
        }
    }
    return out;
}

// Whether an answer example can be written in the form: one line, without the delimiter.
static int writable(const std::string &example, int bar)
{
    if (example.empty() || example.find('\n') != std::string::npos ||
        example.find('\r') != std::string::npos)
        return 0;
    if (example.front() == ' ' || example.back() == ' ')
        return 0;
    return example.find(bar ? '|' : '<') == std::string::npos;
}

static int hasnonascii(const std::string &s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return 1;
    return 0;
}

// The text in small letters: ASCII, and the capitals of Latin-1 (U+00C0 to U+00DE but the
// multiplication sign), which are most of the accented capitals that banks hold.
static std::string lowered(const std::string &s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char c = (unsigned char)out[i];
        if (c >= 'A' && c <= 'Z') {
            out[i] = (char)(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < out.size()) {
            unsigned char d = (unsigned char)out[i + 1];
            if (d >= 0x80 && d <= 0x9E && d != 0x97)
                out[i + 1] = (char)(d + 0x20);
            i++;
        }
    }
    return out;
}

// The first place at or after from where pat occurs in text, ending by to; npos when none.
// Knuth-Morris-Pratt: every byte of the text is looked at a bounded number of times.
static size_t findfrom(const std::string &text, size_t from, size_t to, const std::string &pat)
{
    if (pat.empty())
        return from;
    std::vector<size_t> fail(pat.size(), 0);
    for (size_t i = 1, k = 0; i < pat.size(); i++) {
        while (k > 0 && pat[i] != pat[k])
            k = fail[k - 1];
        if (pat[i] == pat[k])
            k++;
        fail[i] = k;
    }
    for (size_t i = from, k = 0; i < to; i++) {
        while (k > 0 && text[i] != pat[k])
            k = fail[k - 1];
        if (text[i] == pat[k])
            k++;
        if (k == pat.size())
            return i + 1 - pat.size();
    }
    return std::string::npos;
}

// Whether the wildcard answer glob takes text ('*' any run, "\*" a star). The glob is the
// literal parts between its stars: the first must begin the text and the last end it, and each
// one between is taken at its first place after the one before, since a later place leaves
// the parts after it less room, never more. So the test takes time linear in both lengths,
// however many stars the answer holds.
int wildcardtakes(const std::string &glob, const std::string &text)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < glob.size(); i++) {
        if (glob[i] == '\\' && i + 1 < glob.size() && glob[i + 1] == '*') {
            parts.back() += '*';
            i++;
        } else if (glob[i] == '*') {
            parts.push_back("");
        } else {
            parts.back() += glob[i];
        }
    }
    const std::string &first = parts.front(), &last = parts.back();
    if (parts.size() == 1)
        return text == first;
    if (text.size() < first.size() + last.size() || text.compare(0, first.size(), first) != 0 ||
        text.compare(text.size() - last.size(), last.size(), last) != 0)
        return 0;
    size_t at = first.size(), end = text.size() - last.size();
    for (size_t k = 1; k + 1 < parts.size(); k++) {
        size_t found = findfrom(text, at, end, parts[k]);
        if (found == std::string::npos)
            return 0;
        at = found + parts[k].size();
    }
    return 1;
}

static std::string percent(double f)
{
    return numbertext(f) + "%";
}

static void note(BankQuestion *q, const std::string &what)
{
    for (auto &a : q->approximated)
        if (a == what)
            return;
    q->approximated.push_back(what);
}

static void choicerows(Out *o, BankQuestion *q)
{
    int multiple = q->kind == KIND_MULTIPLE;
    int right = 0, weights = 0;
    double first = -1;
    for (const BankAnswer &a : q->answers) {
        right += a.correct;
        if (multiple && a.correct) {
            if (first < 0)
                first = a.fraction;
            weights |= fabs(a.fraction - first) > 1e-9;
        }
    }
    if (right == 0) {
        o->fault = multiple ? "no choice has a positive weight" : "no choice is right";
        return;
    }
    if (weights)
        note(q, "the right boxes earn equal shares, not the source's weights");
    for (const BankAnswer &a : q->answers) {
        if (!multiple && !a.correct && a.fraction > 0)
            note(q, "a wrong choice earns " + percent(a.fraction) + " in the source and nothing here");
        if (!multiple && a.correct && a.fraction < 100)
            note(q, "the best choice earns " + percent(a.fraction) + " in the source and full marks here");
        if (a.fraction < 0)
            note(q, multiple ? "negative weights: a wrong tick costs nothing here"
                             : "negative weights: a wrong choice scores 0 here");
        rowbegin(o, multiple ? (a.correct ? "MC" : "M") : (a.correct ? "SC" : "S"));
        textline(o, "PROMPT", a.text);
        if (!a.feedback.empty())
            textline(o, "EXPLAIN", a.feedback);
        endrow(o);
    }
}

// Runs of blanks as one blank, as the row's TRIM reads the learner's answer.
static int squeezeblanks(std::string *text)
{
    std::string out;
    int squeezed = 0;
    for (char c : *text) {
        int blank = c == ' ' || c == '\t';
        if (blank && !out.empty() && out.back() == ' ') {
            squeezed = 1;
            continue;
        }
        squeezed |= c == '\t';
        out += blank ? ' ' : c;
    }
    *text = out;
    return squeezed;
}

static void shortrow(Out *o, BankQuestion *q)
{
    for (BankAnswer &a : q->answers)
        if (squeezeblanks(&a.text))
            note(q, "runs of blanks in an answer count as one blank");
    int bar = o->bar;
    int nocase = !q->usecase;
    int utf8 = 0;
    std::vector<const BankAnswer *> full, other;
    for (const BankAnswer &a : q->answers) {
        utf8 |= hasnonascii(a.text);
        if (a.fraction >= 100)
            full.push_back(&a);
        else
            other.push_back(&a);
    }
    if (full.empty()) {
        o->fault = "no answer earns full marks";
        return;
    }
    int approx = 0;
    rowbegin(o, "E");
    if (nocase)
        rawline(o, "NOCASE", "");
    rawline(o, "TRIM", "");
    if (utf8)
        rawline(o, "UTF8", "");
    std::string first = pattern(full[0]->text, bar, &approx);
    if (first != full[0]->text || typed(full[0]->text).empty())
        textline(o, "SHOW", htmlescape(typed(full[0]->text).empty() ? full[0]->text
                                                                    : typed(full[0]->text)));
    // Full answers with the feedback of the first share its MATCH (in the angle form); the
    // others get extra rows of their own.
    std::string list = first;
    std::vector<const BankAnswer *> own;
    for (size_t i = 1; i < full.size(); i++) {
        if (!bar && full[i]->feedback == full[0]->feedback)
            list += "|" + pattern(full[i]->text, bar, &approx);
        else
            own.push_back(full[i]);
    }
    std::vector<std::pair<std::string, const char *>> examples;  // text, tag
    auto example = [&](const std::string &answer, const char *which) {
        std::string t = typed(answer);
        if (writable(t, bar))
            rawline(o, which, t);
    };
    rawline(o, "MATCH", list);
    if (!full[0]->feedback.empty())
        textline(o, "EXPLAIN", full[0]->feedback);
    for (size_t i = 0; i < full.size(); i++)
        if (i == 0 || (!bar && full[i]->feedback == full[0]->feedback))
            example(full[i]->text, "ACCEPT");
    for (const BankAnswer *a : own) {
        rawline(o, "MATCH", pattern(a->text, bar, &approx));
        o->rows++;
        if (!a->feedback.empty())
            textline(o, "EXPLAIN", a->feedback);
        example(a->text, "ACCEPT");
    }
    const BankAnswer *catchall = NULL;
    for (const BankAnswer *a : other) {
        if (a->fraction > 0) {
            rawline(o, "MATCH", pattern(a->text, bar, &approx));
            o->rows++;
            rawline(o, "MARK", marktext(a->fraction));
            if (!a->feedback.empty())
                textline(o, "EXPLAIN", a->feedback);
            example(a->text, "ACCEPT");
            note(q, "a partial answer earns " + percent(a->fraction) +
                        " in the source; here it gets a tick and the question's whole-number "
                        "score cuts its mark " + marktext(a->fraction) + " down");
            continue;
        }
        if (a->fraction < 0)
            note(q, "negative weights: a refused answer scores 0 here");
        if (typed(a->text).empty()) {
            if (!a->feedback.empty())
                catchall = a;  // a '*' that takes every other answer: the last row
            continue;
        }
        // A refused answer that an accepted one takes (through its wildcard, or written alike
        // but for case where case is ignored) is accepted here, which is what the source does
        // when it lists the accepted one first.
        int taken = 0;
        for (const BankAnswer &f : q->answers) {
            if (f.fraction <= 0)
                continue;
            std::string g = nocase ? lowered(f.text) : f.text;
            std::string t = nocase ? lowered(a->text) : a->text;
            taken |= wildcardtakes(g, t);
        }
        if (taken) {
            note(q, "the refused answer '" + a->text + "' is accepted here: an accepted answer takes it");
            continue;
        }
        if (!a->feedback.empty()) {
            rawline(o, "MATCH", pattern(a->text, bar, &approx));
            o->rows++;
            rawline(o, "MARK", "-1");
            textline(o, "EXPLAIN", a->feedback);
        }
        example(a->text, "REFUSE");
    }
    if (catchall) {
        rawline(o, "MATCH", ".*");
        o->rows++;
        rawline(o, "MARK", "-1");
        textline(o, "EXPLAIN", catchall->feedback);
    }
    endrow(o);
    if (approx)
        note(q, std::string("an answer holds ") + (bar ? "'|'" : "'<' or '|'") +
                    " or a line break, which a pattern matches as any character");
}

// The NUMBER text of an answer.
static std::string numberspec(const BankAnswer &a)
{
    if (a.num == NUM_RANGE) {
        double lo = a.value < a.second ? a.value : a.second;
        double hi = a.value < a.second ? a.second : a.value;
        return numbertext(lo) + ".." + numbertext(hi);
    }
    if (a.second > 0)
        return numbertext(a.value) + ":" + numbertext(a.second);
    return numbertext(a.value);
}

static void interval(const BankAnswer &a, double *lo, double *hi)
{
    if (a.num == NUM_RANGE) {
        *lo = a.value < a.second ? a.value : a.second;
        *hi = a.value < a.second ? a.second : a.value;
    } else {
        *lo = a.value - a.second;
        *hi = a.value + a.second;
    }
}

// A number the answer accepts, as an example: its value, or for a range the shortest decimal
// inside it near its middle (the range's low end when it holds one number only).
static std::string middle(const BankAnswer &a)
{
    double lo, hi;
    interval(a, &lo, &hi);
    if (a.num != NUM_RANGE)
        return numbertext(a.value);
    double mid = lo + (hi - lo) / 2;
    char buf[64];
    for (int decimals = 0; decimals <= 17 && fabs(mid) < 1e15; decimals++) {
        snprintf(buf, sizeof buf, "%.*f", decimals, mid);
        double v = strtod(buf, NULL);
        if (v > lo && v < hi)
            return buf;
    }
    return numbertext(lo);
}

static void numberrow(Out *o, BankQuestion *q)
{
    const BankAnswer *main = NULL;
    for (const BankAnswer &a : q->answers)
        if (!main && a.fraction >= 100 && !a.wildcard)
            main = &a;
    if (!main) {
        o->fault = "no number earns full marks";
        return;
    }
    rowbegin(o, "E");
    rawline(o, "NUMBER", numberspec(*main));
    if (!main->feedback.empty())
        textline(o, "EXPLAIN", main->feedback);
    rawline(o, "ACCEPT", middle(*main));
    const BankAnswer *catchall = NULL;
    for (const BankAnswer &a : q->answers) {
        if (&a == main)
            continue;
        if (a.wildcard) {
            if (a.fraction <= 0 && !a.feedback.empty())
                catchall = &a;
            else if (a.fraction > 0)
                note(q, "a '*' answer of positive weight is left out");
            continue;
        }
        if (a.fraction > 0) {
            rawline(o, "NUMBER", numberspec(a));
            o->rows++;
            if (a.fraction < 100) {
                rawline(o, "MARK", marktext(a.fraction));
                note(q, "a partial answer earns " + percent(a.fraction) +
                            " in the source; here it gets a tick and the question's "
                            "whole-number score cuts its mark " + marktext(a.fraction) + " down");
            }
            if (!a.feedback.empty())
                textline(o, "EXPLAIN", a.feedback);
            rawline(o, "ACCEPT", middle(a));
            continue;
        }
        if (a.fraction < 0)
            note(q, "negative weights: a refused answer scores 0 here");
        // A refused number inside an accepted one's bounds is accepted here.
        double alo, ahi, taken = 0;
        interval(a, &alo, &ahi);
        for (const BankAnswer &f : q->answers) {
            double lo, hi;
            interval(f, &lo, &hi);
            if (f.fraction > 0 && !f.wildcard && alo <= hi && ahi >= lo)
                taken = 1;
        }
        if (taken) {
            note(q, "the refused number " + numberspec(a) +
                        " overlaps an accepted one and is accepted there");
            continue;
        }
        if (!a.feedback.empty()) {
            rawline(o, "NUMBER", numberspec(a));
            o->rows++;
            rawline(o, "MARK", "-1");
            textline(o, "EXPLAIN", a.feedback);
        }
        rawline(o, "REFUSE", middle(a));
    }
    if (catchall) {
        rawline(o, "MATCH", ".*");
        o->rows++;
        rawline(o, "MARK", "-1");
        textline(o, "EXPLAIN", catchall->feedback);
    }
    endrow(o);
}

enum { SCRIPT_TRIES_MAX = 9 };  // the loader's most TRIES

// A question with hints takes one try more than it has hints (Moodle's multiple tries), each
// miss followed by its hint; its penalty, a fraction of the question's mark of 1, is rounded to
// whole marks. Without hints it is marked at its first answer, and its penalty plays no part.
static void tries(Out *o, BankQuestion *q)
{
    if (q->hints.empty())
        return;
    size_t hints = q->hints.size();
    if (hints > SCRIPT_TRIES_MAX - 1) {
        note(q, "only the first " + std::to_string(SCRIPT_TRIES_MAX - 1) + " of its " +
                    std::to_string(hints) + " hints are kept: a question takes at most " +
                    std::to_string(SCRIPT_TRIES_MAX) + " tries");
        hints = SCRIPT_TRIES_MAX - 1;
    }
    rawline(o, "TRIES", std::to_string(hints + 1));
    for (size_t i = 0; i < hints; i++)
        textline(o, "HINT", q->hints[i]);
    double whole = floor(q->penalty + 0.5);
    if (fabs(q->penalty - whole) > 1e-9)
        note(q, "the penalty of " + percent(q->penalty * 100) + " of the mark for each miss is "
                "rounded to " + numbertext(whole) + " of the question's 1 mark");
    if (whole > 0)
        rawline(o, "PENALTY", numbertext(whole));
}

std::string writequestion(BankQuestion *q, const std::string &id, int bar, const std::string &from,
                          std::string *why)
{
    Out o;
    o.bar = bar;
    o.rows = 0;
    textline(&o, "REMARK", from);
    textline(&o, "QUESTION", id);
    textline(&o, "ASK", q->text);
    tries(&o, q);
    if (q->kind == KIND_SINGLE || q->kind == KIND_MULTIPLE || q->kind == KIND_TRUEFALSE)
        choicerows(&o, q);
    else if (q->kind == KIND_SHORT)
        shortrow(&o, q);
    else if (q->kind == KIND_NUMERICAL)
        numberrow(&o, q);
    else
        o.fault = "a kind of question that a script cannot mark";
    if (!q->general.empty())
        textline(&o, "COMMENT", q->general);
    tag(&o, "ENDQUESTION");
    o.text += "\n\n";
    if (o.fault.empty() && o.rows > SCRIPT_ROWS_MAX)
        o.fault = "it needs " + std::to_string(o.rows) + " rows, more than a question may have (" +
                  std::to_string(SCRIPT_ROWS_MAX) + ")";
    if (!o.fault.empty()) {
        *why = o.fault;
        return "";
    }
    return o.text;
}

std::string writepage(const std::string &quiz, const std::string &title,
                      const std::vector<std::string> &ids)
{
    std::string t = htmlescape(title);
    // A parameter value in the quotes it does not hold.
    char q = quiz.find('\'') == std::string::npos ? '\'' : '"';
    std::string quoted = q + quiz + q;
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" + t + "</title>\n</head>\n<body>\n{START}\n<h1>" + t + "</h1>\n"
        "{QUIZ Quiz=" + quoted + "}\n";
    for (size_t i = 0; i < ids.size(); i += 10) {
        out += "{SECTION}\n<h2>Questions " + std::to_string(i + 1) + " to " +
               std::to_string(i + 10 < ids.size() ? i + 10 : ids.size()) + "</h2>\n{ASK";
        for (size_t k = i; k < i + 10 && k < ids.size(); k++)
            out += (k == i ? " " : ", ") + std::string("Number=") + ids[k];
        out += "}\n{ENDSECTION}\n";
    }
    out += "<p>You scored {nscore} of {ntotal} ({npercent}%).</p>\n{END}\n</body>\n</html>\n";
    return out;
}
