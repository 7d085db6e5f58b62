// request.h: the request state and the intake that fills it from the CGI variables and the form.
#pragma once

#include <stdio.h>

#include "../base/base.h"

// Limits of the request.
enum {
    // One form item as read. A note of 10,000 characters of any script comes back in its
    // hidden field encoded twice, up to 20 bytes a character; any note of NOTE_MAX encoded
    // characters comes back in under 3 * NOTE_MAX.
    ITEM_SIZE = 1 << 19,
    ITEM_MAX = ITEM_SIZE - 1,   // most characters kept of one form item
    NOTE_MAX = (1 << 17) - 1,   // most characters of a note's encoded copy (12 for a character)
    VALUE_MAX = LINE_SIZE - 1,  // most bytes kept of the value of a field other than a note
    DEFAULT_REMAINING = 10000,  // characters read when the server gives no CONTENT_LENGTH
    MAX_SECTIONS = 100,         // section flag table; sections are numbered from 1
    MAX_NOTES = 100,            // note table; note boxes are numbered from 1
    MAX_MOVED = 100,            // positions of questions an answer field may name (the quiz's)
    MAX_MISSES = 100,           // misses table: one entry per question of the quiz
};

enum {
    SECTION_STARTED = 1,  // the section was shown: its start field came back
    SECTION_DONE = 2,     // the section was closed: its done field came back
};

// The request: what its form fields carried, filled by setformfield in arrival order. Written
// only here, in request/; resetrequest gives the state of a new process.
struct Request {
    char tutorialname[NAME_SIZE];
    int tutorialtoolong;  // the tutorial field did not fit tutorialname: the page is refused
    int pageno;           // the page the learner is on, counted from 1
    int sectionno;        // the section the learner is about to see
    int seed;             // the seed of the page's random order; 0: none came
    unsigned char section[MAX_SECTIONS];  // SECTION_ flags of each section
    char *notes[MAX_NOTES];               // the note boxes' texts, form-encoded (heap copies)
    int displayall;       // the Complete Tutorial view
    // The fields as they were applied, for a link back to the page ({RESUME}): each
    // "name=value", form-encoded, joined by '&', in arrival order; not the seed (the page
    // gives the one it used) nor the OK button. Kept up to resumemax bytes (a heap buffer of
    // resumemax + 1); `fieldsover` is set when more came.
    char *fields;
    size_t fieldslen;
    int fieldsover;
    // The learner's name for a hand-in receipt ({RECEIPT}) as the field learner sent it (a
    // heap copy, kept up to VALUE_MAX bytes of whole characters); null when none came.
    char *learner;
    // The identifiers of the quiz that the page answered was made from, as its iqids field
    // carried them (a heap copy; null: none came, as from a page made before the field was).
    // The answer fields name questions by position: at the first answer field the positions
    // are read against the loaded script, once (`mapped`). When its identifiers are those that
    // came, every position stays; otherwise moved[n] is where the question of position n is
    // now, -1 where that cannot be known, and `dropped` counts the answers that were left out.
    char *qids;
    int mapped;
    int remap;
    int dropped;
    int moved[MAX_MOVED];
    // The misses of each question of the quiz that takes several tries, by its number in the
    // answer fields, as the fields misses<N> carried them (0 to TRIES_MAX - 1; 0: none came).
    unsigned char misses[MAX_MISSES];
    // The Hand in button was pressed (function=Hand in): the receipt that came in the field
    // receipt (a heap copy, null when none came) is stored as a hand-in, where a results store
    // is set up.
    int handin;
    char *receipt;
};
extern Request req;



// Where the form data comes from: a stream (standard input of a POST request), or the query
// string of a GET request, read from memory once the spool file holds a copy of it. Both are
// read alike: `ateof` is set by the first read past the end, as a stream's end-of-file flag is.
struct FormInput {
    FILE *in;          // the stream, or null for the text
    const char *text;  // the query string
    size_t len, pos;
    int ateof;
    int itemcut;       // the last item read was longer than ITEM_MAX and was cut
};

// intake.cpp
// Reads the CGI variables and the form data, applying each field in turn.
void readrequest(void);
int getnamevalue(FormInput *in, int *remaining, char **item);
int splititem(char *item, char **name, char **value);
void closeinput(void);

// fields.cpp
// Bounds the decoded value of an item before intake.cpp applies it: a note's unfinished escape
// after a cut item (`itemcut`) is dropped, every other value kept to VALUE_MAX bytes.
void boundvalue(const char *name, char *value, int itemcut);
// Back to the request of a new process: the spool file closed, every field and the browser
// flags cleared, the notes released.
void resetrequest(void);
void setformfield(const char *name, const char *value);

// answers.cpp
void setanswerfield(const char *name, const char *value);
// Reads the positions that the answer fields name against the loaded script, once (see
// Request::qids); the first answer field does it, or the first question that asks for its misses.
void mappositions(void);
// The misses that came for record n of the loaded quiz: the misses field of the position that
// its question had on the page the fields came from.
int questionmisses(int n);
