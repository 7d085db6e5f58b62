// texts.cpp: the program's own page texts in English, in the order of the TX_ values of
// lang.h. They are the msgids of the catalogues po/*.po: N_ marks a text, NC_ a text with the
// context that tells it from the same English used elsewhere (its msgctxt), NP_ the singular and
// plural of one, for xgettext (po/check.sh) and po/catalogue.py, which read this file. The
// TRANSLATORS comment above each text is its "#." comment in every catalogue: where the text
// shows and what it does, for a translator who sees no page.
#include "lang.h"

#define N_(text) text
#define NC_(context, text) text

// Sized by its texts: a count other than TEXTS conflicts with the declaration in lang.h.
const char *const englishtexts[] = {
    // TRANSLATORS: The button at the end of a section: shows the next section of the page.
    N_("OK"),
    // TRANSLATORS: The button at the end of a page: shows the whole tutorial page at once, every
    // section, with the answers marked and the notes, read-only. It neither finishes nor hands in
    // anything: "show the complete tutorial".
    N_("Complete Tutorial"),
    // TRANSLATORS: Before the page's count of requests, as in "Page 3".
    N_("Page"),
    // TRANSLATORS: Before the number of the section the learner is reading, as in "Section 2".
    N_("Section"),
    // TRANSLATORS: Stands alone in place of "Page 3" and "Section 2" in the view that shows the
    // whole tutorial at once (after the button "Complete Tutorial"): the whole of it is shown.
    NC_("whole view", "Complete"),
    // TRANSLATORS: The default text of a link that opens a mail to the teacher, to ask for help.
    N_("Send e-mail for help"),
    // TRANSLATORS: The default text of a link that opens this page again as it stands, with the
    // learner's answers and notes, later or on another device.
    N_("Link back to this page"),
    // TRANSLATORS: Shown in place of that link when the answers and notes make it too long.
    N_("No link back to this page: the notes and answers are too long for a link."),
    // TRANSLATORS: What that link does, read by a screen reader after the link's text and a colon.
    N_("a link back to this page with your answers and notes"),
    // TRANSLATORS: Shown in place of the receipt box when the server has no key for receipts.
    // A receipt is a signed line that proves to the teacher what the learner handed in: a
    // confirmation of handing in, not a receipt for a payment.
    N_("Receipts are not set up on this server."),
    // TRANSLATORS: The label of the text box for the learner's name, which the receipt carries.
    N_("Your name for the receipt:"),
    // TRANSLATORS: The button beside the name box: makes the receipt line.
    N_("Make receipt"),
    // TRANSLATORS: Above the receipt line, a long code the learner copies into a mail to the teacher.
    N_("Your receipt, to copy into a mail to your teacher:"),
    // TRANSLATORS: The text an empty note box holds, which the learner replaces with notes.
    N_("Your notes:"),
    // TRANSLATORS: A note box's name for a screen reader, followed by its number: "Notes 1".
    N_("Notes"),
    // TRANSLATORS: The alternative text of the tick of the feedback: the answer is right.
    N_("Correct"),
    // TRANSLATORS: The alternative text of the cross of the feedback: the answer is wrong.
    N_("Wrong"),
    // TRANSLATORS: The alternative text of the arrow of the feedback, which points at the answer
    // that was expected.
    N_("The expected answer"),
    // TRANSLATORS: A radio button's or check box's name for a screen reader where the author gave
    // it no text, followed by its number: "Choice 3".
    N_("Choice"),
    // TRANSLATORS: A text box's name for a screen reader where the author gave it no prompt,
    // followed by its number: "Answer 1". A noun, not the verb of the button "Send Answer".
    NC_("text box", "Answer"),
    // TRANSLATORS: The credit line at the end of the whole-tutorial view, "Tutorial built with
    // NIVARO: interactive tutorials for the web"; the name NIVARO, a link, follows this text.
    N_("Tutorial built with"),
    // TRANSLATORS: The end of the credit line, after "NIVARO" and the colon.
    N_("interactive tutorials for the web"),
    // TRANSLATORS: Shown above a quiz when the author changed the question script since the
    // learner answered: the answers that no longer belong to a question were dropped, and those
    // questions are asked again.
    N_("The questions have changed since you answered them: the answers that could not be kept are left out."),
    // TRANSLATORS: The button of the error page shown when the learner's answer made a pattern
    // take too long: it goes back to the page with the learner's notes and other answers, and
    // without the answer that ran away.
    N_("Back to the page without this answer"),
    // TRANSLATORS: Shown below a question that was answered wrongly but may be answered again
    // (a later line says how many tries are left); the learner changes the answer and sends it.
    N_("Try again"),
    // TRANSLATORS: The colon between "NIVARO" and the rest of the credit line. A language whose
    // typography puts a no-break space before a colon (French) writes it here.
    NC_("credit line", ":"),
    // TRANSLATORS: The default text of the mail link once a receipt is made: the mail carries the
    // receipt line to the teacher, so the learner hands in with one click.
    N_("Hand in by e-mail"),
    // TRANSLATORS: The subject of that mail, which holds the receipt line in its body. Plain text:
    // it is the mail's subject line.
    N_("NIVARO receipt"),
    // TRANSLATORS: Feedback below a numeric answer whose number is right but which has no unit,
    // where the question asks for one (such as "m" or "kg").
    N_("The number is right; the unit is missing."),
    // TRANSLATORS: Feedback below a numeric answer whose number is right but whose unit is none
    // of those the question accepts.
    N_("The number is right; the unit is wrong."),
    // TRANSLATORS: The button that hands in the page's result: beside the receipt line it stores
    // the hand-in for the teacher; on a page opened from the learner's course (a learning
    // platform) it sends the page's score to the course's gradebook.
    N_("Hand in"),
    // TRANSLATORS: Shown instead of that button when the course did not ask this page for a score.
    N_("Your course takes no score from this page."),
    // TRANSLATORS: Shown when the learner presses that button before any question of the page was marked.
    N_("There is no score to hand in yet: answer the questions first."),
    // TRANSLATORS: Shown once the course took the score; the score follows, as "3 / 4".
    N_("Handed in. Your course has your score:"),
    // TRANSLATORS: Shown when the course did not take the score; the reason follows (one of the three texts
    // below).
    N_("Not handed in:"),
    // TRANSLATORS: Why the score was not handed in: the course's server did not answer.
    N_("the platform could not be reached"),
    // TRANSLATORS: Why the score was not handed in: the course's server refused this tutorial's access.
    N_("the platform gave no access"),
    // TRANSLATORS: Why the score was not handed in: the course's server refused the score itself.
    N_("the platform refused the score"),
    // TRANSLATORS: After a hand-in that failed: nothing of the page is lost, and the button is shown again.
    N_("Your answers are kept; press Hand in to try again."),
    // TRANSLATORS: Beside the Hand in button once the server stored the hand-in for the teacher;
    // the date and time follow.
    N_("Handed in:"),
    // TRANSLATORS: The same, when the learner pressed Hand in again for a receipt already stored:
    // it was stored once, at the date and time that follow.
    N_("Already handed in:"),
    // TRANSLATORS: Below the name box of the receipt, when the name typed holds characters that a
    // receipt cannot carry; no receipt is made until the name is changed.
    N_("This name holds characters that a receipt cannot carry (control characters or invalid UTF-8): no receipt is made."),
};

#define NP_(one, many) one, many
// TRANSLATORS: The button below a quiz: sends the answers of its questions, for n questions, to
// be marked.
const char *const sendanswerforms[2] = {NP_("Send Answer", "Send Answers")};
// TRANSLATORS: After "Try again": how many more answers the question takes; %d is that number,
// from 1 to 8.
const char *const triesleftforms[2] = {NP_("%d try left", "%d tries left")};
