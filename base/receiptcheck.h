// receiptcheck.h: reading and checking a receipt line NIVARO1.<payload>.<tag>, the same for
// nivaro-receipt verify and for the program's hand-in: the payload's fields, the tag against
// the keys given (compared in constant time), the question scripts against an installation root.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "receipt.h"

// A receipt's fields as its payload holds them, decoded.
struct Receipt {
    std::string token;  // the receipt as found, without soft line breaks
    std::string payload;
    std::string keyid, tutorial, page, name, time, seed, score, total;
    std::vector<std::string> questions;  // "identifier:score/max", identifier decoded, and " tries=N"
                                         // for a question that took N tries
    std::vector<std::pair<std::string, std::string>> digests;  // script name, digest
};

enum {
    RECEIPT_VALID,
    RECEIPT_MALFORMED,       // no receipt of this version, or fields the program never writes
    RECEIPT_FORGED,          // the key it names signed it, but the tag does not match
    RECEIPT_UNKNOWNKEY,      // its key identifier is none of the keys given
    RECEIPT_SCRIPTCHANGED,   // a question script no longer has the digest it names
};

// Reads r->token ("NIVARO1.<payload>.<tag>") into r's fields: 1 with the tag's bytes in tag,
// 0 when it is malformed.
int parsereceipt(Receipt *r, unsigned char tag[TAG_SIZE]);
// The status of a receipt that parsereceipt read: its tag against the keys (count of them),
// then, with a root (the installation root, holding tutorial/), each script's digest.
int checkreceipt(const Receipt &r, const unsigned char tag[TAG_SIZE], const ReceiptKey *const *keys,
                 int count, const char *root);
// Form decoding of a payload's field; 0 for an escape that is not one.
int formdecode(const std::string &in, std::string *out);
