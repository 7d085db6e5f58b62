// fuzzimport.h: what the two importer targets share: a bank's questions, as a reader gives
// them, written as question scripts in both forms, and each script loaded by the program's own
// loader, as a page would load it.
#pragma once

#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "../import/import.h"
#include "../questions/questions.h"

// The questions of one bank written and loaded (the writer's output is the loader's input).
inline void writeandload(std::vector<BankQuestion> *questions)
{
    for (int bar = 0; bar <= 1; bar++) {
        std::string script;
        size_t n = questions->size() < 100 ? questions->size() : 100;
        for (size_t i = 0; i < n; i++) {
            std::string why;
            script += writequestion(&(*questions)[i], identifier((*questions)[i].name, i), bar,
                                    "fuzz", &why);
        }
        fuzzreset();
        static TextStream in;
        textopentext(&in, script.data(), script.size());
        try {
            readquiz(&in);
        } catch (ErrorExit &) {
        }
    }
}
