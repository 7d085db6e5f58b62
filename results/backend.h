// backend.h: what the two kinds of store share inside results/: the store record and the
// PostgreSQL side (postgres.cpp, or nopostgres.cpp in a program built without libpq).
#pragma once

#include "store.h"

struct sqlite3;

struct Store {
    sqlite3 *db;  // an SQLite store, or null
    void *pg;     // a PostgreSQL connection (PGconn), or null
};

// The message of a failure, with its cause, into err.
void storeerror(char *err, size_t errsize, const char *what, const char *cause);

void *pgopen(const char *uri, char *err, size_t errsize);
void pgclose(void *pg);
int pgstorehandin(void *pg, HandIn *h, char *err, size_t errsize);
long pgreadhandins(void *pg, const HandInFilter *f, void (*each)(const HandIn *h, void *arg), void *arg,
                   char *err, size_t errsize);
