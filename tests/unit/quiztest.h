// quiztest.h: helpers of the tests of questions/: a clean question table, scripts given as
// text, and records shown as text for comparison.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "../../questions/questions.h"
#include "testutil.h"

// Empties the quiz, the learner's answers included, and the request state questions/
// reads.
inline void resetquestions()
{
    resetquiz();
    resetrequest();
}

// A script held in a file (any length, the empty text included), read through the program's
// own stream from its start. closescript releases both.
inline TextStream *scriptstream(const std::string &text)
{
    FILE *f = tmpfile();
    if (!f)
        return nullptr;
    fwrite(text.data(), 1, text.size(), f);
    fflush(f);
    TextStream *in = (TextStream *)malloc(sizeof(TextStream));
    int fd = in ? dup(fileno(f)) : -1;
    fclose(f);
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0)
            close(fd);
        free(in);
        return nullptr;
    }
    textopenfd(in, fd);
    return in;
}

inline void closescript(TextStream *in)
{
    close(in->fd);
    free(in);
}

struct ScanResult {
    int result = -1;      // what scanscript returned; -1 when it ended in the error page
    bool failed = false;  // ended in the error page
    std::string page;     // what was printed
};

// Runs scanscript on text into q.
inline ScanResult scantext(const std::string &text, Question *q)
{
    ScanResult s;
    TextStream *f = scriptstream(text);
    if (!f)
        return s;
    s.page = capture([&] { s.result = scanscript(f, q); }, &s.failed);
    closescript(f);
    return s;
}

inline std::string shown(const char *text) { return text ? "'" + std::string(text) + "'" : "-"; }

// One line of a record: the question texts and the row count.
inline std::string showquestion(const Question &q)
{
    return "question=" + shown(q.question) + " ask=" + shown(q.ask) + " help=" + shown(q.help) +
           " comment=" + shown(q.comment) + " congrat=" + shown(q.congrat) +
           " nresp=" + std::to_string(q.nresp);
}

// One row: its style, mark and the texts that are present.
inline std::string showrow(const Response &r)
{
    char mark[64];
    snprintf(mark, sizeof mark, "%g", r.mark);
    std::string s = "style=" + std::to_string(r.style) + " mark=" + mark;
    if (r.initial)
        s += " initial=" + shown(r.initial);
    if (r.prompt)
        s += " prompt=" + shown(r.prompt);
    if (r.match)
        s += " match=" + shown(r.match);
    if (r.explain)
        s += " explain=" + shown(r.explain);
    if (r.missed)
        s += " missed=" + shown(r.missed);
    return s;
}

// The rows 0 to last, one per line, each prefixed with its number.
inline std::string showrows(const Question &q, int last)
{
    std::string s;
    static const Response none = {};
    for (int i = 0; i <= last && i < MAX_ROWS; i++)
        s += std::to_string(i) + ": " + showrow(q.resp ? q.resp[i] : none) + "\n";
    return s;
}

inline std::string tutorialpath(const std::string &file)
{
    return std::string(TESTROOT) + "/tutorial/" + file;
}

// Writes a script into the fixture root's tutorial directory.
inline bool writescript(const std::string &file, const std::string &text)
{
    FILE *f = fopen(tutorialpath(file).c_str(), "w");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// The ways a script reaches the records.
enum {
    READ_SCAN,       // scanscript on a stream of its own, into the record given
    READ_FILE,       // the loader on a script file, read whole: the texts stay in its buffer
    READ_LARGEFILE,  // the same script with tags of no meaning after it, so that the file is
                     // larger than the loader's buffer and is read block by block
    READ_MEMORY,     // readquiz on a text in memory
    READ_WAYS
};
inline const char *readway(int how)
{
    static const char *const names[] = {"scanscript", "loader, whole file",
                                        "loader, file larger than its buffer", "readquiz"};
    return how >= 0 && how < READ_WAYS ? names[how] : "?";
}

// Reads text in one of those ways into quiz.queslist[0] (READ_SCAN: into q) and onwards; the
// result is what scanscript or the loader returned. The tags added for READ_LARGEFILE are
// written in the script's form and skipped with their texts; they can end only a Question
// that the script left incomplete, which stays incomplete.
inline ScanResult readtext(const std::string &text, int how, Question *q)
{
    if (how == READ_SCAN)
        return scantext(text, q);
    ScanResult s;
    if (how == READ_MEMORY) {
        TextStream in;
        textopentext(&in, text.data(), text.size());
        s.page = capture([&] { s.result = readquiz(&in); }, &s.failed);
        return s;
    }
    std::string file = text;
    if (how == READ_LARGEFILE) {
        std::string tag = text.size() && text[0] == '|' ? "|NOTHING|" : "<NOTHING>";
        while (file.size() <= TEXT_BUF)
            file += tag + std::string(4000, 'x');
    }
    // A name of this process's own: the tests run side by side.
    std::string name = "bank_gen_ways_" + std::to_string((long)getpid());
    if (!writescript(name + ".qsc", file))
        return s;
    s.page = capture([&] { s.result = loadquestions(name.c_str(), quiz.queslist); }, &s.failed);
    unlink(tutorialpath(name + ".qsc").c_str());
    return s;
}
