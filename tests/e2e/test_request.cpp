// End-to-end tests of request intake: methods, content types, the item reader, the field rules,
// the help page and the error page, through the real program.
#include <gtest/gtest.h>

#include "harness.h"

// The expected body when no tutorial is named, compared byte for byte, so each space and line
// break counts. NIVARO_CGI_PATH and NIVARO_HOME must be string literals, since they are joined to
// the text around them at compile time. Tests also use this page as proof that a tutorial field in
// the data was never read.
static const std::string helppage =
    "<html><head><title>NIVARO - Web Authoring System</title></head>\n"
    "<body bgcolor=\"#FFFFD0\"><h1>NIVARO - Web Authoring System</h1>\n"
    "<h2>No tutorial file specified</h2>\n"
    "<p>To run NIVARO use a URL format like:\n"
    "<ul><pre>.." NIVARO_CGI_PATH "?tutorial=example</pre></ul>\n"
    "<p>For more information visit the NIVARO home page at <a href=\"" NIVARO_HOME "\">" NIVARO_HOME
    "</a>\n"
    "<p><hr>\n"
    "<p>NIVARO version 2.0\n"
    "</body></html>\n";

// The message goes in as given, so the caller passes text that is already escaped, such as
// "a&amp;b" for a value a&b.
static std::string errorpage(const std::string &message)
{
    return "<h2>Nivaro error</h2>\n<p>" + message + "\n</body></html>\n";
}

// The body of the page named plain. Getting it shows that the tutorial field was read and that no
// field before or after it raised an error.
static const std::string plain = "<html><body>\nPlain text, no directives.\n</body></html>\n";

// One request and its expected answer. A variable missing from env is a different case from one
// set to nothing: without REQUEST_METHOD the program reads standard input, while "REQUEST_METHOD="
// is refused.
struct Case {
    const char *what;
    std::vector<std::string> env;
    std::string input;
    std::string want;  // the body after the content header
};

// Runs every case even when some fail, since EXPECT does not stop the loop. Error pages count as
// normal answers here, so the exit status must be 0 for them too.
static void runcases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        Reply r = runcgi(c.env, c.input, NIVARO_SPOOLCHECK_BIN);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(body(r), c.want) << c.what;
    }
    // Checked once after the whole table, so a failure here does not tell which case left a file
    // behind.
    EXPECT_TRUE(spoolempty());
}

// Cases that use this without CONTENT_LENGTH rely on the reader's limit of 10000 characters.
static const std::string FORM = "CONTENT_TYPE=application/x-www-form-urlencoded";

// The method is matched by exact case, and the content type is checked for GET as well as POST. A
// GET takes its fields from the query string alone: were CONTENT_LENGTH=3 applied, only "tut"
// would be left of tutorial=plain.
TEST(Request, MethodsAndContentTypes)
{
    const std::string methoderror =
        errorpage("This script should be referenced with a METHOD of POST or GET.");
    // A refused content type is echoed on a line of its own ahead of the error page, hence the
    // text put before errorpage in those two cases.
    runcases({
        {"no fields: help page", {"REQUEST_METHOD=POST", FORM}, "", helppage},
        {"GET without query string", {"REQUEST_METHOD=GET"}, "", helppage},
        {"GET with empty query string", {"REQUEST_METHOD=GET", "QUERY_STRING="}, "", helppage},
        {"GET of a page", {"REQUEST_METHOD=GET", "QUERY_STRING=tutorial=plain"}, "", plain},
        {"GET ignores CONTENT_LENGTH",
         {"REQUEST_METHOD=GET", "QUERY_STRING=tutorial=plain", "CONTENT_LENGTH=3"}, "", plain},
        {"HEAD", {"REQUEST_METHOD=HEAD"}, "", methoderror},
        {"lower-case get", {"REQUEST_METHOD=get"}, "", methoderror},
        {"empty method", {"REQUEST_METHOD="}, "", methoderror},
        {"unset method reads standard input", {}, "tutorial=plain", plain},
        {"empty content type", {"REQUEST_METHOD=POST", "CONTENT_TYPE="}, "tutorial=plain", plain},
        {"content type with charset",
         {"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded; charset=UTF-8"},
         "tutorial=plain",
         "CONTENT_TYPE='application/x-www-form-urlencoded; charset=UTF-8'\n" +
             errorpage("This script can only be used to decode form results")},
        {"content type is escaped",
         {"REQUEST_METHOD=GET", "QUERY_STRING=tutorial=plain", "CONTENT_TYPE=\"><x-inj a='1'>"}, "",
         "CONTENT_TYPE='&#34;&gt;&lt;x-inj a='1'&gt;'\n" +
             errorpage("This script can only be used to decode form results")},
    });
}

// Data is split at each raw &, then decoded, then split at the first = after a skipped leading
// one. So x=a%26b stays one item with the value a&b, while x%3Da%3Db decodes to x=a=b and gives
// the name x and the value a=b.
TEST(Request, ItemReader)
{
    // In the second case OK=1& takes 5 characters and tutorial=plain& 15, so a length of 24 leaves
    // 4 for the last item: xy=2. An empty item stops the reading, which is why pageno=x= after &&
    // has no effect and a leading & gives the help page.
    runcases({
        {"CONTENT_LENGTH cuts the data", {"REQUEST_METHOD=POST", FORM, "CONTENT_LENGTH=7"},
         "a=1&b=22", errorpage("Unknown form field <code>a = 1</code>")},
        {"CONTENT_LENGTH cuts the last item", {"REQUEST_METHOD=POST", FORM, "CONTENT_LENGTH=24"},
         "OK=1&tutorial=plain&xy=22", errorpage("Unknown form field <code>xy = 2</code>")},
        {"long CONTENT_LENGTH stops at the end of input",
         {"REQUEST_METHOD=POST", FORM, "CONTENT_LENGTH=100"}, "tutorial=plain", plain},
        {"negative CONTENT_LENGTH reads nothing",
         {"REQUEST_METHOD=POST", FORM, "CONTENT_LENGTH=-1"}, "tutorial=plain", helppage},
        {"huge CONTENT_LENGTH", {"REQUEST_METHOD=POST", FORM, "CONTENT_LENGTH=99999999999999"},
         "tutorial=plain", plain},
        {"empty item ends the data", {"REQUEST_METHOD=POST", FORM}, "tutorial=plain&&pageno=x=",
         plain},
        {"leading & delivers nothing", {"REQUEST_METHOD=POST", FORM}, "&tutorial=plain", helppage},
        {"CR LF after the last field", {"REQUEST_METHOD=POST", FORM}, "tutorial=plain\r\n", plain},
        {"encoded & does not separate", {"REQUEST_METHOD=POST", FORM}, "x=a%26b",
         errorpage("Unknown form field <code>x = a&amp;b</code>")},
        {"encoded = separates", {"REQUEST_METHOD=POST", FORM}, "x%3Da%3Db",
         errorpage("Unknown form field <code>x = a=b</code>")},
        {"leading = skipped", {"REQUEST_METHOD=POST", FORM}, "=tutorial=plain", plain},
        {"a==b", {"REQUEST_METHOD=POST", FORM}, "a==b",
         errorpage("Unknown form field <code>a = =b</code>")},
        {"lone =", {"REQUEST_METHOD=POST", FORM}, "=", errorpage("Found NULL form field name")},
        {"encoded lone =", {"REQUEST_METHOD=POST", FORM}, "%3D",
         errorpage("Found NULL form field name")},
        {"%00 first", {"REQUEST_METHOD=POST", FORM}, "%00tutorial=plain",
         errorpage("Found NULL form field name")},
        {"name without value", {"REQUEST_METHOD=POST", FORM}, "zz",
         errorpage("Unknown form field <code>zz = </code>")},
        {"unknown field is escaped", {"REQUEST_METHOD=POST", FORM},
         formencode("\"><x-inj>") + "=" + formencode("\"><x-inj a='1'>"),
         errorpage("Unknown form field <code>&#34;&gt;&lt;x-inj&gt; = "
                   "&#34;&gt;&lt;x-inj a='1'&gt;</code>")},
        {"fields after an error are not read", {"REQUEST_METHOD=POST", FORM},
         "bad=1&tutorial=plain", errorpage("Unknown form field <code>bad = 1</code>")},
    });
}

// This limit applies only when CONTENT_LENGTH is absent; "OK=" and 9997 letters use it up exactly.
TEST(Request, WithoutContentLengthAtMost10000Characters)
{
    // The tutorial field is the 10001st character onwards: never read.
    std::string data = "OK=" + std::string(9997, 'x') + "&tutorial=plain";
    Reply r = runcgi({"REQUEST_METHOD=POST", FORM}, data);
    EXPECT_EQ(body(r), helppage);
    // Here 3 + 9980 characters and the 15 of "&tutorial=plain" make 9998, just inside the limit.
    data = "OK=" + std::string(9980, 'x') + "&tutorial=plain";
    EXPECT_EQ(body(runcgi({"REQUEST_METHOD=POST", FORM}, data)), plain);
}

TEST(Request, LongItemKeepsItsStartAndDropsTheRest)
{
    // A note item longer than the 524,287 characters an item keeps is cut; the rest of the item
    // is dropped instead of turning into fields of its own, and the next field still counts.
    std::string note = "notes01=" + std::string(600000, 'a');
    Reply r = post(note + "&tutorial=plain");
    // Had the dropped letters become an item, they would be an unknown field and give the error
    // page.
    EXPECT_EQ(body(r), plain);
    // So is one whose rest would read as fields.
    r = post("OK=" + std::string(524284, 'b') + "tutorial=three&tutorial=plain");
    // "OK=" and 524,284 letters fill the item, so the cut falls right before tutorial=three, which
    // would pass as a field by itself.
    EXPECT_EQ(body(r), plain);
    // An item of exactly 524,287 characters followed by its '&' loses nothing.
    std::string exact = "OK=" + std::string(524284, 'b');
    // Guards the boundary: a reader that skipped to the next & after every full item would swallow
    // the tutorial field and show the help page.
    EXPECT_EQ(body(post(exact + "&tutorial=plain")), plain);
}

TEST(Request, LongValuesOfOtherFieldsKeepTheirStart)
{
    // A value other than a note keeps its first 4095 bytes, whole characters: an unknown field
    // shows what was kept.
    std::string value = std::string(4094, 'v') + "\xC3\xA9" + std::string(100, 'w');
    // The limit counts decoded bytes. The two-byte character would end at byte 4096, so it is
    // dropped whole and 4094 bytes remain.
    std::string b = body(post("xyz=" + formencode(value)));
    EXPECT_EQ(b, errorpage("Unknown form field <code>xyz = " + std::string(4094, 'v') + "</code>"));
    value = std::string(4093, 'v') + "\xC3\xA9" + std::string(100, 'w');
    // One letter fewer and the same character ends at byte 4095, so it is kept.
    b = body(post("xyz=" + formencode(value)));
    EXPECT_EQ(b, errorpage("Unknown form field <code>xyz = " + value.substr(0, 4095) + "</code>"));
}

// An unknown function value is an error, but section and note fields with odd numbers or states,
// and a pageno that is no number, are accepted and leave the page unchanged.
TEST(Request, FieldRules)
{
    runcases({
        {"function Send Answers", {"REQUEST_METHOD=POST", FORM},
         "function=Send+Answers&function=Send+Answer&tutorial=plain", plain},
        {"function Next", {"REQUEST_METHOD=POST", FORM}, "function=Next",
         errorpage("unknown function value 'Next'")},
        {"function value escaped", {"REQUEST_METHOD=POST", FORM}, "function=%3Cb%3E",
         errorpage("unknown function value '&lt;b&gt;'")},
        {"OK accepted", {"REQUEST_METHOD=POST", FORM}, "OK=Next&tutorial=plain", plain},
        {"section and note fields", {"REQUEST_METHOD=POST", FORM},
         "section3=start&section3=done&section3=started&section100=start&section=start"
         "&section-1=done&notes05=&notes100=x&notes=y&seed=12&pageno=abc&sectionno=-1"
         "&tutorial=plain",
         plain},
        {"Complete Tutorial adds the credit line", {"REQUEST_METHOD=POST", FORM},
         "tutorial=plain&function=Complete+Tutorial",
         plain + "<P><P><sub>Tutorial built with <a href=\"" NIVARO_HOME
                 "\">NIVARO</a>: interactive tutorials for the web</sub>\n"},
    });
}

TEST(Request, BrowserFlagsAndExitStatus)
{
    // The program ends with status 0 after an error in the middle of the data too.
    Reply r = post("tutorial=plain&xyz=1", {"HTTP_USER_AGENT=Mozilla/3.0 (compatible; MSIE 3.0)"});
    EXPECT_EQ(r.status, 0);
    // The whole body is the error page, so nothing of the page already named by the tutorial field
    // was printed before the later field failed.
    EXPECT_EQ(body(r), errorpage("Unknown form field <code>xyz = 1</code>"));
}

TEST(Request, SpoolFileThatCannotBeCreated)
{
    Reply r = runcgi({"REQUEST_METHOD=GET", "QUERY_STRING=tutorial=plain"}, "", NIVARO_NOTMP_BIN);
    EXPECT_EQ(r.status, 0);
    std::string b = body(r);
    // Start and end are matched separately because the directory in the file name is not fixed
    // here; rfind from position 0 tests for a prefix.
    EXPECT_EQ(b.rfind("<h2>Nivaro error</h2>\n<p>could not create temporary file '", 0), 0u) << b;
    EXPECT_NE(b.find("/tmXXXXXX'\n</body></html>\n"), std::string::npos) << b;
}
