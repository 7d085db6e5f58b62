// test_marking.cpp: feedback rows and scores of the three kinds of question, the feedback panel
// and the maximum score.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "../../marking/marking.h"
#include "testutil.h"

// Builds questions in memory, runs the marking functions on them and compares the printed rows and
// the returned score with what is expected. A Quiz holds the rows, mark() and panel() capture the
// output, and small helpers build the expected HTML from the same icon prefix as the program. The
// panel tests add their scores up in panelscore, which the fixture clears around each test. The
// comma expression runs initmatching while static objects are initialised, so answer matching is
// set up before a test body starts.
[[maybe_unused]] static const int matchingready = (initmatching(), 0);

namespace {

// One response row as a question script and the answer fields would leave it.
struct Row {
    // STYLE_ bits joined with |. A row with no bit for its kind, such as 0 or C alone, is a label
    // and earns nothing.
    int style;
    const char *prompt;
    const char *match;
    // For a correct radio row 0 stands for one point; for correct checkbox rows and for text rows
    // it stands for a share of one point.
    double mark;
    // Shown under the row when it was chosen, or when its list accepted the answer.
    const char *explain;
    // Shown under the arrow row that points out a correct answer the user did not give.
    const char *missed;
    // For a text box this is the typed text, which the feedback shows in brackets; null means that
    // nothing was sent for the row.
    const char *answer;
};

// Takes the const away because the fields of Question and Response are plain char pointers.
// Writing through the result would be undefined behaviour, as it points at string literals.
char *text(const char *s)
{
    return const_cast<char *>(s);
}

// A question with the given rows; the texts are literals that the marking only reads. The rows
// are its own, also in a copy.
struct Quiz {
    Question q;
    Response rows[MAX_ROWS];
    // Takes at most MAX_ROWS rows; the count is not checked. The zeroing makes nresp start at 0
    // and leaves every text that is not set null. An empty list is allowed, and
    // TenSharesMakeOnePoint fills such a quiz by hand.
    Quiz(std::initializer_list<Row> given)
    {
        memset(&q, 0, sizeof q);
        memset(rows, 0, sizeof rows);
        q.resp = rows;
        q.rows = MAX_ROWS;
        for (const Row &r : given) {
            Response &resp = q.resp[q.nresp++];
            resp.style = r.style;
            resp.prompt = text(r.prompt);
            resp.match = text(r.match);
            resp.mark = r.mark;
            resp.explain = text(r.explain);
            resp.missed = text(r.missed);
            resp.answer = text(r.answer);
        }
        q.answered = 1;
    }
    // The member-wise copy would leave q.resp pointing into the other quiz, so copying goes
    // through the assignment below, which sets the pointer anew.
    Quiz(const Quiz &other) { *this = other; }
    Quiz &operator=(const Quiz &other)
    {
        q = other.q;
        memcpy(rows, other.rows, sizeof rows);
        // Has to follow the assignment of q, which has just brought over the other quiz's pointer.
        q.resp = rows;
        return *this;
    }
};

// Short names keep the tables below readable. S | E | C | X, for example, is a correct radio row
// with a text box that the user chose, and PLUS marks a row of further known answers for the text
// row above it.
const int S = STYLE_SINGLE;
const int M = STYLE_MULTIPLE;
const int E = STYLE_EDIT;
const int C = STYLE_CORRECT;
const int X = STYLE_CHOSEN;
const int PLUS = STYLE_EXTRA;

// Runs a marking function on a memory stream: what it printed, and its score.
std::string mark(int (*fn)(FILE *, const Question *), Question *q, int *score)
{
    // The return value is the printed text, so the score leaves through the pointer, which the
    // lambda fills while capture runs it.
    return capture([&] { *score = fn(pageout, q); });
}

// The rows as the feedback shows them.
std::string icon(const char *name)
{
    // The prefix is read at run time, so the expected rows fit wherever the icons are served from.
    return std::string("<img src=\"") + iconprefix + "/icons/" + name + ".gif\">";
}

std::string markrow(bool tick, const std::string &contents)
{
    return "<tr><td align=right valign=top width=20>" + icon(tick ? "tick" : "cross") +
           "</td><td align=left valign=top width=\"100%\">" + contents + "</td></tr>\n";
}
std::string tick(const std::string &contents) { return markrow(true, contents); }
std::string cross(const std::string &contents) { return markrow(false, contents); }

// Single choice: narrow arrow and note rows.
std::string singlearrow(const std::string &contents)
{
    return "<tr><td align=right valign=top>" + icon("arrow") + "</td><td align=left valign=top>" +
           contents + "</td></tr>\n";
}
// Unlike the notes of the other kinds, the icon cell here has neither alignment nor width. The
// strings are compared byte by byte, so the forms cannot be merged.
std::string singlenote(const std::string &note)
{
    return "<tr><td>" + icon("null") + "</td><td align=left valign=top>" + note + "</td></tr>\n";
}

// Multiple choice and text entry: full-width arrow rows; two forms of note row.
std::string arrow(const std::string &contents)
{
    return "<tr><td align=right valign=top width=20>" + icon("arrow") +
           "</td><td align=left valign=top width=\"100%\">" + contents + "</td></tr>\n";
}
std::string choicenote(const std::string &note)
{
    return "<tr><td align=right valign=top width=20>" + icon("null") +
           "</td><td align=left valign=top width=\"100%\">" + note + "</td></tr>\n";
}
// Differs from choicenote only in the second cell, which has no width.
std::string editnote(const std::string &note)
{
    return "<tr><td align=right valign=top width=20>" + icon("null") +
           "</td><td align=left valign=top>" + note + "</td></tr>\n";
}

// The sum of the scores that the panels of a test earned, as a page adds them up.
int panelscore;

// Request state and panelscore are global. Clearing them before and after each test keeps a test
// independent of what ran earlier, and leaves nothing behind for tests outside this fixture.
class Marking : public ::testing::Test {
protected:
    void SetUp() override
    {
        panelscore = 0;
        resetrequest();
    }
    void TearDown() override
    {
        panelscore = 0;
        resetrequest();
    }
};

// ---- single choice -------------------------------------------------------------------------

TEST_F(Marking, SingleRowBytes)
{
    // The literals below contain this prefix and could not match with another one.
    if (strcmp(iconprefix, "/zel") != 0)
        GTEST_SKIP() << "icons served elsewhere";
    Quiz z{{S | C | X, "Paris", nullptr, 0, "Yes.", nullptr, "0"},
           {S, "Lyon", nullptr, 0, "No.", "-", nullptr}};
    int score = 0;
    EXPECT_EQ(mark(formatsingle, &z.q, &score),
              "<tr><td align=right valign=top width=20><img src=\"/zel/icons/tick.gif\"></td>"
              "<td align=left valign=top width=\"100%\">Paris</td></tr>\n"
              "<tr><td><img src=\"/zel/icons/null.gif\"></td><td align=left valign=top>Yes.</td></tr>\n");
    EXPECT_EQ(score, 1);
}

TEST_F(Marking, SingleRightChoiceScoresItsMark)
{
    struct {
        double mark;
        // A mark of 0 counts as 1, 2.7 is cut to 2, a negative mark is kept, and 1e300 is held at
        // the largest int, since converting it directly would be undefined.
        int score;
    } cases[] = {{0, 1}, {2.7, 2}, {-1, -1}, {1e300, 2147483647}};
    for (auto &c : cases) {
        Quiz z{{S, "Lyon", nullptr, 0, nullptr, nullptr, nullptr},
               {S | C | X, "Paris", nullptr, c.mark, "Yes.", "Missed.", "1"}};
        int score = 0;
        EXPECT_EQ(mark(formatsingle, &z.q, &score), tick("Paris") + singlenote("Yes.")) << c.mark;
        EXPECT_EQ(score, c.score) << c.mark;
        // Without a stream nothing is printed, but the score must be the same.
        EXPECT_EQ(formatsingle(nullptr, &z.q), c.score);
    }
}

TEST_F(Marking, SingleWithoutChoiceOrCorrectRowPrintsNothing)
{
    // Feedback needs both a chosen row and a correct row. Each of these quizzes lacks one of them,
    // which must give no output and a score of 0.
    Quiz unchosen{{S | C, "Paris", nullptr, 0, "Yes.", "Missed.", nullptr}};
    Quiz nocorrect{{S | X, "Paris", nullptr, 0, "Yes.", "Missed.", "0"}};
    for (Question *q : {&unchosen.q, &nocorrect.q}) {
        int score = 7;
        EXPECT_EQ(mark(formatsingle, q, &score), "");
        EXPECT_EQ(score, 0);
    }
}

TEST_F(Marking, SingleWrongChoice)
{
    Quiz z{{S | C, "Paris", nullptr, 0, "Yes.", "It is Paris.", nullptr},
           {S | X, "Lyon", nullptr, 0, "Lyon is not.", nullptr, "1"},
           {S, "Nice", nullptr, 0, nullptr, nullptr, nullptr}};
    int score = 9;
    // The chosen row comes first with its explain text, then the correct row with its missed text.
    // Nice is neither chosen nor correct and does not appear.
    EXPECT_EQ(mark(formatsingle, &z.q, &score), cross("Lyon") + singlenote("Lyon is not.") +
                                                     singlearrow("Paris") + singlenote("It is Paris."));
    EXPECT_EQ(score, 0);
}

TEST_F(Marking, SingleLaterChosenRowCounts)
{
    // Two radio rows are marked as chosen and the later one decides. Paris is therefore shown as
    // the missed answer although it carries the chosen bit, and its mark is not earned.
    Quiz z{{S | C | X, "Paris", nullptr, 0, "Yes.", "It is Paris.", "0"},
           {S | X, "Lyon", nullptr, 0, nullptr, nullptr, "1"}};
    int score = 9;
    EXPECT_EQ(mark(formatsingle, &z.q, &score), cross("Lyon") + singlearrow("Paris") + singlenote("It is Paris."));
    EXPECT_EQ(score, 0);
}

TEST_F(Marking, SingleWrongChoiceShowsFirstAlternativeOfTextBox)
{
    // Empty alternatives at the front are skipped and blanks are kept, so "|| Paris |paris" shows
    // "[ Paris ]". An empty list still shows empty brackets, while "||" counts as having no
    // alternative at all.
    struct {
        const char *match;
        std::string contents;
    } cases[] = {
        {"Paris|paris", "[Paris] Other:"},
        {"|| Paris |paris", "[ Paris ] Other:"},
        {"", "[] Other:"},
        // No alternative to show: the brackets are left out.
        {nullptr, "Other:"},
        {"||", "Other:"},
    };
    for (auto &c : cases) {
        Quiz z{{S | X, "Lyon", nullptr, 0, nullptr, nullptr, "0"},
               {S | E | C, "Other:", c.match, 0, "Yes.", "Missed.", nullptr}};
        int score = 9;
        EXPECT_EQ(mark(formatsingle, &z.q, &score),
                  cross("Lyon") + singlearrow(c.contents) + singlenote("Missed."))
            << (c.match ? c.match : "null");
        EXPECT_EQ(score, 0);
    }
}

TEST_F(Marking, SingleTextBoxAcceptedByOwnList)
{
    Quiz z{{S, "Lyon", nullptr, 0, nullptr, nullptr, nullptr},
           {S | E | C | X, "Other:", "Paris|paris", 0, "Yes.", "Missed.", "paris"},
           {PLUS, nullptr, "Rome", -1, "Not Rome.", nullptr, nullptr}};
    int score = 9;
    // An accepted text is shown without the prompt of its row, so "[paris] " ends in a blank. The
    // row's own list is enough here; the "+" row with its mark of -1 plays no part.
    EXPECT_EQ(mark(formatsingle, &z.q, &score), tick("[paris] ") + singlenote("Yes."));
    EXPECT_EQ(score, 1);
}

TEST_F(Marking, SingleTextBoxAcceptedByPlusRow)
{
    // The first "+" row does not match "Rome", so the search goes on to the second, whose mark
    // then replaces the box row's. With -1 the answer is crossed and scores 0, not -1, and no
    // arrow row follows; with 0 it earns one point; with 3 it earns three.
    struct {
        double plusmark;
        const char *plusexplain;
        bool ticked;
        std::string note;
        int score;
    } cases[] = {
        {-1, "Not Rome.", false, "Not Rome.", 0},
        {0, "Rome will do.", true, "Rome will do.", 1},
        {3, nullptr, true, "Yes.", 3},  // no explanation of its own: the box row's
    };
    for (auto &c : cases) {
        Quiz z{{S | E | C | X, "Other:", "Paris", 0, "Yes.", "Missed.", "Rome"},
               {PLUS, nullptr, "Milan", 5, "Milan.", nullptr, nullptr},
               {PLUS, nullptr, "Rome", c.plusmark, c.plusexplain, nullptr, nullptr}};
        int score = 9;
        EXPECT_EQ(mark(formatsingle, &z.q, &score), markrow(c.ticked, "[Rome] ") + singlenote(c.note));
        EXPECT_EQ(score, c.score);
    }
}

TEST_F(Marking, SingleTextBoxRefusedEverywhere)
{
    // The "+" search stops at the first row that is not a "+" row.
    Quiz z{{S | E | C | X, "Other:", "Paris|paris", 0, "Yes.", "Missed.", "<Rome>&"},
           {PLUS, nullptr, "Milan", 0, "Milan.", nullptr, nullptr},
           {S, "Lyon", "<Rome>&", 0, nullptr, nullptr, nullptr}};
    int score = 9;
    // The typed text is escaped for HTML. A refused answer keeps the prompt after the brackets,
    // and the arrow then points to the same row with the first text its list would accept.
    EXPECT_EQ(mark(formatsingle, &z.q, &score), cross("[&lt;Rome&gt;&amp;] Other:") +
                                                     singlearrow("[Paris] Other:") + singlenote("Missed."));
    EXPECT_EQ(score, 0);
    EXPECT_EQ(formatsingle(nullptr, &z.q), 0);
}

TEST_F(Marking, SingleTextBoxWithoutListAcceptsAnything)
{
    // A null list and one made only of a separator both hold no alternative, and then whatever was
    // typed is right and earns the row's mark.
    for (const char *list : {(const char *)nullptr, "|"}) {
        Quiz z{{S | E | C | X, "Other:", list, 2, "Yes.", "Missed.", "1"}};
        int score = 9;
        EXPECT_EQ(mark(formatsingle, &z.q, &score), tick("[1] ") + singlenote("Yes."));
        EXPECT_EQ(score, 2);
    }
}

// ---- multiple choice -----------------------------------------------------------------------

TEST_F(Marking, MultipleTicksCrossesAndArrows)
{
    Quiz all{{M | C | X, "A", nullptr, 0, "A is.", "A missed.", "on"},
             {M | X, "B", nullptr, 0, "B is not.", "B missed.", "on"},
             {M | C | X, "C", nullptr, 0, "C is.", "C missed.", "on"}};
    int score = 9;
    // Both correct rows carry mark 0 and earn 1.01/2 each, together 1.01, which is cut to 1. The
    // wrongly ticked B gets a cross but takes nothing off.
    EXPECT_EQ(mark(formatmultiple, &all.q, &score), tick("A") + choicenote("A is.") + cross("B") +
                                                          choicenote("B is not.") + tick("C") +
                                                          choicenote("C is."));
    EXPECT_EQ(score, 1);

    Quiz onlya{{M | C | X, "A", nullptr, 0, nullptr, "A missed.", "on"},
               {M, "B", nullptr, 0, "B is not.", "B missed.", nullptr},
               {M | C, "C", nullptr, 0, "C is.", "C missed.", nullptr}};
    // A alone earns 0.505, which is cut to 0. B is wrong and was left unticked, so it prints
    // nothing, and A has no explanation and so no note row.
    EXPECT_EQ(mark(formatmultiple, &onlya.q, &score), tick("A") + arrow("C") + choicenote("C missed."));
    EXPECT_EQ(score, 0);
    EXPECT_EQ(formatmultiple(nullptr, &onlya.q), 0);
}

TEST_F(Marking, MultipleScores)
{
    // Positive marks are added as they are, and a correct row with mark 0 adds its share: 2 and 0
    // both ticked make 2 + 0.505, cut to 2. An unticked row adds nothing, so 2 and 3 with only the
    // second ticked make 3.
    struct {
        double marka, markb;
        bool ticka, tickb;
        int score;
    } cases[] = {
        {2, 3, true, true, 5}, {2, 3, false, true, 3}, {-1, 0, true, false, 0},
        {-1, 0, true, true, 0},  // a share of 1.01/2 from the second, nothing from the first
        {2, 0, true, true, 2},
        {0, 0, true, false, 0},
    };
    for (auto &c : cases) {
        Quiz z{{M | C | (c.ticka ? X : 0), "A", nullptr, c.marka, nullptr, nullptr, nullptr},
               {M | X, "Wrong", nullptr, 0, nullptr, nullptr, "on"},
               {M | C | (c.tickb ? X : 0), "B", nullptr, c.markb, nullptr, nullptr, nullptr}};
        int score = 9;
        std::string rows = mark(formatmultiple, &z.q, &score);
        EXPECT_EQ(score, c.score) << c.marka << " " << c.markb;
        // A ticked correct row is ticked whatever its mark.
        EXPECT_EQ(rows.rfind(c.ticka ? tick("A") : arrow("A"), 0), 0u);
    }
}

// Ten shares of 1/10 fall just short of 1 in a double; shares of 1.01/10 do not.
TEST_F(Marking, TenSharesMakeOnePoint)
{
    // Runs for checkboxes and for text boxes. Ten answers make 10 * 0.101 = 1.01, cut to 1; nine
    // make 0.909, cut to 0.
    for (int kind : {M | C, E}) {
        for (int given : {10, 9}) {
            Quiz z{};
            for (int i = 0; i < 10; i++) {
                Response &r = z.q.resp[z.q.nresp++];
                r.style = kind | (i < given ? X : 0);
                // The rows have no match list, so as text rows they accept "on" like any other
                // text.
                r.answer = text(i < given ? "on" : nullptr);
            }
            int score = 9;
            mark(kind & M ? formatmultiple : formatedit, &z.q, &score);
            EXPECT_EQ(score, given == 10 ? 1 : 0) << kind << " " << given;
            // The maximum counts the rows, not the answers, so it stays 1 with nine given as well.
            EXPECT_EQ(maxresponse(&z.q), 1);
        }
    }
}

// ---- text entry ----------------------------------------------------------------------------

TEST_F(Marking, EditAnswersFindTheirRowsInAnyOrder)
{
    Quiz z{{E | X, "First:", "red", 0, "Red.", "Red missed.", "blue"},
           {E | X, "Second:", "blue", 0, "Blue.", "Blue missed.", "red"}};
    int score = 9;
    // Output follows the order of the boxes, but prompt and note come from the row that accepted
    // the answer: the first box holds "blue" and is shown as "Second:". Two shares of 1.01/2 make
    // the one point.
    EXPECT_EQ(mark(formatedit, &z.q, &score),
              tick("[blue] Second:") + editnote("Blue.") + tick("[red] First:") + editnote("Red."));
    EXPECT_EQ(score, 1);
    // Each answer alone finds the row whose list accepts it.
    EXPECT_EQ(acceptingrow(&z.q, "blue"), 1);
    EXPECT_EQ(acceptingrow(&z.q, "red"), 0);
}

TEST_F(Marking, EditEachPatternRowServesOneAnswer)
{
    Quiz z{{E | X, "First:", "red", 0, "Red.", "Red missed.", "red"},
           {E | X, "Second:", "blue|navy", 0, "Blue.", "Blue missed.", "red"}};
    int score = 9;
    // The first box uses up the "red" row. The same answer in the second box then finds only
    // "blue|navy", so it is crossed under its own prompt, and one share of 0.505 is cut to 0.
    EXPECT_EQ(mark(formatedit, &z.q, &score), tick("[red] First:") + editnote("Red.") +
                                                   cross("[red] Second:") + arrow("[blue] Second:") +
                                                   editnote("Blue missed."));
    EXPECT_EQ(score, 0);
}

TEST_F(Marking, EditRowWithoutListTakesFirstAnswer)
{
    // The second box is refused: the first row's list says no and the second row, which would
    // take anything, is already used; its arrow has no alternative to show.
    Quiz z{{E | X, "First:", "x", 0, "X.", "X missed.", "a"},
           {E | X, "Second:", nullptr, 0, "Any.", "Any missed.", "b"}};
    int score = 9;
    // The arrow names the refused box's own row, even though that row already served the first
    // box. The row "First:", which no answer matched, is not mentioned.
    EXPECT_EQ(mark(formatedit, &z.q, &score), tick("[a] Second:") + editnote("Any.") + cross("[b] Second:") +
                                                   arrow("Second:") + editnote("Any missed."));
    EXPECT_EQ(score, 0);
}

TEST_F(Marking, EditPlusRowCatchesKnownWrongAnswer)
{
    Quiz z{{E | X, "Colour:", "red", 0, "Red.", "Red it is.", "blue"},
           {PLUS, nullptr, "blue", -1, "Blue is wrong.", nullptr, nullptr},
           {E, "Shade:", "blue", 0, nullptr, nullptr, nullptr}};
    int score = 9;
    // The "+" row supplies the explanation, and its negative mark turns the match into a cross.
    // Unlike in single choice, an arrow to the box's own row follows. "Shade:" was not filled in
    // and prints nothing.
    EXPECT_EQ(mark(formatedit, &z.q, &score), cross("[blue] Colour:") + editnote("Blue is wrong.") +
                                                   arrow("[red] Colour:") + editnote("Red it is."));
    EXPECT_EQ(score, 0);
    // The "+" row of the first text row accepted it, not the later row's own list.
    EXPECT_EQ(acceptingrow(&z.q, "blue"), 1);
}

TEST_F(Marking, EditScores)
{
    // Marks go with the accepting row, not with the box: "c", "b", "a" still collect 4 + 3 +
    // 1.01/3, cut to 7. With marks of 0, two right answers of three make about 0.67, so 0.
    struct {
        double marks[3];
        const char *answers[3];
        int score;
    } cases[] = {
        {{0, 0, 0}, {"a", "b", "c"}, 1},
        {{0, 0, 0}, {"a", "b", nullptr}, 0},  // an empty box earns nothing and shows nothing
        {{0, 0, 0}, {"a", "b", "zzz"}, 0},
        {{2, 0, 0}, {"a", "b", "c"}, 2},      // 2 + 2 * 1.01/3
        {{4, 3, 0}, {"c", "b", "a"}, 7},
    };
    for (auto &c : cases) {
        Quiz z{{E | (c.answers[0] ? X : 0), "A:", "a", c.marks[0], nullptr, nullptr, c.answers[0]},
               {E | (c.answers[1] ? X : 0), "B:", "b", c.marks[1], nullptr, nullptr, c.answers[1]},
               {E | (c.answers[2] ? X : 0), "C:", "c", c.marks[2], nullptr, nullptr, c.answers[2]}};
        int score = 9;
        std::string rows = mark(formatedit, &z.q, &score);
        EXPECT_EQ(score, c.score);
        if (!c.answers[2]) {
            EXPECT_EQ(rows.find("C:"), std::string::npos);
        }
    }
}

TEST_F(Marking, EditMarkedTwiceGivesTheSameFeedback)
{
    Quiz z{{E | X, "First:", "red", 0, "Red.", "Red missed.", "red"},
           {E | X, "Second:", "blue", 0, "Blue.", "Blue missed.", "blue"}};
    int first = 0;
    int second = 0;
    std::string once = mark(formatedit, &z.q, &first);
    // Which rows are used up must be counted anew in each call. If it carried over, the second run
    // would find both rows taken and cross both answers.
    EXPECT_EQ(mark(formatedit, &z.q, &second), once);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(Marking, MarkingOnlyReadsTheRecord)
{
    // The record is the quiz's: marking a question of any kind, twice over, leaves every byte
    // of it as it was.
    struct {
        // Names the case in a failure message.
        const char *what;
        Quiz quiz;
    } cases[] = {
        {"single choice", {{S | X, "Lyon", nullptr, 0, "No.", nullptr, nullptr},
                           {S | C, "Paris", nullptr, 0, nullptr, nullptr, nullptr}}},
        {"single choice with a text box", {{S | E | C | X, "Other:", "red", 0, "Red.", nullptr, "red"},
                                           {PLUS, nullptr, "blue", -1, "Not blue.", nullptr, nullptr}}},
        {"multiple choice", {{M | C | X, "A", nullptr, 0, "Yes.", nullptr, nullptr},
                             {M | C, "B", nullptr, 0, nullptr, "Missed B.", nullptr},
                             {M | X, "C", nullptr, 0, "Not C.", nullptr, nullptr}}},
        {"text entry", {{E | X, "First:", "red", 0, "Red.", "Red missed.", "blue"},
                        {PLUS, nullptr, "blue", -1, "Not blue.", nullptr, nullptr},
                        {E | X, "Second:", "blue", 0, "Blue.", "Blue missed.", "green"}}},
    };
    for (auto &c : cases) {
        // If the pointer led to another quiz's rows, the comparison below would watch an array
        // that the marking never touches.
        ASSERT_EQ(c.quiz.q.resp, c.quiz.rows);
        Question before = c.quiz.q;
        // Copies the whole array, so a write to a row beyond nresp is noticed too.
        Response rowsbefore[MAX_ROWS];
        memcpy(rowsbefore, c.quiz.rows, sizeof rowsbefore);
        for (int round = 0; round < 2; round++) {
            capture([&] { formatresponse(pageout, &c.quiz.q); });
            EXPECT_EQ(memcmp(&before, &c.quiz.q, sizeof before), 0) << c.what << ", round " << round;
            EXPECT_EQ(memcmp(rowsbefore, c.quiz.rows, sizeof rowsbefore), 0)
                << c.what << ", round " << round;
        }
    }
}

TEST_F(Marking, AcceptingRowOfOneAnswer)
{
    Quiz z{{E, "Colour:", "red|rouge", 0, nullptr, nullptr, nullptr},
           {PLUS, nullptr, "green", -1, "Not green.", nullptr, nullptr},
           {E, "Sky:", "blue", 0, nullptr, nullptr, nullptr},
           {PLUS, nullptr, "bleu|green", 1, nullptr, nullptr, nullptr}};
    // Lists are searched in row order. "green" stands in both "+" rows and the first one wins;
    // "bleu" is only in the second, row 3; "grey" is nowhere and gives -1. No row here is marked
    // as chosen, so the lists alone decide.
    struct {
        const char *answer;
        int row;
    } cases[] = {
        {"red", 0}, {"rouge", 0}, {"green", 1}, {"blue", 2}, {"bleu", 3}, {"grey", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(acceptingrow(&z.q, c.answer), c.row) << c.answer;
}

// ---- maximum score -------------------------------------------------------------------------

TEST_F(Marking, MaxResponse)
{
    // A correct radio row sets the total, while text rows add to it. A text row after a radio row
    // of mark 2 makes 2 + 1.01, so 3; one before it is overwritten, leaving 1. In "single then
    // text box rows" the radio row is one of three sharing, so 1 + 2 * 1.01/3 = 1.67 is cut to 1.
    // Negative marks add nothing, and marks on wrong rows are ignored.
    struct {
        const char *what;
        Quiz quiz;
        int maximum;
    } cases[] = {
        {"single, mark 0", {{S, "a", nullptr, 0, 0, 0, 0}, {S | C, "b", nullptr, 0, 0, 0, 0}}, 1},
        {"single, mark 3", {{S | C, "a", nullptr, 3.9, 0, 0, 0}, {S, "b", nullptr, 8, 0, 0, 0}}, 3},
        {"single, mark -1", {{S | C, "a", nullptr, -1, 0, 0, 0}}, 0},
        {"single, no correct row", {{S, "a", nullptr, 4, 0, 0, 0}}, 0},
        {"single, later correct row replaces", {{S | C, "a", nullptr, 5, 0, 0, 0}, {S | C, "b", nullptr, 0, 0, 0, 0}}, 1},
        {"multiple, marks 0", {{M | C, "a", nullptr, 0, 0, 0, 0}, {M, "b", nullptr, 6, 0, 0, 0}, {M | C, "c", nullptr, 0, 0, 0, 0}}, 1},
        {"multiple, marks 2 and 3", {{M | C, "a", nullptr, 2, 0, 0, 0}, {M | C, "b", nullptr, 3, 0, 0, 0}}, 5},
        {"multiple, no correct row", {{M, "a", nullptr, 2, 0, 0, 0}}, 0},
        {"edit, marks 0", {{E, "a", "a", 0, 0, 0, 0}, {E, "b", "b", 0, 0, 0, 0}, {E, "c", "c", 0, 0, 0, 0}}, 1},
        {"edit, marks 2 and 0", {{E, "a", "a", 2, 0, 0, 0}, {E, "b", "b", 0, 0, 0, 0}}, 2},
        {"edit, negative mark", {{E, "a", "a", -4, 0, 0, 0}, {E, "b", "b", 3, 0, 0, 0}}, 3},
        {"label rows only", {{0, "a", nullptr, 5, 0, 0, 0}, {C, "b", nullptr, 5, 0, 0, 0}}, 0},
        // A radio row with a text box counts in the shares of text rows.
        {"single with text row", {{S | C, "a", nullptr, 0, 0, 0, 0}, {E, "b", "b", 0, 0, 0, 0}}, 2},
        {"single then text box rows", {{S | E | C, "a", "a", 0, 0, 0, 0}, {E, "b", "b", 0, 0, 0, 0}, {E, "c", "c", 0, 0, 0, 0}}, 1},
        {"text row before single", {{E, "b", "b", 0, 0, 0, 0}, {S | C, "a", nullptr, 0, 0, 0, 0}}, 1},
        {"text row after single", {{S | C, "a", nullptr, 2, 0, 0, 0}, {E, "b", "b", 0, 0, 0, 0}}, 3},
    };
    for (auto &c : cases)
        EXPECT_EQ(maxresponse(&c.quiz.q), c.maximum) << c.what;
}

// ---- feedback panel ------------------------------------------------------------------------

const std::string explorerstart =
    "<center><table border=0 bgcolor=\"#FFFFD0\" frame=box rules=none cols=2 width=\"90%\" cellpadding=3>\n";
// Used when isExplorer is 0. It differs from the form above only in having bordercolor in place of
// the frame and rules attributes.
const std::string otherstart =
    "<center><table border=0 bgcolor=\"#FFFFD0\" bordercolor=\"#FFFFD0\" cols=2 width=\"90%\" cellpadding=3>\n";
const std::string panelend = "</table></center>\n";

std::string textrow(const std::string &t)
{
    return "<tr><td colspan=2>" + t + "</td></tr>\n";
}

// Adds to panelscore on every call, so showing the same question twice counts it twice.
std::string panel(Question *q)
{
    return capture([&] { panelscore = addsat(panelscore, formatresponse(pageout, q)); });
}

// A null or empty text leaves its row out of the panel. The order there is ask, the marked rows,
// help or congrat, then comment.
void settexts(Question *q, const char *ask, const char *help, const char *congrat, const char *comment)
{
    q->ask = text(ask);
    q->help = text(help);
    q->congrat = text(congrat);
    q->comment = text(comment);
}

TEST_F(Marking, ResponsePanelForBothBrowsers)
{
    Quiz z{{S | C | X, "Paris", nullptr, 0, "Yes.", nullptr, "0"}, {S, "Lyon", nullptr, 0, nullptr, nullptr, nullptr}};
    settexts(&z.q, "Capital?", "Think again.", "Well done.", "Paris it is.");
    std::string body = textrow("Capital?") + tick("Paris") + singlenote("Yes.") + textrow("Well done.") +
                       textrow("Paris it is.") + panelend;
    isExplorer = 1;
    EXPECT_EQ(panel(&z.q), explorerstart + body);
    isExplorer = 0;
    EXPECT_EQ(panel(&z.q), otherstart + body);
    // One point from each of the two runs; the browser changes the table's opening tag, not the
    // score.
    EXPECT_EQ(panelscore, 2);
}

TEST_F(Marking, ResponseHelpCongratAndComment)
{
    // Help appears when the score is below the maximum, congrat when it equals it, and neither
    // when it is above. Without a correct row both are 0, so even a question nobody can get right
    // shows congrat; a score of -1 against a maximum of 0 shows help.
    struct {
        const char *what;
        Quiz quiz;
        bool help, congrat;
        int score;
    } cases[] = {
        {"wrong choice", {{S | C, "a", nullptr, 0, 0, 0, 0}, {S | X, "b", nullptr, 0, 0, 0, "1"}}, true, false, 0},
        {"correct row mark -1", {{S | C | X, "a", nullptr, -1, 0, 0, "0"}}, true, false, -1},
        {"single without correct row", {{S | X, "a", nullptr, 0, 0, 0, "0"}}, false, true, 0},
        {"multiple without correct row", {{M | X, "a", nullptr, 0, 0, 0, "on"}}, false, true, 0},
        {"every box ticked", {{M | C | X, "a", nullptr, 0, 0, 0, "on"}, {M | X, "b", nullptr, 0, 0, 0, "on"}}, false, true, 1},
        // Accepted by a "+" row worth more than the correct row itself: above the maximum.
        {"above the maximum", {{S | E | C | X, "a", "x", 0, 0, 0, "y"}, {PLUS, nullptr, "y", 5, 0, 0, 0}}, false, false, 5},
        {"text entry, one of two", {{E | X, "a", "a", 0, 0, 0, "a"}, {E, "b", "b", 0, 0, 0, 0}}, true, false, 0},
        // Not marked at all, yet the radio row below it sets a maximum of 1.
        {"label row first", {{C | X, "a", nullptr, 0, 0, 0, "0"}, {S | C | X, "b", nullptr, 0, 0, 0, "1"}}, true, false, 0},
    };
    for (auto &c : cases) {
        settexts(&c.quiz.q, "Q?", "Help.", "Congrat.", "Comment.");
        // Starting from 10 shows that the score is added and not assigned: a mark of -1 has to
        // leave 9.
        panelscore = 10;
        std::string out = panel(&c.quiz.q);
        EXPECT_EQ(out.find(textrow("Help.")) != std::string::npos, c.help) << c.what;
        EXPECT_EQ(out.find(textrow("Congrat.")) != std::string::npos, c.congrat) << c.what;
        EXPECT_NE(out.find(textrow("Comment.") + panelend), std::string::npos) << c.what;
        EXPECT_EQ(out.rfind(otherstart + textrow("Q?"), 0), 0u) << c.what;
        EXPECT_EQ(panelscore, 10 + c.score) << c.what;
    }
}

TEST_F(Marking, ResponseLeavesOutMissingAndEmptyTexts)
{
    Quiz z{{S | C, "a", nullptr, 0, 0, 0, 0}, {S | X, "b", nullptr, 0, 0, 0, "1"}};
    settexts(&z.q, "", "", "", nullptr);
    EXPECT_EQ(panel(&z.q), otherstart + cross("b") + singlearrow("a") + panelend);

    // A label row prints nothing itself. Score and maximum are both 0, so congrat appears and help
    // does not.
    Quiz label{{0, "Just a label", nullptr, 0, 0, 0, 0}};
    settexts(&label.q, "Q?", "Help.", "Congrat.", "Comment.");
    EXPECT_EQ(panel(&label.q), otherstart + textrow("Q?") + textrow("Congrat.") + textrow("Comment.") + panelend);
}

TEST_F(Marking, ResponseOnNullStreamCountsWithoutPrinting)
{
    Quiz z{{M | C | X, "a", nullptr, 2, "A.", 0, "on"}, {M | C | X, "b", nullptr, 3, "B.", 0, "on"}};
    settexts(&z.q, "Q?", "Help.", "Congrat.", "Comment.");
    // Starts as true, so the check after the call passes only if capture has cleared it.
    bool failed = true;
    std::string page = capture(
        [&] {
            panelscore = addsat(panelscore, formatresponse(nullptr, &z.q));
            panelscore = addsat(panelscore, formatresponse(nullptr, &z.q));
        },
        &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(page, "");
    // Each call counts 2 + 3 = 5, the same as the maximum checked below, even though nothing is
    // printed.
    EXPECT_EQ(panelscore, 10);
    EXPECT_EQ(maxresponse(&z.q), 5);
}

}  // namespace
