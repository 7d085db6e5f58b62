// receipt.h: hand-in receipts: the key file, HMAC-SHA256 and SHA-256 (libsodium), URL-safe
// base64, and the receipt line NIVARO1.<payload>.<tag> that the program prints and
// nivaro-receipt checks. The key is never printed: only functions here read it, and what they
// give back is a tag or the key's identifier.
#pragma once

#include <stddef.h>

enum {
    KEY_MIN = 32,            // the shortest key file that signs receipts
    KEY_MAX = 4096,          // the longest; a larger file is no key
    TAG_SIZE = 32,           // HMAC-SHA256
    DIGEST_SIZE = 32,        // SHA-256
    KEYID_HEX = 16,          // hex digits of a key's identifier (8 bytes of an HMAC)
    TAG_B64 = 43,            // characters of a tag in URL-safe base64 without padding
};

struct ReceiptKey {
    unsigned char bytes[KEY_MAX];
    size_t len;
    char id[KEYID_HEX + 1];  // HMAC of a fixed text with the key: which key signed a receipt
};

// A text that grows on the heap, always ended by a NUL; an allocation that fails ends the
// request through `error`.
struct GrowText {
    char *text;
    size_t len, cap;
};
void growadd(GrowText *t, const char *text, size_t len);
void growputs(GrowText *t, const char *text);
// The text form-encoded as URLencode encodes it (letters and digits, '+' for a blank, %XX).
void growencoded(GrowText *t, const char *text);
void growfree(GrowText *t);

// Reads a key file: 1 with the key and its identifier, 0 when the file is missing, unreadable,
// no regular file, shorter than KEY_MIN or longer than KEY_MAX bytes.
int readreceiptkey(const char *path, ReceiptKey *key);
// Forgets a key's bytes.
void clearreceiptkey(ReceiptKey *key);

void hmacsha256(const unsigned char *key, size_t keylen, const unsigned char *msg, size_t len,
                unsigned char tag[TAG_SIZE]);
// Whether two tags are equal, compared in constant time.
int tagsequal(const unsigned char *a, const unsigned char *b);
// The SHA-256 of a regular file as 64 lower-case hex digits and a NUL into hex; 0 when it
// cannot be read.
int sha256file(const char *path, char hex[2 * DIGEST_SIZE + 1]);

// URL-safe base64 without padding, appended to t.
void base64url(GrowText *t, const unsigned char *bytes, size_t len);
// Decodes len characters of URL-safe base64 without padding into out (room for len * 3 / 4
// bytes); returns the bytes decoded, or -1 for a character outside the alphabet or a length
// that no encoding has.
long unbase64url(const char *text, size_t len, unsigned char *out);

// Whether a receipt may carry the text (len bytes): valid UTF-8 without control characters (C0,
// DEL, C1). The program signs no other name, and nivaro-receipt prints no other field: such
// bytes would end a CSV row or move a terminal's cursor.
int receipttext(const char *text, size_t len);

// The receipt line of a payload signed with the key, appended to t.
void signreceipt(GrowText *t, const ReceiptKey *key, const char *payload, size_t len);

extern const char RECEIPT_PREFIX[];  // "NIVARO1."
