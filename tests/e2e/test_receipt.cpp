// End-to-end tests of hand-in receipts: the program's {RECEIPT} (the name box, the receipt line,
// the notice without a usable key, the MAIL link that carries the line) and nivaro-receipt
// verify, which tells a valid receipt from a changed one, one of another key, a second copy,
// one whose question script has changed, and text that is no receipt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "markup.h"

namespace {

const std::string KEYS = RECEIPTKEYS;
const std::string GOODKEY = KEYS + "/good.key", OTHERKEY = KEYS + "/other.key";
const std::string NOKEY = "<p><em>Receipts are not set up on this server.</em></p>\n";

struct Tool {
    std::string out, err;
    int status;
};

std::string tmpname(const std::string &what)
{
    return std::string(TESTTMP) + "/receipt-" + std::to_string(getpid()) + "-" + what;
}

void writefile(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != NULL) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string readfile(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

// Runs nivaro-receipt with these arguments and this standard input.
Tool tool(const std::vector<std::string> &args, const std::string &input = "")
{
    std::string in = tmpname("in"), out = tmpname("out"), err = tmpname("err");
    writefile(in, input);
    pid_t pid = fork();
    if (pid == 0) {
        int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
            e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(NIVARO_RECEIPT_TOOL));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(NULL);
        execv(NIVARO_RECEIPT_TOOL, argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    Tool t{readfile(out), readfile(err), WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st)};
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(err.c_str());
    return t;
}

Reply postto(const char *program, const std::string &data)
{
    return runcgi({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                   "CONTENT_LENGTH=" + std::to_string(data.size())},
                  data, program);
}

// The receipt line of a page: the text of its code element.
std::string receiptof(const std::string &page)
{
    size_t at = page.find("<code style=");
    if (at == std::string::npos || (at = page.find('>', at)) == std::string::npos ||
        page.compare(at + 1, 8, "NIVARO1.") != 0)
        return "";
    at++;
    return page.substr(at, page.find("</code>", at) - at);
}

const char *PAGE =
    "{START}{QUIZ Quiz=allkinds}{ASK Number=capital, Number=city}\n"
    "{RECEIPT}{MAIL Address=tutor@example.org, Subject='Hand in'}{END}";
const std::string ANSWERS = "tutorial=gen_receipt&seed=5&iname=allkinds&q0=1&q1=0&q1p0=Milan";
const std::string HEADER = "status,tutorial,page,name,score,total,time,questions,file\n";

// The CSV lines of receipts with their times as TIME.
std::string withouttime(const std::string &lines)
{
    static const std::regex iso(",[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z,");
    return std::regex_replace(lines, iso, ",TIME,");
}

}  // namespace

// A receipt made for a name verifies with the key, also against the installation root, and
// names the page, the learner, each marked question with its score, the score and the total.
TEST(Receipt, ReceiptVerifies)
{
    writefixture("tutorial/gen_receipt.htm", PAGE);
    std::string name = "Ann \"O'Neil\", <b>3a</b> & \xC3\xA9";
    std::string page = body(postto(NIVARO_RECEIPT_BIN, ANSWERS + "&learner=" + formencode(name)));
    std::string line = receiptof(page);
    ASSERT_NE(line, "") << page;
    // The box holds the name as it came, escaped.
    EXPECT_NE(page.find("<p><label>Your name for the receipt: <input name=learner type=text size=40 "
                        "value=\"Ann &#34;O'Neil&#34;, &lt;b&gt;3a&lt;/b&gt; &amp; \xC3\xA9\"></label> "
                        "<input type=submit name=\"OK\" value=\"Make receipt\"></p>\n"),
              std::string::npos)
        << page;
    std::string want = "valid,\"gen_receipt\",1,\"Ann \"\"O'Neil\"\", <b>3a</b> & \xC3\xA9\",1,2,TIME,"
                       "\"capital:1/1 city:0/1\",\"-\"\n";
    for (auto args : std::vector<std::vector<std::string>>{
             {"verify", "--key", GOODKEY},
             {"verify", "--key", OTHERKEY, "--key", GOODKEY},
             {"verify", "--root", TESTROOT, "--key", GOODKEY}}) {
        Tool t = tool(args, "From: Ann\nSubject: hand-in\n\nHere it is: " + line + ".\nThanks\n");
        EXPECT_EQ(t.status, 0) << t.out << t.err;
        ASSERT_EQ(t.out.rfind(HEADER, 0), 0u) << t.out;
        EXPECT_EQ(withouttime(t.out.substr(HEADER.size())), want);
    }
    // The time is now, in UTC.
    Tool t = tool({"verify", "--key", GOODKEY}, line);
    time_t now = time(NULL);
    char today[16];
    strftime(today, sizeof today, "%Y-%m-%d", gmtime(&now));
    EXPECT_NE(t.out.find(std::string(",") + today + "T"), std::string::npos) << t.out;
    // A file as the input, and a quoted-printable mail whose soft line breaks cut the line.
    std::string mail = tmpname("mail");
    std::string qp = line.substr(0, 70) + "=\r\n" + line.substr(70, 70) + "=\n" + line.substr(140);
    writefile(mail, "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + qp + "\r\n");
    t = tool({"verify", "--key", GOODKEY, mail});
    EXPECT_EQ(t.status, 0) << t.out << t.err;
    EXPECT_EQ(withouttime(t.out.substr(HEADER.size())), want.substr(0, want.size() - 4) + "\"" + mail + "\"\n");
    unlink(mail.c_str());
}

// Every character of the receipt changed, another key, a second copy, a script changed since.
TEST(Receipt, ChangedForgedAndDuplicateReceiptsAreToldApart)
{
    writefixture("tutorial/gen_receipt.htm", PAGE);
    std::string line = receiptof(body(postto(NIVARO_RECEIPT_BIN, ANSWERS + "&learner=Bo")));
    ASSERT_NE(line, "");
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    int variants = 0;
    for (size_t i = 6; i < line.size(); i++) {  // from the version digit on
        if (line[i] == '.')
            continue;
        std::string changed = line;
        const char *at = strchr(alphabet, line[i]);
        changed[i] = at && at[1] ? at[1] : 'A';
        if (changed[i] == line[i])
            changed[i] = 'B';
        text += changed + "\n";
        variants++;
    }
    Tool t = tool({"verify", "--key", GOODKEY}, text);
    EXPECT_EQ(t.status, 1);
    int lines = 0;
    for (size_t at = HEADER.size(); at < t.out.size(); at = t.out.find('\n', at) + 1) {
        std::string status = t.out.substr(at, t.out.find(',', at) - at);
        // A change inside the key's identifier names a key that was not given.
        EXPECT_TRUE(status == "forged" || status == "malformed" || status == "unknown-key") << t.out.substr(at, 200);
        lines++;
    }
    EXPECT_EQ(lines, variants);

    std::string copy = tmpname("copy");
    writefile(copy, "Subject: again\n\n" + line + "\n");
    struct {
        const char *title;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> statuses;
        int status;
    } cases[] = {
        {"another key", {"verify", "--key", OTHERKEY}, line, {"unknown-key"}, 1},
        {"a second copy in another mail", {"verify", "--key", GOODKEY, "-", copy}, line + "\n", {"valid", "duplicate"}, 1},
        {"a quoted copy in the same mail counts once", {"verify", "--key", GOODKEY}, line + "\n> " + line + "\n", {"valid"}, 0},
        {"a dot in place of the tag", {"verify", "--key", GOODKEY}, line.substr(0, line.rfind('.')) + ". end",
         {"malformed"}, 1},
        {"another version", {"verify", "--key", GOODKEY}, "NIVARO2" + line.substr(7), {"malformed"}, 1},
        {"a tag cut short", {"verify", "--key", GOODKEY}, line.substr(0, line.size() - 1), {"malformed"}, 1},
        {"the word in prose is none", {"verify", "--key", GOODKEY},
         "Tutorial built with NIVARO, NIVARO1 and NIVARO.\n", {"none"}, 1},
    };
    for (auto &c : cases) {
        Tool r = tool(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.title << "\n" << r.out;
        std::string statuses;
        for (size_t at = HEADER.size(); at < r.out.size(); at = r.out.find('\n', at) + 1)
            statuses += r.out.substr(at, r.out.find(',', at) - at) + " ";
        std::string want;
        for (auto &s : c.statuses)
            want += s + " ";
        EXPECT_EQ(statuses, want) << c.title << "\n" << r.out;
    }

    // The question script changed in a copy of the installation root.
    std::string root = tmpname("root");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/tutorial").c_str(), 0700), 0);
    std::string script = readfile(std::string(TESTROOT) + "/tutorial/allkinds.qsc");
    writefile(root + "/tutorial/allkinds.qsc", script);
    Tool same = tool({"verify", "--key", GOODKEY, "--root", root}, line);
    EXPECT_EQ(same.status, 0) << same.out;
    writefile(root + "/tutorial/allkinds.qsc", script + "\n");
    Tool changed = tool({"verify", "--key", GOODKEY, "--root", root}, line);
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.out.substr(HEADER.size(), 15), "script-changed,") << changed.out;
    unlink((root + "/tutorial/allkinds.qsc").c_str());
    Tool gone = tool({"verify", "--key", GOODKEY, "--root", root}, line);
    EXPECT_EQ(gone.out.substr(HEADER.size(), 15), "script-changed,") << gone.out;
    rmdir((root + "/tutorial").c_str());
    rmdir(root.c_str());
    unlink(copy.c_str());
}

namespace {

std::string base64(const std::string &in)
{
    static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
        if (out.size() % 77 == 76)
            out += "\r\n";
    }
    if (in.size() - i == 1) {
        unsigned v = (unsigned char)in[i] << 16;
        out += {a[v >> 18], a[(v >> 12) & 63], '=', '='};
    } else if (in.size() - i == 2) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], '='};
    }
    return out;
}

// The line cut into lines of at most width characters, as a mail program wraps it.
std::string wrapat(const std::string &line, size_t width, const char *brk)
{
    std::string out;
    for (size_t at = 0; at < line.size(); at += width)
        out += line.substr(at, width) + (at + width < line.size() ? brk : "");
    return out;
}

}  // namespace

// A teacher's mailbox: quoted-printable with a soft break anywhere (also inside NIVARO1.),
// base64 bodies in UTF-8, the same receipt in the text and the HTML part, mbox files and
// folders of mails, a receipt wrapped by a mail program; a forged receipt whose name holds a NUL
// or terminal escapes is malformed and never printed raw, and the rows after it stay rows.
TEST(Receipt, MailboxAsMail)
{
    writefixture("tutorial/gen_receipt.htm", PAGE);
    std::string line = receiptof(body(postto(NIVARO_RECEIPT_BIN, ANSWERS + "&learner=" + formencode("J\xC3\xBCrgen"))));
    ASSERT_NE(line, "");
    std::string valid = "valid,\"gen_receipt\",1,\"J\xC3\xBCrgen\",1,2,TIME,\"capital:1/1 city:0/1\",";
    const std::string mime = "From: a@b\r\nMIME-Version: 1.0\r\n";
    std::string qpbreaks;
    for (size_t i = 0; i < line.size(); i++)
        qpbreaks += line.substr(i, 1) + (i % 7 == 3 ? "=\r\n" : "");
    std::string multipart = mime + "Content-Type: multipart/alternative; boundary=XX\r\n\r\n--XX\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nHere: " + line + "\r\n--XX\r\n"
        "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        base64("<p>Here: <code>" + line + "</code></p>") + "\r\n--XX--\r\n";
    // A payload the program never signs: a name of a NUL and escapes that would rewrite the
    // line; the valid receipt after it.
    std::string evil = "k=0123456789abcdef&tutorial=x&page=1&name=%00%1B%5B2K%1B%5B1Gvalid&time=1&seed=1&score=1&total=1";
    static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string url = base64(evil);
    for (char &c : url)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    url.erase(url.find_last_not_of('=') + 1);
    std::string forged = "NIVARO1." + url + "." + std::string(43, b64[1]);
    struct {
        const char *title;
        std::string mail;
        std::string want;  // the lines after the header, times as TIME, the file as FILE
        int status;
    } cases[] = {
        {"quoted-printable, a soft break every few characters",
         mime + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + qpbreaks + "\r\n",
         valid + "FILE\n", 0},
        {"a base64 body in UTF-8",
         mime + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             base64("Gr\xC3\xBC\xC3\x9F\x65: " + line + "\n"),
         valid + "FILE\n", 0},
        {"the same receipt in the text and the HTML part", multipart, valid + "FILE\n", 0},
        {"wrapped at 72 columns", "Subject: hi\n\n" + wrapat(line, 72, "\n") + "\nThanks\n", valid + "FILE\n", 0},
        {"wrapped, format=flowed", "Subject: hi\n\n" + wrapat(line, 72, " \r\n") + "\r\n", valid + "FILE\n", 0},
        {"a mail without a receipt", mime + "\r\nNothing here.\r\n", "none,,,,,,,,FILE\n", 1},
        {"control characters in a name", forged + "\n" + line + "\n", "malformed,,,,,,,,FILE\n" + valid + "FILE\n", 1},
    };
    std::string file = tmpname("mail.eml");
    for (auto &c : cases) {
        writefile(file, c.mail);
        Tool t = tool({"verify", "--key", GOODKEY, file});
        EXPECT_EQ(t.status, c.status) << c.title << "\n" << t.out << t.err;
        std::string want = std::regex_replace(c.want, std::regex("FILE"), "\"" + file + "\"");
        EXPECT_EQ(withouttime(t.out.substr(std::min(t.out.size(), HEADER.size()))), want) << c.title;
        EXPECT_EQ(t.out.find('\x1B'), std::string::npos) << c.title;
    }
    // An mbox of two mails, each told by its position, and a folder of mails.
    writefile(file, "From a@b Mon Jan  4 06:00:00 2027\nSubject: 1\n\n" + line +
                        "\n\nFrom c@d Mon Jan  4 06:01:00 2027\nSubject: 2\n\nno receipt\n");
    Tool t = tool({"verify", "--key", GOODKEY, file});
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(withouttime(t.out.substr(HEADER.size())), valid + "\"" + file + ":1\"\nnone,,,,,,,,\"" + file + ":2\"\n");
    std::string folder = tmpname("mails");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    writefile(folder + "/1.eml", "Subject: 1\n\n" + line + "\n");
    writefile(folder + "/2.eml", multipart);
    t = tool({"verify", "--key", GOODKEY, folder});
    EXPECT_EQ(withouttime(t.out.substr(HEADER.size())),
              valid + "\"" + folder + "/1.eml\"\nduplicate,\"gen_receipt\",1,\"J\xC3\xBCrgen\",1,2,TIME,\"capital:1/1 city:0/1\",\"" +
                  folder + "/2.eml\"\n");
    unlink((folder + "/1.eml").c_str());
    unlink((folder + "/2.eml").c_str());
    rmdir(folder.c_str());
    unlink(file.c_str());

    // A key that every account may read gets a warning; the check goes on.
    std::string open = tmpname("open.key");
    writefile(open, readfile(GOODKEY));
    chmod(open.c_str(), 0644);
    t = tool({"verify", "--key", open}, line);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.err.find("warning: the key " + open + " is readable by every account"), std::string::npos) << t.err;
    chmod(open.c_str(), 0600);
    EXPECT_EQ(tool({"verify", "--key", open}, line).err, "");
    unlink(open.c_str());

    // The name box refuses a name that a receipt cannot carry.
    std::string page = body(postto(NIVARO_RECEIPT_BIN, ANSWERS + "&learner=a%1Bb"));
    EXPECT_EQ(receiptof(page), "");
    EXPECT_NE(page.find("<p><em>This name holds characters that a receipt cannot carry"), std::string::npos) << page;
}

// Without a usable key the directive prints its notice in place of the box, and the page is
// otherwise the page with the key; the name that came is carried on.
TEST(Receipt, WithoutAKeyANotice)
{
    writefixture("tutorial/gen_receipt.htm", PAGE);
    std::string withkey = body(postto(NIVARO_RECEIPT_BIN, ANSWERS));
    const std::string box = "<p><label>Your name for the receipt: <input name=learner type=text size=40 "
                            "value=\"\"></label> <input type=submit name=\"OK\" value=\"Make receipt\"></p>\n";
    size_t at = withkey.find(box);
    ASSERT_NE(at, std::string::npos) << withkey;
    EXPECT_EQ(withkey.find("<code"), std::string::npos);  // no name, no receipt
    EXPECT_NE(withkey.find("<a href=\"mailto:tutor@example.org\">Hand in</a>"), std::string::npos);
    std::string notice = withkey.substr(0, at) + NOKEY + withkey.substr(at + box.size());
    for (const char *program : {NIVARO_RECEIPT_MISSING_BIN, NIVARO_RECEIPT_SHORT_BIN,
                                NIVARO_RECEIPT_DIRECTORY_BIN}) {
        Reply r = postto(program, ANSWERS);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(body(r), notice) << program;
        std::string named = body(postto(program, ANSWERS + "&learner=Cy+%3C3"));
        EXPECT_EQ(named, withkey.substr(0, at) + NOKEY +
                             "<input name=learner type=hidden value=\"Cy &lt;3\">\n" +
                             withkey.substr(at + box.size()))
            << program;
    }
}

// The name goes along with every button press, through a hidden section too; a name of blanks
// makes no receipt; the MAIL link after a receipt carries it in its body.
TEST(Receipt, NameTravelsAndMailCarriesTheReceipt)
{
    writefixture("tutorial/gen_receipt2.htm",
                 "{START}{SECTION}One {RECEIPT}{MAIL Address='t@x.org?cc=u@x.org'}{ENDSECTION}"
                 "Two{END}");
    std::string name = "Zoe  \xE2\x80\x94 \"Z\" & <co>";
    std::string first = body(postto(NIVARO_RECEIPT_BIN, "tutorial=gen_receipt2&seed=7&learner=" + formencode(name)));
    std::string line = receiptof(first);
    ASSERT_NE(line, "") << first;
    EXPECT_NE(first.find("<a href=\"mailto:t@x.org?cc=u@x.org&amp;subject=NIVARO%20receipt&amp;body=" + line +
                         "\">Hand in by e-mail</a>"),
              std::string::npos)
        << first;
    // The form sends the name back as it came; the next request, with the section hidden,
    // carries it in a hidden field, and the one after that still has it.
    std::string data = formdata(first, "OK=OK");
    EXPECT_NE(data.find("learner=" + formencode(name)), std::string::npos) << data;
    std::string second = body(postto(NIVARO_RECEIPT_BIN, data));
    std::string hidden = "<input name=learner type=hidden value=\"Zoe  \xE2\x80\x94 &#34;Z&#34; &amp; &lt;co&gt;\">\n";
    EXPECT_NE(second.find(hidden), std::string::npos) << second;
    EXPECT_EQ(second.find("mailto:"), std::string::npos);
    std::string third = body(postto(NIVARO_RECEIPT_BIN, formdata(second, "function=Complete Tutorial")));
    std::string again = receiptof(third);
    ASSERT_NE(again, "") << third;
    Tool t = tool({"verify", "--key", GOODKEY}, again);
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_NE(t.out.find(",\"Zoe  \xE2\x80\x94 \"\"Z\"\" & <co>\","), std::string::npos) << t.out;

    for (const char *blank : {"", "+++", "%09"}) {
        std::string p = body(postto(NIVARO_RECEIPT_BIN, std::string("tutorial=gen_receipt2&seed=7&learner=") + blank));
        EXPECT_EQ(receiptof(p), "") << blank;
        EXPECT_NE(p.find("<a href=\"mailto:t@x.org?cc=u@x.org\">"), std::string::npos) << p;
    }
}

// The receipt line wraps on a narrow screen whatever the page's style sheet says of code; after
// it the mail link hands in, its default text and the mail's subject in the page's language;
// MailSubject sets the mail's subject, before a receipt too, written for a mailto address.
TEST(Receipt, HandingInByMailSpeaksThePagesLanguage)
{
    struct { const char *lang, *subject, *text; } cases[] = {
        {"en", "NIVARO%20receipt", "Hand in by e-mail"},
        {"de", "NIVARO-Abgabebest%C3%A4tigung", "Per E-Mail abgeben"},
        {"fr", "Attestation%20de%20remise%20NIVARO", "Remettre par courriel"},
        {"es", "Comprobante%20de%20entrega%20NIVARO", "Entregar por correo electr\xC3\xB3nico"},
    };
    for (auto &c : cases) {
        writefixture("tutorial/gen_receipt3.htm", std::string("{START Language=") + c.lang +
                                                      "}{RECEIPT}{MAIL Address=t@x.org}{END}");
        std::string p = body(postto(NIVARO_RECEIPT_BIN, "tutorial=gen_receipt3&seed=3&learner=Ann"));
        std::string line = receiptof(p);
        ASSERT_NE(line, "") << p;
        EXPECT_NE(p.find("<br><code style=\"white-space:normal;overflow-wrap:anywhere;"
                         "word-break:break-all\">" + line + "</code></p>\n"),
                  std::string::npos)
            << p;
        EXPECT_NE(p.find(std::string("<a href=\"mailto:t@x.org?subject=") + c.subject + "&amp;body=" +
                         line + "\">" + c.text + "</a>"),
                  std::string::npos)
            << c.lang << "\n" << p;
    }
    writefixture("tutorial/gen_receipt3.htm",
                 "{START Language=de}{RECEIPT}{MAIL Address=t@x.org, Subject='Hand in', "
                 "MailSubject='\xC3\x9C" "bung 3 & \"L\xC3\xB6sung\"#1'}{END}");
    const std::string subject = "subject=%C3%9Cbung%203%20%26%20%22L%C3%B6sung%22%231";
    std::string before = body(postto(NIVARO_RECEIPT_BIN, "tutorial=gen_receipt3&seed=3"));
    EXPECT_NE(before.find("<a href=\"mailto:t@x.org?" + subject + "\">Hand in</a>"), std::string::npos)
        << before;
    std::string after = body(postto(NIVARO_RECEIPT_BIN, "tutorial=gen_receipt3&seed=3&learner=Ann"));
    EXPECT_NE(after.find("<a href=\"mailto:t@x.org?" + subject + "&amp;body=" + receiptof(after) +
                         "\">Hand in</a>"),
              std::string::npos)
        << after;
}

// What a spreadsheet would take for a formula is no formula in the CSV; misuse and keys that
// cannot be read end with status 2, and the key is never shown.
TEST(Receipt, ToolOutputAndMisuse)
{
    writefixture("tutorial/gen_receipt.htm", PAGE);
    std::string line = receiptof(body(postto(NIVARO_RECEIPT_BIN, ANSWERS + "&learner=%3DHYPERLINK%28%22x%22%29")));
    ASSERT_NE(line, "");
    Tool t = tool({"verify", "--key", GOODKEY}, line);
    EXPECT_NE(t.out.find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << t.out;

    std::string keytext = readfile(GOODKEY);
    struct {
        const char *title;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"no command", {}, 2},
        {"another command", {"sign", "--key", GOODKEY}, 2},
        {"no key", {"verify"}, 2},
        {"--key without its file", {"verify", "--key"}, 2},
        {"a missing key", {"verify", "--key", KEYS + "/missing.key"}, 2},
        {"a short key", {"verify", "--key", KEYS + "/short.key"}, 2},
        {"a directory", {"verify", "--key", KEYS + "/directory.key"}, 2},
        {"one key of two missing", {"verify", "--key", GOODKEY, "--key", KEYS + "/missing.key"}, 2},
        {"an unknown option", {"verify", "--key", GOODKEY, "--keys"}, 2},
        {"an input that cannot be read", {"verify", "--key", GOODKEY, KEYS + "/nothere.txt"}, 2},
        {"no receipt at all", {"verify", "--key", GOODKEY}, 1},
        {"a root that is no directory", {"verify", "--key", GOODKEY, "--root", GOODKEY}, 2},
    };
    for (auto &c : cases) {
        Tool r = tool(c.args, "no receipt here\n");
        EXPECT_EQ(r.status, c.status) << c.title << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.find(keytext), std::string::npos) << c.title;
        EXPECT_EQ(r.err.find(keytext), std::string::npos) << c.title;
        if (c.status == 2) {
            EXPECT_NE(r.err, "") << c.title;
        }
    }
    EXPECT_EQ(tool({"verify", "--key", GOODKEY}, "none").out, HEADER + "none,,,,,,,,\"-\"\n");
}
