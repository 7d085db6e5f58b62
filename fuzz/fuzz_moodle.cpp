// fuzz_moodle.cpp: a Moodle XML bank as nivaro-import reads it (expat; the HTML of its
// auto-format texts through libxml2; its embedded files), its questions written as scripts in
// both forms and loaded by the program's loader.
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
    long line = 0, column = 0;
    try {
        if (readmoodle(std::string((const char *)data, size), &questions, &why, &line, &column))
            writeandload(&questions);
    } catch (ErrorExit &) {
    }
    return 0;
}
