// test_reset.cpp: resetprocess, which the FastCGI mode runs after every request and the fuzz
// targets between inputs, gives back every record as a new process has it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "testutil.h"
#include "../../flow/flow.h"
#include "../../pages/pages.h"
#include "../../questions/questions.h"

// The records as this process had them before any test ran: each one is initialised before
// the first dynamic initialiser, this copy among them, runs.
static const Request freshrequest = req;
static const PageRun freshpage = page;

TEST(Reset, ResetProcessGivesTheStateOfANewProcess)
{
    // The order a page of a new process draws first, before any START.
    int firstorder[8];
    page.drawfrom = 0;
    page.drawing = 0;
    genrandlist(firstorder, 8);
    page.drawing = 0;

    // A request that leaves something in every record: fields, a loaded quiz with an answer,
    // the browser, a page run with its counters, and the generator moved on.
    static const char text[] = "{START Language=de}{SECTION}Read this.{NOTES}{QUIZ Quiz=demo}"
                               "{ASK Number=q1}{ENDSECTION}{NANSWER}{END}";
    bool failed = true;
    std::string out = capture(
        [&] {
            setformfield("tutorial", "plain");
            setformfield("pageno", "4");
            setformfield("sectionno", "2");
            setformfield("seed", "77");
            setformfield("section1", "start");
            setformfield("section1", "done");
            setformfield("notes1", "a note");
            setformfield("function", "Complete Tutorial");
            setformfield("iname", "demo");
            setformfield("q0", "0");
            isNetscape = 1;
            isExplorer = 1;
            static PageStream in;
            startpage();
            pageopentext(&in, text, sizeof text - 1);
            renderpage(&in);
        },
        &failed);
    ASSERT_FALSE(failed) << out;
    ASSERT_EQ(quiz.nq, 1);
    ASSERT_TRUE(quiz.queslist[0].answered);
    ASSERT_EQ(page.nanswer, 1);
    ASSERT_NE(req.notes[1], nullptr);
    ASSERT_NE(textlanguage.lang, LANG_EN);
    ASSERT_EQ(page.drawfrom, 77);
    random();  // the generator moved on

    resetprocess();

    EXPECT_STREQ(req.tutorialname, freshrequest.tutorialname);
    EXPECT_EQ(req.tutorialtoolong, freshrequest.tutorialtoolong);
    EXPECT_EQ(req.pageno, freshrequest.pageno);
    EXPECT_EQ(req.sectionno, freshrequest.sectionno);
    EXPECT_EQ(req.seed, freshrequest.seed);
    EXPECT_EQ(memcmp(req.section, freshrequest.section, sizeof req.section), 0);
    for (int i = 0; i < MAX_NOTES; i++)
        EXPECT_EQ(req.notes[i], nullptr) << "note " << i;
    EXPECT_EQ(req.displayall, freshrequest.displayall);
    EXPECT_EQ(isNetscape, 0);
    EXPECT_EQ(isExplorer, 0);

    EXPECT_EQ(textlanguage.lang, LANG_EN);

    EXPECT_STREQ(quiz.filename, "");
    EXPECT_EQ(quiz.filenametoolong, 0);
    EXPECT_EQ(quiz.nq, 0);
    static const Question empty = {};
    EXPECT_EQ(memcmp(&quiz.queslist[0], &empty, sizeof empty), 0);
    EXPECT_EQ(quiz.rowsused, 0);
    static const Response norow = {};
    for (int i = 0; i < MAX_ROWS; i++)
        EXPECT_EQ(memcmp(&quiz.rowpool[i], &norow, sizeof norow), 0) << "row " << i;

    EXPECT_EQ(memcmp(&page, &freshpage, sizeof page), 0);
    int order[8];
    genrandlist(order, 8);  // the next page draws as a new process's first page does
    EXPECT_EQ(memcmp(order, firstorder, sizeof order), 0);
}
