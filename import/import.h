// import.h: nivaro-import, which turns question banks in GIFT and Moodle XML into question
// scripts: the banks as read, the converted questions, and the findings at their sources.
#pragma once

#include <string>
#include <vector>

// The kinds of question a bank holds.
enum {
    KIND_SINGLE = 1,     // one right choice among several
    KIND_MULTIPLE,       // check boxes: every choice of positive weight is right
    KIND_TRUEFALSE,      // the choices True and False
    KIND_SHORT,          // a typed answer compared with the accepted texts
    KIND_NUMERICAL,      // a typed number within a tolerance or a range
    KIND_OTHER,          // a kind the scripts cannot mark: left out
};

// How a text of the bank is written.
enum {
    FORMAT_HTML = 1,     // kept as HTML
    FORMAT_PLAIN,        // plain text: escaped for the page
    FORMAT_MARKDOWN,     // kept as text, escaped: approximated
    FORMAT_MOODLE,       // Moodle's auto-format: HTML, line breaks as <br>, nothing that runs
};

enum {
    NUM_NONE = 0,        // not a number answer
    NUM_TOLERANCE,       // value and tolerance
    NUM_RANGE,           // low and high
};

// One answer or choice of a question.
struct BankAnswer {
    std::string text;       // a choice: its HTML; a typed answer: the text as accepted
    std::string feedback;   // HTML shown when this answer is given; empty: none
    double fraction;        // the source's weight in percent, -100 to 100
    int correct;            // single choice and true/false: the right one
    int num;                // NUM_ for numerical answers
    double value, second;   // value and tolerance, or low and high
    int wildcard;           // a short answer "*" that takes every answer
};

// A file a question embeds (an image of its text): its name in the bank and its bytes. Its
// links in the question's texts stand as FILE_LINK_BEGIN, its index in decimal, FILE_LINK_END,
// control characters that no XML text holds, until the file's name in DIR is known.
struct BankFile {
    std::string name;
    std::string bytes;
};
#define FILE_LINK_BEGIN '\x01'
#define FILE_LINK_END '\x02'

// A question as read from a bank, before it is written.
struct BankQuestion {
    std::string name;       // the source's name, "" when it has none
    std::string text;       // the question's HTML
    std::string general;    // general feedback HTML; empty: none
    int kind;
    int usecase;            // short answer: case counts
    long line, column;      // where the question begins in its file
    std::vector<BankAnswer> answers;
    // Trying again (Moodle XML): the hints of the question's further tries, in order (HTML),
    // and the credit a right answer loses for each earlier miss, a fraction of the question's
    // mark from 0 to 1.
    std::vector<std::string> hints;
    double penalty = 0;
    std::vector<BankFile> files;            // what its texts link to
    std::vector<std::string> dropped;       // what the source says and the script does not
    std::vector<std::string> approximated;  // what marks otherwise than the source says
    std::string leftout;    // why the question cannot be written; empty: it can
};

// A finding at a place of a file, printed "FILE:LINE:COLUMN: warning|error: message".
enum {
    IMP_WARNING = 1,
    IMP_ERROR = 2,
};
struct ImportFinding {
    std::string file;
    long line, column;
    int severity;
    std::string message;
};

// text.cpp
std::string htmlescape(const std::string &text);           // & < > as entities
std::string trim(const std::string &s);  // without the blanks, tabs and line ends at its ends
int validutf8(const std::string &bytes, long *badoffset);  // 1 when the bytes are UTF-8
void lineandcolumn(const std::string &bytes, long offset, long *line, long *column);
std::string identifier(const std::string &name, size_t position);
std::string numbertext(double v);                           // shortest text that reads back as v
int readdouble(const std::string &text, double *v);         // 1 for a finite number alone
std::string asciifold(const std::string &text);  // accented letters as plain ASCII ones
std::string filestem(const std::string &path);   // the name of the files written for a bank

// html.cpp: text in Moodle's auto-format as HTML a page may hold; *dropped gets what was left
// out of it ("<script>", "the attribute onclick").
std::string renderhtml(const std::string &text, std::vector<std::string> *dropped);

// gift.cpp: reads a GIFT bank; returns 0 when the bytes hold no GIFT question (why says so).
int readgift(const std::string &bytes, std::vector<BankQuestion> *out, std::string *why);

// moodle.cpp: reads a Moodle XML bank through expat; returns 0 when it is not one (why says
// so, with *line and *column of the fault where there is one).
int readmoodle(const std::string &bytes, std::vector<BankQuestion> *out, std::string *why,
               long *line, long *column);
int looksxml(const std::string &bytes);  // the bytes begin as an XML document

// write.cpp: the script text of one question, in the angle form (bar 0) or the bar form.
// Returns "" and sets *why when the question cannot be written; adds to q->approximated what
// the script marks otherwise than the source.
enum { FORM_ANGLE = 0, FORM_BAR = 1 };
int wildcardtakes(const std::string &glob, const std::string &text);  // '*' any run, "\\*" a star
std::string writequestion(BankQuestion *q, const std::string &id, int bar, const std::string &from,
                          std::string *why);
std::string writepage(const std::string &quiz, const std::string &title,
                      const std::vector<std::string> &ids);
