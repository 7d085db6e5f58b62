// End-to-end tests of what the learner's form cannot change about the marking: a page marks only
// the questions of its own script, whatever script the form's iname field names; and an answer
// stays with the question it was given to when the author inserts, deletes, renames or moves
// questions while a learner is in the middle of the page or holds a link back to it.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "markup.h"

namespace {

bool has(const std::string &page, const std::string &what)
{
    return page.find(what) != std::string::npos;
}

// Two scripts that share their identifiers, as imported banks do (q1, q2, ...): an exam, and a
// practice script whose right answers are the other rows.
const char EXAM[] =
    "<QUESTION>q1\n<ASK>Exam: is the moon made of cheese?\n"
    "<ROW><STYLE>S\n<PROMPT>Yes\n<ENDROW>\n<ROW><STYLE>SC\n<PROMPT>No\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>q2\n<ASK>Exam: the capital of France?\n"
    "<ROW><STYLE>E\n<MATCH>Paris\n<ENDROW>\n<ENDQUESTION>\n";
const char PRACTICE[] =
    "<QUESTION>q1\n<ASK>Practice: is water wet?\n"
    "<ROW><STYLE>SC\n<PROMPT>Yes\n<ENDROW>\n<ROW><STYLE>S\n<PROMPT>No\n<ENDROW>\n<ENDQUESTION>\n"
    "<QUESTION>q2\n<ASK>Practice: type anything\n"
    "<ROW><STYLE>E\n<MATCH>.*\n<ENDROW>\n<ENDQUESTION>\n";

TEST(Integrity, AnswersForAnotherScriptAreNeverMarkedAgainstThePage)
{
    writefixture("tutorial/integ_exam.qsc", EXAM);
    writefixture("tutorial/integ_practice.qsc", PRACTICE);
    writefixture("tutorial/integ_exam.htm",
                 "{START}{QUIZ Quiz=integ_exam}{ASK Number=q1 Number=q2}\n"
                 "Score {nscore} of {ntotal}{END}");
    std::string first = body(post("tutorial=integ_exam&seed=3"));
    ASSERT_TRUE(has(first, "Exam: is the moon made of cheese?")) << first;

    // The practice script's right answers, sent under its name from the exam page's form.
    std::string forged = body(post("tutorial=integ_exam&seed=3&iname=integ_practice&q0=0"
                                   "&q1p0=anything&function=Send+Answers"));
    EXPECT_FALSE(has(forged, "tick.gif")) << forged;
    EXPECT_FALSE(has(forged, "cross.gif")) << forged;
    EXPECT_FALSE(has(forged, "Practice:")) << forged;
    EXPECT_FALSE(has(forged, "Score ")) << "the page is asked afresh and stops at its quiz";
    // Asked afresh: the same questions, forms and fields as the first view.
    EXPECT_TRUE(has(forged, "<input name=\"iname\" value=\"integ_exam\" type=hidden>")) << forged;
    EXPECT_TRUE(has(forged, "<input name=\"q0\" type=radio value=0")) << forged;
    EXPECT_TRUE(has(forged, "<input name=\"q1p0\" type=text")) << forged;
    EXPECT_TRUE(has(forged, "value=\"Send Answers\"")) << forged;

    // The page's own script under its own name is marked as before.
    std::string honest = body(post("tutorial=integ_exam&seed=3&iname=integ_exam&q0=1"
                                   "&q1p0=Paris&function=Send+Answers"));
    EXPECT_TRUE(has(honest, "Score 2 of 2")) << honest;

    // A script that is asked on no page is never shown through another page's form.
    std::string peek = body(post("tutorial=integ_exam&seed=3&iname=integ_practice&q0=1"));
    EXPECT_FALSE(has(peek, "Practice:")) << peek;
}

// The learner's walk through a two-section page: a radio question in section 1 and a text
// question in section 2, then the Complete button. The author edits the script in between.
const char WALKPAGE[] =
    "{START}{QUIZ Quiz=NAME}{SECTION}One{ASK Number=sky}{ENDSECTION}"
    "{SECTION}Two{ASK Number=city}{ENDSECTION}Score {nscore} of {ntotal}{END}";
const char SKY[] = "<QUESTION>sky\n<ASK>Is the sky blue?\n<ROW><STYLE>SC\n<PROMPT>Yes\n<ENDROW>\n"
                   "<ROW><STYLE>S\n<PROMPT>No\n<ENDROW>\n<ENDQUESTION>\n";
const char CITY[] = "<QUESTION>city\n<ASK>Capital of Italy?\n<ROW><STYLE>E\n<MATCH>Rome\n"
                    "<ENDROW>\n<ENDQUESTION>\n";
const char OTHER[] = "<QUESTION>new\n<ASK>A question the author added\n<ROW><STYLE>SC\n"
                     "<PROMPT>A\n<ENDROW>\n<ROW><STYLE>S\n<PROMPT>B\n<ENDROW>\n<ENDQUESTION>\n";

std::string walkpage(const std::string &name)
{
    std::string page = WALKPAGE;
    size_t at;
    while ((at = page.find("NAME")) != std::string::npos)
        page.replace(at, 4, name);
    return page;
}

// The learner's page after the radio question, and the finished page (both answers right),
// made with the script as it was.
struct Walk {
    std::string midway, finished;
};

Walk walk(const std::string &name)
{
    writefixture("tutorial/" + name + ".qsc", std::string(SKY) + CITY);
    writefixture("tutorial/" + name + ".htm", walkpage(name));
    Walk w;
    std::string p1 = body(post("tutorial=" + name + "&seed=4"));
    w.midway = body(post(formdata(p1, "function=Send Answer", {{"q0", "0"}})));
    w.finished = body(post(formdata(w.midway, "function=Send Answer", {{"q1p0", "Rome"}})));
    EXPECT_TRUE(has(w.finished, "Score 2 of 2")) << w.finished;
    EXPECT_TRUE(has(w.finished, COMPLETE)) << w.finished;
    return w;
}

TEST(Integrity, AnAnswerStaysWithItsQuestionAcrossAnEdit)
{
    struct Case {
        const char *name;
        std::string script;  // the script after the edit
    } cases[] = {
        {"integ_insert", std::string(OTHER) + SKY + CITY},  // one inserted at the top
        {"integ_move", std::string(CITY) + OTHER + SKY},    // moved about
        {"integ_append", std::string(SKY) + CITY + OTHER},  // one added at the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Walk w = walk(c.name);
        writefixture(std::string("tutorial/") + c.name + ".qsc", c.script);
        // In the middle of the page: the answer given before the edit and the one given after.
        std::string after = body(post(formdata(w.midway, "function=Send Answer",
                                               {{"q1p0", "Rome"}})));
        EXPECT_TRUE(has(after, "Score 2 of 2")) << after;
        EXPECT_TRUE(has(after, COMPLETE)) << after;
        EXPECT_FALSE(has(after, "cross.gif")) << after;
        EXPECT_FALSE(has(after, "A question the author added")) << after;
        EXPECT_FALSE(has(after, "have changed")) << "nothing was left out: " << after;
        // The page now carries the new positions: the next press keeps every answer.
        std::string complete = body(post(formdata(after, "function=Complete Tutorial")));
        EXPECT_TRUE(has(complete, "Score 2 of 2")) << complete;
        // A link made before the edit (the finished page's fields) gives the same.
        std::string old = body(post(formdata(w.finished, "function=Complete Tutorial")));
        EXPECT_TRUE(has(old, "Score 2 of 2")) << old;
        EXPECT_FALSE(has(old, "have changed")) << old;
    }
}

TEST(Integrity, AnAnswerThatCannotBeKeptIsAskedAgainWithItsButton)
{
    const char NOTICE[] = "<p><em>The questions have changed since you answered them: the "
                          "answers that could not be kept are left out.</em></p>\n";
    // The text question renamed: its answer has no question; the radio answer is kept.
    std::string form = formdata(walk("integ_rename").finished, "function=Complete Tutorial");
    writefixture("tutorial/integ_rename.qsc",
                 std::string(SKY) + "<QUESTION>town\n<ASK>Capital of Italy?\n<ROW><STYLE>E\n"
                                    "<MATCH>Rome\n<ENDROW>\n<ENDQUESTION>\n");
    writefixture("tutorial/integ_rename.htm", walkpage("integ_rename").replace(
                                                  walkpage("integ_rename").find("city"), 4, "town"));
    std::string after = body(post(form));
    EXPECT_TRUE(has(after, NOTICE)) << after;
    EXPECT_TRUE(has(after, "tick.gif")) << "the kept answer is marked: " << after;
    // The question that lost its answer is shown in its finished section, with the button.
    EXPECT_TRUE(has(after, "<input name=\"q1p0\" type=text")) << after;
    EXPECT_TRUE(has(after, "value=\"Send Answer\"")) << after;
    EXPECT_FALSE(has(after, "Score ")) << after;

    // A question deleted from the script under a page that still names it: the other answer
    // stays, the page ends as a finished page, and says that something was left out.
    Walk w = walk("integ_delete");
    writefixture("tutorial/integ_delete.qsc", std::string(OTHER) + CITY);
    after = body(post(formdata(w.finished, "function=Complete Tutorial")));
    EXPECT_TRUE(has(after, NOTICE)) << after;
    EXPECT_TRUE(has(after, "Score 1 of 1")) << after;
    after = body(post(formdata(w.midway, "function=Send Answer", {{"q1p0", "Rome"}})));
    EXPECT_TRUE(has(after, NOTICE)) << after;
    EXPECT_TRUE(has(after, "Score 1 of 1")) << after;
    EXPECT_TRUE(has(after, COMPLETE)) << "the page keeps its button: " << after;
}

TEST(Integrity, TheMissesOfAQuestionStayWithItAcrossAnEdit)
{
    const std::string city = "<QUESTION>city\n<TRIES>3\n<PENALTY>1\n<ASK>Capital of Italy?\n"
                             "<ROW><STYLE>E\n<MATCH>Rome\n<MARK>2\n<ENDROW>\n<ENDQUESTION>\n";
    writefixture("tutorial/integ_tries.qsc", city);
    writefixture("tutorial/integ_tries.htm",
                 "{START}{QUIZ Quiz=integ_tries}{ASK Number=city}Score {nscore} of {ntotal}{END}");
    std::string p1 = body(post("tutorial=integ_tries&seed=4"));
    std::string p2 = body(post(formdata(p1, "function=Send Answer", {{"q0p0", "Milan"}})));
    ASSERT_TRUE(has(p2, "<input name=misses0 value=1 type=hidden>")) << p2;
    writefixture("tutorial/integ_tries.qsc", std::string(OTHER) + city);
    std::string p3 = body(post(formdata(p2, "function=Send Answer", {{"q0p0", "Rome"}})));
    EXPECT_TRUE(has(p3, "Score 1 of 2")) << "the mark less the penalty of its one miss: " << p3;
    EXPECT_TRUE(has(p3, "<input name=misses1 value=1 type=hidden>")) << p3;
}

TEST(Integrity, AListCarriedAsItsHashDropsEveryAnswerWhenItChanges)
{
    // More identifiers than the page carries as they are: it carries their hash.
    auto question = [](const std::string &id, const char *ask) {
        return "<QUESTION>" + id + "\n<ASK>" + ask + "\n<ROW><STYLE>SC\n<PROMPT>Yes\n<ENDROW>\n"
               "<ROW><STYLE>S\n<PROMPT>No\n<ENDROW>\n<ENDQUESTION>\n";
    };
    std::string longa(200, 'a'), longc(200, 'c'), rest;
    for (int i = 0; i < 20; i++)
        rest += question(std::string(100, 'b') + std::to_string(i), "Another?");
    writefixture("tutorial/integ_hash.qsc", question(longa, "First?") + rest);
    writefixture("tutorial/integ_hash.htm", "{START}{QUIZ Quiz=integ_hash}{SECTION}One{ASK Number=" +
                                                longa + "}{ENDSECTION}Score {nscore}{END}");
    std::string p1 = body(post("tutorial=integ_hash&seed=4"));
    EXPECT_TRUE(has(p1, "<input name=\"iqids\" value=\"#")) << p1;
    std::string p2 = body(post(formdata(p1, "function=Send Answer", {{"q0", "0"}})));
    EXPECT_TRUE(has(p2, "Score 1")) << p2;
    std::string done = formdata(p2, "function=Complete Tutorial");
    EXPECT_TRUE(has(body(post(done)), "Score 1")) << "an unchanged script keeps the answers";

    writefixture("tutorial/integ_hash.qsc", question(longc, "Inserted?") + question(longa, "First?") +
                                                rest);
    std::string after = body(post(done));
    EXPECT_TRUE(has(after, "have changed since you answered")) << after;
    EXPECT_FALSE(has(after, "tick.gif")) << after;
    EXPECT_TRUE(has(after, "<input name=\"q1\" type=radio value=0"))
        << "asked again at its new place: " << after;
    EXPECT_TRUE(has(after, "value=\"Send Answer\"")) << after;
}

}  // namespace
