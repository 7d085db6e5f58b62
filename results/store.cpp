// store.cpp: the results store: which kind a setting names, and the SQLite store. SQLite runs
// in WAL mode with a busy timeout, so that the hand-ins of many CGI processes and FastCGI workers
// at once all land: a writer waits for the one before it instead of failing, and readers never
// wait. Each hand-in is one transaction begun IMMEDIATE (the write lock taken first, so that
// two writers never deadlock on upgrading a read lock); a process killed in the middle of it
// leaves the database as it was before.
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "backend.h"

// A setting that begins with this goes to PostgreSQL; openstore takes any other as the path of an
// SQLite file.
static const char PG_PREFIX[] = "postgresql:";

// Does nothing without a buffer; a message too long for it is cut and still terminated.
void storeerror(char *err, size_t errsize, const char *what, const char *cause)
{
    if (err && errsize)
        snprintf(err, errsize, "%s: %s", what, cause ? cause : "unknown error");
}

// Tells whether a store could be made at the setting, without opening one: a PostgreSQL setting is
// judged by its prefix alone, a path by whether its folder exists.
int storesetup(const char *setting)
{
    if (!setting || !setting[0])
        return 0;
    if (strncmp(setting, PG_PREFIX, strlen(PG_PREFIX)) == 0)
        return 1;
    const char *slash = strrchr(setting, '/');
    // "/var/lib/nivaro/results.sqlite" gives "/var/lib/nivaro", and a bare "results.sqlite" gives
    // ".". For "/results.sqlite" the part before the slash is empty, so the root is put in below.
    std::string folder = slash ? std::string(setting, (size_t)(slash - setting)) : ".";
    if (folder.empty())
        folder = "/";
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The tables match those of the PostgreSQL side, so both kinds answer the same queries. Here
// INTEGER PRIMARY KEY makes id the rowid, which SQLite numbers from 1 upwards; sqlitestore and
// sqliteread can therefore use -1 for no hand-in.
static const char *const sqliteschema[] = {
    "CREATE TABLE nivaro_schema (version INTEGER NOT NULL)",
    "CREATE TABLE handins (id INTEGER PRIMARY KEY, receipt TEXT NOT NULL UNIQUE, "
    "tutorial TEXT NOT NULL, page INTEGER NOT NULL, name TEXT NOT NULL, made BIGINT NOT NULL, "
    "keyid TEXT NOT NULL, scripts TEXT NOT NULL, score INTEGER NOT NULL, total INTEGER NOT NULL, "
    "stored BIGINT NOT NULL)",
    "CREATE INDEX handins_tutorial ON handins (tutorial, made)",
    "CREATE TABLE answers (handin BIGINT NOT NULL REFERENCES handins (id), "
    "position INTEGER NOT NULL, question TEXT NOT NULL, score INTEGER NOT NULL, "
    "max INTEGER NOT NULL, answer TEXT NOT NULL, PRIMARY KEY (handin, position))",
    "INSERT INTO nivaro_schema (version) VALUES (1)",
};
// The list above writes version 1, and sqliteopen accepts only a store whose version equals
// STORE_SCHEMA.
static_assert(STORE_SCHEMA == 1, "a new schema version needs its upgrade here");

// Runs one statement that returns no rows, prepared like every other.
static int sqliterun(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK)
        return 0;
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// The schema's version: 0 where the store has none yet, -1 when it cannot be read.
static int sqliteversion(sqlite3 *db)
{
    sqlite3_stmt *st = NULL;
    // The catalogue is asked first, because selecting from a table that does not exist would be an
    // error and could not be told from a store that fails to read.
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'nivaro_schema'", -1,
                           &st, NULL) != SQLITE_OK)
        return -1;
    int have = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    if (have <= 0)
        return have;
    if (sqlite3_prepare_v2(db, "SELECT max(version) FROM nivaro_schema", -1, &st, NULL) != SQLITE_OK)
        return -1;
    int version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return version;
}

// Opens the file, sets up the connection and makes the schema if there is none. Returns a handle
// the caller must close, or null with the reason in err.
static sqlite3 *sqliteopen(const char *path, int flags, char *err, size_t errsize)
{
    sqlite3 *db = NULL;
    // Without STORE_CREATE a missing file is an error and none is made. NOMUTEX leaves out
    // SQLite's own locking of the connection, so two threads must not use it at once.
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (flags & STORE_CREATE ? SQLITE_OPEN_CREATE : 0),
                        NULL) != SQLITE_OK) {
        storeerror(err, errsize, "cannot open the results store", db ? sqlite3_errmsg(db) : "out of memory");
        // A failed open can still leave a handle, which has to be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return NULL;
    }
    // Set before the first statement, since the switch to WAL and BEGIN IMMEDIATE can both meet
    // another process's lock.
    sqlite3_busy_timeout(db, STORE_BUSY_MS);
    // WAL is kept in the file once set; asking again costs nothing then. NORMAL syncs the log at
    // each checkpoint: a process killed at any point loses nothing that was committed.
    int ok = sqliterun(db, "PRAGMA journal_mode = WAL") && sqliterun(db, "PRAGMA synchronous = NORMAL") &&
             sqliterun(db, "PRAGMA foreign_keys = ON");
    int version = ok ? sqliteversion(db) : -1;
    if (ok && version == 0) {
        // Made once, by the first process that takes the write lock; the others then find it.
        ok = sqliterun(db, "BEGIN IMMEDIATE");
        // Asked again under the write lock, because another process may have made the schema since
        // the first look. The version is then 1, the loop runs no statement and the COMMIT ends an
        // empty transaction.
        version = ok ? sqliteversion(db) : -1;
        for (size_t i = 0; ok && version == 0 && i < sizeof sqliteschema / sizeof sqliteschema[0]; i++)
            ok = sqliterun(db, sqliteschema[i]);
        ok = ok && sqliterun(db, "COMMIT");
        // The result is ignored: if BEGIN itself failed there is no transaction to undo.
        if (!ok)
            sqliterun(db, "ROLLBACK");
        version = ok ? sqliteversion(db) : -1;
    }
    if (!ok || version != STORE_SCHEMA) {
        char why[128];
        if (ok && version > STORE_SCHEMA)
            snprintf(why, sizeof why, "its schema is version %d, newer than this program's %d", version,
                     STORE_SCHEMA);
        // The message belongs to the connection, so it is copied into err before the close.
        storeerror(err, errsize, "cannot open the results store",
                   ok && version > STORE_SCHEMA ? why : sqlite3_errmsg(db));
        sqlite3_close(db);
        return NULL;
    }
    return db;
}

// Exactly one of db and pg is set in the Store returned, and the calls below choose their side by
// that. The flags reach only SQLite; pgopen makes a missing schema whatever they say. The caller
// frees the result with closestore.
Store *openstore(const char *setting, int flags, char *err, size_t errsize)
{
    if (!setting || !setting[0]) {
        storeerror(err, errsize, "cannot open the results store", "none is set up");
        return NULL;
    }
    Store *s = new Store{NULL, NULL};
    if (strncmp(setting, PG_PREFIX, strlen(PG_PREFIX)) == 0)
        s->pg = pgopen(setting, err, errsize);
    else
        s->db = sqliteopen(setting, flags, err, errsize);
    if (!s->pg && !s->db) {
        delete s;
        return NULL;
    }
    return s;
}

// Accepts null, and frees the record as well as the connection.
void closestore(Store *s)
{
    if (!s)
        return;
    if (s->db)
        sqlite3_close(s->db);
    if (s->pg)
        pgclose(s->pg);
    delete s;
}

// Null is stored as an empty text, since the columns are NOT NULL. SQLITE_TRANSIENT has SQLite
// copy the text, so the caller's buffer need not outlive the call. Parameters count from 1.
static int bindtext(sqlite3_stmt *st, int i, const char *text)
{
    return sqlite3_bind_text(st, i, text ? text : "", -1, SQLITE_TRANSIENT) == SQLITE_OK;
}

// Follows the same steps and gives the same results as pgstorehandin, with the write lock held
// from the start.
static int sqlitestore(sqlite3 *db, HandIn *h, char *err, size_t errsize)
{
    if (!sqliterun(db, "BEGIN IMMEDIATE")) {
        storeerror(err, errsize, "cannot store the hand-in", sqlite3_errmsg(db));
        return STORE_FAILED;
    }
    int result = STORE_FAILED;
    sqlite3_stmt *st = NULL;
    long long id = -1;
    h->stored = (long long)time(NULL);
    int ok = sqlite3_prepare_v2(db,
                                "INSERT INTO handins (receipt, tutorial, page, name, made, keyid, scripts, "
                                "score, total, stored) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
                                "ON CONFLICT (receipt) DO NOTHING RETURNING id",
                                -1, &st, NULL) == SQLITE_OK;
    ok = ok && bindtext(st, 1, h->receipt) && bindtext(st, 2, h->tutorial) &&
         sqlite3_bind_int(st, 3, h->page) == SQLITE_OK && bindtext(st, 4, h->name) &&
         sqlite3_bind_int64(st, 5, h->time) == SQLITE_OK && bindtext(st, 6, h->keyid) &&
         bindtext(st, 7, h->scripts) && sqlite3_bind_int(st, 8, h->score) == SQLITE_OK &&
         sqlite3_bind_int(st, 9, h->total) == SQLITE_OK && sqlite3_bind_int64(st, 10, h->stored) == SQLITE_OK;
    int rc = ok ? sqlite3_step(st) : SQLITE_ERROR;
    // A row comes back only when the receipt was new. On a conflict the statement ends at once
    // with SQLITE_DONE and id stays -1, which selects the branch below.
    if (rc == SQLITE_ROW)
        id = sqlite3_column_int64(st, 0);
    ok = ok && (rc == SQLITE_ROW || rc == SQLITE_DONE);
    // The statement is complete only at SQLITE_DONE, so it is stepped once more after its row.
    if (ok && rc == SQLITE_ROW)
        ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    st = NULL;
    if (ok && id < 0) {
        // Handed in before: its first time is what the learner is told.
        ok = sqlite3_prepare_v2(db, "SELECT stored FROM handins WHERE receipt = $1", -1, &st, NULL) == SQLITE_OK &&
             bindtext(st, 1, h->receipt) && sqlite3_step(st) == SQLITE_ROW;
        if (ok)
            h->stored = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        st = NULL;
        result = STORE_ALREADY;
    } else if (ok) {
        ok = sqlite3_prepare_v2(db,
                                "INSERT INTO answers (handin, position, question, score, max, answer) "
                                "VALUES ($1, $2, $3, $4, $5, $6)",
                                -1, &st, NULL) == SQLITE_OK;
        // One prepared statement serves all the answers. It must be reset before it can be bound
        // again, and every parameter is bound anew each time. The position i keeps the order for
        // reading back.
        for (int i = 0; ok && i < h->nanswers; i++) {
            const HandInAnswer *a = &h->answers[i];
            ok = sqlite3_reset(st) == SQLITE_OK && sqlite3_bind_int64(st, 1, id) == SQLITE_OK &&
                 sqlite3_bind_int(st, 2, i) == SQLITE_OK && bindtext(st, 3, a->question) &&
                 sqlite3_bind_int(st, 4, a->score) == SQLITE_OK && sqlite3_bind_int(st, 5, a->max) == SQLITE_OK &&
                 bindtext(st, 6, a->answer) && sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        result = STORE_ADDED;
    }
    // Both statements are finalized by now, and result is returned only if this succeeds.
    if (ok)
        ok = sqliterun(db, "COMMIT");
    if (!ok) {
        // Taken before the ROLLBACK, which would replace the connection's message with its own.
        storeerror(err, errsize, "cannot store the hand-in", sqlite3_errmsg(db));
        sqliterun(db, "ROLLBACK");
        return STORE_FAILED;
    }
    return result;
}

// The Store must come from a successful openstore; it is not checked for null.
int storehandin(Store *s, HandIn *h, char *err, size_t errsize)
{
    return s->db ? sqlitestore(s->db, h, err, errsize) : pgstorehandin(s->pg, h, err, errsize);
}

// The text belongs to SQLite and lasts only until the statement moves on, so sqliteread copies it
// into strings.
static const char *columntext(sqlite3_stmt *st, int i)
{
    const unsigned char *t = sqlite3_column_text(st, i);
    return t ? (const char *)t : "";
}

// Gathers the rows of one hand-in at a time and passes it to each, whose pointers are valid only
// during that call. Returns the number passed. A failure in mid-read returns -1 after earlier
// hand-ins have already been passed on, so the caller must then discard them.
static long sqliteread(sqlite3 *db, const HandInFilter *f, void (*each)(const HandIn *h, void *arg), void *arg,
                       char *err, size_t errsize)
{
    sqlite3_stmt *st = NULL;
    // One read transaction: the hand-ins and their answers as of one moment.
    int ok = sqlite3_prepare_v2(db,
                                "SELECT h.id, h.receipt, h.tutorial, h.page, h.name, h.made, h.keyid, h.scripts, "
                                "h.score, h.total, h.stored, a.question, a.score, a.max, a.answer "
                                "FROM handins h LEFT JOIN answers a ON a.handin = h.id "
                                "WHERE ($1 IS NULL OR h.tutorial = $1) AND h.made >= $2 "
                                "ORDER BY h.id, a.position",
                                -1, &st, NULL) == SQLITE_OK;
    ok = ok && (f->tutorial ? bindtext(st, 1, f->tutorial) : sqlite3_bind_null(st, 1) == SQLITE_OK) &&
         sqlite3_bind_int64(st, 2, f->since) == SQLITE_OK;
    if (!ok) {
        storeerror(err, errsize, "cannot read the results store", sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return -1;
    }
    long count = 0;
    long long current = -1;
    std::vector<std::string> texts;  // the current hand-in's texts: 6 fields, then 2 an answer
    std::vector<int> numbers;
    HandIn h = {};
    // Passes on the hand-in gathered so far. Pointers into texts are taken only here, when it is
    // complete, because a later push_back could move the strings.
    auto flush = [&]() {
        if (current < 0)
            return;
        std::vector<HandInAnswer> answers;
        // Two answers make 10 texts: i = 0 needs index 7 and i = 1 needs index 9, while i = 2
        // would need 11 and ends the loop. Their scores and maxima are numbers 0 to 3.
        for (size_t i = 0; 6 + 2 * i + 1 < texts.size(); i++)
            answers.push_back({texts[6 + 2 * i].c_str(), numbers[2 * i], numbers[2 * i + 1],
                               texts[6 + 2 * i + 1].c_str()});
        h.receipt = texts[0].c_str();
        h.tutorial = texts[1].c_str();
        h.name = texts[2].c_str();
        h.keyid = texts[3].c_str();
        h.scripts = texts[4].c_str();
        h.nanswers = (int)answers.size();
        h.answers = answers.data();
        each(&h, arg);
        count++;
    };
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        long long id = sqlite3_column_int64(st, 0);
        // ORDER BY h.id keeps a hand-in's rows together, so a new id means the one before is
        // complete.
        if (id != current) {
            flush();
            current = id;
            // The empty sixth text is never read; it holds the place that makes the answers start
            // at index 6.
            texts.assign({columntext(st, 1), columntext(st, 2), columntext(st, 4), columntext(st, 6),
                          columntext(st, 7), ""});
            numbers.clear();
            h.page = sqlite3_column_int(st, 3);
            h.time = sqlite3_column_int64(st, 5);
            h.score = sqlite3_column_int(st, 8);
            h.total = sqlite3_column_int(st, 9);
            h.stored = sqlite3_column_int64(st, 10);
        }
        // A hand-in without answers has one row with nulls here, from the left join, and is passed
        // on with nanswers 0.
        if (sqlite3_column_type(st, 11) != SQLITE_NULL) {
            texts.push_back(columntext(st, 11));
            texts.push_back(columntext(st, 14));
            numbers.push_back(sqlite3_column_int(st, 12));
            numbers.push_back(sqlite3_column_int(st, 13));
        }
    }
    // The hand-in being gathered when the read fails is not passed on, as some of its answers may
    // be absent.
    if (rc != SQLITE_DONE) {
        storeerror(err, errsize, "cannot read the results store", sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return -1;
    }
    // No further id follows the last hand-in to push it out. After an empty result current is
    // still -1 and nothing is passed.
    flush();
    sqlite3_finalize(st);
    return count;
}

// For either kind of store, the callee must copy what it keeps, and on -1 the caller must drop
// whatever was collected.
long readhandins(Store *s, const HandInFilter *f, void (*each)(const HandIn *h, void *arg), void *arg, char *err,
                 size_t errsize)
{
    return s->db ? sqliteread(s->db, f, each, arg, err, errsize) : pgreadhandins(s->pg, f, each, arg, err, errsize);
}
