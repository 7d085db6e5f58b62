// platform.cpp: what the tool knows of the platforms: their registration files, their key sets
// (fetched with libcurl, kept in the cache folder, fetched again for a key not in them), and
// the nonces of the launches taken, so that no launch is taken twice.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <curl/curl.h>

#include "lti.h"

enum {
    // One mebibyte, 1048576 bytes: takebody counts the whole answer against it, not the single
    // chunk it is handed.
    REPLY_MAX = 1 << 20,  // the longest answer read from a platform
    HTTP_SECONDS = 10,    // how long a request to the platform may take
};

// Copies a string member into a buffer; 0 when it is missing, empty or does not fit.
static int copymember(json_t *obj, const char *name, char *dst, size_t size)
{
    const char *s = jsonstr(obj, name);
    // An empty member counts as missing, and len must stay below size so that the terminator fits
    // too: a buffer of 10 takes at most 9 characters.
    size_t len = strlen(s);
    if (len == 0 || len >= size)
        return 0;
    memcpy(dst, s, len + 1);
    return 1;
}

static int readregistration(const char *path, Registration *reg)
{
    // With JSON_REJECT_DUPLICATES a file that gives a member twice fails to load, instead of the
    // later value silently winning.
    json_t *doc = json_load_file(path, JSON_REJECT_DUPLICATES, NULL);
    if (!doc)
        return 0;
    int ok = json_is_object(doc) && copymember(doc, "issuer", reg->issuer, sizeof reg->issuer) &&
             copymember(doc, "client_id", reg->clientid, sizeof reg->clientid) &&
             copymember(doc, "login_url", reg->loginurl, sizeof reg->loginurl) &&
             copymember(doc, "token_url", reg->tokenurl, sizeof reg->tokenurl) &&
             copymember(doc, "jwks_url", reg->jwksurl, sizeof reg->jwksurl) &&
             copymember(doc, "tool_url", reg->toolurl, sizeof reg->toolurl);
    reg->ndeployments = 0;
    // This reference is borrowed from doc, so only doc is released below, after the strings have
    // been copied out. If the member is missing or is no array, the loop runs zero times and the
    // registration is refused.
    json_t *ids = json_object_get(doc, "deployment_ids");
    size_t i;
    json_t *id;
    json_array_foreach(ids, i, id) {
        // json_string_value gives null for anything but a string, so an id must be written as "1";
        // a bare 1 is skipped. Ids that are too long, or come after DEPLOY_MAX are taken, are
        // skipped as well.
        const char *s = json_string_value(id);
        if (ok && s && *s && strlen(s) < CLAIM_SIZE && reg->ndeployments < DEPLOY_MAX)
            snprintf(reg->deployments[reg->ndeployments++], CLAIM_SIZE, "%s", s);
    }
    json_decref(doc);
    return ok && reg->ndeployments > 0;
}

// The first matching file in readdir's order wins, and that order is not defined. When 0 is
// returned, reg may still hold what the last file read put there, so use it only after a 1.
int findregistration(const char *issuer, const char *clientid, Registration *reg)
{
    DIR *dir = opendir(ltiregistrations);
    if (!dir)
        return 0;
    int found = 0;
    struct dirent *d;
    while (!found && (d = readdir(dir)) != NULL) {
        size_t len = strlen(d->d_name);
        // At least one character must stand before ".json": "a.json" has 6 and is taken. The test
        // for a leading dot also drops "." and "..".
        if (d->d_name[0] == '.' || len < 6 || strcmp(d->d_name + len - 5, ".json") != 0)
            continue;
        char path[4096];
        int n = snprintf(path, sizeof path, "%s/%s", ltiregistrations, d->d_name);
        if (n <= 0 || (size_t)n >= sizeof path)
            continue;
        // Without a client ID the issuer alone decides.
        found = readregistration(path, reg) && strcmp(reg->issuer, issuer) == 0 &&
                (!clientid || !*clientid || strcmp(reg->clientid, clientid) == 0);
    }
    closedir(dir);
    return found;
}

int hasdeployment(const Registration *reg, const char *id)
{
    for (int i = 0; i < reg->ndeployments; i++)
        if (strcmp(reg->deployments[i], id) == 0)
            return 1;
    return 0;
}

static size_t takebody(char *data, size_t size, size_t count, void *arg)
{
    HttpReply *reply = (HttpReply *)arg;
    size_t len = size * count;
    // Returning less than was handed over makes libcurl fail the transfer, so httprequest reports
    // a reason and leaves status 0, not a cut-off answer.
    if (reply->body.len + len > REPLY_MAX)
        return 0;  // ends the transfer
    growadd(&reply->body, data, len);
    return len;
}

// The caller passes a reply whose body is already initialised and frees that body afterwards. A
// status of 0 means that no answer came, and why then says what failed.
void httprequest(const char *url, const char *type, const char *auth, const char *body,
                 HttpReply *reply)
{
    reply->status = 0;
    reply->why[0] = '\0';
    growadd(&reply->body, "", 0);
    // Only a request that goes to the platform starts the HTTP client.
    static int started;
    // If the initialisation fails, started stays 0 and the next request tries it again.
    if (!started)
        started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL *curl = started ? curl_easy_init() : NULL;
    if (!curl) {
        snprintf(reply->why, sizeof reply->why, "%s", "no HTTP client");
        return;
    }
    struct curl_slist *headers = NULL;
    char line[LINE_SIZE];
    headers = curl_slist_append(headers, "Accept: application/json");
    if (type) {
        snprintf(line, sizeof line, "Content-Type: %s", type);
        headers = curl_slist_append(headers, line);
    }
    if (auth) {
        snprintf(line, sizeof line, "Authorization: %s", auth);
        // libcurl copies the string into the list, which is why line can be reused for each
        // header.
        headers = curl_slist_append(headers, line);
    }
    curl_easy_setopt(curl, CURLOPT_URL, url);
    // Addresses come from registration files, so this keeps other schemes, such as file:, from
    // being opened.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, (long)HTTP_SECONDS);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takebody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "nivaro-lti");
    if (body) {
        // Setting the fields turns the request into a POST; libcurl does not copy them, so body
        // must last until the transfer is over.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, (long)strlen(body));
    }
    CURLcode rc = curl_easy_perform(curl);
    // An HTTP error is still CURLE_OK: a 404 arrives as status 404 with an empty why, and callers
    // must test status themselves.
    if (rc == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply->status);
    else
        snprintf(reply->why, sizeof reply->why, "%s", curl_easy_strerror(rc));
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

// The cache file of a registration's key set: named by the SHA-256 of its address.
static int cachepath(const Registration *reg, char *path, size_t size)
{
    unsigned char digest[32];
    unsigned int dlen = 0;
    EVP_Digest(reg->jwksurl, strlen(reg->jwksurl), digest, &dlen, EVP_sha256(), NULL);
    char hex[33];
    // Half of the digest, 16 bytes, gives 32 hexadecimal digits and a terminator, filling hex
    // exactly; a byte of 10 is written "0a". Registrations with the same key set address share one
    // file.
    for (int i = 0; i < 16; i++)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    int n = snprintf(path, size, "%s/jwks-%s.json", lticache, hex);
    return n > 0 && (size_t)n < size;
}

static EVP_PKEY *findkey(json_t *set, const char *kid)
{
    size_t i;
    json_t *jwk;
    json_array_foreach(json_object_get(set, "keys"), i, jwk) {
        // The first entry with this kid decides, even if jwkkey makes no key of it.
        if (strcmp(jsonstr(jwk, "kid"), kid) == 0)
            return jwkkey(jwk);
    }
    return NULL;
}

// Writes the fetched key set where the next request finds it whole: a new file renamed into
// place. A cache that cannot be written costs a fetch a launch, nothing else.
static void keepkeyset(const char *path, const GrowText *text)
{
    char tmp[4200];
    // The temporary file lies in the same folder as the target, so the rename stays within one
    // file system and replaces the old set in one step.
    int n = snprintf(tmp, sizeof tmp, "%s.XXXXXX", path);
    if (n <= 0 || (size_t)n >= sizeof tmp)
        return;
    int fd = mkstemp(tmp);
    if (fd < 0)
        return;
    int ok = write(fd, text->text, text->len) == (ssize_t)text->len;
    // close comes first in the test so that the descriptor is closed even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp, path) != 0)
        unlink(tmp);
}

// The caller owns the key returned and must free it. why is set only when the result is null.
EVP_PKEY *platformkey(const Registration *reg, const char *kid, const char **why)
{
    // An empty kid would otherwise match an entry whose own kid is empty.
    if (!*kid) {
        *why = "the token names no key";
        return NULL;
    }
    char path[4096];
    int named = cachepath(reg, path, sizeof path);
    json_t *set = named ? json_load_file(path, 0, NULL) : NULL;
    EVP_PKEY *key = set ? findkey(set, kid) : NULL;
    json_decref(set);
    if (key)
        return key;
    HttpReply reply = {0, {NULL, 0, 0}, ""};
    httprequest(reg->jwksurl, NULL, NULL, NULL, &reply);
    set = reply.status == 200 ? json_loadb(reply.body.text, reply.body.len, 0, NULL) : NULL;
    key = set ? findkey(set, kid) : NULL;
    // The set is kept even when the wanted key is not in it, but an answer that is not JSON never
    // replaces the cached one.
    if (set && named)
        keepkeyset(path, &reply.body);
    json_decref(set);
    growfree(&reply.body);
    if (!key)
        *why = reply.status == 200 ? "the token's key is not in the platform's key set"
                                   : "the platform's key set could not be fetched";
    return key;
}

// Returns 1 for a nonce not seen before, 0 for one already taken and -1 when it could not be
// recorded.
int usenonce(const char *nonce)
{
    char dir[4096];
    int n = snprintf(dir, sizeof dir, "%s/nonces", lticache);
    if (n <= 0 || (size_t)n >= sizeof dir)
        return -1;
    if (mkdir(dir, 0700) != 0 && errno != EEXIST)
        return -1;
    // A nonce's file outlives the state that carried it, after which no launch can use it.
    time_t now = time(NULL);
    DIR *d = opendir(dir);
    if (!d)
        return -1;
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        struct stat st;
        // Nonce files start with 'n', so "." and ".." and other names are left alone.
        if (e->d_name[0] != 'n')
            continue;
        // With ltistateseconds at 600, for instance, a file goes once it is more than 1200 seconds
        // old. Another process may remove it first, so failures are ignored.
        if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && st.st_mtime < now - 2 * ltistateseconds)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
    unsigned char digest[32];
    unsigned int dlen = 0;
    EVP_Digest(nonce, strlen(nonce), digest, &dlen, EVP_sha256(), NULL);
    char path[4200];
    int len = snprintf(path, sizeof path, "%s/n", dir);
    for (int i = 0; i < 16 && len > 0 && (size_t)len + 3 < sizeof path; i++)
        len += snprintf(path + len, sizeof path - (size_t)len, "%02x", digest[i]);
    // O_EXCL makes the test and the record one step: of two simultaneous launches with the same
    // nonce, just one creates the file.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return 1;
    }
    return errno == EEXIST ? 0 : -1;
}
