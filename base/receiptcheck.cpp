// receiptcheck.cpp: reads a receipt line's payload and checks its tag and scripts; shared by
// nivaro-receipt verify and the program's hand-in, so that both tell a receipt alike.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base.h"
#include "receiptcheck.h"

namespace {

int hexdigit(int c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A decimal integer within [min, max], written as the program writes it.
int isnumber(const std::string &s, long long min, long long max)
{
    // Twenty characters are enough for the longest 64-bit value, -9223372036854775808.
    if (s.empty() || s.size() > 20)
        return 0;
    // strtoll reports an overflow only through errno and leaves an older value there, so errno has
    // to be cleared first.
    errno = 0;
    char *end;
    long long v = strtoll(s.c_str(), &end, 10);
    if (errno || *end || v < min || v > max)
        return 0;
    char back[32];
    // Printing the value back and comparing leaves one spelling for each number: "007", "+7", " 7"
    // and "-0" all parse, but print as "7" or "0" and are refused.
    snprintf(back, sizeof back, "%lld", v);
    return s == back;
}

std::vector<std::string> split(const std::string &s, char sep)
{
    // Empty pieces are kept, so there is always one piece more than separators: "a::b" gives "a",
    // "" and "b". A stray '&' in a payload thus yields an item without '=', which parsepayload
    // refuses.
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t end = s.find(sep, at);
        out.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return out;
        at = end + 1;
    }
}

int printable(const std::string &s)
{
    return receipttext(s.data(), s.size());
}

const long long INTMIN = -2147483647LL - 1, INTMAX = 2147483647LL;

// Reads the fields of a payload; 0 when it is not one the program makes.
int parsepayload(Receipt *r)
{
    int have = 0;  // one bit for each field that must come once
    static const char *const once[] = {"k", "tutorial", "page", "name", "time", "seed", "score", "total"};
    for (const std::string &item : split(r->payload, '&')) {
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            return 0;
        std::string key = item.substr(0, eq), raw = item.substr(eq + 1), value;
        if (key == "script" || key == "q") {
            // The split comes before the decoding, so a colon inside an identifier, written %3A,
            // does not separate parts.
            std::vector<std::string> parts = split(raw, ':');
            // A question that took several tries names them as a fourth part.
            int partsok = key == "q" ? parts.size() == 3u || parts.size() == 4u : parts.size() == 2u;
            if (!partsok || !formdecode(parts[0], &value) || !printable(value))
                return 0;
            if (key == "q") {
                if (!isnumber(parts[1], INTMIN, INTMAX) || !isnumber(parts[2], INTMIN, INTMAX))
                    return 0;
                // A question answered at the first try has three parts; a fourth part saying 1 is
                // refused.
                if (parts.size() == 4u && !isnumber(parts[3], 2, 9))
                    return 0;
                // For example, "q=a+b:2:3:2" becomes "a b:2/3 tries=2".
                r->questions.push_back(value + ":" + parts[1] + "/" + parts[2] +
                                       (parts.size() == 4u ? " tries=" + parts[3] : std::string()));
            } else {
                const std::string &d = parts[1];
                int hex = d.size() == 2 * DIGEST_SIZE;
                for (char c : d)
                    hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
                if (!hex && d != "-")
                    return 0;
                r->digests.push_back({value, d});
            }
            continue;
        }
        int bit = -1;
        for (int i = 0; i < (int)(sizeof once / sizeof once[0]); i++)
            if (key == once[i])
                bit = i;
        // Refuses an unknown key and a field that comes a second time, so no later copy can
        // replace a value already read.
        if (bit < 0 || (have & (1 << bit)) || !formdecode(raw, &value) || !printable(value))
            return 0;
        have |= 1 << bit;
        // The order must match that of once, since bit indexes both; a new field also changes the
        // mask below.
        std::string *to[] = {&r->keyid, &r->tutorial, &r->page, &r->name, &r->time, &r->seed, &r->score, &r->total};
        *to[bit] = value;
    }
    // All eight bits set, 255, means that no field is missing.
    if (have != (1 << 8) - 1)
        return 0;
    return isnumber(r->page, INTMIN, INTMAX) && isnumber(r->time, 0, 1LL << 40) &&
           isnumber(r->seed, INTMIN, INTMAX) && isnumber(r->score, INTMIN, INTMAX) &&
           isnumber(r->total, INTMIN, INTMAX) && r->keyid.size() == KEYID_HEX;
}

// The digest of a script as the program names it: the installation root's tutorial/<name>.qsc,
// every ".." made "__".
std::string scriptdigest(const char *root, const std::string &name)
{
    // zapdots writes in place, so it gets a copy ended by a NUL: "../x" becomes "__/x".
    std::vector<char> zapped(name.begin(), name.end());
    zapped.push_back('\0');
    zapdots(zapped.data());
    std::string path = std::string(root) + "/tutorial/" + zapped.data() + ".qsc";
    char hex[2 * DIGEST_SIZE + 1];
    // An unreadable script gives an empty text, which equals no digest that parsepayload accepts,
    // so checkreceipt reports it as changed.
    return sha256file(path.c_str(), hex) ? hex : "";
}

}  // namespace

int formdecode(const std::string &in, std::string *out)
{
    out->clear();
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c == '+') {
            *out += ' ';
        } else if (c == '%') {
            // Both digits must lie within the text: "%41" gives "A", while "%4" and "%G1" are
            // refused.
            if (i + 2 >= in.size() || hexdigit(in[i + 1]) < 0 || hexdigit(in[i + 2]) < 0)
                return 0;
            *out += (char)(hexdigit(in[i + 1]) * 16 + hexdigit(in[i + 2]));
            i += 2;
        } else {
            *out += c;
        }
    }
    return 1;
}

int parsereceipt(Receipt *r, unsigned char tag[TAG_SIZE])
{
    size_t pre = strlen(RECEIPT_PREFIX);
    if (r->token.compare(0, pre, RECEIPT_PREFIX) != 0)
        return 0;
    size_t dot = r->token.find('.', pre);
    if (dot == std::string::npos)
        return 0;
    std::string p64 = r->token.substr(pre, dot - pre);
    std::string t64 = r->token.substr(dot + 1);
    // The spare bytes keep the buffer from being empty when the payload is.
    std::vector<unsigned char> bytes(p64.size() * 3 / 4 + 3);
    long n = unbase64url(p64.data(), p64.size(), bytes.data());
    unsigned char tagbytes[TAG_SIZE + 3];
    // The length is checked before decoding, because tagbytes is fixed: 43 characters give 43 * 3
    // / 4 = 32 bytes.
    long tn = t64.size() == TAG_B64 ? unbase64url(t64.data(), t64.size(), tagbytes) : -1;
    if (n <= 0 || tn != TAG_SIZE)
        return 0;
    r->payload.assign((const char *)bytes.data(), (size_t)n);
    if (r->payload.find('\0') != std::string::npos || !parsepayload(r))
        return 0;
    // The caller's tag is written only once everything has been accepted.
    memcpy(tag, tagbytes, TAG_SIZE);
    return 1;
}

int checkreceipt(const Receipt &r, const unsigned char tag[TAG_SIZE], const ReceiptKey *const *keys,
                 int count, const char *root)
{
    const ReceiptKey *key = NULL;
    // The identifier only selects a key and proves nothing; the HMAC below does that. If two keys
    // share an identifier, the last one is used.
    for (int i = 0; i < count; i++)
        if (r.keyid == keys[i]->id)
            key = keys[i];
    if (!key)
        return RECEIPT_UNKNOWNKEY;
    unsigned char want[TAG_SIZE];
    // The HMAC covers the decoded payload bytes, not their base64 form or the prefix.
    hmacsha256(key->bytes, key->len, (const unsigned char *)r.payload.data(), r.payload.size(), want);
    if (!tagsequal(want, tag))
        return RECEIPT_FORGED;
    // Scripts are compared only after the tag matches, so the digests used here are the signed
    // ones. With a null root the tag alone decides.
    if (root) {
        for (auto &d : r.digests)
            if (scriptdigest(root, d.first) != d.second)
                return RECEIPT_SCRIPTCHANGED;
    }
    return RECEIPT_VALID;
}
