// gift.cpp: the GIFT reader. A bank is a text file of questions separated by blank lines;
// lines beginning with // are remarks. A question is [::name::][[format]]text{answers}[text].
#include <string.h>

#include "import.h"

// A character of the raw text that a backslash escapes.
static int escapable(char c)
{
    // Decides which backslash pairs unescape() shortens to one character. findraw() and
    // splitanswers() are broader: they step over whatever character follows a backslash.
    return c == '~' || c == '=' || c == '#' || c == '{' || c == '}' || c == ':' || c == '\\';
}

// The position of the first unescaped `what` at or after from; npos when none.
static size_t findraw(const std::string &s, const char *what, size_t from)
{
    // Positions refer to the raw text, so blocks are cut up first and the pieces decoded
    // afterwards; decoding earlier would turn an escaped mark into a real one. In a\#b#c a search
    // for "#" steps over the pair at 1 and 2 and returns 4.
    size_t n = strlen(what);
    for (size_t i = from; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            i++;
            continue;
        }
        // Near the end of s fewer than n characters are left to compare, so a mark cut short there
        // does not match.
        if (s.compare(i, n, what) == 0)
            return i;
    }
    return std::string::npos;
}

// The text with the escapes decoded: \~ \= \# \{ \} \: \\ give the character, \n a newline.
static std::string unescape(const std::string &s)
{
    // A single pass from the left: two backslashes and an n give a backslash and an n, not a
    // newline. A backslash before any other character, or at the very end, stays in the text.
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() && escapable(s[i + 1])) {
            out += s[++i];
        } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            i++;
        } else {
            out += s[i];
        }
    }
    return out;
}

// What was dropped from the auto-format texts of the question being read.
static std::vector<std::string> rendered;

// The list of what was dropped, as a warning of the question.
static void saydropped(BankQuestion *q)
{
    if (rendered.empty())
        return;
    // Joins one item as "a", two as "a and b", three as "a, b and c".
    std::string list;
    for (size_t i = 0; i < rendered.size(); i++)
        list += (i == 0 ? "" : i + 1 == rendered.size() ? " and " : ", ") + rendered[i];
    q->dropped.push_back("its text in Moodle's auto-format is written as HTML without " + list +
                         ", which a page must not run");
    // The list is one static for the whole file, so it has to be empty before the next question
    // adds to it.
    rendered.clear();
}

// A trimmed raw text, decoded and made HTML as its format says.
static std::string astext(const std::string &raw, int format)
{
    // Trimming comes before decoding, so a newline written as an escape at either end of the text
    // survives.
    std::string t = unescape(trim(raw));
    if (format == FORMAT_MOODLE)
        return renderhtml(t, &rendered);
    return format == FORMAT_HTML ? t : htmlescape(t);
}

// The raw answers of a block: each begins at an unescaped '=' or '~' (marker), its weight
// "%n%" read off, its feedback after the first unescaped '#'.
struct RawAnswer {
    // The '=' or '~' that began the answer; what it means for the marking is decided in
    // readanswers().
    char marker;
    // Set when a "%n%" was read, so that a weight of 0 can be told from no weight given.
    int weighted;
    double weight;
    // The weight was no number or outside -100 to 100; the callers then leave out the whole
    // question.
    int badweight;
    // Both are still raw, with escapes undecoded and blanks perhaps at the ends; the callers trim
    // and decode them.
    std::string text, feedback;
    int hasfeedback;
};

static std::vector<RawAnswer> splitanswers(const std::string &block)
{
    // Two passes: the first notes where each marker stands, the second cuts from one marker to the
    // next. An empty result means the block has no unescaped marker, which readanswers() takes as
    // a lone short answer.
    std::vector<RawAnswer> out;
    std::vector<size_t> starts;
    for (size_t i = 0; i < block.size(); i++) {
        if (block[i] == '\\' && i + 1 < block.size()) {
            i++;
            continue;
        }
        // Feedback gets no exception: an '=' or '~' in it begins a new answer unless it is
        // escaped.
        if (block[i] == '=' || block[i] == '~')
            starts.push_back(i);
    }
    for (size_t k = 0; k < starts.size(); k++) {
        size_t from = starts[k] + 1;
        size_t to = k + 1 < starts.size() ? starts[k + 1] : block.size();
        std::string piece = block.substr(from, to - from);
        // For "~%50%a#b" this ends with marker '~', weight 50, text "a" and feedback "b".
        RawAnswer a = {block[starts[k]], 0, 0, 0, "", "", 0};
        std::string p = trim(piece);
        if (!p.empty() && p[0] == '%') {
            size_t close = p.find('%', 1);
            // A '%' that is never closed is no weight and stays part of the answer's text.
            if (close != std::string::npos) {
                a.weighted = 1;
                if (!readdouble(p.substr(1, close - 1), &a.weight) || a.weight < -100 ||
                    a.weight > 100)
                    a.badweight = 1;
                p = p.substr(close + 1);
            }
        }
        // The weight is taken off first, so the search for feedback sees only what follows it.
        size_t hash = findraw(p, "#", 0);
        if (hash != std::string::npos) {
            a.hasfeedback = 1;
            a.feedback = p.substr(hash + 1);
            p = p.substr(0, hash);
        }
        a.text = p;
        out.push_back(a);
    }
    return out;
}

// A NUMBER answer "V", "V:T" or "L..H" (raw text); 0 when it is none.
static int readnumeric(const std::string &raw, BankAnswer *a)
{
    // Decoded before the separators are sought, so an escaped colon separates value and tolerance
    // too. "3:0.5" gives value 3 and second 0.5; "1..5" gives value 1 and second 5.
    std::string t = trim(unescape(raw));
    size_t range = t.find("..");
    size_t colon = t.find(':');
    if (range != std::string::npos && colon == std::string::npos) {
        a->num = NUM_RANGE;
        return readdouble(t.substr(0, range), &a->value) &&
               readdouble(t.substr(range + 2), &a->second);
    }
    a->num = NUM_TOLERANCE;
    a->second = 0;
    if (colon != std::string::npos && range == std::string::npos)
        return readdouble(t.substr(0, colon), &a->value) &&
               readdouble(t.substr(colon + 1), &a->second);
    // A colon together with ".." fits neither form and is refused.
    if (colon != std::string::npos)
        return 0;
    return readdouble(t, &a->value);
}

static BankAnswer blank(void)
{
    // BankAnswer has no initial values for its numbers, so an answer built without this would
    // carry indeterminate ones.
    BankAnswer a;
    a.fraction = 0;
    a.correct = 0;
    a.num = NUM_NONE;
    a.value = a.second = 0;
    a.wildcard = 0;
    return a;
}

static int istruefalse(const std::string &word, int *value)
{
    // The whole word must match, so "{T}" is a true/false question while "{=T}" goes on to be a
    // short answer. *value is written only when 1 is returned.
    std::string w = trim(word);
    if (w == "T" || w == "TRUE" || w == "t" || w == "true" || w == "True") {
        *value = 1;
        return 1;
    }
    if (w == "F" || w == "FALSE" || w == "f" || w == "false" || w == "False") {
        *value = 0;
        return 1;
    }
    return 0;
}

// Reads the answers of the block into q, which holds its text already.
static void readanswers(BankQuestion *q, std::string block, int format)
{
    // The general feedback stands after "####".
    size_t general = findraw(block, "####", 0);
    // Cut off before anything else looks at the block, since the searches for a single '#' would
    // otherwise take "####" as the start of an answer's feedback.
    if (general != std::string::npos) {
        q->general = astext(block.substr(general + 4), format);
        block = block.substr(0, general);
    }
    std::string t = trim(block);
    int tf;
    if (t.empty()) {
        q->kind = KIND_OTHER;
        q->leftout = "an essay question, which a script cannot mark";
        return;
    }
    // Tested ahead of true/false and short answers, where a '#' begins feedback; only as the first
    // character does it mean a number.
    if (t[0] == '#') {
        q->kind = KIND_NUMERICAL;
        std::string rest = t.substr(1);
        if (findraw(rest, "=", 0) == std::string::npos) {
            // One right number, perhaps followed by '~' answers.
            size_t tilde = findraw(rest, "~", 0);
            // For "#3:0.5#ok~#no" the head is "3:0.5#ok": value 3, tolerance 0.5, feedback "ok".
            // The loop below then gets "~#no" and makes it the wildcard.
            std::string head = rest.substr(0, tilde);
            rest = tilde == std::string::npos ? "" : rest.substr(tilde);
            BankAnswer a = blank();
            size_t hash = findraw(head, "#", 0);
            if (hash != std::string::npos) {
                a.feedback = astext(head.substr(hash + 1), format);
                head = head.substr(0, hash);
            }
            if (!readnumeric(head, &a)) {
                // The kind stays numerical here; a non-empty leftout is what marks the question as
                // one that cannot be written.
                q->leftout = "'" + trim(unescape(head)) + "' is not a number, V:T or L..H";
                return;
            }
            a.fraction = 100;
            q->answers.push_back(a);
        }
        // '=' answers are accepted numbers; '~' answers refused ones, shown their feedback, and
        // a '~' with feedback alone the feedback for every other answer.
        for (const RawAnswer &r : splitanswers(rest)) {
            BankAnswer a = blank();
            if (r.badweight) {
                q->leftout = "a weight outside -100% to 100%";
                return;
            }
            a.feedback = astext(r.feedback, format);
            if (r.marker == '~' && trim(unescape(r.text)).empty()) {
                a.num = NUM_TOLERANCE;
                a.wildcard = 1;
                a.fraction = r.weighted ? r.weight : 0;
                q->answers.push_back(a);
                continue;
            }
            if (!readnumeric(r.text, &a)) {
                q->leftout = "'" + trim(unescape(r.text)) + "' is not a number, V:T or L..H";
                return;
            }
            // An explicit weight wins over the marker: "=%50%3:1" accepts 3 within 1 for 50
            // percent, while "=3:0.1" without a weight earns 100.
            a.fraction = r.weighted ? r.weight : r.marker == '=' ? 100 : 0;
            q->answers.push_back(a);
        }
        return;
    }
    size_t hash = findraw(t, "#", 0);
    if (istruefalse(hash == std::string::npos ? t : t.substr(0, hash), &tf)) {
        q->kind = KIND_TRUEFALSE;
        std::string wrong, right;
        if (hash != std::string::npos) {
            // The first feedback belongs to the wrong choice, the second to the right one.
            // "T#no#yes" puts "yes" on True and "no" on False; "F#no#yes" swaps them.
            std::string fb = t.substr(hash + 1);
            size_t second = findraw(fb, "#", 0);
            wrong = astext(second == std::string::npos ? fb : fb.substr(0, second), format);
            if (second != std::string::npos)
                right = astext(fb.substr(second + 1), format);
        }
        BankAnswer yes = blank(), no = blank();
        yes.text = "True";
        no.text = "False";
        yes.correct = tf;
        no.correct = !tf;
        yes.fraction = tf ? 100 : 0;
        no.fraction = tf ? 0 : 100;
        yes.feedback = tf ? right : wrong;
        no.feedback = tf ? wrong : right;
        q->answers.push_back(yes);
        q->answers.push_back(no);
        return;
    }
    std::vector<RawAnswer> raw = splitanswers(t);
    // No marker at all, as in "{Paris}" or "{Paris#Well done}".
    if (raw.empty()) {
        // One right answer alone needs no '='.
        q->kind = KIND_SHORT;
        BankAnswer a = blank();
        size_t fb = findraw(t, "#", 0);
        a.text = trim(unescape(fb == std::string::npos ? t : t.substr(0, fb)));
        if (fb != std::string::npos)
            a.feedback = astext(t.substr(fb + 1), format);
        a.fraction = 100;
        q->answers.push_back(a);
        return;
    }
    // The markers of the whole block are gathered first, because the kind depends on all answers
    // together and not on one alone.
    int anywrong = 0, anyright = 0, positive = 0;
    for (const RawAnswer &r : raw) {
        if (r.badweight) {
            q->kind = KIND_OTHER;
            q->leftout = "a weight outside -100% to 100%";
            return;
        }
        anywrong |= r.marker == '~';
        anyright |= r.marker == '=';
        positive |= r.marker == '~' && r.weighted && r.weight > 0;
    }
    // Matching pairs are written "=left -> right", never with '~'.
    int pairs = 0;
    for (const RawAnswer &r : raw)
        pairs |= findraw(r.text, "->", 0) != std::string::npos;
    // An arrow alone proves nothing: with a '~' among the answers, "->" is ordinary choice text.
    if (!anywrong && pairs) {
        q->kind = KIND_OTHER;
        q->leftout = "a matching question, which a script cannot mark";
        return;
    }
    if (!anywrong) {
        q->kind = KIND_SHORT;
        for (const RawAnswer &r : raw) {
            BankAnswer a = blank();
            // A typed answer is compared as text, so it is decoded but not made HTML, unlike the
            // choices further down.
            a.text = trim(unescape(r.text));
            a.fraction = r.weighted ? r.weight : 100;
            a.feedback = astext(r.feedback, format);
            q->answers.push_back(a);
        }
        return;
    }
    // Check boxes need a '~' of positive weight and no '=' at all. "~%50%a ~%50%b ~%-100%c" is
    // multiple, with a and b right; "=a ~%50%b" is single, with b earning half.
    q->kind = anyright || !positive ? KIND_SINGLE : KIND_MULTIPLE;
    for (const RawAnswer &r : raw) {
        BankAnswer a = blank();
        a.text = astext(r.text, format);
        // An '=' choice counts 100 here even if it carries a weight; only '~' choices use theirs.
        a.fraction = r.marker == '=' ? 100 : r.weighted ? r.weight : 0;
        if (q->kind == KIND_SINGLE && r.marker == '~' && r.weighted && r.weight > 0)
            a.fraction = r.weight;
        a.correct = q->kind == KIND_SINGLE ? r.marker == '=' : a.fraction > 0;
        a.feedback = astext(r.feedback, format);
        q->answers.push_back(a);
    }
}

// One question block: its raw text, where it starts in the file.
static void readquestion(const std::string &raw, long line, long column, BankQuestion *q)
{
    // Set before the first early return, so that a question given up on has a definite kind;
    // readgift() relies on that when it tests for KIND_OTHER.
    q->kind = KIND_OTHER;
    q->usecase = 0;
    q->line = line;
    q->column = column;
    std::string s = trim(raw);
    if (s.compare(0, 2, "::") == 0) {
        // Starts at 2, past the opening "::", which would otherwise be found as its own end.
        size_t end = findraw(s, "::", 2);
        if (end == std::string::npos) {
            q->leftout = "a name begun with '::' and never closed";
            return;
        }
        q->name = trim(unescape(s.substr(2, end - 2)));
        s = trim(s.substr(end + 2));
    }
    int format = FORMAT_MOODLE;  // GIFT's default
    // An earlier question may have returned before saydropped(), leaving entries that would be
    // reported for this one.
    rendered.clear();
    if (!s.empty() && s[0] == '[') {
        size_t close = s.find(']');
        std::string f = close == std::string::npos ? "" : s.substr(1, close - 1);
        // Any other word in brackets is left in place as part of the question's text.
        if (f == "html" || f == "plain" || f == "moodle" || f == "markdown") {
            format = f == "html"       ? FORMAT_HTML
                     : f == "markdown" ? FORMAT_MARKDOWN
                     : f == "plain"    ? FORMAT_PLAIN
                                       : FORMAT_MOODLE;
            s = s.substr(close + 1);
        }
    }
    if (format == FORMAT_MARKDOWN)
        q->approximated.push_back("[markdown] text is written as plain text");
    size_t open = findraw(s, "{", 0);
    if (open == std::string::npos) {
        // readgift() looks for the word "description" in this message to recognise plain prose;
        // changing the wording changes what counts as a GIFT file.
        q->leftout = "a description without answers, which a script does not ask";
        q->text = astext(s, format);
        return;
    }
    size_t close = findraw(s, "}", open + 1);
    if (close == std::string::npos) {
        q->leftout = "the answers' '{' is never closed with '}'";
        return;
    }
    std::string before = trim(s.substr(0, open));
    std::string after = trim(s.substr(close + 1));
    // Searched only behind the first block's '}', so an unescaped '{' within the answers does not
    // count as a second block.
    if (findraw(after, "{", 0) != std::string::npos) {
        q->leftout = "more than one answer block (an embedded-answers question)";
        return;
    }
    // Both halves are joined before rendering, so markup opened before the gap and closed after it
    // is read as one piece. "Paris is in {=France} today" becomes "Paris is in _____ today".
    std::string text = unescape(before);
    if (!after.empty())
        text += " _____ " + unescape(after);
    q->text = format == FORMAT_HTML     ? text
              : format == FORMAT_MOODLE ? renderhtml(text, &rendered)
                                        : htmlescape(text);
    readanswers(q, s.substr(open + 1, close - open - 1), format);
    // Has to follow readanswers(), whose choices and feedback add to the same list as the
    // question's text.
    saydropped(q);
    // Moodle writes the images of a question it exports as GIFT as links into its own files,
    // which the GIFT file does not carry.
    int linked = q->text.find("@@PLUGINFILE@@") != std::string::npos ||
                 q->general.find("@@PLUGINFILE@@") != std::string::npos;
    for (const BankAnswer &a : q->answers)
        linked |= a.text.find("@@PLUGINFILE@@") != std::string::npos ||
                  a.feedback.find("@@PLUGINFILE@@") != std::string::npos;
    // An earlier reason for leaving the question out is kept.
    if (linked && q->leftout.empty())
        q->leftout = "it links an image or file of the Moodle it came from (@@PLUGINFILE@@), "
                     "which a GIFT file does not carry";
}

int readgift(const std::string &bytes, std::vector<BankQuestion> *out, std::string *why)
{
    // A UTF-8 byte order mark is skipped, or it would hide a "::", "//" or "$CATEGORY:" at the
    // start of the first line.
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string block;
    // blockat is -1 while no question is open; blockline is the line of the open question's first
    // text, not of a remark above it.
    long blockat = -1, blockline = 0;
    std::string category;  // the category the next question is the first of
    long lineno = 1;  // counted on the way, so that no question's place is sought from the start
    int gift = 0;  // something only GIFT writes: answers in braces, a name, a format, a category
    // Ends the open question, if there is one, and is harmless to call again, as happens with
    // several blank lines in a row.
    auto finish = [&](void) {
        if (blockat >= 0 && !trim(block).empty()) {
            BankQuestion q;
            // The block keeps its first line's indentation, so a question indented by two blanks
            // is reported at column 3; a tab counts as one column.
            size_t lead = 0;
            while (lead < block.size() && (block[lead] == ' ' || block[lead] == '\t'))
                lead++;
            readquestion(block, blockline, (long)lead + 1, &q);
            if (!category.empty())
                q.dropped.push_back("it begins the category '" + category + "', which is not "
                                    "kept: the questions of every category go into one script");
            // Only the first question after a category line carries the note; one category
            // directly after another replaces it.
            category.clear();
            std::string t = trim(block);
            // A block without braces is left out as a description and could be prose from any text
            // file, so it counts only if it begins with a name or a format. An essay's "{}"
            // counts.
            gift |= q.kind != KIND_OTHER || q.leftout.find("description") == std::string::npos ||
                    t.compare(0, 2, "::") == 0 || t.compare(0, 6, "[html]") == 0 ||
                    t.compare(0, 7, "[plain]") == 0 || t.compare(0, 8, "[moodle]") == 0 ||
                    t.compare(0, 10, "[markdown]") == 0;
            // Questions that cannot be written are added as well, with their reason, and so are
            // the blocks of a file that is refused in the end.
            out->push_back(std::move(q));
        }
        block.clear();
        blockat = -1;
    };
    size_t i = start;
    while (i < bytes.size()) {
        size_t nl = bytes.find('\n', i);
        size_t end = nl == std::string::npos ? bytes.size() : nl;
        std::string line = bytes.substr(i, end - i);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string t = trim(line);
        if (t.empty()) {
            // A remark does not come this way, so a "//" line in the middle of a question leaves
            // it in one piece.
            finish();
        } else if (t.compare(0, 2, "//") == 0) {
            // a remark line: no part of the question
        } else if (t.compare(0, 10, "$CATEGORY:") == 0) {
            // A category line ends the question above it even without a blank line between.
            finish();
            category = trim(t.substr(10));
            gift = 1;
        } else {
            if (blockat < 0) {
                blockat = (long)i;
                blockline = lineno;
            }
            block += line + "\n";
        }
        // Without a last newline end is the size of the text, so this steps past it and the loop
        // stops.
        i = end + 1;
        lineno++;
    }
    // The last question need not be followed by a blank line.
    finish();
    if (!gift) {
        *why = "not a GIFT file: no question with answers in braces";
        return 0;
    }
    return 1;
}
