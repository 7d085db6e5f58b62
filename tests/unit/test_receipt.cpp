// Unit tests of the receipts' building blocks: HMAC-SHA256 against the test vectors of RFC 4231,
// the constant-time comparison, URL-safe base64 both ways, the key file and its identifier.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../../base/base.h"
#include "../../base/receipt.h"

namespace {

// Feeds fixed inputs to the receipt functions and compares the results with known values. unhex()
// and tohex() translate between bytes and the hex digits in which the vectors are written.
// writekey() puts key bytes into a file for readreceiptkey(), and the test that asked for the file
// removes it. The last test joins the parts: it loads a key, signs a payload, takes the line apart
// again and computes the tag a second time.
std::string unhex(const std::string &hex)
{
    std::string out;
    // Two digits make one byte, so "0102" gives the bytes 1 and 2; an odd last digit would be
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return out;
}

// Writes the high half of each byte first, so 0xb0 becomes "b0". The digits are lower case because
// the result is compared as text with the expected strings.
std::string tohex(const unsigned char *b, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += d[b[i] >> 4];
        out += d[b[i] & 15];
    }
    return out;
}

// Returns the path of a new or overwritten file. The process number in the name keeps test
// programs running at the same time apart; within one program, the same name means the same file.
std::string writekey(const std::string &name, const std::string &bytes)
{
    std::string path = std::string(TESTROOT) + "/../unit-keys-" + std::to_string(getpid()) + "-" + name;
    FILE *f = fopen(path.c_str(), "wb");
    // An ASSERT_ macro cannot stand here, because it returns without a value and this function
    // returns a string.
    EXPECT_TRUE(f != NULL);
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

}  // namespace

// RFC 4231, test cases 1 to 7 (case 5's output is truncated to 128 bits).
TEST(ReceiptCrypto, HmacSha256TestVectorsOfRfc4231)
{
    // 131 bytes is more than the 64-byte block of SHA-256, so HMAC has to hash this key before
    // using it.
    std::string key6(131, '\xaa');
    struct {
        const char *title;
        std::string key, data;
        const char *mac;
        size_t len;  // bytes of the MAC compared
    } cases[] = {
        {"1", std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7", 32},
        {"2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843", 32},
        {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe", 32},
        {"4", unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b", 32},
        {"5", std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b", 16},
        {"6", key6, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54", 32},
        {"7", key6,
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2", 32},
    };
    for (auto &c : cases) {
        unsigned char tag[TAG_SIZE];
        hmacsha256((const unsigned char *)c.key.data(), c.key.size(),
                   (const unsigned char *)c.data.data(), c.data.size(), tag);
        // Only the first len bytes are turned into digits: for case 5, 16 bytes give the 32 digits
        // of the shortened MAC.
        EXPECT_EQ(tohex(tag, c.len), c.mac) << "RFC 4231 case " << c.title;
    }
}

// Flips one bit in each byte in turn, so a comparison that skipped any position, such as the last,
// would fail here.
TEST(ReceiptCrypto, TagsCompareWholly)
{
    unsigned char a[TAG_SIZE], b[TAG_SIZE];
    for (int i = 0; i < TAG_SIZE; i++)
        a[i] = b[i] = (unsigned char)(i * 7);
    EXPECT_TRUE(tagsequal(a, b));
    for (int i = 0; i < TAG_SIZE; i++) {
        b[i] ^= 1;
        EXPECT_FALSE(tagsequal(a, b)) << "byte " << i;
        // Flipping the bit again makes the tags equal, so the next round differs in one byte only.
        b[i] ^= 1;
    }
}

TEST(ReceiptCrypto, Base64UrlBothWays)
{
    // The lengths 0 to 6 cover every remainder modulo 3, and the last two rows reach '-' and '_',
    // the characters that differ from ordinary base64.
    struct {
        std::string bytes;
        const char *text;
    } cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xfe", "-__-"}, {"\xfb\xef", "--8"},
    };
    for (auto &c : cases) {
        GrowText t = {NULL, 0, 0};
        base64url(&t, (const unsigned char *)c.bytes.data(), c.bytes.size());
        // An empty input may leave the text pointer null, which std::string must not be given.
        EXPECT_EQ(std::string(t.text ? t.text : ""), c.text);
        unsigned char out[16];
        long n = unbase64url(c.text, strlen(c.text), out);
        ASSERT_EQ(n, (long)c.bytes.size()) << c.text;
        EXPECT_EQ(std::string((const char *)out, (size_t)n), c.bytes);
        growfree(&t);
    }
    // Not URL-safe base64 without padding, or bits left over that no encoding leaves.
    for (const char *bad : {"Zg==", "Z", "Zm9v+", "Zm9v/", "Zh", "Zm9", "Zm.v", "Zm9vY"}) {
        unsigned char out[16];
        // "Zg" is the byte 'f' followed by four zero bits; "Zh" leaves 0001 there and is refused.
        // "Z" and "Zm9vY" end in a single character, whose six bits cannot make a byte.
        EXPECT_EQ(unbase64url(bad, strlen(bad), out), -1) << bad;
    }
}

TEST(ReceiptCrypto, KeyFiles)
{
    // The rows stand on both sides of the two limits: 31 bytes are refused and 32 accepted, 4096
    // accepted and 4097 refused.
    struct {
        const char *title;
        std::string bytes;
        int ok;
    } cases[] = {
        {"empty", "", 0},
        {"31 bytes", std::string(31, 'k'), 0},
        {"32 bytes", std::string(32, 'k'), 1},
        {"a line of 32 bytes and its line feed", std::string(32, 'k') + "\n", 1},
        {"4096 bytes", std::string(4096, 'k'), 1},
        {"4097 bytes", std::string(4097, 'k'), 0},
    };
    // One key structure serves all rows, so the refusal of 4097 bytes must also reset the length
    // of 4096 left by the row before.
    ReceiptKey key;
    for (auto &c : cases) {
        std::string path = writekey("case", c.bytes);
        EXPECT_EQ(readreceiptkey(path.c_str(), &key), c.ok) << c.title;
        if (c.ok) {
            // A final line feed counts as part of the key: that row has to give 33 bytes, not 32.
            EXPECT_EQ(key.len, c.bytes.size()) << c.title;
            EXPECT_EQ(std::string((const char *)key.bytes, key.len), c.bytes) << c.title;
            EXPECT_EQ(strlen(key.id), (size_t)KEYID_HEX) << c.title;
        } else {
            EXPECT_EQ(key.len, 0u) << c.title;
        }
        unlink(path.c_str());
    }
    EXPECT_EQ(readreceiptkey("/nonexistent/receipt.key", &key), 0);
    EXPECT_EQ(readreceiptkey("/", &key), 0);  // a directory

    // The identifier names the key, and says nothing that its bytes would.
    std::string a = writekey("a", std::string(32, 'a')), b = writekey("b", std::string(32, 'b'));
    // The first key is read twice to show that the identifier depends on the bytes alone, not on
    // the structure or the call.
    ReceiptKey ka, kb, ka2;
    ASSERT_TRUE(readreceiptkey(a.c_str(), &ka));
    ASSERT_TRUE(readreceiptkey(b.c_str(), &kb));
    ASSERT_TRUE(readreceiptkey(a.c_str(), &ka2));
    EXPECT_STREQ(ka.id, ka2.id);
    EXPECT_STRNE(ka.id, kb.id);
    // 'a' is 0x61, so "6161" would appear if the identifier were simply the key's first bytes in
    // hex.
    EXPECT_EQ(std::string(ka.id).find("6161"), std::string::npos);
    clearreceiptkey(&ka);
    EXPECT_EQ(ka.len, 0u);
    EXPECT_EQ(ka.bytes[0], 0);
    unlink(a.c_str());
    unlink(b.c_str());
}

TEST(ReceiptCrypto, SignedLine)
{
    // The key is 34 bytes long, just above the smallest length that readreceiptkey() accepts.
    std::string path = writekey("sign", "Jefe-Jefe-Jefe-Jefe-Jefe-Jefe-Jefe");
    ReceiptKey key;
    ASSERT_TRUE(readreceiptkey(path.c_str(), &key));
    GrowText t = {NULL, 0, 0};
    const char payload[] = "k=x&name=Ann";
    signreceipt(&t, &key, payload, strlen(payload));
    std::string line = t.text;
    ASSERT_EQ(line.rfind("NIVARO1.", 0), 0u);
    // The prefix takes up positions 0 to 7 including its own dot, so the search from 8 finds the
    // dot between payload and tag.
    size_t dot = line.find('.', 8);
    ASSERT_NE(dot, std::string::npos);
    unsigned char out[64];
    long n = unbase64url(line.data() + 8, dot - 8, out);
    EXPECT_EQ(std::string((const char *)out, (size_t)n), payload);
    std::string tag64 = line.substr(dot + 1);
    // The tag runs to the end of the line, so this exact length also shows that nothing follows
    // it, not even a line feed.
    ASSERT_EQ(tag64.size(), (size_t)TAG_B64);
    unsigned char tag[TAG_SIZE + 3], want[TAG_SIZE];
    ASSERT_EQ(unbase64url(tag64.data(), tag64.size(), tag), TAG_SIZE);
    // The MAC is taken over the plain payload, not over its base64 form or the prefix; a checker
    // has to decode the payload first.
    hmacsha256(key.bytes, key.len, (const unsigned char *)payload, strlen(payload), want);
    EXPECT_TRUE(tagsequal(tag, want));
    growfree(&t);
    unlink(path.c_str());
}
