// store.h: the results store, where hand-ins are kept: an SQLite database file, or a PostgreSQL
// server named by a libpq connection URI ("postgresql:..."). The program adds hand-ins to it
// (pages/receipt.cpp); nivaro-results reads them. Every statement is prepared; the schema is
// versioned (STORE_SCHEMA) and made on first use.
#pragma once

#include <stddef.h>

enum {
    STORE_SCHEMA = 1,     // the schema's version, kept in the store's nivaro_schema table
    STORE_BUSY_MS = 10000,  // how long SQLite waits for another writer before it gives up
    STORE_ERROR_SIZE = 512,
};

// One question of a hand-in: its identifier, score and maximum, and the answer as typed.
struct HandInAnswer {
    const char *question;
    int score, max;
    const char *answer;
};

// A hand-in: what its receipt holds, the learner's answers, and the receipt line itself.
struct HandIn {
    const char *receipt;
    const char *tutorial;
    int page;
    const char *name;
    long long time;       // when the receipt was made, seconds since 1970 (UTC)
    const char *keyid;
    const char *scripts;  // "name:digest" of each question script, joined by blanks
    int score, total;
    int nanswers;
    const HandInAnswer *answers;
    long long stored;     // when it was stored (set by storehandin, read back by readhandins)
};

enum {
    STORE_ADDED = 1,    // stored now
    STORE_ALREADY = 2,  // the same receipt was stored before: nothing is added
    STORE_FAILED = 0,
};

// A store opened from its setting; nothing is kept open between calls but this.
struct Store;

// Whether the setting names a store that is set up: a PostgreSQL URI, or a file path whose
// folder exists. An empty setting, or a file whose folder is missing, is no store: the
// program's pages are then what they were without one.
int storesetup(const char *setting);
enum {
    STORE_CREATE = 1,  // openstore: make an SQLite file that is missing (the program, --init)
};
// Opens the store (with STORE_CREATE an SQLite file is made if missing) and makes the schema
// where there is none; null with a message in err when it cannot.
Store *openstore(const char *setting, int flags, char *err, size_t errsize);
void closestore(Store *s);
// Adds a hand-in once: STORE_ADDED, STORE_ALREADY (h->stored then the time of the first), or
// STORE_FAILED with a message in err. The hand-in and its answers land together or not at all.
int storehandin(Store *s, HandIn *h, char *err, size_t errsize);

// What nivaro-results asks for: hand-ins of one tutorial (null: all), made at or after since.
struct HandInFilter {
    const char *tutorial;
    long long since;
};
// Calls each for every hand-in that matches, in the order they were stored, with its answers;
// returns the count, or -1 with a message in err.
long readhandins(Store *s, const HandInFilter *f, void (*each)(const HandIn *h, void *arg),
                 void *arg, char *err, size_t errsize);
