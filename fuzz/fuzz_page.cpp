// fuzz_page.cpp: a tutorial page rendered from memory, under one of a few fixed request states.
//
// Input: byte 0 chooses the request state (fields applied through the real dispatcher, the quiz
// of the fixture root), the rest is the page.
#include <string.h>

#include "fuzzsupport.h"
#include "../base/base.h"
#include "../pages/pages.h"

struct Field {
    const char *name;
    const char *value;
};

// Each state is a list of fields ended by a null name.
static const Field fresh[] = {{"tutorial", "fuzz"}, {"seed", "7"}, {NULL, NULL}};
static const Field answered[] = {
    {"tutorial", "fuzz"}, {"pageno", "2"}, {"seed", "7"}, {"section1", "start"},
    {"iname", "allkinds"}, {"q0", "1"}, {"q1", "0"}, {"q1p0", "Rome"}, {"q2p0", "on"},
    {"q2p2", "on"}, {"q3p0", "red"}, {"q3p1", "green"}, {"function", "Send Answers"},
    {"sectionno", "1"}, {NULL, NULL}};
static const Field complete[] = {
    {"tutorial", "fuzz"}, {"seed", "11"}, {"iname", "allkinds"}, {"q0", "0"}, {"q1p0", "Milan"},
    {"q2p1", "on"}, {"notes01", "my notes & <more>"}, {"notes02", "~a%20b"},
    {"function", "Complete Tutorial"}, {NULL, NULL}};
static const Field sections[] = {
    {"tutorial", "fuzz"}, {"pageno", "3"}, {"seed", "5"}, {"section1", "start"},
    {"section1", "done"}, {"section2", "start"}, {"section3", "start"}, {"section3", "done"},
    {"sectionno", "2"}, {"notes01", "kept"}, {"notes03", "~x%3Dy"}, {NULL, NULL}};
static const Field demo[] = {
    {"tutorial", "fuzz"}, {"seed", "3"}, {"section1", "start"}, {"section1", "done"},
    {"section2", "start"}, {"iname", "demo"}, {"q0", "1"}, {"function", "Send Answer"},
    {NULL, NULL}};
static const Field browsers[] = {
    {"tutorial", "fuzz"}, {"seed", "9"}, {"iname", "bank_answers"}, {"q1", "0"},
    {"q1p0", "mine"}, {"q3p1", "Paris"}, {"q4p0", "on"}, {"q0", "1"}, {NULL, NULL}};
static const Field *const states[] = {fresh, answered, complete, sections, demo, browsers};

static PageStream pagetext;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzreset();
    int choice = data[0] % 6;
    try {
        for (const Field *f = states[choice]; f->name; f++)
            fuzzfield(f->name, f->value);
        if (choice == 5) {
            isNetscape = 1;
            isExplorer = data[0] / 6 % 2;
        }
        resetpage();
        pageopentext(&pagetext, (const char *)data + 1, size - 1);
        renderpage(&pagetext);
    } catch (ErrorExit &) {
    }
    return 0;
}
