// jose.cpp: the tool's RSA key, compact JWS tokens signed and checked with RS256, and JWKs.
// OpenSSL does the RSA and SHA-256 work, jansson the JSON; the URL-safe base64 is the one of the
// receipts (base/receipt.cpp).
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "lti.h"

// Reads or makes an RSA key, publishes its public half as a key set, and signs and checks
// three-part tokens. Signing and the key set take the key's id from the same thumbprint, so a
// receiver can match a token to its key. Checking goes from split to head, algorithm and
// signature, and only then to the claims. Output text is appended to the caller's GrowText, and
// returned keys and JSON values are the caller's to free. Refused input gives NULL, while a failed
// allocation or signature goes to error, which the code relies on not to return.
enum { KEY_BITS = 2048 };

// Returns NULL alike for a file that cannot be opened, text that is no private key, a key that is
// not RSA and one under 2048 bits.
EVP_PKEY *readtoolkey(const char *path)
{
    int fd = openregular(path);
    if (fd < 0)
        return NULL;
    FILE *f = fdopen(fd, "r");
    if (!f) {
        // Once fdopen succeeds, fclose closes the descriptor too; only here is it still ours to
        // close.
        close(fd);
        return NULL;
    }
    EVP_PKEY *key = PEM_read_PrivateKey(f, NULL, NULL, NULL);
    fclose(f);
    if (key && (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < KEY_BITS)) {
        EVP_PKEY_free(key);
        key = NULL;
    }
    return key;
}

// Returns 1 only when the whole key has reached the file.
int maketoolkey(const char *path)
{
    EVP_PKEY *key = EVP_RSA_gen(KEY_BITS);
    if (!key)
        return 0;
    // O_EXCL makes an existing file fail the open, so a key in use is not overwritten; mode 0600
    // keeps a new one to its owner.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : NULL;
    int ok = f && PEM_write_PrivateKey(f, key, NULL, NULL, 0, NULL, NULL) == 1;
    if (f)
        ok = fclose(f) == 0 && ok;
    else if (fd >= 0)
        close(fd);
    // A half-written key is removed. With an existing file fd is negative, so that file is not
    // deleted.
    if (!ok && fd >= 0)
        unlink(path);
    EVP_PKEY_free(key);
    return ok;
}

// A big number of the key (n or e) as URL-safe base64 of its bytes, appended to t.
static void keynumber(EVP_PKEY *key, const char *name, GrowText *t)
{
    BIGNUM *bn = NULL;
    // With bn NULL on entry OpenSSL allocates the number, hence the BN_free below.
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        error("The tool's key has no %s", name);
    unsigned char bytes[1024];
    // BN_bn2bin checks no bounds, so the length is tested first; 1024 bytes hold a number of 8192
    // bits.
    int len = BN_num_bytes(bn);
    if (len <= 0 || len > (int)sizeof bytes)
        error("The tool's key is too large");
    BN_bn2bin(bn, bytes);
    BN_free(bn);
    base64url(t, bytes, (size_t)len);
}

// The id is the SHA-256 of the public numbers' canonical JSON, so the same key gives the same id
// on every run.
void keyid(EVP_PKEY *key, char id[64])
{
    GrowText n = {NULL, 0, 0}, e = {NULL, 0, 0}, canon = {NULL, 0, 0};
    keynumber(key, OSSL_PKEY_PARAM_RSA_N, &n);
    keynumber(key, OSSL_PKEY_PARAM_RSA_E, &e);
    // The thumbprint's members in the order RFC 7638 fixes, without white space.
    growputs(&canon, "{\"e\":\"");
    growputs(&canon, e.text);
    growputs(&canon, "\",\"kty\":\"RSA\",\"n\":\"");
    growputs(&canon, n.text);
    growputs(&canon, "\"}");
    unsigned char digest[32];
    unsigned int dlen = 0;
    EVP_Digest(canon.text, canon.len, digest, &dlen, EVP_sha256(), NULL);
    GrowText b = {NULL, 0, 0};
    base64url(&b, digest, dlen);
    // The 32 digest bytes make 43 base64 characters, or 44 if padded, which fit the 64 with the
    // final NUL.
    snprintf(id, 64, "%s", b.text);
    growfree(&b);
    growfree(&n);
    growfree(&e);
    growfree(&canon);
}

void toolkeyset(EVP_PKEY *key, GrowText *t)
{
    GrowText n = {NULL, 0, 0}, e = {NULL, 0, 0};
    keynumber(key, OSSL_PKEY_PARAM_RSA_N, &n);
    keynumber(key, OSSL_PKEY_PARAM_RSA_E, &e);
    char kid[64];
    keyid(key, kid);
    json_t *jwk = json_pack("{s:s, s:s, s:s, s:s, s:s, s:s}", "kty", "RSA", "alg", "RS256", "use",
                            "sig", "kid", kid, "n", n.text, "e", e.text);
    // The "o" format hands jwk's reference to the set, so releasing the set releases both. If
    // either pack fails, json_dumps gets NULL and the test below catches it.
    json_t *set = json_pack("{s:[o]}", "keys", jwk);
    char *text = json_dumps(set, JSON_INDENT(2));
    if (!text)
        error("Out of memory");
    growputs(t, text);
    growputs(t, "\n");
    free(text);
    json_decref(set);
    growfree(&n);
    growfree(&e);
}

// URL-safe base64 of a JSON text, appended to t.
static void addjson(GrowText *t, json_t *value)
{
    char *text = json_dumps(value, JSON_COMPACT);
    if (!text)
        error("Out of memory");
    base64url(t, (const unsigned char *)text, strlen(text));
    free(text);
}

// Appends head, claims and signature to t, which may already hold text; claims stays the caller's.
void signtoken(EVP_PKEY *key, json_t *claims, GrowText *t)
{
    char kid[64];
    keyid(key, kid);
    json_t *head = json_pack("{s:s, s:s, s:s}", "typ", "JWT", "alg", "RS256", "kid", kid);
    // An offset, not a pointer, because appending may move the text. The signature covers the
    // bytes from here up to the second dot, which is added only after signing.
    size_t start = t->len;
    addjson(t, head);
    growadd(t, ".", 1);
    addjson(t, claims);
    json_decref(head);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    unsigned char sig[1024];
    // Goes in as the buffer's room and comes back as the signature's length: 256 bytes for a
    // 2048-bit key.
    size_t siglen = sizeof sig;
    if (!ctx || EVP_DigestSignInit(ctx, NULL, EVP_sha256(), NULL, key) != 1 ||
        EVP_DigestSign(ctx, sig, &siglen, (const unsigned char *)t->text + start,
                       t->len - start) != 1)
        error("The tool's key could not sign");
    EVP_MD_CTX_free(ctx);
    growadd(t, ".", 1);
    base64url(t, sig, siglen);
}

// The three parts of a compact token: [start, end) of each.
struct TokenParts {
    size_t start[3], end[3];
};

// For "ab.cd.ef" the starts are 0, 3, 6 and the ends 2, 5, 8. Empty parts pass here and are left
// to the decoding steps.
static int splittoken(const char *token, TokenParts *p)
{
    // Looks at no more than one character past the limit, enough to tell that a token is too long.
    size_t len = strnlen(token, TOKEN_MAX + 1);
    if (len > TOKEN_MAX)
        return 0;
    int part = 0;
    p->start[0] = 0;
    for (size_t i = 0; i < len; i++) {
        if (token[i] != '.')
            continue;
        // A third dot is refused before start[3] would be written.
        if (part == 2)
            return 0;
        p->end[part] = i;
        p->start[++part] = i + 1;
    }
    if (part != 2)
        return 0;
    p->end[2] = len;
    return 1;
}

// Decodes part i of the token as a JSON object.
static json_t *decodepart(const char *token, const TokenParts *p, int i)
{
    size_t len = p->end[i] - p->start[i];
    // The extra byte keeps an empty part from asking malloc for 0 bytes, which may give NULL and
    // look like lack of memory.
    unsigned char *bytes = (unsigned char *)malloc(len + 1);
    if (!bytes)
        error("Out of memory");
    long n = unbase64url(token + p->start[i], len, bytes);
    json_t *value = NULL;
    // Rejecting duplicate names leaves one reading of each member, such as "alg".
    if (n >= 0)
        value = json_loadb((const char *)bytes, (size_t)n, JSON_REJECT_DUPLICATES, NULL);
    free(bytes);
    if (value && !json_is_object(value)) {
        json_decref(value);
        value = NULL;
    }
    return value;
}

// No signature is checked here, so the result is only what the token says of itself.
json_t *tokenhead(const char *token)
{
    TokenParts p;
    if (!splittoken(token, &p))
        return NULL;
    return decodepart(token, &p, 0);
}

// Checks form, algorithm and signature, not what the claims say, such as an expiry time. Each NULL
// return sets *why; on success it is left untouched.
json_t *verifytoken(const char *token, EVP_PKEY *key, const char **why)
{
    TokenParts p;
    if (!splittoken(token, &p)) {
        *why = "the token is malformed";
        return NULL;
    }
    json_t *head = decodepart(token, &p, 0);
    if (!head) {
        *why = "the token's head is malformed";
        return NULL;
    }
    // The algorithm is fixed here, never taken from the token: "none", HS256 keyed with the
    // public key and every other one are refused before any key is used.
    int rs256 = strcmp(jsonstr(head, "alg"), "RS256") == 0;
    // jsonstr's result points into head, so the comparison has to come before this release. A
    // missing "alg" reads as "" and is refused.
    json_decref(head);
    if (!rs256) {
        *why = "the token is not signed with RS256";
        return NULL;
    }
    size_t siglen = p.end[2] - p.start[2];
    unsigned char *sig = (unsigned char *)malloc(siglen + 1);
    if (!sig)
        error("Out of memory");
    long n = unbase64url(token + p.start[2], siglen, sig);
    int good = 0;
    if (n > 0) {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_PKEY_CTX *pctx = NULL;
        // RS256 means PKCS #1 v1.5 padding, set explicitly. The signed bytes are the token's own
        // text up to end[1], both encoded parts and the dot between, not JSON written out again.
        // pctx belongs to ctx and is not freed separately.
        good = ctx && EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), NULL, key) == 1 &&
               EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
               EVP_DigestVerify(ctx, sig, (size_t)n, (const unsigned char *)token,
                                p.end[1]) == 1;
        EVP_MD_CTX_free(ctx);
    }
    free(sig);
    if (!good) {
        *why = "the token's signature does not match";
        return NULL;
    }
    json_t *claims = decodepart(token, &p, 1);
    if (!claims)
        *why = "the token's claims are malformed";
    return claims;
}

// A big number of a JWK: URL-safe base64 of its bytes.
static BIGNUM *jwknumber(json_t *jwk, const char *name)
{
    const char *text = jsonstr(jwk, name);
    size_t len = strlen(text);
    // 2048 characters decode to at most 1536 bytes, so this limit keeps the result inside the
    // buffer.
    if (len == 0 || len > 2048)
        return NULL;
    unsigned char bytes[1600];
    long n = unbase64url(text, len, bytes);
    return n > 0 ? BN_bin2bn(bytes, (int)n, NULL) : NULL;
}

// Builds a public key from n and e, or returns NULL for a JWK that does not suit RS256.
EVP_PKEY *jwkkey(json_t *jwk)
{
    if (strcmp(jsonstr(jwk, "kty"), "RSA") != 0)
        return NULL;
    const char *alg = jsonstr(jwk, "alg"), *use = jsonstr(jwk, "use");
    // "alg" and "use" may be absent, which jsonstr gives as ""; when present they must fit.
    if ((*alg && strcmp(alg, "RS256") != 0) || (*use && strcmp(use, "sig") != 0))
        return NULL;
    BIGNUM *n = jwknumber(jwk, "n"), *e = jwknumber(jwk, "e");
    EVP_PKEY *key = NULL;
    OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM *params = NULL;
    EVP_PKEY_CTX *ctx = NULL;
    if (n && e && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(bld)) != NULL &&
        (ctx = EVP_PKEY_CTX_new_from_name(NULL, "RSA", NULL)) != NULL &&
        EVP_PKEY_fromdata_init(ctx) == 1)
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    // Every path meets here, and these calls accept NULL, so a chain that stopped halfway needs no
    // cleanup of its own.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(n);
    BN_free(e);
    // The same lower limit as for the tool's own key.
    if (key && EVP_PKEY_get_bits(key) < KEY_BITS) {
        EVP_PKEY_free(key);
        key = NULL;
    }
    return key;
}

// Takes at most 64 bytes; the text is longer than the count, 32 bytes giving 43 characters before
// any padding.
void randomtext(GrowText *t, size_t bytes)
{
    unsigned char buf[64];
    if (bytes > sizeof buf || RAND_bytes(buf, (int)bytes) != 1)
        error("No random bytes");
    base64url(t, buf, bytes);
}

// Gives "" for a missing member or one that is not a string, so callers can compare without a NULL
// test. The text belongs to obj and lasts no longer than it.
const char *jsonstr(json_t *obj, const char *name)
{
    const char *s = json_string_value(json_object_get(obj, name));
    return s ? s : "";
}
