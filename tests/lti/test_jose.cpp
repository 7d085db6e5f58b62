// Unit tests of nivaro-lti's tokens: what the tool signs it verifies; every token that is not
// RS256 by that very key, or is not three parts of URL-safe base64 JSON, is refused; a JWK gives
// a key only when it is an RSA signing key of 2048 bits or more; the key file is made once, 0600.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../../lti/lti.h"

namespace {

std::string tempdir()
{
    static std::string dir;
    if (dir.empty()) {
        char t[] = "/tmp/lti-unit-XXXXXX";
        EXPECT_TRUE(mkdtemp(t) != NULL);
        dir = t;
    }
    return dir;
}

EVP_PKEY *toolkey()
{
    static EVP_PKEY *key;
    if (!key) {
        std::string path = tempdir() + "/tool.key";
        EXPECT_EQ(maketoolkey(path.c_str()), 1);
        key = readtoolkey(path.c_str());
    }
    return key;
}

std::string b64(const std::string &text)
{
    GrowText t = {NULL, 0, 0};
    base64url(&t, (const unsigned char *)text.data(), text.size());
    std::string s = t.text ? t.text : "";
    growfree(&t);
    return s;
}

std::string signedtoken(EVP_PKEY *key, const char *claims)
{
    json_t *c = json_loads(claims, 0, NULL);
    GrowText t = {NULL, 0, 0};
    signtoken(key, c, &t);
    json_decref(c);
    std::string s = t.text;
    growfree(&t);
    return s;
}

TEST(LtiTokens, WhatTheToolSignsItVerifies)
{
    std::string token = signedtoken(toolkey(), "{\"use\":\"state\",\"nonce\":\"n1\"}");
    const char *why = "";
    json_t *claims = verifytoken(token.c_str(), toolkey(), &why);
    ASSERT_TRUE(claims != NULL) << why;
    EXPECT_STREQ(jsonstr(claims, "nonce"), "n1");
    json_decref(claims);
    json_t *head = tokenhead(token.c_str());
    char kid[64];
    keyid(toolkey(), kid);
    EXPECT_STREQ(jsonstr(head, "alg"), "RS256");
    EXPECT_STREQ(jsonstr(head, "kid"), kid);
    json_decref(head);
}

TEST(LtiTokens, RefusedTokens)
{
    std::string good = signedtoken(toolkey(), "{\"sub\":\"a\"}");
    size_t dot1 = good.find('.'), dot2 = good.rfind('.');
    std::string head = good.substr(0, dot1), body = good.substr(dot1 + 1, dot2 - dot1 - 1),
                sig = good.substr(dot2 + 1);
    EVP_PKEY *other = EVP_RSA_gen(2048);
    std::string foreign = signedtoken(other, "{\"sub\":\"a\"}");
    struct Case {
        const char *what;
        std::string token;
        const char *why;
    } cases[] = {
        {"empty", "", "the token is malformed"},
        {"two parts", head + "." + body, "the token is malformed"},
        {"four parts", good + ".x", "the token is malformed"},
        {"head not base64", "*" + head.substr(1) + "." + body + "." + sig, "the token's head is malformed"},
        {"head not JSON", b64("alg RS256") + "." + body + "." + sig, "the token's head is malformed"},
        {"head an array", b64("[\"RS256\"]") + "." + body + "." + sig, "the token's head is malformed"},
        {"alg none", b64("{\"alg\":\"none\"}") + "." + body + ".", "the token is not signed with RS256"},
        {"alg HS256", b64("{\"alg\":\"HS256\"}") + "." + body + "." + sig, "the token is not signed with RS256"},
        {"alg rs256", b64("{\"alg\":\"rs256\"}") + "." + body + "." + sig, "the token is not signed with RS256"},
        {"no alg", b64("{\"typ\":\"JWT\"}") + "." + body + "." + sig, "the token is not signed with RS256"},
        {"alg twice", b64("{\"alg\":\"RS256\",\"alg\":\"none\"}") + "." + body + "." + sig, "the token's head is malformed"},
        {"no signature", head + "." + body + ".", "the token's signature does not match"},
        {"signature cut", head + "." + body + "." + sig.substr(0, sig.size() - 4), "the token's signature does not match"},
        {"claims changed", head + "." + b64("{\"sub\":\"b\"}") + "." + sig, "the token's signature does not match"},
        {"another key", foreign, "the token's signature does not match"},
    };
    for (const Case &c : cases) {
        const char *why = "";
        json_t *claims = verifytoken(c.token.c_str(), toolkey(), &why);
        EXPECT_TRUE(claims == NULL) << c.what;
        EXPECT_STREQ(why, c.why) << c.what;
        json_decref(claims);
    }
    EVP_PKEY_free(other);
}

TEST(LtiTokens, KeysOfAKeySet)
{
    GrowText set = {NULL, 0, 0};
    toolkeyset(toolkey(), &set);
    json_t *doc = json_loads(set.text, 0, NULL);
    growfree(&set);
    json_t *jwk = json_array_get(json_object_get(doc, "keys"), 0);
    ASSERT_TRUE(jwk != NULL);
    EXPECT_TRUE(json_object_get(jwk, "d") == NULL) << "the key set holds the private key";
    EVP_PKEY *pub = jwkkey(jwk);
    ASSERT_TRUE(pub != NULL);
    std::string token = signedtoken(toolkey(), "{\"x\":1}");
    const char *why = "";
    json_t *claims = verifytoken(token.c_str(), pub, &why);
    EXPECT_TRUE(claims != NULL) << why;
    json_decref(claims);
    EVP_PKEY_free(pub);
    struct Case {
        const char *member, *value;
    } refused[] = {{"kty", "EC"}, {"alg", "RS384"}, {"use", "enc"}, {"n", "AQAB"}, {"e", "*"}};
    for (const Case &c : refused) {
        json_t *copy = json_deep_copy(jwk);
        json_object_set_new(copy, c.member, json_string(c.value));
        EVP_PKEY *k = jwkkey(copy);
        EXPECT_TRUE(k == NULL) << c.member << "=" << c.value;
        EVP_PKEY_free(k);
        json_decref(copy);
    }
    json_decref(doc);
}

TEST(LtiTokens, TheKeyFile)
{
    std::string path = tempdir() + "/tool.key";
    toolkey();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(maketoolkey(path.c_str()), 0) << "a key was made over the one there";
    // A key too short and a file that holds no key are no keys.
    std::string small = tempdir() + "/small.key";
    EVP_PKEY *k = EVP_RSA_gen(1024);
    FILE *f = fopen(small.c_str(), "w");
    ASSERT_TRUE(f != NULL);
    PEM_write_PrivateKey(f, k, NULL, NULL, 0, NULL, NULL);
    fclose(f);
    EVP_PKEY_free(k);
    EXPECT_TRUE(readtoolkey(small.c_str()) == NULL);
    std::string junk = tempdir() + "/junk.key";
    f = fopen(junk.c_str(), "w");
    ASSERT_TRUE(f != NULL);
    fputs("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", f);
    fclose(f);
    EXPECT_TRUE(readtoolkey(junk.c_str()) == NULL);
    EXPECT_TRUE(readtoolkey(tempdir().c_str()) == NULL);
}

}  // namespace
