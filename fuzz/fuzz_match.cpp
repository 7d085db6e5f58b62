// fuzz_match.cpp: a pattern list and an answer: textmatch, the same list on rows that ignore
// case or match UTF-8 characters, the list read as a NUMBER text, and the first alternative an
// arrow row shows.
//
// Input: the pattern list, then a NUL or a newline, then the answer (no separator: no answer).
#include <string.h>

#include <string>

#include "fuzzsupport.h"
#include "../marking/marking.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = (const char *)data;
    size_t cut = 0;
    while (cut < size && text[cut] != '\0' && text[cut] != '\n')
        cut++;
    std::string patterns(text, cut);
    if (fuzzpatternheavy(patterns.c_str()))
        return 0;
    std::string answer;
    if (cut < size)
        answer.assign(text + cut + 1, size - cut - 1);
    // The answer is a C text: it ends at its first NUL.
    answer.resize(strlen(answer.c_str()));
    try {
        const char *typed = cut < size ? answer.c_str() : NULL;
        textmatch(patterns.c_str(), typed);
        matchpattern(patterns.c_str(), typed, ROW_NOCASE);
        matchpattern(patterns.c_str(), typed, ROW_UTF8 | ROW_NOCASE);
        numberaccepts(patterns.c_str(), "\nm\n", typed);
        printfirstalternative(fuzzout, patterns.c_str());
        char buf[16];
        firstalternative(patterns.c_str(), buf, sizeof buf);
    } catch (ErrorExit &) {
    }
    return 0;
}
