// handin.cpp: the hand-in of a receipt (the Hand in button beside a receipt line): the receipt
// is checked as nivaro-receipt verify checks it and stored once in the results store, with the
// learner's answers as given. Notes and the rest of the page's state are never stored.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "pages.h"
#include "../base/base.h"
#include "../base/receiptcheck.h"
#include "../results/store.h"
#include "../request/request.h"

// The payload without its time and page number (which counts the button presses): what a
// receipt made now must share with the one handed in.
static std::string timeless(const std::string &payload)
{
    std::string out = payload;
    for (const char *field : {"&time=", "&page="}) {
        size_t at = out.find(field);
        if (at == std::string::npos)
            continue;
        size_t end = out.find('&', at + 1);
        out = out.substr(0, at) + (end == std::string::npos ? "" : out.substr(end));
    }
    return out;
}

// The values of the "&a=" items of markedanswers, decoded.
static std::vector<std::string> answerlist(const char *text)
{
    std::vector<std::string> out;
    std::string all = text;
    size_t at = 0;
    while ((at = all.find("&a=", at)) != std::string::npos) {
        at += 3;
        size_t end = all.find("&a=", at);
        std::string value;
        if (!formdecode(all.substr(at, end == std::string::npos ? std::string::npos : end - at), &value))
            value.clear();
        out.push_back(value);
        if (end == std::string::npos)
            break;
        at = end;
    }
    return out;
}

enum { MESSAGE_SIZE = STORE_ERROR_SIZE + 256 };

// The work of handin, whose texts on the heap are all released when it returns: -1 with the
// message of a refusal or a failure in msg.
static int tryhandin(const ReceiptKey *key, const char *token, const char *payload, long long *stored, char *msg)
{
    static const char refused[] = "This receipt cannot be handed in: ";
    Receipt r;
    r.token = token;
    unsigned char tag[TAG_SIZE];
    const char *why = NULL;
    int status = RECEIPT_MALFORMED;
    if (parsereceipt(&r, tag))
        status = checkreceipt(r, tag, &key, 1, installroot);
    if (status == RECEIPT_MALFORMED)
        why = "it is not a receipt of this server's form.";
    else if (status == RECEIPT_FORGED || status == RECEIPT_UNKNOWNKEY)
        why = "this server did not make it as it stands.";
    else if (status == RECEIPT_SCRIPTCHANGED)
        why = "the questions have changed since it was made. Make a new receipt and hand that in.";
    else if (r.tutorial != req.tutorialname)
        why = "it is the receipt of another tutorial page.";
    else if (timeless(r.payload) != timeless(payload))
        why = "the page has changed since it was made (its name or its answers). Make a new receipt and "
              "hand that in.";
    if (why) {
        snprintf(msg, MESSAGE_SIZE, "%s%s", refused, why);
        return -1;
    }

    std::vector<std::string> answers = answerlist(markedanswers());
    std::vector<std::string> ids;
    std::vector<HandInAnswer> rows;
    for (size_t i = 0; i < r.questions.size(); i++) {
        // "identifier:score/max", the identifier decoded; it may hold ':' itself.
        const std::string &q = r.questions[i];
        size_t colon = q.rfind(':');
        ids.push_back(q.substr(0, colon));
    }
    for (size_t i = 0; i < r.questions.size(); i++) {
        const std::string &q = r.questions[i];
        size_t colon = q.rfind(':'), slash = q.rfind('/');
        rows.push_back({ids[i].c_str(), atoi(q.c_str() + colon + 1), atoi(q.c_str() + slash + 1),
                        i < answers.size() ? answers[i].c_str() : ""});
    }
    std::string scripts;
    for (auto &d : r.digests)
        scripts += (scripts.empty() ? "" : " ") + d.first + ":" + d.second;
    HandIn h = {};
    h.receipt = token;
    h.tutorial = r.tutorial.c_str();
    h.page = atoi(r.page.c_str());
    h.name = r.name.c_str();
    h.time = atoll(r.time.c_str());
    h.keyid = r.keyid.c_str();
    h.scripts = scripts.c_str();
    h.score = atoi(r.score.c_str());
    h.total = atoi(r.total.c_str());
    h.nanswers = (int)rows.size();
    h.answers = rows.data();

    char err[STORE_ERROR_SIZE];
    Store *s = openstore(resultsstore, STORE_CREATE, err, sizeof err);
    int result = s ? storehandin(s, &h, err, sizeof err) : STORE_FAILED;
    closestore(s);
    if (result == STORE_FAILED) {
        // The cause goes to the web server's log: it may name the store's host or account.
        fprintf(stderr, "nivaro: %s\n", err);
        snprintf(msg, MESSAGE_SIZE, "The hand-in could not be stored: the results store cannot be reached. "
                 "Nothing was handed in; please try again later.");
        return -1;
    }
    *stored = h.stored;
    return result;
}

int handin(const ReceiptKey *key, const char *token, const char *payload, long long *stored)
{
    char msg[MESSAGE_SIZE];
    int result = tryhandin(key, token, payload, stored, msg);
    if (result < 0)
        error("%s", HTMLescapestr(msg));
    return result;
}
