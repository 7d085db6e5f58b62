// receipt.cpp: the key file, the tags and digests of hand-in receipts (libsodium), URL-safe
// base64, and the signing of a receipt line.
#include <errno.h>
#include <fcntl.h>
#include <sodium.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base.h"
#include "receipt.h"

// A receipt line is built here from a payload and a secret key, along with the pieces that
// checking one needs. readreceiptkey has to succeed first, since it fills the key and derives its
// public identifier. signreceipt then computes the tag and appends prefix, payload and tag to a
// GrowText, the growing heap string that the encoders share. Key and digest readers return 0 on
// failure, whereas running out of memory ends in the error page.
const char RECEIPT_PREFIX[] = "NIVARO1.";

// The text whose HMAC with a key names the key in its receipts.
static const char keyidtext[] = "NIVARO receipt key identifier";

// Keeps the text terminated after each call, so the room must exceed len by at least one byte:
// with cap 256 and 250 bytes held, adding 6 already doubles the buffer. The added text must not
// lie inside t->text, because realloc may move it.
void growadd(GrowText *t, const char *text, size_t len)
{
    if (t->cap - t->len <= len || !t->text) {
        size_t cap = t->cap ? t->cap : 256;
        while (cap - t->len <= len) {
            if (cap > ((size_t)1 << 40))
                error("Out of memory");
            cap *= 2;
        }
        char *grown = (char *)realloc(t->text, cap);
        if (!grown)
            error("Out of memory");
        // Assigned only after the null test, so a failed realloc leaves t with its old buffer.
        t->text = grown;
        t->cap = cap;
    }
    memcpy(t->text + t->len, text, len);
    t->len += len;
    t->text[t->len] = '\0';
}

void growputs(GrowText *t, const char *text)
{
    growadd(t, text, strlen(text));
}

void growencoded(GrowText *t, const char *text)
{
    static const char hex[] = "0123456789ABCDEF";
    // Bytes are read unsigned so that c >> 4 stays within 0 to 15 for non-ASCII text: the bytes C3
    // A9 become %C3%A9.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        char buf[3];
        unsigned char c = *p;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            buf[0] = (char)c;
            growadd(t, buf, 1);
        } else if (c == ' ') {
            growadd(t, "+", 1);
        } else {
            buf[0] = '%';
            buf[1] = hex[c >> 4];
            buf[2] = hex[c & 15];
            growadd(t, buf, 3);
        }
    }
}

void growfree(GrowText *t)
{
    free(t->text);
    // Zeroing the fields as well lets the same GrowText be filled again.
    t->text = NULL;
    t->len = t->cap = 0;
}

void hmacsha256(const unsigned char *key, size_t keylen, const unsigned char *msg, size_t len,
                unsigned char tag[TAG_SIZE])
{
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, key, keylen);
    crypto_auth_hmacsha256_update(&st, msg, len);
    crypto_auth_hmacsha256_final(&st, tag);
    // The state is derived from the key, so it is wiped rather than left on the stack.
    sodium_memzero(&st, sizeof st);
}

int tagsequal(const unsigned char *a, const unsigned char *b)
{
    // Takes the same time wherever the tags differ; memcmp could reveal through timing how much of
    // a tag matches.
    return sodium_memcmp(a, b, TAG_SIZE) == 0;
}

// hex needs room for 2 * len + 1 characters.
static void tohex(const unsigned char *bytes, size_t len, char *hex)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < len; i++) {
        hex[2 * i] = digits[bytes[i] >> 4];
        hex[2 * i + 1] = digits[bytes[i] & 15];
    }
    hex[2 * len] = '\0';
}

void clearreceiptkey(ReceiptKey *key)
{
    sodium_memzero(key->bytes, sizeof key->bytes);
    key->len = 0;
    key->id[0] = '\0';
}

// The file's bytes are the key exactly as they stand, so a trailing newline counts as part of it.
// On every failure the record is left cleared, including any bytes already read.
int readreceiptkey(const char *path, ReceiptKey *key)
{
    clearreceiptkey(key);
    // Once per process; the functions used here need nothing else of it.
    if (sodium_init() < 0)
        return 0;
    int fd = openregular(path);
    if (fd < 0)
        return 0;
    size_t len = 0;
    int ok = 1;
    for (;;) {
        // One byte of room beyond KEY_MAX tells a file that is too long.
        unsigned char extra;
        // When KEY_MAX bytes are in, the next read goes to extra: end of file there means the key
        // fits exactly, one more byte means it is too long.
        unsigned char *to = len < KEY_MAX ? key->bytes + len : &extra;
        size_t room = len < KEY_MAX ? KEY_MAX - len : 1;
        ssize_t n = read(fd, to, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = 0;
            break;
        }
        if (n == 0)
            break;
        if (to == &extra) {
            ok = 0;
            break;
        }
        len += (size_t)n;
    }
    close(fd);
    if (!ok || len < KEY_MIN) {
        clearreceiptkey(key);
        return 0;
    }
    key->len = len;
    unsigned char tag[TAG_SIZE];
    hmacsha256(key->bytes, key->len, (const unsigned char *)keyidtext, strlen(keyidtext), tag);
    // Only the first KEYID_HEX / 2 bytes of the tag are used, two digits each; the identifier
    // therefore names the key without containing any of it.
    tohex(tag, KEYID_HEX / 2, key->id);
    return 1;
}

// hex is written only on success; after a 0 it holds whatever it held before.
int sha256file(const char *path, char hex[2 * DIGEST_SIZE + 1])
{
    int fd = openregular(path);
    if (fd < 0)
        return 0;
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    unsigned char buf[65536];
    int ok = 1;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = 0;
            break;
        }
        if (n == 0)
            break;
        crypto_hash_sha256_update(&st, buf, (unsigned long long)n);
    }
    close(fd);
    unsigned char digest[DIGEST_SIZE];
    crypto_hash_sha256_final(&st, digest);
    if (!ok)
        return 0;
    tohex(digest, DIGEST_SIZE, hex);
    return 1;
}

static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Writes no "=" padding, so the length of the last group tells how many bytes it carries: "Man"
// gives TWFu, "Ma" gives TWE and "M" gives TQ.
void base64url(GrowText *t, const unsigned char *bytes, size_t len)
{
    char out[4];
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        unsigned v = (unsigned)bytes[i] << 16 | (unsigned)bytes[i + 1] << 8 | bytes[i + 2];
        out[0] = b64[v >> 18];
        out[1] = b64[(v >> 12) & 63];
        out[2] = b64[(v >> 6) & 63];
        out[3] = b64[v & 63];
        growadd(t, out, 4);
    }
    if (len - i == 1) {
        unsigned v = (unsigned)bytes[i] << 16;
        out[0] = b64[v >> 18];
        out[1] = b64[(v >> 12) & 63];
        growadd(t, out, 2);
    } else if (len - i == 2) {
        unsigned v = (unsigned)bytes[i] << 16 | (unsigned)bytes[i + 1] << 8;
        out[0] = b64[v >> 18];
        out[1] = b64[(v >> 12) & 63];
        out[2] = b64[(v >> 6) & 63];
        growadd(t, out, 3);
    }
}

static int b64value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

// Returns the number of bytes, or -1 for bad text, when out may already be partly written. out
// needs room for len * 3 / 4 bytes. TQ decodes to the byte 4D, but TR is refused because its four
// spare bits are 0001.
long unbase64url(const char *text, size_t len, unsigned char *out)
{
    // A single character left over carries 6 bits, too few for a byte.
    if (len % 4 == 1)
        return -1;
    size_t n = 0;
    unsigned v = 0;
    int bits = 0;
    for (size_t i = 0; i < len; i++) {
        int d = b64value(text[i]);
        if (d < 0)
            return -1;
        // At most 12 bits are still wanted here, so the mask drops only spent ones.
        v = (v << 6 | (unsigned)d) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = (unsigned char)(v >> bits);
        }
    }
    // The bits left over must be zero: otherwise two texts would decode to the same bytes.
    if (bits > 0 && (v & ((1u << bits) - 1)) != 0)
        return -1;
    return (long)n;
}

// Accepts well-formed UTF-8 without control characters. A zero byte within len is refused, and an
// empty text is accepted.
int receipttext(const char *text, size_t len)
{
    const unsigned char *p = (const unsigned char *)text, *end = p + len;
    while (p < end) {
        unsigned c = *p;
        if (c < 0x20 || c == 0x7F)
            return 0;
        if (c < 0x80) {
            p++;
            continue;
        }
        // n is the number of bytes after the lead byte. C0, C1 and F5 upwards can never start a
        // valid sequence.
        int n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        if (n < 0 || end - p <= n)
            return 0;
        // Keeps the lead byte's payload bits: 5, 4 or 3 of them for n of 1, 2 or 3.
        unsigned v = c & (0x3Fu >> n);
        for (int i = 1; i <= n; i++) {
            if ((p[i] & 0xC0) != 0x80)
                return 0;
            v = v << 6 | (p[i] & 0x3F);
        }
        // Refuses overlong forms, surrogates, values past Unicode's end and the controls 80 to 9F:
        // E0 80 80 gives 0, below 0x800, and C2 85 gives 0x85.
        if ((n == 2 && v < 0x800) || (n == 3 && (v < 0x10000 || v > 0x10FFFF)) ||
            (v >= 0xD800 && v <= 0xDFFF) || (v >= 0x80 && v < 0xA0))
            return 0;
        p += n + 1;
    }
    return 1;
}

void signreceipt(GrowText *t, const ReceiptKey *key, const char *payload, size_t len)
{
    unsigned char tag[TAG_SIZE];
    // The tag covers the raw payload, not its base64 form or the prefix, so a check must decode
    // before it recomputes the tag.
    hmacsha256(key->bytes, key->len, (const unsigned char *)payload, len, tag);
    growputs(t, RECEIPT_PREFIX);
    base64url(t, (const unsigned char *)payload, len);
    growadd(t, ".", 1);
    base64url(t, tag, TAG_SIZE);
}
