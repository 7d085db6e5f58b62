// rows.cpp: the feedback rows of a marked question, collected and then written.
//
// A mark row holds a tick or a cross, an arrow row points at the right answer, a note row holds
// an author's text. Single-choice feedback writes narrower arrow and note rows than the others.
#include <stdlib.h>
#include <string.h>

#include "marking.h"
#include "../base/lang.h"


int rowsinuse(const Question *q)
{
    if (q->nresp < 0)
        return 0;
    return q->nresp > MAX_ROWS ? MAX_ROWS : q->nresp;
}

void startmarking(Marking *m, int form)
{
    m->form = form;
    m->score = 0;
    m->matched = -1;
    m->wrongchoice = 0;
    m->ticks = m->crosses = 0;
    m->nrows = 0;
    memset(m->crossed, 0, sizeof m->crossed);
}

void crossrow(Marking *m, int row)
{
    if (row >= 0 && row < MAX_ROWS)
        m->crossed[row] = 1;
}

static FeedbackRow *addrow(Marking *m, int kind)
{
    // A question's rows never make more than FEEDBACK_MAX: the last row is reused, not overrun.
    FeedbackRow *f = &m->rows[m->nrows < FEEDBACK_MAX ? m->nrows++ : FEEDBACK_MAX - 1];
    f->kind = kind;
    f->tick = 0;
    f->answer = NULL;
    f->expected = NULL;
    f->text = NULL;
    f->unit = UNIT_FINE;
    return f;
}

void markrow(Marking *m, int tick, const char *answer, const char *prompt)
{
    FeedbackRow *f = addrow(m, FEEDBACK_MARK);
    f->tick = tick;
    f->answer = answer;
    f->text = prompt;
    if (tick)
        m->ticks++;
    else
        m->crosses++;
}

void arrowrow(Marking *m, const Response *expected, const char *prompt)
{
    FeedbackRow *f = addrow(m, FEEDBACK_ARROW);
    f->expected = expected;
    f->text = prompt;
}

// A note row; made only when the text exists.
void noterow(Marking *m, const char *text)
{
    if (text)
        addrow(m, FEEDBACK_NOTE)->text = text;
}

void refusedanswer(Marking *m, const Response *row, const char *answer)
{
    markrow(m, 0, answer, row->prompt);
    // A right number with a missing or foreign unit looks like any wrong answer beside the
    // expected one; the learner is told which part was wrong.
    if (row->options & ROW_NUMBER) {
        int unit = numberunitmiss(row->match, row->units, answer);
        if (unit != UNIT_FINE)
            addrow(m, FEEDBACK_UNIT)->unit = unit;
    }
    arrowrow(m, row, row->prompt);
    noterow(m, row->missed);
}

// The fixed pieces of the rows, made once: they hold the icon prefix of the build. The
// accessible build says in each icon's alternative text what it means; the spacer of the note
// rows gets an empty one, so that it is passed over.
enum {
    PIECE_TICK,          // mark row up to its contents, with a tick
    PIECE_CROSS,         // the same with a cross
    PIECE_ARROW_SINGLE,  // arrow row up to its contents, single-choice form
    PIECE_ARROW,         // the same, the other forms
    PIECE_NOTE_SINGLE,   // note row up to its text, single-choice form
    PIECE_NOTE_MULTIPLE,
    PIECE_NOTE_EDIT,
    PIECES
};
// One set per language: the accessible build's alternative texts are in the page's language.
static const char *pieces[LANG_SLOTS][PIECES];

// The texts that make piece i, in order; null after the last. Its parts are joined once, by
// makepieces, without formatted output, which would cost more than all the rows of a page.
static int pieceparts(int i, const char **parts)
{
    static const char *const icons[PIECES] = {"tick", "cross", "arrow", "arrow", "null", "null", "null"};
    const char *const alts[PIECES] = {tx(TX_CORRECT), tx(TX_WRONG), tx(TX_EXPECTED),
                                      tx(TX_EXPECTED), "", "", ""};
    static const char wide[] = "</td><td align=left valign=top width=\"100%\">";
    static const char narrow[] = "</td><td align=left valign=top>";
    int n = 0;
    parts[n++] = i == PIECE_ARROW_SINGLE ? "<tr><td align=right valign=top>"
                 : i == PIECE_NOTE_SINGLE ? "<tr><td>"
                                          : "<tr><td align=right valign=top width=20>";
    parts[n++] = "<img src=\"";
    parts[n++] = iconprefix;
    parts[n++] = "/icons/";
    parts[n++] = icons[i];
    if (accessible) {
        parts[n++] = ".gif\" alt=\"";
        parts[n++] = alts[i];
        parts[n++] = "\">";
    } else {
        parts[n++] = ".gif\">";
    }
    parts[n++] = i == PIECE_ARROW_SINGLE || i == PIECE_NOTE_SINGLE || i == PIECE_NOTE_EDIT ? narrow
                                                                                         : wide;
    parts[n] = NULL;
    return n;
}

enum { PIECE_PARTS = 10 };

// The pieces of the page's language, into set l.
static void makepieces(int l)
{
    const char *parts[PIECES][PIECE_PARTS];
    size_t total = 0;
    for (int i = 0; i < PIECES; i++) {
        pieceparts(i, parts[i]);
        for (const char **p = parts[i]; *p; p++)
            total += strlen(*p);
        total++;
    }
    char *buf = (char *)malloc(total);
    if (!buf)
        error("Out of memory writing the feedback");
    for (int i = 0; i < PIECES; i++) {
        pieces[l][i] = buf;
        for (const char **p = parts[i]; *p; p++) {
            size_t len = strlen(*p);
            memcpy(buf, *p, len);
            buf += len;
        }
        *buf++ = '\0';
    }
}

// The learner's answer in brackets; it came with the request, so it is escaped.
static void printanswer(FILE *out, const char *answer)
{
    FPUTS(out, "[");
    HTMLescape(out, answer ? answer : "");
    FPUTS(out, "] ");
}

void printmarking(FILE *out, const Marking *m)
{
    if (!out)
        return;
    // Only the accessible build's pieces hold texts: the others are the same in every language.
    int l = accessible ? textlanguage.lang : LANG_EN;
    if (l < 0 || l >= LANG_SLOTS)
        l = LANG_EN;
    if (!pieces[l][0])
        makepieces(l);
    const char *const *piece = pieces[l];
    int note = m->form == ROWS_SINGLE     ? PIECE_NOTE_SINGLE
               : m->form == ROWS_MULTIPLE ? PIECE_NOTE_MULTIPLE
                                          : PIECE_NOTE_EDIT;
    int arrow = m->form == ROWS_SINGLE ? PIECE_ARROW_SINGLE : PIECE_ARROW;
    for (int i = 0; i < m->nrows; i++) {
        const FeedbackRow *f = &m->rows[i];
        // Prompts, explanations and missed texts are the author's HTML; they are written as
        // they stand, never used as formats.
        switch (f->kind) {
        case FEEDBACK_MARK:
            FPUTS(out, piece[f->tick ? PIECE_TICK : PIECE_CROSS]);
            if (f->answer)
                printanswer(out, f->answer);
            if (f->text)
                FPUTS(out, f->text);
            FPUTS(out, "</td></tr>\n");
            break;
        case FEEDBACK_ARROW:
            FPUTS(out, piece[arrow]);
            if (f->expected)
                printexpected(out, f->expected);
            if (f->text)
                FPUTS(out, f->text);
            FPUTS(out, "</td></tr>\n");
            break;
        case FEEDBACK_UNIT:
            // The program's own text, in the page's language; the catalogues hold no markup.
            FPUTS(out, piece[note]);
            FPUTS(out, tx(f->unit == UNIT_MISSING ? TX_UNIT_MISSING : TX_UNIT_WRONG));
            FPUTS(out, "</td></tr>\n");
            break;
        default:
            FPUTS(out, piece[note]);
            FPUTS(out, f->text);
            FPUTS(out, "</td></tr>\n");
            break;
        }
    }
}
