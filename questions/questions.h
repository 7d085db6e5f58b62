// questions.h: question records, the question script loader and the question form.
#pragma once

#include <stdio.h>

#include "../base/base.h"

enum {
    MAX_QUESTIONS = 100,  // questions read from one script
    MAX_ROWS = 32,        // response rows of one question, extra rows included
    TAGNAME_MAX = 256,    // longest tag name of a script; one more is a format error
    TEXT_MAX = 4096,      // longest tag text of a script; one more is a format error
    // The longest identifier list that a page carries as it is; a longer one is carried as its
    // hash, which tells an unchanged script from a changed one but not where a question went.
    QUIZIDS_MAX = 2000,
    TRIES_MAX = 9,        // answers a question may take (TRIES); 1 is one answer, marked at once
    HINTS_MAX = TRIES_MAX - 1,  // hints a question holds: one after each miss but the last
};

// Style flags of a response row.
enum {
    STYLE_CORRECT = 0x01,
    STYLE_NUMERIC = 0x02,
    STYLE_CHOSEN = 0x04,
    STYLE_USED = 0x08,
    STYLE_SINGLE = 0x10,
    STYLE_EDIT = 0x20,
    STYLE_MULTIPLE = 0x40,
    STYLE_EXTRA = 0x80,
};

// Row options: the row tags beyond the STYLE letters (NUMBER, NOCASE, TRIM, UTF8). STYLE
// replaces a row's flags, not its options. The options of a row hold for the extra rows that a
// later MATCH or NUMBER opens in it (see testoptions).
enum {
    ROW_NUMBER = 0x01,  // `match` is a NUMBER text (V, V:T or L..H), not a pattern list
    ROW_NOCASE = 0x02,  // the patterns ignore the case of letters
    ROW_TRIM = 0x04,    // runs of white space in the answer count as one blank
    ROW_UTF8 = 0x08,    // the patterns match UTF-8 characters instead of bytes
};

struct Response {
    int style;      // STYLE_ flags
    int options;    // ROW_ options
    char *initial;  // starting text of the row's text box
    char *prompt;   // label of the row (author's HTML)
    char *match;    // pattern list, as written in the script; the NUMBER text with ROW_NUMBER
    char *explain;  // shown when the learner gave this response
    char *missed;   // shown when this correct response was not given
    char *units;    // the UNIT texts of a NUMBER row, each ended by a line feed; null: none
    char *show;     // the expected answer shown after a miss (author's HTML); null: the test's
    double mark;    // the row's mark; 0 when none was given
    char *answer;   // the learner's value for this row, from the request
};

// The texts of a record (every char * of Response and Question but the learner's answer) are
// held in one of four ways, and each way has the one function that lets go of them:
// - heap copy: the record's own, made by strsave or malloc (a script read from a stream, the
//   checker's and a kept script's records); released by freequestion.
// - placed in the script buffer: a script that fits the loader's buffer is read whole and its
//   texts are ended where they lie (scripttextplaced tells them); never released, made absent
//   by returnplaced before the buffer is filled again (freequestion passes over them).
// - borrowed from the cache: the first quiz.borrowed records share the texts of a kept script
//   (scriptcache.cpp, the FastCGI mode); made absent by returnkept, never released.
// - lent: record 0 holds the texts of a question the checker lends the quiz (lendquestion);
//   handed back by takebackquestion, never released by the quiz.
// The texts a record owns, each in one table: every place that copies, releases, shares or
// gives back the texts of a record goes through these (the learner's answer is none of them).
typedef char *Response::*ResponseText;
constexpr ResponseText responsetexts[] = {&Response::initial, &Response::prompt,
                                          &Response::match,   &Response::explain,
                                          &Response::missed,  &Response::units,
                                          &Response::show};

// A record's rows lie apart from it. The quiz's records take theirs from the quiz's pool of
// rows, one block after the other, as many as each Question of the script has (see
// quizrowsfor); any other record (the checker's, a test's, a kept script's) is given them by
// its owner: MAX_ROWS rows for a record that scanscript fills.
struct Question {
    char *question;  // identifier, named by ASK
    char *ask;       // the question text (author's HTML)
    char *help;      // shown when the score is below the maximum
    char *comment;   // always shown after marking
    char *congrat;   // shown on full marks
    Response *resp;  // the rows; null for a record that has none
    int nresp;       // rows in use
    int rows;        // rows of resp that may hold anything, from 0 to MAX_ROWS: the rows in
                     // use, the row a Question left open after them, rows of an earlier read
    int answered;    // the request carried an answer
    // Trying again (TRIES, HINT, PENALTY). tries: the answers the learner may give, 2 to
    // TRIES_MAX; 0 for a question marked at its first answer (no TRIES, or one out of range).
    // penalty: the marks a right answer loses for each earlier miss (0 or more). hints: the
    // HINT texts in script order (author's HTML), nhints of them; owned like the texts above.
    int tries;
    int penalty;
    int nhints;
    char *hints[HINTS_MAX];
};

typedef char *Question::*QuestionText;
constexpr QuestionText questiontexts[] = {&Question::question, &Question::ask, &Question::help,
                                          &Question::comment, &Question::congrat};

// The quiz of the request: its name (the latest iname field or QUIZ directive) and the
// questions of its script, loaded at the first answer field or ASK, with the learner's answers.
// Written only here, in questions/: the request and the page set it through the functions below,
// and the tutorial checker lends it a question of its own to mark through lendquestion and
// takebackquestion.
// The fields first, then the records, then their rows: the record begins a page, and the
// fields that every request writes share it with the first records.
struct alignas(4096) Quiz {
    char filename[NAME_SIZE];
    int filenametoolong;  // the iname field did not fit filename: the script is refused
    // The name the loaded records were read under: filename at the load. A later iname field
    // or QUIZ directive changes filename, not the records; the page compares the two.
    char loadedname[NAME_SIZE];
    int idlistmade;  // idlist holds the identifiers of the loaded records (quizidentifiers)
    // The script file while the loader has it open: its descriptor plus one; 0: none.
    int scriptfile;
    // The script is held whole in the loader's buffer, and the records take their texts from
    // it in place (see scanscript); `scriptzeros`: it has a zero byte.
    int scriptwhole;
    int scriptzeros;
    size_t skimtail;  // the next free byte behind it there, where the skim keeps identifiers
    int nq;  // questions loaded into queslist; 0: no quiz loaded yet
    // Records of queslist that a load may have written to since the table was last emptied:
    // the records from this one on are empty (a process that serves many requests empties no
    // more).
    int touched;
    // Records from the first on whose texts are those of a kept script (scriptcache.cpp), not
    // copies of their own: they are given back, never released, by returnkept.
    int borrowed;
    // A script read whole is first only skimmed: every record gets its identifier, and the
    // rest of a record is read from the script's buffer the first time the record is needed
    // (quizquestion), so that the Questions a page never asks cost little. skimmedat[n]: where
    // the Question of record n begins in the buffer, plus one; 0 for a record read in full.
    int skimmed;  // some records may be only skimmed
    int skimmedat[MAX_QUESTIONS];
    // A hash of each record's identifier, which findquestion compares before the identifiers
    // themselves: made by the skim, for the first `hashed` records; 0 once a record may have
    // been read anew (scanscript) with another identifier.
    int hashed;
    unsigned char idhash[MAX_QUESTIONS + 16];  // 16 bytes may be read from any record's on
    // The rows of queslist's records: blocks of consecutive rows, each record's `rows` of them,
    // in the first `rowsused` rows; every row from there on is empty. Only the rows that a
    // script fills are ever touched, and each is written before it is read (claimrow).
    int rowsused;
    Question queslist[MAX_QUESTIONS];
    Response rowpool[MAX_QUESTIONS * MAX_ROWS];
    // The identifiers of the loaded records as a page carries them, made at the first call of
    // quizidentifiers after a load; behind the records, so that a request that prints none
    // touches none of it.
    char idlist[QUIZIDS_MAX + 1];
};
extern Quiz quiz;

// question.cpp
// Back to the quiz of a new process: the script file closed (an error page can leave it open),
// no name, no question, no answer. Every record a load or a
// scan may have written is emptied, also one beyond the count that a script which failed
// part-way filled.
void resetquiz(void);
// Names the quiz, keeping the first NAME_SIZE - 1 characters; a name that had to be cut refers
// to no script.
void setquizname(const char *name);
// Loads the script of the quiz when no question is loaded yet.
void loadquiz(void);
// Empties the quiz, as before its first load: every record with its answers, and the count;
// the name stays, and the next ASK loads the script it names.
void dropquiz(void);
// The identifiers of the quiz's records in order, each form-encoded, one blank between two;
// or, where that list is longer than QUIZIDS_MAX, "#" and a hash of it in hex. Carried by the
// page in the hidden field iqids, so that the next request can tell which question each of its
// answer fields (named by a position) was given to. Empty when no quiz is loaded.
const char *quizidentifiers(void);
// Record n of the quiz (below quiz.nq), read in full: a record that the load only skimmed is
// read from the script's buffer now. Everything but the identifier of a quiz's record is read
// through here.
Question *quizquestion(int n);
// The first record of the quiz from `from` on (below quiz.nq) whose identifier is name, compared
// exactly; -1 when there is none.
int findquestion(const char *name, int from);
// The hash of an identifier that Quiz::idhash holds (absent: none).
unsigned char identifierhash(const char *id);
// Reads the quiz's questions from a script given as a stream (tests, fuzzing); returns their
// number.
int readquiz(TextStream *in);
// The learner's value for row m of question n: recorded as the row's answer, unless it names
// no row of a loaded question, is empty, or is the row's initial text sent back unchanged.
void recordanswer(int n, int m, const char *value);
void freequestion(Question *q);
// What a question lent to the quiz displaced: record 0 and the count as they were.
struct QuizLoan {
    Question held;
    int nq;
    int skimmedat;  // record 0 was only skimmed (see Quiz::skimmedat)
    int hashed;
};
// Lends the quiz q as its only record, to be answered through the answer fields and marked:
// record 0 gets q's texts, shared and never released by the quiz, and a copy of q's rows (at
// most MAX_ROWS) in `rows`, the caller's room for MAX_ROWS rows, without answers or CHOSEN and
// USED marks; q itself is not changed. Returns record 0. Until takebackquestion nothing may
// load or reset the quiz.
Question *lendquestion(const Question *q, Response *rows, QuizLoan *loan);
// Ends the loan: the answers recorded in the lent rows are released and made absent, and
// record 0 and the count are back as they were before lendquestion.
void takebackquestion(QuizLoan *loan);
// Gives the quiz's record q its rows for being filled from a script: the block it already
// holds in the pool, once every record whose block lies behind it has been emptied, or else
// fresh rows at the end of the pool. q->resp then has room for MAX_ROWS rows.
void quizrowsfor(Question *q);
// Row `row` of q (below MAX_ROWS) is about to be written: q's row count, and the pool's when
// the rows lie in it, come to cover it. Rows that the pool's count comes to cover are written
// empty first (they are empty already), so nothing must be written to them before.
void claimrow(Question *q, int row);
// Whether the rows lie in the quiz's pool.
int inrowpool(const Response *rows);
int texttostyle(const char *text);
// The STYLE texts that texttostyle knows, in table order; null past the last (for the checker).
const char *stylename(int index);
const char *styletotext(int flags);

// The tags of the script format, by what each does to the Question being read: the loader's
// tag table (script.cpp) gives every tag name one of these and its rules below; several names
// may share one (ENDROW and /ROW). TAG_NOTHING: ROW, ENDASK, /ASK and every unknown name.
enum {
    TAG_QUESTION,
    TAG_ASK,
    TAG_HELP,
    TAG_COMMENT,
    TAG_CONGRAT,
    TAG_TRIES,
    TAG_HINT,
    TAG_PENALTY,
    TAG_ENDROW,
    TAG_STYLE,
    TAG_CORRECT,
    TAG_NUMERIC,
    TAG_INITIAL,
    TAG_PROMPT,
    TAG_MATCH,
    TAG_EXPLAIN,
    TAG_MISSED,
    TAG_MARK,
    TAG_NUMBER,
    TAG_UNIT,
    TAG_NOCASE,
    TAG_TRIM,
    TAG_UTF8,
    TAG_SHOW,
    TAG_ENDQUESTION,
    TAG_NOTHING,
    TAG_KINDS,
};

// The rules of a tag, the columns of the tag table that the loader, its skim and the checker
// read alike.
enum {
    TAGRULE_ROW = 0x01,       // sets a field of the current row
    TAGRULE_OPTION = 0x02,    // a row option (see ROW_): holds for the extra rows of its row
    TAGRULE_EXTRAROW = 0x04,  // a second one in a row opens an extra row (MATCH, NUMBER)
    TAGRULE_NEXTROW = 0x08,   // closes the current row; the next one becomes current (ENDROW)
    TAGRULE_SKIM = 0x10,      // followed by the skim of a script (script.cpp's skimquestion)
    // Either moves the current row or writes to it: after the last row a Question can hold
    // has been closed, such a tag is a format error.
    TAGRULE_INROW = TAGRULE_ROW | TAGRULE_NEXTROW,
};
// The rules of each TAG_ kind.
int tagrules(int tag);

// What the script reader has just done, told to an observer such as the tutorial checker.
enum {
    SCRIPT_OPEN = 1,  // the opening delimiter of a tag was read
    SCRIPT_NAME,      // the tag name was read and its closing delimiter consumed
    SCRIPT_TEXT,      // the tag's text was read (its newline removed); the tag is applied next
};

struct ScriptEvent {
    int event;               // SCRIPT_ above
    const TextStream *in;    // the script, standing just behind what was read
    int open;           // opening delimiter of the Question's form: '<' or '|'
    const char *name;   // the tag name (SCRIPT_NAME, SCRIPT_TEXT), else null
    const char *text;   // the tag's text (SCRIPT_TEXT), else null
    const Question *q;  // the record being filled
    int row;            // the current row before the tag is applied (MAX_ROWS: all closed)
    // The tag as the loader applies it (SCRIPT_NAME, SCRIPT_TEXT): its TAG_ kind, its
    // TAGRULE_ rules, and whether the name is one of the format's (ROW is, and does nothing).
    int tag;
    int rules;
    int known;
};

// script.cpp
// The tag names of the format in table order, or null past the last one; *tag (when given)
// becomes the name's TAG_ kind.
const char *scripttagname(int index, int *tag);
// Reads the script of the quiz called name into table; returns the number of questions.
int loadquestions(const char *name, Question *table);
// Closes the script that an error page left open in the middle of loadquestions.
void closescriptfile(void);
// A script that fits the reader's buffer is read whole, and the quiz's records keep its texts
// where they lie in the buffer instead of copies: whether text is one of those (it is never
// released). returnplaced makes every such text of the quiz's records absent, as the buffer is
// about to be filled again.
int scripttextplaced(const char *text);
void returnplaced(void);

// scriptcache.cpp
// The records of the script at path, as parsed from the len bytes `bytes` (the whole file, as
// read for this request), copied into table; -1 when those bytes were not kept, and then a
// copy of them is held for keepscript.
int cachedscript(const char *path, const unsigned char *bytes, size_t len, Question *table);
// The quiz's records give back the texts they share with a kept script: each text pointer
// becomes null, nothing is released.
void returnkept(void);
// Keeps a copy of count records just parsed from the bytes that cachedscript did not find.
void keepscript(const char *path, const Question *table, int count);
int scanscript(TextStream *in, Question *q);
// The entities of script texts, in table order, each with the character it stands for; null
// past the last (for the checker).
const char *scriptentity(int index, char *ch);
char *HTMLdecode(char *text);
const char *HTMLencode(const char *text);

// form.cpp
void formatquestion(FILE *out, int index, const Question *q);
// A question shown again after a miss while tries are left: its form holding the learner's
// answers (radio buttons and check boxes chosen, text boxes filled), a cross beside each row
// in `crossed`, the hint of the miss and how many tries are left; no expected answer.
struct Again {
    const unsigned char *crossed;  // MAX_ROWS flags, by row
    int misses;                    // this answer's miss counted: 1 to TRIES_MAX - 1
    int left;                      // tries left: 1 to TRIES_MAX - 1
};
void formatagain(FILE *out, int index, const Question *q, const Again *again);
void printrecordans(FILE *out, int index, const Question *q);
