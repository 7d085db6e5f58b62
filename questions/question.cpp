// question.cpp: the question table, emptying a record, and the STYLE letters of a row.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "questions.h"

Quiz quiz;

// Releases a text owned by a record and makes it absent; a text in the script's buffer is only
// made absent.
static void releasetext(char **text)
{
    if (*text) {
        if (!scripttextplaced(*text))
            free(*text);
        *text = NULL;
    }
}

void freequestion(Question *q)
{
    for (QuestionText t : questiontexts)
        releasetext(&(q->*t));
    for (char *&h : q->hints)
        releasetext(&h);
    q->nhints = 0;
    q->tries = 0;
    q->penalty = 0;
    int n = q->nresp;
    if (n > q->rows)
        n = q->rows;
    if (n > MAX_ROWS)
        n = MAX_ROWS;
    for (int i = 0; i < n; i++) {
        Response *r = &q->resp[i];
        for (ResponseText t : responsetexts)
            releasetext(&(r->*t));
        r->style = 0;
        r->options = 0;
        r->mark = 0;
    }
    q->nresp = 0;
}

int inrowpool(const Response *rows)
{
    uintptr_t at = (uintptr_t)rows, first = (uintptr_t)quiz.rowpool;
    return rows && at >= first && at < first + sizeof quiz.rowpool;
}

// Brings a record of the quiz back to empty: every text and answer it holds released, its rows
// emptied and given up.
static void emptyrecord(Question *q)
{
    int rows = q->rows < MAX_ROWS ? q->rows : MAX_ROWS;
    if (q->resp && rows > 0) {
        q->nresp = rows;  // every row, also rows beyond a record's last counted one
        freequestion(q);
        for (int i = 0; i < rows; i++)
            free(q->resp[i].answer);
        memset(q->resp, 0, (size_t)rows * sizeof *q->resp);
    } else {
        q->nresp = 0;
        freequestion(q);
    }
    memset(q, 0, sizeof *q);
}

void quizrowsfor(Question *q)
{
    if (!inrowpool(q->resp)) {
        // Fresh rows: every row from the end of the pool on is empty.
        q->resp = quiz.rowpool + quiz.rowsused;
        q->rows = 0;
        return;
    }
    // Read again: the blocks behind its own are given up, with the records that hold them.
    ptrdiff_t start = q->resp - quiz.rowpool;
    int touched = quiz.touched < MAX_QUESTIONS ? quiz.touched : MAX_QUESTIONS;
    for (int i = 0; i < touched; i++) {
        Question *o = &quiz.queslist[i];
        if (o != q && inrowpool(o->resp) && o->resp - quiz.rowpool > start)
            emptyrecord(o);
    }
    quiz.rowsused = (int)start + q->rows;
}

void claimrow(Question *q, int row)
{
    if (row < 0 || row >= MAX_ROWS || row < q->rows)
        return;
    q->rows = row + 1;
    if (inrowpool(q->resp)) {
        int end = (int)(q->resp - quiz.rowpool) + q->rows;
        if (end > quiz.rowsused) {
            // Rows taken from the empty end of the pool: written before anything reads them,
            // so that the first touch of a page costs one fault, not two.
            memset(quiz.rowpool + quiz.rowsused, 0,
                   (size_t)(end - quiz.rowsused) * sizeof *quiz.rowpool);
            quiz.rowsused = end;
        }
    }
}

void resetquiz(void)
{
    closescriptfile();
    returnkept();
    returnplaced();
    static const Question empty = {};
    int touched = quiz.touched < MAX_QUESTIONS ? quiz.touched : MAX_QUESTIONS;
    for (int i = 0; i < touched; i++) {
        Question &q = quiz.queslist[i];
        if (memcmp(&q, &empty, sizeof q) != 0)
            emptyrecord(&q);
    }
    quiz.nq = 0;
    quiz.touched = 0;
    quiz.rowsused = 0;
    quiz.hashed = 0;
    quiz.filename[0] = '\0';
    quiz.filenametoolong = 0;
    quiz.loadedname[0] = '\0';
    quiz.idlistmade = 0;
}

void dropquiz(void)
{
    char name[NAME_SIZE];
    memcpy(name, quiz.filename, sizeof name);
    int toolong = quiz.filenametoolong;
    resetquiz();
    memcpy(quiz.filename, name, sizeof name);
    quiz.filenametoolong = toolong;
}

const char *quizidentifiers(void)
{
    if (quiz.nq <= 0)
        return "";
    if (quiz.idlistmade)
        return quiz.idlist;
    char *t = quiz.idlist;
    size_t len = 0;
    int n = quiz.nq < MAX_QUESTIONS ? quiz.nq : MAX_QUESTIONS;
    int fits = 1;
    for (int i = 0; i < n && fits; i++) {
        if (i > 0) {
            fits = len < QUIZIDS_MAX;
            if (fits)
                t[len++] = ' ';
        }
        const char *id = quiz.queslist[i].question;
        fits = fits && URLencodeto(t, QUIZIDS_MAX, &len, id ? id : "");
    }
    if (!fits) {
        // FNV-1a of the identifiers, each ended by a byte that no text holds.
        unsigned long long h = 14695981039346656037ull;
        for (int i = 0; i < n; i++) {
            const char *id = quiz.queslist[i].question;
            for (const unsigned char *p = (const unsigned char *)(id ? id : ""); *p; p++)
                h = (h ^ *p) * 1099511628211ull;
            h = (h ^ 0x100) * 1099511628211ull;
        }
        len = (size_t)snprintf(t, QUIZIDS_MAX + 1, "#%016llx", h);
    }
    t[len] = '\0';
    quiz.idlistmade = 1;
    return quiz.idlist;
}

Question *lendquestion(const Question *q, Response *rows, QuizLoan *loan)
{
    Question *w = &quiz.queslist[0];
    loan->held = *w;
    loan->nq = quiz.nq;
    loan->skimmedat = quiz.skimmedat[0];
    loan->hashed = quiz.hashed;
    quiz.skimmedat[0] = 0;  // the lent question is whole
    quiz.hashed = 0;        // and has an identifier of its own
    *w = *q;
    w->resp = rows;
    w->rows = q->resp && q->rows > 0 ? (q->rows < MAX_ROWS ? q->rows : MAX_ROWS) : 0;
    for (int i = 0; i < w->rows; i++) {
        rows[i] = q->resp[i];
        rows[i].style &= ~(STYLE_CHOSEN | STYLE_USED);
        rows[i].answer = NULL;
    }
    w->answered = 0;
    quiz.nq = 1;
    return w;
}

void takebackquestion(QuizLoan *loan)
{
    Question *w = &quiz.queslist[0];
    int rows = w->rows < MAX_ROWS ? w->rows : MAX_ROWS;
    for (int i = 0; w->resp && i < rows; i++) {
        free(w->resp[i].answer);
        w->resp[i].answer = NULL;
    }
    *w = loan->held;
    quiz.nq = loan->nq;
    quiz.skimmedat[0] = loan->skimmedat;
    quiz.hashed = loan->hashed;
}

unsigned char identifierhash(const char *id)
{
    unsigned int h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)(id ? id : ""); *p; p++)
        h = (h ^ *p) * 16777619u;
    return (unsigned char)(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
}

// Whether a record's identifier (absent: none) is name, compared exactly. Identifiers are
// short and mostly differ within a character or two: compared here, without a call.
static inline int sameidentifier(const char *id, const char *name)
{
    if (!id)
        return 0;
    while (*id && *id == *name) {
        id++;
        name++;
    }
    return *id == *name;
}

int findquestion(const char *name, int from)
{
    int n = quiz.nq < MAX_QUESTIONS ? quiz.nq : MAX_QUESTIONS;
    if (from < 0)
        from = 0;
    if (quiz.hashed >= n) {
        unsigned char h = identifierhash(name);
#ifdef __SSE2__
        // The hashes of 16 records at a time.
        const __m128i want = _mm_set1_epi8((char)h);
        for (int j = from; j < n; j += 16) {
            __m128i hashes = _mm_loadu_si128((const __m128i *)(const void *)(quiz.idhash + j));
            unsigned int bits = (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(hashes, want));
            if (n - j < 16)
                bits &= (1u << (n - j)) - 1;
            for (; bits; bits &= bits - 1) {
                int k = j + __builtin_ctz(bits);
                if (sameidentifier(quiz.queslist[k].question, name))
                    return k;
            }
        }
#else
        for (int j = from; j < n; j++)
            if (quiz.idhash[j] == h && sameidentifier(quiz.queslist[j].question, name))
                return j;
#endif
        return -1;
    }
    for (int j = from; j < n; j++)
        if (sameidentifier(quiz.queslist[j].question, name))
            return j;
    return -1;
}

void setquizname(const char *name)
{
    size_t len = strnlen(name, NAME_SIZE);
    quiz.filenametoolong = len >= NAME_SIZE;
    if (quiz.filenametoolong)
        len = NAME_SIZE - 1;
    memcpy(quiz.filename, name, len);
    quiz.filename[len] = '\0';
}

void recordanswer(int n, int m, const char *value)
{
    if (n < 0 || n >= quiz.nq || n >= MAX_QUESTIONS || value[0] == '\0')
        return;
    Question *q = quizquestion(n);
    if (m < 0 || m >= q->nresp || m >= MAX_ROWS)
        return;
    Response *r = &q->resp[m];
    if (r->initial && strcmp(value, r->initial) == 0)
        return;  // a text box sent back with its initial text unchanged

    q->answered = 1;
    r->style |= STYLE_CHOSEN;
    free(r->answer);  // the last field for a row is its answer
    r->answer = strsave(value);
}

// STYLE texts of a script and the flags they give; the whole text is compared.
struct StyleName {
    const char *text;
    int flags;
};

static const StyleName stylenames[] = {
    {"S", STYLE_SINGLE},
    {"M", STYLE_MULTIPLE},
    {"E", STYLE_EDIT},
    {"EN", STYLE_EDIT | STYLE_NUMERIC},
    {"SC", STYLE_SINGLE | STYLE_CORRECT},
    {"MC", STYLE_MULTIPLE | STYLE_CORRECT},
    {"SE", STYLE_SINGLE | STYLE_EDIT},
    {"SEC", STYLE_SINGLE | STYLE_EDIT | STYLE_CORRECT},
    {"+", STYLE_EXTRA},
};

const char *stylename(int index)
{
    if (index < 0 || index >= (int)(sizeof stylenames / sizeof stylenames[0]))
        return NULL;
    return stylenames[index].text;
}

int texttostyle(const char *text)
{
    if (!text || !text[0])
        return 0;
    for (size_t i = 0; i < sizeof stylenames / sizeof stylenames[0]; i++)
        if (strcmp(text, stylenames[i].text) == 0)
            return stylenames[i].flags;
    return 0;
}

const char *styletotext(int flags)
{
    static char letters[16];
    const char *kind = "";
    if ((flags & STYLE_SINGLE) && (flags & STYLE_EDIT))
        kind = "SE";
    else if (flags & STYLE_SINGLE)
        kind = "S";
    else if (flags & STYLE_MULTIPLE)
        kind = "M";
    else if (flags & STYLE_EDIT)
        kind = "E";
    snprintf(letters, sizeof letters, "%s%s", kind, (flags & STYLE_NUMERIC) ? "N" : "");
    return letters;
}
