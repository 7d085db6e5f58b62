// reader.h: the reader of nivaro-receipt verify, over a text held in memory, so that the command
// and the fuzz target read alike.
#pragma once

#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "../base/receipt.h"

// One run of the command: the keys and root it checks with, the receipts seen so far (a second
// copy is a duplicate), what it found, and where the CSV rows go.
struct Run {
    std::vector<const ReceiptKey *> keys;
    const char *root = NULL;
    std::set<std::string> seen;
    int receipts = 0, invalid = 0;
    FILE *out = stdout;
};

// Finds, checks and reports every receipt of one input (a mail, an mbox file or plain text),
// named `file` in the rows; a message without any receipt is reported as `none`.
void readreceipts(Run *run, const std::string &data, const std::string &file);
// Forgets the receipts seen and the counts: a new run with the same keys.
void resetrun(Run *run);
