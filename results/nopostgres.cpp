// nopostgres.cpp: the PostgreSQL side of a program built with an SQLite store: a static program
// cannot take libpq (Debian keeps no complete static archive of it), so it has none.
#include "backend.h"

void *pgopen(const char *, char *err, size_t errsize)
{
    storeerror(err, errsize, "cannot open the results store", "this program was built without PostgreSQL");
    return nullptr;
}

void pgclose(void *) {}

int pgstorehandin(void *, HandIn *, char *err, size_t errsize)
{
    storeerror(err, errsize, "cannot store the hand-in", "this program was built without PostgreSQL");
    return STORE_FAILED;
}

long pgreadhandins(void *, const HandInFilter *, void (*)(const HandIn *, void *), void *, char *err,
                   size_t errsize)
{
    storeerror(err, errsize, "cannot read the results store", "this program was built without PostgreSQL");
    return -1;
}
