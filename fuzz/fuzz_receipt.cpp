// fuzz_receipt.cpp: a teacher's input to nivaro-receipt verify, as the command reads it: a mail
// or an mbox file (read by GMime) or plain text, every receipt found in it checked with a key of
// the fuzz build against the fixture root and reported as a CSV row (to /dev/null).
//
// Input: the whole text.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzzsupport.h"
#include "../base/receipt.h"
#include "../receipt/reader.h"

static ReceiptKey key;
static Run run;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup();
    // The fixed key of the fuzz build, read as the command reads a key file.
    if (!readreceiptkey(FUZZKEY, &key))
        abort();
    run.keys.push_back(&key);
    run.root = FUZZROOT;
    run.out = fuzzout;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resetrun(&run);
    readreceipts(&run, std::string((const char *)data, size), "fuzz");
    return 0;
}
