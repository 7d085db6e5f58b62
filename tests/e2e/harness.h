// harness.h: runs the nivaro program as a web server would (CGI variables, standard input) and
// acts as a browser for multi-request tests: it reads the form a page printed and sends it back.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What one run of the program gave.
struct Reply {
    std::string out;  // every byte written to standard output
    int status;       // exit status, or 128 + signal
};

// The one way the tests run the program as a web server runs a CGI program.
struct Outcome {
    std::string out;   // what was read of standard output
    size_t outsize;    // bytes read of standard output (out keeps them unless keepout is off)
    int status;        // exit status, or 128 + signal
    long maxrsskb;     // peak resident memory of the program, in kilobytes
};

struct RunOptions {
    const char *program = NIVARO_BIN;
    bool keepout = true;            // keep the output in Run::out (otherwise only count it)
    size_t hangupafter = 0;         // close standard output after this many bytes (0: never)
    bool ignoresigpipe = false;     // start the program with SIGPIPE ignored, as some servers do
    bool closeinput = true;         // close standard input once all input was written
    long filesizelimit = -1;        // RLIMIT_FSIZE of the program, in bytes (-1: none)
    bool ignorexfsz = false;        // start the program with SIGXFSZ ignored
    bool unprivileged = false;      // run as nobody when the tests run as root
    bool measure = true;            // measure the peak memory (through the starter)
    // Called once with the program's pid when all input was written; may kill the program.
    std::function<void(pid_t)> whenwritten;
};

Outcome runprogram(const std::vector<std::string> &env, const std::string &input,
               const RunOptions &opt = RunOptions());

// Runs the program with exactly these environment variables ("NAME=value") and this input.
Reply runcgi(const std::vector<std::string> &env, const std::string &input,
             const char *program = NIVARO_BIN);

// A POST of form data with CONTENT_LENGTH and CONTENT_TYPE as a browser sends them.
Reply post(const std::string &body, const std::vector<std::string> &extra = {});
// A GET with this query string.
Reply get(const std::string &query, const std::vector<std::string> &extra = {});

// The body of a response: everything after the content header.
std::string body(const Reply &r);

// Form encoding as browsers write it.
std::string formencode(const std::string &text);

// One form control found in a page.
struct Control {
    std::string tag;    // input, textarea or button
    std::string name;
    std::string value;  // entity-decoded
    std::string type;   // hidden, submit, radio, checkbox, text, textarea
    std::string label;  // a button's content, entity-decoded; empty for the others
};
// A browser's reading of a text box: values of textarea controls have their line breaks as
// line feeds, without the one line feed that may follow the opening tag.
std::vector<Control> controls(const std::string &html);
// The text with every line break (CR LF, CR or LF) as one line feed, as a browser reads a page.
std::string linefeeds(const std::string &text);

// The form data a browser sends for the page: hidden fields and text boxes as printed (or as
// typed in `input`; line breaks of a textarea are sent as CR LF), radio buttons and check boxes chosen in `input` (name -> value), and the
// pressed button, all in page order. `button` is "name=value" of the pressed submit button.
std::string formdata(const std::string &html, const std::string &button,
                     const std::map<std::string, std::string> &input = {});

// Writes a fixture file under the test installation root (for generated pages and scripts).
void writefixture(const std::string &relpath, const std::string &content);

// Whether the spool directory of NIVARO_SPOOLCHECK_BIN holds no file: the program of the
// requests after which a test checks that no spool file outlives its request. No other test's
// request spools there.
bool spoolempty();

// The text of an HTML attribute as the browser reads it: &amp; &lt; &gt; &#34; &quot; decoded.
std::string entitydecode(const std::string &s);
