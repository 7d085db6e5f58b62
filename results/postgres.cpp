// postgres.cpp: the results store on a PostgreSQL server (libpq), which the web servers of
// several machines share. The setting is a libpq connection URI; its password, if any, comes
// from the libpq password file (~/.pgpass or PGPASSFILE), never from a page. Each hand-in is one
// transaction; the schema is made under an advisory lock, so that processes starting at once
// make it once.
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "backend.h"

// The advisory lock under which the schema is made: any number the store's users agree on.
static const long long SCHEMA_LOCK = 0x4e495641524f31LL;  // "NIVARO1"

// pgopen runs these in order within one transaction. The order matters: answers refers to handins,
// and the version row needs the first table. The UNIQUE on receipt is what ON CONFLICT in
// pgstorehandin depends on.
static const char *const pgschema[] = {
    "CREATE TABLE nivaro_schema (version INTEGER NOT NULL)",
    "CREATE TABLE handins (id BIGSERIAL PRIMARY KEY, receipt TEXT NOT NULL UNIQUE, "
    "tutorial TEXT NOT NULL, page INTEGER NOT NULL, name TEXT NOT NULL, made BIGINT NOT NULL, "
    "keyid TEXT NOT NULL, scripts TEXT NOT NULL, score INTEGER NOT NULL, total INTEGER NOT NULL, "
    "stored BIGINT NOT NULL)",
    "CREATE INDEX handins_tutorial ON handins (tutorial, made)",
    "CREATE TABLE answers (handin BIGINT NOT NULL REFERENCES handins (id), "
    "position INTEGER NOT NULL, question TEXT NOT NULL, score INTEGER NOT NULL, "
    "max INTEGER NOT NULL, answer TEXT NOT NULL, PRIMARY KEY (handin, position))",
    "INSERT INTO nivaro_schema (version) VALUES (1)",
};
// Were STORE_SCHEMA raised while the list above still inserts version 1, pgopen would refuse the
// very store it had just made.
static_assert(STORE_SCHEMA == 1, "a new schema version needs its upgrade here");

// Runs a statement with text parameters (prepared by the server as it runs: PQexecParams never
// puts a parameter into the statement's text). Returns the result, or null after a failure,
// whose message is then in err.
static PGresult *pgrun(PGconn *c, const char *sql, int n, const char *const *values, char *err, size_t errsize)
{
    // With no types given the server infers them, hence casts such as $1::bigint in the
    // statements. The final 0 asks for results as text, so callers convert numbers with atoi and
    // atoll.
    PGresult *r = PQexecParams(c, sql, n, NULL, values, NULL, NULL, 0);
    ExecStatusType s = PQresultStatus(r);
    // PQresultStatus reports a null result as a fatal error, so running out of memory ends here
    // too; PQclear accepts null.
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        storeerror(err, errsize, "the results store failed", PQerrorMessage(c));
        PQclear(r);
        return NULL;
    }
    return r;
}

// For statements whose rows do not matter: 1 on success, 0 after a failure with the message in
// err.
static int pgdo(PGconn *c, const char *sql, char *err, size_t errsize)
{
    PGresult *r = pgrun(c, sql, 0, NULL, err, errsize);
    PQclear(r);
    return r != NULL;
}

// Connects, then finds or makes the schema and checks its version in one transaction. The caller
// owns the connection returned and ends it with pgclose; null means failure, explained in err.
void *pgopen(const char *uri, char *err, size_t errsize)
{
    PGconn *c = PQconnectdb(uri);
    // A failed connection still yields an object, which holds the message and has to be finished;
    // null means only that memory ran out.
    if (!c || PQstatus(c) != CONNECTION_OK) {
        storeerror(err, errsize, "cannot open the results store", c ? PQerrorMessage(c) : "out of memory");
        PQfinish(c);
        return NULL;
    }
    char lock[32];
    snprintf(lock, sizeof lock, "%lld", SCHEMA_LOCK);
    const char *values[] = {lock};
    int ok = pgdo(c, "BEGIN", err, errsize);
    // The lock lasts as long as the transaction. A second process waits here until the first has
    // committed its tables, and then finds them in the check below.
    PGresult *r = ok ? pgrun(c, "SELECT pg_advisory_xact_lock($1::bigint)", 1, values, err, errsize) : NULL;
    ok = r != NULL;
    PQclear(r);
    // to_regclass gives null for a name that does not exist, where a plain SELECT from the table
    // would fail and abort the transaction.
    r = ok ? pgrun(c, "SELECT to_regclass('nivaro_schema') IS NOT NULL", 0, NULL, err, errsize) : NULL;
    ok = r != NULL;
    int have = ok && PQntuples(r) == 1 && strcmp(PQgetvalue(r, 0, 0), "t") == 0;
    PQclear(r);
    // The first failure ends the loop. No ROLLBACK follows, because PQfinish below drops the
    // connection and the server then discards the open transaction.
    for (size_t i = 0; ok && !have && i < sizeof pgschema / sizeof pgschema[0]; i++)
        ok = pgdo(c, pgschema[i], err, errsize);
    int version = -1;
    if (ok) {
        // Read on both paths, so a schema just made passes the same check as one found. An empty
        // table gives one null, which leaves version at -1.
        r = pgrun(c, "SELECT max(version) FROM nivaro_schema", 0, NULL, err, errsize);
        ok = r != NULL;
        if (ok && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
            version = atoi(PQgetvalue(r, 0, 0));
        PQclear(r);
    }
    ok = ok && pgdo(c, "COMMIT", err, errsize);
    if (ok && version != STORE_SCHEMA) {
        char why[128];
        snprintf(why, sizeof why, "its schema is version %d, not this program's %d", version, STORE_SCHEMA);
        storeerror(err, errsize, "cannot open the results store", why);
        ok = 0;
    }
    if (!ok) {
        PQfinish(c);
        return NULL;
    }
    return c;
}

void pgclose(void *pg)
{
    PQfinish((PGconn *)pg);
}

// Writes the hand-in and its answers, or nothing. A receipt already in the store gives
// STORE_ALREADY, and h->stored then holds the time of the first storing.
int pgstorehandin(void *pg, HandIn *h, char *err, size_t errsize)
{
    PGconn *c = (PGconn *)pg;
    h->stored = (long long)time(NULL);
    // The array below keeps only pointers into these strings, so they must live until the last
    // pgrun that uses it.
    std::string page = std::to_string(h->page), made = std::to_string(h->time), score = std::to_string(h->score),
                total = std::to_string(h->total), stored = std::to_string(h->stored);
    const char *values[] = {h->receipt,     h->tutorial,  page.c_str(),  h->name,       made.c_str(),
                            h->keyid,       h->scripts,   score.c_str(), total.c_str(), stored.c_str()};
    if (!pgdo(c, "BEGIN", err, errsize))
        return STORE_FAILED;
    // RETURNING yields a row only for a new receipt; a known one is a success with no rows, which
    // leaves id empty below.
    PGresult *r = pgrun(c,
                        "INSERT INTO handins (receipt, tutorial, page, name, made, keyid, scripts, score, "
                        "total, stored) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
                        "ON CONFLICT (receipt) DO NOTHING RETURNING id",
                        10, values, err, errsize);
    int ok = r != NULL, result = STORE_FAILED;
    // Copied, since PQclear frees the text that PQgetvalue points to.
    std::string id = ok && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    if (ok && id.empty()) {
        // Only the first entry of values, the receipt, is sent, as the count is 1.
        r = pgrun(c, "SELECT stored FROM handins WHERE receipt = $1", 1, values, err, errsize);
        ok = r != NULL && PQntuples(r) == 1;
        if (ok)
            h->stored = atoll(PQgetvalue(r, 0, 0));
        PQclear(r);
        result = STORE_ALREADY;
    } else if (ok) {
        for (int i = 0; ok && i < h->nanswers; i++) {
            const HandInAnswer *a = &h->answers[i];
            std::string pos = std::to_string(i), sc = std::to_string(a->score), mx = std::to_string(a->max);
            const char *av[] = {id.c_str(), pos.c_str(), a->question ? a->question : "", sc.c_str(), mx.c_str(),
                                a->answer ? a->answer : ""};
            r = pgrun(c,
                      "INSERT INTO answers (handin, position, question, score, max, answer) "
                      "VALUES ($1, $2, $3, $4, $5, $6)",
                      6, av, err, errsize);
            ok = r != NULL;
            PQclear(r);
        }
        result = STORE_ADDED;
    }
    if (ok && pgdo(c, "COMMIT", err, errsize))
        return result;
    // The rollback gets its own buffer, so that err keeps the message of the failure that led
    // here.
    char ignored[STORE_ERROR_SIZE];
    pgdo(c, "ROLLBACK", ignored, sizeof ignored);
    return STORE_FAILED;
}

// Calls each once per hand-in, in id order, and returns their number. The texts and answers passed
// are valid only during the call, so the callee must copy what it keeps. On failure it returns -1
// before any call.
long pgreadhandins(void *pg, const HandInFilter *f, void (*each)(const HandIn *h, void *arg), void *arg, char *err,
                   size_t errsize)
{
    PGconn *c = (PGconn *)pg;
    std::string since = std::to_string(f->since);
    // A null tutorial is sent as SQL NULL, which switches that condition off.
    const char *values[] = {f->tutorial, since.c_str()};
    PGresult *r = pgrun(c,
                        "SELECT h.id, h.receipt, h.tutorial, h.page, h.name, h.made, h.keyid, h.scripts, "
                        "h.score, h.total, h.stored, a.question, a.score, a.max, a.answer "
                        "FROM handins h LEFT JOIN answers a ON a.handin = h.id "
                        "WHERE ($1::text IS NULL OR h.tutorial = $1::text) AND h.made >= $2::bigint "
                        "ORDER BY h.id, a.position",
                        2, values, err, errsize);
    if (!r)
        return -1;
    long count = 0;
    int rows = PQntuples(r);
    // The inner loop advances i. Rows with ids 7, 7, 8 give two calls: the first takes rows 0 and
    // 1 as two answers, the second takes row 2.
    for (int i = 0; i < rows;) {
        const char *id = PQgetvalue(r, i, 0);
        HandIn h = {};
        h.receipt = PQgetvalue(r, i, 1);
        h.tutorial = PQgetvalue(r, i, 2);
        h.page = atoi(PQgetvalue(r, i, 3));
        h.name = PQgetvalue(r, i, 4);
        h.time = atoll(PQgetvalue(r, i, 5));
        h.keyid = PQgetvalue(r, i, 6);
        h.scripts = PQgetvalue(r, i, 7);
        h.score = atoi(PQgetvalue(r, i, 8));
        h.total = atoi(PQgetvalue(r, i, 9));
        h.stored = atoll(PQgetvalue(r, i, 10));
        std::vector<HandInAnswer> answers;
        // The left join gives a hand-in without answers one row with a null question; it is passed
        // over, leaving nanswers at 0.
        for (; i < rows && strcmp(PQgetvalue(r, i, 0), id) == 0; i++)
            if (!PQgetisnull(r, i, 11))
                answers.push_back({PQgetvalue(r, i, 11), atoi(PQgetvalue(r, i, 12)), atoi(PQgetvalue(r, i, 13)),
                                   PQgetvalue(r, i, 14)});
        h.nanswers = (int)answers.size();
        h.answers = answers.data();
        each(&h, arg);
        count++;
    }
    PQclear(r);
    return count;
}
