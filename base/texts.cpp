// texts.cpp: the program's own page texts in English, in the order of the TX_ values of
// lang.h. They are the msgids of the catalogues po/*.po: N_ marks a text, NP_ the singular and
// plural of one, for xgettext (po/check.sh) and po/catalogue.py, which read this file.
#include "lang.h"

#define N_(text) text

// Sized by its texts: a count other than TEXTS conflicts with the declaration in lang.h.
const char *const englishtexts[] = {
    N_("OK"),
    N_("Complete Tutorial"),
    N_("Page"),
    N_("Section"),
    N_("Complete"),
    N_("Send e-mail for help"),
    N_("Link back to this page"),
    N_("No link back to this page: the notes and answers are too long for a link."),
    N_("a link back to this page with your answers and notes"),
    N_("Receipts are not set up on this server."),
    N_("Your name for the receipt:"),
    N_("Make receipt"),
    N_("Your receipt, to copy into a mail to your teacher:"),
    N_("Your notes:"),
    N_("Notes"),
    N_("Correct"),
    N_("Wrong"),
    N_("The expected answer"),
    N_("Choice"),
    N_("Answer"),
    N_("Tutorial built with"),
    N_("interactive tutorials for the web"),
    N_("Hand in"),
    N_("Handed in:"),
    N_("Already handed in:"),
    N_("This name holds characters that a receipt cannot carry (control characters or invalid UTF-8): no receipt is made."),
};

#define NP_(one, many) one, many
const char *const sendanswerforms[2] = {NP_("Send Answer", "Send Answers")};
