// marking.h: answer matching, the three marking functions and the feedback panel.
#pragma once

#include <stdio.h>

#include "../questions/questions.h"

// match.cpp
// Sets the syntax of the patterns, and gives the request its budget of matching.
void initmatching(void);
// The question whose answers are matched next (null: none of the quiz's): the time each
// question's matching takes is counted, and the error page of a match stopped by its bound
// names the question that took most.
void matchingquestion(const Question *q);
// Whether a bound of matching stopped the library in this process (MATCH_STOPPED_TIME or
// MATCH_STOPPED_MEMORY; 0: none): it may have stopped inside the heap, so the process must end
// once the request's error page is out.
enum { MATCH_STOPPED_TIME = 1, MATCH_STOPPED_MEMORY = 2 };
int matchingstopped(void);
char *toptail(char *text);
int textmatch(const char *patterns, const char *answer);
// textmatch for a row of the given ROW_ options: NOCASE folds the case of letters, UTF8 matches
// characters of UTF-8 text instead of bytes; the others play no part here.
int matchpattern(const char *patterns, const char *answer, int options);
// The expression that the latest textmatch joined from its list (every alternative anchored).
const char *lastexpression(void);
// The storage of the pattern buffer that the next compile uses (it is reused, never grown).
size_t patternbuffersize(void);
// Drops the expressions kept compiled, so that the next textmatch of every list compiles again
// (the checker times the compilation). The program never calls it.
void forgetcompiled(void);
const char *firstalternative(const char *patterns, char *buf, int size);
// Writes the first alternative of a pattern list in brackets, "[%s] ", for an arrow row; writes
// nothing when the list is missing or made only of "|".
void printfirstalternative(FILE *out, const char *patterns);

// number.cpp: the NUMBER texts of rows and the answers they accept.
enum { NUMBER_EXACT, NUMBER_TOLERANCE, NUMBER_RANGE };
enum {
    NUMBER_OK,
    NUMBER_NONUMBER,   // a part is no number, or the text is none of V, V:T, L..H
    NUMBER_NEGATIVE,   // V:T with T below 0
    NUMBER_BACKWARDS,  // L..H with H below L
};
struct NumberText {
    int kind;           // NUMBER_EXACT, NUMBER_TOLERANCE, NUMBER_RANGE
    int comma;          // the text writes its decimal mark as ',': answers may use ',' or '.'
    double low, high;   // V and V (exact), V and T (tolerance), L and H (range)
    const char *first, *firstend;    // V or L as written
    const char *second, *secondend;  // T or H as written
};
// Reads a NUMBER text; returns NUMBER_OK or what is wrong with it.
int readnumbertext(const char *text, NumberText *nt);
// Whether the answer is a number that the NUMBER text accepts, followed by one of the units
// (line-feed-ended texts; null: no unit may follow). A text that is not NUMBER_OK accepts
// nothing.
int numberaccepts(const char *text, const char *units, const char *answer);
// What a NUMBER row's answer lacks when its number is right and only its unit is refused.
enum { UNIT_FINE, UNIT_MISSING, UNIT_WRONG };
// UNIT_MISSING: the number alone, where the row takes none without a unit; UNIT_WRONG: the number
// followed by none of the units. UNIT_FINE otherwise: the number is refused or missing, the
// answer is accepted, the text is not NUMBER_OK, or the row has no units (null).
int numberunitmiss(const char *text, const char *units, const char *answer);
// The expected answer of a NUMBER row in brackets, "[V] " or "[L to H] ", with the first unit
// that is not empty.
void printnumber(FILE *out, const Response *row, const char *units);

// accept.cpp: the one test of a typed answer against a row and the "+" rows after it.
// The ROW_ options in force for row r, a "+" row of `owner` or owner itself: its own and its
// owner's (ROW_NUMBER is not one of them).
int testoptions(const Question *q, int owner, int r);
// Whether row r, owner itself or one of its "+" rows, accepts the answer: by its NUMBER text
// and units, or by its pattern list with the options in force.
int rowaccepts(const Question *q, int owner, int r, const char *answer);
// The row that accepts the answer for owner row `owner`: owner itself, or the first of the "+"
// rows after it that does; -1 when none does. n: the rows in use.
int acceptedby(const Question *q, int n, int owner, const char *answer);
// The expected answer of a row in brackets, for an arrow row: its number, or the first
// alternative of its pattern list; nothing when it has neither.
void printexpected(FILE *out, const Response *row);

// What marking an answered question found: its feedback rows, in order, and its score. The
// marking functions compute it from the record, which they only read; printmarking writes it.
// FEEDBACK_UNIT: a note row of the program's own, in the page's language: a typed number was
// right and its unit is missing or wrong (UNIT_ above, in `unit`).
enum { FEEDBACK_MARK, FEEDBACK_ARROW, FEEDBACK_NOTE, FEEDBACK_UNIT };
struct FeedbackRow {
    int kind;                  // FEEDBACK_ above
    int tick;                  // mark row: a tick, else a cross
    const char *answer;        // mark row: the learner's answer, in brackets; null: none
    const Response *expected;  // arrow row: the row whose expected answer is shown; null: none
    // Mark and arrow rows: the prompt after the brackets (null: none); a note row: the
    // author's text (a note row is made only for a text).
    const char *text;
    int unit;                  // a unit row: UNIT_MISSING or UNIT_WRONG
};
// The rows of a question are shown in one form: single-choice feedback writes narrower arrow
// and note rows; check-box and text-box feedback differ only in the note row.
enum { ROWS_SINGLE, ROWS_MULTIPLE, ROWS_EDIT, ROWS_NONE };
enum { FEEDBACK_MAX = 4 * MAX_ROWS };  // at most a mark, an arrow and two notes for each row
struct Marking {
    int form;         // ROWS_ above; ROWS_NONE: a question of no kind, which is not marked
    int score;
    int matched;      // the row that accepted the first typed answer marked; -1: none
    int wrongchoice;  // single choice: the chosen row is not the correct one
    int ticks, crosses;
    int nrows;
    FeedbackRow rows[FEEDBACK_MAX];
    // The question's rows whose answer got a cross (a wrong choice or tick, a refused text):
    // what a question shown again for another try marks beside its inputs.
    unsigned char crossed[MAX_ROWS];
};

// rows.cpp: writing the feedback rows.
int rowsinuse(const Question *q);
void startmarking(Marking *m, int form);
void markrow(Marking *m, int tick, const char *answer, const char *prompt);
// Row `row` of the question got a cross.
void crossrow(Marking *m, int row);
void arrowrow(Marking *m, const Response *expected, const char *prompt);
void noterow(Marking *m, const char *text);
// The feedback of a typed answer that no test accepted: a cross with the answer and the row's
// prompt, an arrow with the row's expected answer, and the row's missed text.
void refusedanswer(Marking *m, const Response *row, const char *answer);
void printmarking(FILE *out, const Marking *m);

// simplematch.cpp
// Matches "^alt$" from the first character of the answer without the library, for the common
// part of the pattern syntax. Returns 0 when the alternative is beyond that part (the library
// must decide), else 1 with *accepted set. `groups` clear: alternatives with groups are not taken.
int simplematch(const char *alt, const char *answer, int groups, int *accepted);

// single.cpp
void marksingle(const Question *q, Marking *m);
int formatsingle(FILE *out, const Question *q);

// multiple.cpp
void markmultiple(const Question *q, Marking *m);
void markedit(const Question *q, Marking *m);
int formatmultiple(FILE *out, const Question *q);
int formatedit(FILE *out, const Question *q);
// The row that accepts an answer typed alone into a text-entry question, as markedit finds it:
// the first text row that accepts it, or one of that row's "+" rows; -1 when none does.
int acceptingrow(const Question *q, const char *answer);

// The worth of all the rows that earn a share of a question, together: each of n such rows
// earns SHARES_TOTAL / n, so that earning every share gives just over one point (1 once
// truncated) and missing any gives less than 1, which truncates to 0.
constexpr double SHARES_TOTAL = 1.01;

// match.cpp
// The panel whose marking is being decided: when a pattern list of a later row does not compile,
// the rows decided before it are written to out first, then the error page, just as a panel
// streamed row by row would have shown them. Null: none (the checker's marking).
void decidingpanel(FILE *out, const Marking *m);

// feedback.cpp
// Marks a question by the kind of its first row (ROWS_NONE: of no kind, score 0).
void markquestion(const Question *q, Marking *m);
// Writes the feedback panel of an answered question and returns the score it earned.
int formatresponse(FILE *out, const Question *q);
// Trying again. An answer misses when its score is below the question's maximum; a question
// that takes several tries (Question::tries) is marked for good at its right answer or its
// last try. The score of that answer after `misses` earlier misses: the marking's score less
// the question's penalty for each, never below 0 once a penalty was taken (misses 0: the
// score itself).
int penalisedscore(const Question *q, int score, int misses);
// formatresponse for the answer that closes a question after `misses` misses: the same panel,
// the help or congratulation chosen by the answer itself; returns the penalised score.
int formatfinal(FILE *out, const Question *q, int misses);
int maxresponse(const Question *q);
// A score or maximum summed in a double, truncated toward zero; values beyond the range of int
// are held at its ends, and a value that is not a number counts as 0.
int scoretoint(double value);
