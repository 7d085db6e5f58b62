// fuzz_gift.cpp: a GIFT bank as nivaro-import reads it, its questions written as scripts in both
// forms and loaded by the program's loader.
//
// Input: the bank's bytes.
#include "fuzzimport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<BankQuestion> questions;
    std::string why;
    try {
        if (readgift(std::string((const char *)data, size), &questions, &why))
            writeandload(&questions);
    } catch (ErrorExit &) {
    }
    return 0;
}
