// stream.cpp: files read through a buffer of the program's own, and texts in memory.
#include <errno.h>
#include <unistd.h>

#include "base.h"

void textopenfd(TextStream *in, int fd)
{
    in->fd = fd;
    in->buf = in->store;
    in->pos = in->len = 0;
    in->start = 0;
    in->ateof = 0;
}

void textopentext(TextStream *in, const char *text, size_t len)
{
    in->fd = -1;
    in->buf = (const unsigned char *)text;
    in->pos = 0;
    in->len = len;
    in->start = 0;
    in->ateof = 0;
}

int textfill(TextStream *in)
{
    if (in->fd < 0 || in->ateof) {
        in->ateof = 1;
        return TEXT_EOF;
    }
    in->start += (long long)in->len;
    ssize_t n;
    do
        n = read(in->fd, in->store, sizeof in->store);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        in->ateof = 1;
        in->len = in->pos = 0;
        return TEXT_EOF;
    }
    in->buf = in->store;
    in->len = (size_t)n;
    in->pos = 1;
    return in->store[0];
}

int textreadwhole(TextStream *in)
{
    if (in->fd < 0 || in->ateof || in->start != 0 || in->pos != 0)
        return 0;
    while (in->len < sizeof in->store) {
        ssize_t n = read(in->fd, in->store + in->len, sizeof in->store - in->len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            in->ateof = 1;  // as textfill: a failed read ends the file
            return 1;
        }
        in->len += (size_t)n;
    }
    return 0;  // the buffer is full: the file may go on
}
