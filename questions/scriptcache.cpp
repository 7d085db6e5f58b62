// scriptcache.cpp: parsed question scripts kept from request to request by a process that serves
// many (the FastCGI mode), checked against the file on every request.
//
// A script is taken from the cache only when the bytes read from its file for this request are
// the very bytes that were parsed: the kept copy of them is compared with what was read, which
// costs far less than the parse. A file's times are no proof: a second write through a shared
// mapping to a page that is still dirty moves none of them, and file systems that keep no
// change time let an editor put the modification time back. A stale script is therefore never
// served, whatever the file system.
#include <stdlib.h>
#include <string.h>

#include "questions.h"


enum {
    KEPT_SCRIPTS = 8,  // scripts kept at once; the oldest gives way
};

struct KeptScript {
    char path[NAME_SIZE];  // empty: the slot is free
    unsigned char *bytes;  // the file's bytes that were parsed
    size_t len;
    int count;
    Question *records;  // count records as the parse left them, before any answer
    Response *rows;     // their rows, one block after the other
};

static KeptScript kept[KEPT_SCRIPTS];
static int keptnext;

// The bytes of the script that was just looked for and not found, copied before the parse
// (which ends texts in place in the buffer they were read into), for keepscript.
static char pendingpath[NAME_SIZE];
static unsigned char *pending;
static size_t pendinglen;

static int samefile(const KeptScript *k, const char *path, const unsigned char *bytes, size_t len)
{
    return k->path[0] && k->len == len && strcmp(k->path, path) == 0 &&
           memcmp(k->bytes, bytes, len) == 0;
}

// A heap copy of a text that may be absent. Returns 0 when memory ran out.
static int copytext(char **dst, const char *src)
{
    *dst = NULL;
    if (!src)
        return 1;
    size_t len = strlen(src) + 1;
    *dst = (char *)malloc(len);
    if (!*dst)
        return 0;
    memcpy(*dst, src, len);
    return 1;
}

// Copies a record with texts of its own, without the learner's answers, its rows into `rows`
// (room for src->rows of them). Returns 0 when memory ran out; the texts copied so far are
// then owned by dst, the others absent.
static int copyrecord(Question *dst, const Question *src, Response *rows)
{
    *dst = *src;
    dst->answered = 0;
    for (QuestionText t : questiontexts)
        dst->*t = NULL;
    for (char *&h : dst->hints)
        h = NULL;
    dst->resp = rows;
    int n = src->rows < MAX_ROWS ? src->rows : MAX_ROWS;
    dst->rows = n;
    for (int i = 0; i < n; i++) {
        rows[i] = src->resp[i];
        for (ResponseText t : responsetexts)
            rows[i].*t = NULL;
        rows[i].answer = NULL;
    }
    for (QuestionText t : questiontexts)
        if (!copytext(&(dst->*t), src->*t))
            return 0;
    for (int i = 0; i < HINTS_MAX; i++)
        if (!copytext(&dst->hints[i], src->hints[i]))
            return 0;
    for (int i = 0; i < n; i++)
        for (ResponseText t : responsetexts)
            if (!copytext(&(rows[i].*t), src->resp[i].*t))
                return 0;
    return 1;
}

// Releases every text of a kept record, in all of its rows.
static void releaserecord(Question *q)
{
    q->nresp = q->rows;
    freequestion(q);
}

static void releasekept(KeptScript *k)
{
    for (int i = 0; i < k->count; i++)
        releaserecord(&k->records[i]);
    free(k->records);
    free(k->rows);
    free(k->bytes);
    k->records = NULL;
    k->rows = NULL;
    k->bytes = NULL;
    k->len = 0;
    k->count = 0;
    k->path[0] = '\0';
}

void returnkept(void)
{
    for (int i = 0; i < quiz.borrowed && i < MAX_QUESTIONS; i++) {
        Question *q = &quiz.queslist[i];
        for (QuestionText t : questiontexts)
            q->*t = NULL;
        for (char *&h : q->hints)
            h = NULL;
        for (int j = 0; j < q->rows && j < MAX_ROWS; j++)
            for (ResponseText t : responsetexts)
                q->resp[j].*t = NULL;
    }
    quiz.borrowed = 0;
}

// Takes a copy of the bytes of the script at path for keepscript.
static void holdbytes(const char *path, const unsigned char *bytes, size_t len)
{
    free(pending);
    pending = NULL;
    pendingpath[0] = '\0';
    if (strlen(path) >= sizeof pendingpath)
        return;
    pending = (unsigned char *)malloc(len > 0 ? len : 1);
    if (!pending)
        return;
    memcpy(pending, bytes, len);
    pendinglen = len;
    snprintf(pendingpath, sizeof pendingpath, "%s", path);
}

int cachedscript(const char *path, const unsigned char *bytes, size_t len, Question *table)
{
    for (KeptScript &k : kept) {
        if (!samefile(&k, path, bytes, len))
            continue;
        // As the parse does: the texts a record held are replaced, its answers stay. The
        // quiz's own records share the kept texts, which nothing changes once they are read,
        // and take copies of the rows into the pool; any other table gets copies of both.
        int share = table == quiz.queslist;
        if (share) {
            returnkept();
            if (k.count > quiz.touched)
                quiz.touched = k.count;
        }
        for (int i = 0; i < k.count; i++) {
            Question *q = &table[i];
            const Question *from = &k.records[i];
            if (share)
                quizrowsfor(q);
            int had = q->rows < MAX_ROWS ? q->rows : MAX_ROWS;
            char *answers[MAX_ROWS];
            for (int r = 0; r < had; r++)
                answers[r] = q->resp[r].answer;
            int answered = q->answered;
            q->nresp = had;
            freequestion(q);
            int ok = 1;
            if (share) {
                Response *rows = q->resp;
                memset(rows, 0, (size_t)had * sizeof *rows);
                *q = *from;
                q->resp = rows;
                int n = from->rows < MAX_ROWS ? from->rows : MAX_ROWS;
                q->rows = 0;
                int upto = n > had ? n : had;
                claimrow(q, upto > 0 ? upto - 1 : 0);  // before the rows are written
                memcpy(rows, from->resp, (size_t)n * sizeof *rows);
                quiz.borrowed = i + 1;
            } else {
                ok = copyrecord(q, from, q->resp);
                if (q->rows < had)
                    q->rows = had;
            }
            for (int r = 0; r < had; r++)
                q->resp[r].answer = answers[r];
            q->answered = answered;
            if (!ok)
                error("Out of memory");
        }
        return k.count;
    }
    holdbytes(path, bytes, len);
    return -1;
}

void keepscript(const char *path, const Question *table, int count)
{
    if (!pending || strcmp(pendingpath, path) != 0)
        return;
    for (KeptScript &k : kept)
        if (k.path[0] && strcmp(k.path, path) == 0)
            releasekept(&k);  // an older version of the same script
    KeptScript *k = &kept[keptnext];
    keptnext = (keptnext + 1) % KEPT_SCRIPTS;
    releasekept(k);
    size_t nrows = 0;
    for (int i = 0; i < count; i++)
        nrows += (size_t)(table[i].rows < MAX_ROWS ? table[i].rows : MAX_ROWS);
    Question *records = count > 0 ? (Question *)calloc((size_t)count, sizeof *records) : NULL;
    Response *rows = nrows > 0 ? (Response *)calloc(nrows, sizeof *rows) : NULL;
    if ((count > 0 && !records) || (nrows > 0 && !rows)) {
        free(records);
        free(rows);
        return;
    }
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        if (!copyrecord(&records[i], &table[i], rows + at)) {
            for (int j = 0; j <= i; j++)
                releaserecord(&records[j]);
            free(records);
            free(rows);
            return;
        }
        at += (size_t)records[i].rows;
    }
    snprintf(k->path, sizeof k->path, "%s", path);
    k->bytes = pending;
    k->len = pendinglen;
    pending = NULL;
    pendingpath[0] = '\0';
    k->count = count;
    k->records = records;
    k->rows = rows;
}
