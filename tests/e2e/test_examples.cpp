// End-to-end tests of answer examples (ACCEPT and REFUSE tags) in question scripts: the program
// skips them like every tag it does not know, so each response is byte for byte the same with and
// without them. Both example scripts are run as they are and with their examples taken out, on
// the same requests: the question forms, every example typed into every box, and the Complete
// Tutorial view.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

std::string readsource(const std::string &relpath)
{
    std::string path = std::string(SOURCE_DIR) + "/" + relpath;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::string out;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        out.append(block, n);
    fclose(f);
    return out;
}

struct Tag {
    std::string name, text;  // the text as written, up to the next tag
    size_t at, end;          // the tag's opening delimiter and the end of its text
};

// The tags of a script as the loader splits it: the form is chosen by the first byte.
std::vector<Tag> tags(const std::string &script)
{
    char open = !script.empty() && script[0] == '|' ? '|' : '<';
    char close = open == '|' ? '|' : '>';
    std::vector<Tag> out;
    size_t at = script.find(open);
    while (at != std::string::npos) {
        size_t nameend = script.find(close, at + 1);
        if (nameend == std::string::npos)
            break;
        size_t next = script.find(open, nameend + 1);
        size_t end = next == std::string::npos ? script.size() : next;
        out.push_back({script.substr(at + 1, nameend - at - 1),
                       script.substr(nameend + 1, end - nameend - 1), at, end});
        at = next;
    }
    return out;
}

bool isexample(const Tag &t)
{
    return t.name == "ACCEPT" || t.name == "REFUSE";
}

// The script with every example tag taken out together with its text.
std::string withoutexamples(const std::string &script)
{
    std::string out;
    size_t from = 0;
    for (const Tag &t : tags(script)) {
        if (!isexample(t))
            continue;
        out += script.substr(from, t.at - from);
        from = t.end;
    }
    return out + script.substr(from);
}

// What a learner would send for the page: every text box filled with `typed`, every radio group
// set to a row that has a text box (the first row when none has one), every check box ticked.
std::map<std::string, std::string> typedeverywhere(const std::string &html, const std::string &typed)
{
    std::map<std::string, std::string> input;
    std::vector<Control> all = controls(html);
    for (const Control &c : all) {
        if (c.type == "text") {
            input[c.name] = typed;
        } else if (c.type == "checkbox") {
            input[c.name] = "on";
        } else if (c.type == "radio") {
            bool hasbox = false;
            for (const Control &b : all)
                hasbox |= b.type == "text" && b.name == c.name + "p" + c.value;
            if (hasbox || !input.count(c.name))
                input[c.name] = c.value;
        }
    }
    return input;
}

// The responses to the requests of a learner who works through the page examplecheck once for
// each answer: the forms, the answers sent, and the Complete Tutorial view.
std::vector<std::string> walk(const std::vector<std::string> &answers)
{
    std::vector<std::string> out;
    Reply fresh = get("tutorial=examplecheck&seed=5");
    out.push_back(fresh.out + "\nstatus " + std::to_string(fresh.status));
    std::string form = body(fresh);
    for (const std::string &typed : answers) {
        Reply marked = post(formdata(form, "function=Send Answers", typedeverywhere(form, typed)));
        out.push_back(marked.out + "\nstatus " + std::to_string(marked.status));
        Reply complete = post(formdata(body(marked), "function=Complete Tutorial"));
        out.push_back(complete.out + "\nstatus " + std::to_string(complete.status));
    }
    return out;
}

TEST(Examples, ResponsesAreTheSameWithAndWithoutThem)
{
    for (const char *script : {"root/tutorial/example.qsc", "root/tutorial/example2.qsc"}) {
        std::string with = readsource(script);
        std::string without = withoutexamples(with);
        std::vector<std::string> ids, answers;
        int accepts = 0, refuses = 0;
        for (const Tag &t : tags(with)) {
            std::string text = t.text;
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            if (t.name == "QUESTION")
                ids.push_back(text);
            if (isexample(t))
                answers.push_back(text);
            accepts += t.name == "ACCEPT";
            refuses += t.name == "REFUSE";
        }
        // The script carries both kinds, and taking them out leaves every other tag.
        EXPECT_GT(accepts, 0) << script;
        EXPECT_GT(refuses, 0) << script;
        EXPECT_EQ(tags(without).size(), tags(with).size() - answers.size()) << script;

        std::string page = "<html><body>\n{START}\n{QUIZ Quiz=examplecheck}\n{ASK";
        for (size_t i = 0; i < ids.size(); i++)
            page += (i ? ", Number=" : " Number=") + ids[i];
        writefixture("tutorial/examplecheck.htm", page + "}\n{nscore} of {ntotal}\n{END}\n</body></html>\n");

        writefixture("tutorial/examplecheck.qsc", with);
        std::vector<std::string> a = walk(answers);
        writefixture("tutorial/examplecheck.qsc", without);
        std::vector<std::string> b = walk(answers);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++) {
            if (a[i] == b[i])
                continue;
            size_t d = 0;
            while (d < a[i].size() && d < b[i].size() && a[i][d] == b[i][d])
                d++;
            ADD_FAILURE() << script << ", request " << i << ": the responses differ from byte " << d
                          << ":\nwith examples:    " << a[i].substr(d, 120)
                          << "\nwithout examples: " << b[i].substr(d, 120);
        }

        // The answers were marked: the examples give both ticks and crosses.
        std::string all;
        for (const std::string &r : a)
            all += r;
        EXPECT_NE(all.find("icons/tick.gif"), std::string::npos) << script;
        EXPECT_NE(all.find("icons/cross.gif"), std::string::npos) << script;
    }
}

}  // namespace
