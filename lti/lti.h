// lti.h: nivaro-lti, the tool through which a learning platform launches a tutorial page (LTI
// 1.3: OpenID Connect login, launch, deep linking; Assignment and Grade Services for the score).
// It shares the program's core and renders the launched page through the same page code; what
// the platform and the tool say to each other are JSON Web Tokens signed with RS256.
//
// Libraries: OpenSSL (RSA keys, RS256 signatures, SHA-256, random bytes), jansson (JSON), libcurl
// (the requests to the platform). The tool's key is read only here and never printed.
#pragma once

#include <stddef.h>
#include <time.h>

#include <jansson.h>
#include <openssl/evp.h>

#include "../base/base.h"
#include "../base/receipt.h"

// Build settings of the tool (config.cpp of lti/).
extern const char ltikeyfile[];      // the tool's RSA private key (PEM), outside the web space
extern const char ltiregistrations[];  // folder of the platforms' registration files (*.json)
extern const char lticache[];        // folder of the platforms' key sets and the used nonces
extern const int ltistateseconds;    // how long a login's state is good for
extern const int lticontextseconds;  // how long a launched page may be used

enum {
    URL_SIZE = 2048,   // an address of the platform or the tool
    CLAIM_SIZE = 512,  // an identifier or a name from a token
    DEPLOY_MAX = 32,   // deployment ids of one registration
    TOKEN_MAX = 1 << 16,  // the longest token read
    CLOCK_SKEW = 60,   // seconds by which the platform's clock may be ahead
};

// Where a refusal leaves the request: the HTTP status and the message of the refusal page.
struct Refusal {
    int status;  // 0: none
    char message[LINE_SIZE];
};

// jose.cpp: the tool's key, JWS compact tokens, the key set.
// Reads the tool's key; null when it is missing, unreadable, no RSA key or under 2048 bits.
EVP_PKEY *readtoolkey(const char *path);
// Makes a new 2048-bit key into path (mode 0600, never over an existing file); 0 on failure.
int maketoolkey(const char *path);
// The key's identifier: its JWK thumbprint (RFC 7638), URL-safe base64.
void keyid(EVP_PKEY *key, char id[64]);
// The public key set of the tool as a JSON document, appended to t.
void toolkeyset(EVP_PKEY *key, GrowText *t);
// A compact JWS of the claims, signed RS256 with the key, the key's identifier in its head.
void signtoken(EVP_PKEY *key, json_t *claims, GrowText *t);
// The head of a token, decoded; null for a malformed one.
json_t *tokenhead(const char *token);
// Checks a token's RS256 signature with the public key and gives its claims (null and why when
// it is refused: another algorithm than RS256, a signature that does not match, no JSON).
json_t *verifytoken(const char *token, EVP_PKEY *key, const char **why);
// The RSA public key of a JWK; null when it is none (kty, n, e; an alg other than RS256 or a use
// other than sig).
EVP_PKEY *jwkkey(json_t *jwk);
// Random bytes as URL-safe base64, appended to t.
void randomtext(GrowText *t, size_t bytes);
// A string member of an object, or "" when it is missing or no string.
const char *jsonstr(json_t *obj, const char *name);

// platform.cpp: registrations, the requests to the platform, its key set, used nonces.
struct Registration {
    char issuer[URL_SIZE];
    char clientid[CLAIM_SIZE];
    char deployments[DEPLOY_MAX][CLAIM_SIZE];
    int ndeployments;
    char loginurl[URL_SIZE];  // the platform's authorization endpoint
    char tokenurl[URL_SIZE];
    char jwksurl[URL_SIZE];
    char toolurl[URL_SIZE];   // this tool's address as the platform knows it
};
// Finds the registration of the issuer (and client id, when one is given): 1 when one was found.
int findregistration(const char *issuer, const char *clientid, Registration *reg);
int hasdeployment(const Registration *reg, const char *id);

struct HttpReply {
    long status;  // 0: no answer
    GrowText body;
    char why[CLAIM_SIZE];  // what went wrong, when status is 0
};
// GET or POST (body non-null) of a URL; auth, when non-null, the Authorization header.
void httprequest(const char *url, const char *type, const char *auth, const char *body,
                 HttpReply *reply);
// The platform's key of that identifier: from the cached key set, or, when it is not there, from
// the key set fetched anew. Null and why when there is none.
EVP_PKEY *platformkey(const Registration *reg, const char *kid, const char **why);
// Marks a launch's nonce used: 1 the first time, 0 when it was used before, -1 when the cache
// cannot be written.
int usenonce(const char *nonce);

// launch.cpp: the endpoints.
void ltilogin(json_t *form, Refusal *r);
void ltilaunch(json_t *form, Refusal *r);
void ltipick(json_t *form, Refusal *r);
void ltijwks(Refusal *r);
// A page request of a launched page: the core's intake, the context checked, the page.
void ltipage(Refusal *r);
// The response's status line and headers go before the body; a login answers with a redirect.
extern char ltilocation[URL_SIZE * 4];
extern const char *lticontenttype;

// nivaro-lti.cpp: from here on the response is a launched page with status 200: the headers and
// what was written so far go out, and the page is written straight to standard output as the
// program writes it (also the error page of a pattern stopped by its bound, which must be
// written without the heap).
void streampage(void);
