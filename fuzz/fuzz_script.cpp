// fuzz_script.cpp: a question script read from memory, then every loaded question shown as a
// form, as hidden answer fields and, when answered, marked in its feedback panel.
//
// Answers are given through the real answer fields: for question j, every third question is
// left unanswered; the others choose row j and fill or tick every other row.
#include <stdio.h>

#include "fuzzsupport.h"
#include "../marking/marking.h"
#include "../questions/questions.h"

static const char *const answers[] = {"Rome", "on", "42", " 3.5 ", "red", "type here"};

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzreset();
    static TextStream in;
    textopentext(&in, (const char *)data, size);
    const Question *queslist = quiz.queslist;
    try {
        int nq = readquiz(&in);
        for (int j = 0; j < nq; j++)
            for (int m = 0; m < queslist[j].rows; m++)
                if (fuzzpatternheavy(queslist[j].resp[m].match))
                    return 0;  // passed over: see fuzzpatternheavy
        char name[32], value[32];
        for (int j = 0; j < nq; j++) {
            if (j % 3 == 2)
                continue;
            snprintf(name, sizeof name, "q%d", j);
            snprintf(value, sizeof value, "%d", j);
            fuzzfield(name, value);
            for (int m = j % 2; m < queslist[j].nresp; m += 2) {
                snprintf(name, sizeof name, "q%dp%d", j, m);
                fuzzfield(name, answers[(j + m) % 6]);
            }
        }
        for (int j = 0; j < nq; j++) {
            Question *q = &quiz.queslist[j];
            formatquestion(fuzzout, j, q);
            if (!q->answered)
                continue;
            printrecordans(fuzzout, j, q);
            formatresponse(j % 2 ? NULL : fuzzout, q);
            maxresponse(q);
        }
    } catch (ErrorExit &) {
    }
    return 0;
}
