// launch.cpp: the tool's endpoints. The login answers with the redirect to the platform, the
// state and nonce signed with the tool's key (no cookie, nothing kept but the nonce once used);
// the launch checks the platform's id_token and renders the page it names, with a signed
// context in the hidden field lticontext that every later request of the page brings back and
// that is checked each time; the hand-in posts the page's score to the line item (AGS); a deep
// linking request shows the tutorial's pages and returns the pick as a signed response.
#include <dirent.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lti.h"
#include "../marking/marking.h"
#include "../pages/pages.h"
#include "../request/request.h"

// The claim and scope names of LTI 1.3 and its services, exactly as a platform writes them: all
// of them lie under this one address of the standard's owner.
#define LTI_NAMES "https://purl.imsglobal.org/spec/"
// A prefix, not a whole name: claim(), claimobject() and ltipick append the member to it, such as
// version or message_type. The constants below are complete names and are used as they stand.
static const char CLAIM[] = LTI_NAMES "lti/claim/";
static const char AGS_ENDPOINT[] = LTI_NAMES "lti-ags/claim/endpoint";
static const char SCORE_SCOPE[] = LTI_NAMES "lti-ags/scope/score";
static const char DL_SETTINGS[] = LTI_NAMES "lti-dl/claim/deep_linking_settings";
static const char DL_ITEMS[] = LTI_NAMES "lti-dl/claim/content_items";
static const char DL_DATA[] = LTI_NAMES "lti-dl/claim/data";
// The score a deep link's gradebook column is made with; the platform scales every score that
// is posted to it (scoreGiven of scoreMaximum) to this.
enum { COLUMN_POINTS = 100 };

// Holds 8192 bytes. ltilogin refuses any redirect of 8192 characters or more before copying, so an
// address in here is never a cut one.
char ltilocation[URL_SIZE * 4];
const char *lticontenttype = "text/html; charset=utf-8";

// The launch of the page being rendered: what its checked context says. Written only here.
struct Launch {
    // A copy, since the Registration that startlaunched gets lives on ltilaunch's stack, while
    // postscore needs the client id and token address during rendering.
    Registration reg;
    char deployment[CLAIM_SIZE];
    char sub[CLAIM_SIZE];
    // Empty when no score can be posted; canscore is derived from that on both ways in,
    // startlaunched and ltipage.
    char lineitem[URL_SIZE];
    int canscore;         // the line item and the score scope came with the launch
    // Must be filled before renderlaunched, whose form hook prints it. A launch signs a new one; a
    // later request passes on the token it brought, so the expiry set at the launch is not
    // extended by use.
    GrowText context;     // the signed context, printed into the page's form
    char *field;          // the field lticontext as the request brought it
    // Set by the first call of printhandin, so that a page which reaches the hook twice neither
    // shows two buttons nor posts the score twice.
    int handinshown;
};
static Launch launch;

// The attribute lets the compiler check the arguments against the format: the format is parameter
// 3 and its values start at 4.
static void refuse(Refusal *r, int status, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
static void refuse(Refusal *r, int status, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // A message longer than the field is cut to fit, which matters because some callers put a
    // reason from elsewhere into it.
    vsnprintf(r->message, sizeof r->message, fmt, ap);
    va_end(ap);
    // A nonzero status is what marks the request as refused; ltilaunch tests it between its stages
    // to decide whether to go on.
    r->status = status;
}

// Gives "" for a missing claim, so callers compare without a null check. The text belongs to the
// claims object and must not be used after its json_decref.
static const char *claim(json_t *claims, const char *name)
{
    char full[256];
    snprintf(full, sizeof full, "%s%s", CLAIM, name);
    return jsonstr(claims, full);
}

// The reference is borrowed from claims: null when the claim is missing, and not to be released by
// the caller.
static json_t *claimobject(json_t *claims, const char *name)
{
    char full[256];
    snprintf(full, sizeof full, "%s%s", CLAIM, name);
    return json_object_get(claims, full);
}

static EVP_PKEY *ownkey(void)
{
    // Read once and then shared by the whole process, so callers must not free it, unlike the key
    // from platformkey. A failed read is not remembered: the next call tries again.
    static EVP_PKEY *key;
    if (!key)
        key = readtoolkey(ltikeyfile);
    return key;
}

static void addencoded(GrowText *t, const char *name, const char *value)
{
    // No separator goes before the first pair, whether the text is still empty (a form body) or
    // ends in '?' (a URL). So an empty body becomes grant_type=..., and the next pair starts with
    // &. The length is tested first because an empty text has no last character.
    if (t->len > 0 && t->text[t->len - 1] != '?')
        growputs(t, "&");
    growputs(t, name);
    growputs(t, "=");
    // Form encoding as URLencode does it; a value of a URL as much as of a form.
    growencoded(t, value);
}

// A signed token of the tool's own (state, context, deep linking context): checked with the
// tool's key, of the use it was made for, not expired. Null and the refusal otherwise.
static json_t *owntoken(const char *token, const char *use, Refusal *r, int status,
                        const char *what)
{
    const char *why = "";
    // An empty token is not parsed at all; it gets its own reason just below instead of the one
    // verifytoken would give.
    json_t *claims = *token ? verifytoken(token, ownkey(), &why) : NULL;
    if (!*token)
        why = "it is missing";
    // State, page context and deep linking context are all signed with the same key, so the
    // signature alone cannot tell them apart. Without this test a login's state would pass as a
    // page's context.
    if (claims && strcmp(jsonstr(claims, "use"), use) != 0) {
        why = "it is not one for this use";
        json_decref(claims);
        claims = NULL;
    }
    // A token without exp reads as 0 here and so counts as expired. One whose exp equals the
    // current second still passes.
    if (claims && json_integer_value(json_object_get(claims, "exp")) < (json_int_t)time(NULL)) {
        why = "it has expired";
        json_decref(claims);
        claims = NULL;
    }
    if (!claims)
        refuse(r, status, "The %s was refused: %s.", what, why);
    // The caller owns the claims returned and must json_decref them.
    return claims;
}

void ltijwks(Refusal *r)
{
    EVP_PKEY *key = ownkey();
    if (!key) {
        refuse(r, 500, "The tool's key is not set up on this server.");
        return;
    }
    GrowText t = {NULL, 0, 0};
    toolkeyset(key, &t);
    fputs(t.text, pageout);
    growfree(&t);
    // Changed only after the key set is written, so a refusal above keeps the HTML type for its
    // page.
    lticontenttype = "application/json";
}

void ltilogin(json_t *form, Refusal *r)
{
    // Both point into form, which must outlive their use in the redirect below.
    const char *iss = jsonstr(form, "iss"), *hint = jsonstr(form, "login_hint");
    Registration reg;
    if (!ownkey()) {
        refuse(r, 500, "The tool's key is not set up on this server.");
        return;
    }
    if (!*iss || !*hint) {
        refuse(r, 400, "A login needs the platform (iss) and the learner (login_hint).");
        return;
    }
    // The client id may be missing from the login, in which case the issuer alone selects the
    // registration. From here on reg.clientid is used and not the form's value.
    if (!findregistration(iss, jsonstr(form, "client_id"), &reg)) {
        refuse(r, 400, "This tool is not registered with that platform.");
        return;
    }
    GrowText nonce = {NULL, 0, 0}, state = {NULL, 0, 0}, url = {NULL, 0, 0};
    randomtext(&nonce, 24);
    time_t now = time(NULL);
    json_t *claims = json_pack("{s:s, s:s, s:s, s:s, s:I, s:I}", "use", "state", "iss", reg.issuer,
                               "aud", reg.clientid, "nonce", nonce.text, "iat", (json_int_t)now,
                               "exp", (json_int_t)(now + ltistateseconds));
    signtoken(ownkey(), claims, &state);
    json_decref(claims);
    growputs(&url, reg.loginurl);
    growputs(&url, strchr(reg.loginurl, '?') ? "&" : "?");
    addencoded(&url, "scope", "openid");
    addencoded(&url, "response_type", "id_token");
    addencoded(&url, "response_mode", "form_post");
    addencoded(&url, "prompt", "none");
    addencoded(&url, "client_id", reg.clientid);
    // The same registered address with lti=launch, so the platform's answer is posted to the
    // launch endpoint.
    std::string redirect = std::string(reg.toolurl) + "?lti=launch";
    addencoded(&url, "redirect_uri", redirect.c_str());
    addencoded(&url, "login_hint", hint);
    // The message hint is optional in a login and is passed back unchanged only when the platform
    // sent one.
    if (*jsonstr(form, "lti_message_hint"))
        addencoded(&url, "lti_message_hint", jsonstr(form, "lti_message_hint"));
    addencoded(&url, "state", state.text);
    addencoded(&url, "nonce", nonce.text);
    // The test leaves room for the ending null: 8191 characters fit, 8192 are refused. A cut
    // address would lose the state or nonce, which stand at its end.
    if (url.len >= sizeof ltilocation) {
        refuse(r, 400, "The login's hints are too long.");
    } else {
        snprintf(ltilocation, sizeof ltilocation, "%s", url.text);
        fputs("<!DOCTYPE html>\n<html><head><title>Login</title></head><body><p><a href=\"", pageout);
        // The address contains & and stands in an attribute, so it is escaped here, while
        // ltilocation holds it raw for the header. The link serves a browser that does not follow
        // the redirect.
        HTMLescape(pageout, url.text);
        fputs("\">Continue to the platform</a></p></body></html>\n", pageout);
    }
    growfree(&nonce);
    growfree(&state);
    growfree(&url);
}

// Whether the token is meant for this client: its aud names it (alone, or with azp naming it).
static int forclient(json_t *claims, const char *clientid)
{
    json_t *aud = json_object_get(claims, "aud");
    const char *azp = jsonstr(claims, "azp");
    // An azp naming another client settles the matter, even if aud names this one.
    if (*azp && strcmp(azp, clientid) != 0)
        return 0;
    if (json_is_string(aud))
        return strcmp(json_string_value(aud), clientid) == 0;
    size_t i;
    json_t *v;
    int found = 0;
    // When aud is missing or no array, the loop runs zero times and found stays 0, which refuses
    // the token.
    json_array_foreach(aud, i, v) {
        if (json_is_string(v) && strcmp(json_string_value(v), clientid) == 0)
            found = 1;
    }
    // For client a, an aud of [a] passes, while [a, b] passes only with azp set; the test above
    // has already made sure that azp is then a.
    return found && (json_array_size(aud) == 1 || *azp);
}

// The page a launch names: its custom parameter tutorial, or the tutorial of its target link.
static std::string launchedpage(json_t *claims)
{
    // The custom parameter wins over the link's query; ltipick writes the page name into both when
    // it makes a link.
    const char *custom = jsonstr(claimobject(claims, "custom"), "tutorial");
    if (*custom)
        return custom;
    std::string target = claim(claims, "target_link_uri");
    size_t q = target.find('?');
    if (q == std::string::npos)
        return "";
    // The added & lets one search find the parameter at the first place as well, and keeps a name
    // like mytutorial from matching. From x=1&tutorial=a&y=2 the text after the 10 characters of
    // &tutorial= is a&y=2, cut to a.
    std::string query = "&" + target.substr(q + 1);
    size_t at = query.find("&tutorial=");
    if (at == std::string::npos)
        return "";
    std::string value = query.substr(at + 10);
    value = value.substr(0, value.find('&'));
    // URLdecode works in place on a null-terminated buffer, hence the writable copy. The returned
    // string is built from it up to the first null, so an encoded null in the value ends the name
    // there.
    std::vector<char> buf(value.begin(), value.end());
    buf.push_back('\0');
    URLdecode(buf.data());
    return buf.data();
}

// The learner's name as the platform gives it.
static std::string learnername(json_t *claims)
{
    std::string name = jsonstr(claims, "name");
    // The full name is preferred; otherwise it is put together from its parts, with the space
    // added only when there is a given name before the family name.
    if (name.empty()) {
        name = jsonstr(claims, "given_name");
        const char *family = jsonstr(claims, "family_name");
        if (*family)
            name += (name.empty() ? "" : " ") + std::string(family);
    }
    // At most VALUE_MAX bytes are kept, with textcut choosing where within that limit the text
    // ends.
    return name.substr(0, textcut(name.c_str(), std::min(name.size(), (size_t)VALUE_MAX)));
}

static void printcontextfield(void)
{
    fputs("<input name=lticontext type=hidden value=\"", pageout);
    HTMLescape(pageout, launch.context.text);
    fputs("\">", pageout);
}

// Declared early because renderlaunched installs it as a hook, while its body needs postscore
// further down.
static void printhandin(void);

// Renders the launched page through the program's page code.
static void renderlaunched(void)
{
    // The hooks must be in place before the page is printed, since the page code calls back
    // through them for the hidden field and the hand-in.
    hooks.launchform = printcontextfield;
    hooks.launchhandin = printhandin;
    // Sends the headers with status 200, so no refusal is possible after this. Callers must have
    // finished every check before they call renderlaunched.
    streampage();
    printHTMLtutorial(req.tutorialname);
}

// The pages of the tutorial folder (and its sub-folders), as the program names them: a .htm
// page without its ending.
static std::vector<std::string> tutorialpages(void)
{
    std::vector<std::string> pages;
    std::string base = std::string(installroot) + "/tutorial";
    std::vector<std::string> dirs = {""};
    // The list grows while it is walked: the empty entry is the tutorial folder itself, and its
    // sub-folders are appended as they are found. An index is used because push_back may move the
    // elements. At most 100 folders are read, the first included.
    for (size_t k = 0; k < dirs.size() && k < 100; k++) {
        DIR *d = opendir((base + "/" + dirs[k]).c_str());
        if (!d)
            continue;
        struct dirent *e;
        while ((e = readdir(d)) != NULL) {
            std::string name = e->d_name;
            // Leaves out hidden entries, the folder's own . and .. and any name with two dots in a
            // row.
            if (name[0] == '.' || name.find("..") != std::string::npos)
                continue;
            std::string rel = dirs[k].empty() ? name : dirs[k] + "/" + name;
            struct stat st;
            if (stat((base + "/" + rel).c_str(), &st) != 0)
                continue;
            // Folders are added only while the top folder is read, so the search goes one level
            // deep.
            if (S_ISDIR(st.st_mode) && dirs[k].empty()) {
                dirs.push_back(rel);
            } else if (S_ISREG(st.st_mode) && rel.size() < NAME_SIZE && name.find('.') == name.rfind('.')) {
                // The condition above admits names with at most one dot, so a.b.htm is passed
                // over. limits.htm in folder sub is listed as sub/limits, while a .html page keeps
                // its ending. The size tests drop files that are nothing but an ending.
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0)
                    pages.push_back(rel.substr(0, rel.size() - 4));
                else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
                    pages.push_back(rel);
            }
        }
        closedir(d);
    }
    // readdir gives no fixed order; sorting keeps the list the same between requests and decides
    // which page is preselected.
    std::sort(pages.begin(), pages.end());
    return pages;
}

static void deeplinkpage(json_t *claims, const Registration *reg, Refusal *r)
{
    json_t *settings = json_object_get(claims, DL_SETTINGS);
    const char *ret = jsonstr(settings, "deep_link_return_url");
    if (!*ret) {
        refuse(r, 400, "The deep linking request has no return address.");
        return;
    }
    json_t *types = json_object_get(settings, "accept_types");
    // A request that does not say what it accepts is taken as accepting links; one that does must
    // name ltiResourceLink.
    int takes = !types;
    size_t i;
    json_t *v;
    json_array_foreach(types, i, v) {
        if (json_is_string(v) && strcmp(json_string_value(v), "ltiResourceLink") == 0)
            takes = 1;
    }
    if (!takes) {
        refuse(r, 400, "The platform takes no links to tutorial pages here.");
        return;
    }
    time_t now = time(NULL);
    // Carries the return address and deployment through the browser under the tool's signature, so
    // that ltipick can answer the platform without anything having been stored. The strings are
    // copied into ctx.
    json_t *ctx = json_pack("{s:s, s:s, s:s, s:s, s:s, s:I}", "use", "deeplink", "iss", reg->issuer,
                            "aud", reg->clientid, "deployment_id", claim(claims, "deployment_id"),
                            "return_url", ret, "exp", (json_int_t)(now + lticontextseconds));
    const char *data = jsonstr(settings, "data");
    // Optional text of the platform's own, kept so that the response can bring it back unchanged.
    if (*data)
        json_object_set_new(ctx, "data", json_string(data));
    GrowText token = {NULL, 0, 0};
    signtoken(ownkey(), ctx, &token);
    json_decref(ctx);
    FILE *out = pageout;
    fputs("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
          "<title>Choose a tutorial page</title></head>\n<body>\n<h1>Choose a tutorial page</h1>\n",
          out);
    fprintf(out, "<form method=POST action=\"%s?lti=pick\">\n", cgipath);
    fputs("<input name=dlcontext type=hidden value=\"", out);
    HTMLescape(out, token.text);
    fputs("\">\n<ul>\n", out);
    std::vector<std::string> pages = tutorialpages();
    for (size_t k = 0; k < pages.size(); k++) {
        fputs("<li><label><input type=radio name=page value=\"", out);
        HTMLescape(out, pages[k].c_str());
        // The first page is preselected, so that submitting without a choice still names a page.
        fputs(k == 0 ? "\" checked> " : "\"> ", out);
        HTMLescape(out, pages[k].c_str());
        fputs("</label></li>\n", out);
    }
    fputs("</ul>\n<p><input type=submit value=\"Add to the course\"></p>\n</form>\n</body></html>\n",
          out);
    growfree(&token);
}

// Signs the context of a launched page and renders it.
static void startlaunched(json_t *claims, const Registration *reg, const std::string &pagename)
{
    time_t now = time(NULL);
    std::string name = learnername(claims);
    json_t *ctx = json_pack("{s:s, s:s, s:s, s:s, s:s, s:s, s:s, s:I}", "use", "context", "iss",
                            reg->issuer, "aud", reg->clientid, "deployment_id",
                            claim(claims, "deployment_id"), "sub", jsonstr(claims, "sub"),
                            "name", name.c_str(), "tutorial", pagename.c_str(), "exp",
                            (json_int_t)(now + lticontextseconds));
    json_t *ags = json_object_get(claims, AGS_ENDPOINT);
    const char *lineitem = jsonstr(ags, "lineitem");
    int scores = 0;
    size_t i;
    json_t *v;
    // The line item alone does not allow posting: the launch must also list the score scope among
    // those granted.
    json_array_foreach(json_object_get(ags, "scope"), i, v) {
        if (json_is_string(v) && strcmp(json_string_value(v), SCORE_SCOPE) == 0)
            scores = 1;
    }
    // Put into the context only with the scope granted, because ltipage has no scope to look at
    // and takes the presence of a line item as leave to post.
    if (*lineitem && scores && strlen(lineitem) < URL_SIZE)
        json_object_set_new(ctx, "lineitem", json_string(lineitem));
    // signtoken appends, so the length is set back first to make the token the whole text.
    launch.context.len = 0;
    signtoken(ownkey(), ctx, &launch.context);
    json_decref(ctx);
    launch.reg = *reg;
    snprintf(launch.sub, sizeof launch.sub, "%s", jsonstr(claims, "sub"));
    snprintf(launch.lineitem, sizeof launch.lineitem, "%s", scores ? lineitem : "");
    launch.canscore = *launch.lineitem != '\0';
    // The page is handed to the page code as if a form had brought it, since renderlaunched takes
    // its name from req.tutorialname.
    setformfield("tutorial", pagename.c_str());
    if (!name.empty())
        setformfield("learner", name.c_str());
    renderlaunched();
}

void ltilaunch(json_t *form, Refusal *r)
{
    if (!ownkey()) {
        refuse(r, 500, "The tool's key is not set up on this server.");
        return;
    }
    // The state comes first: its signed issuer and client id select the registration, and so the
    // key, by which the id_token is then judged. The id_token's own claims have no say in that
    // choice.
    json_t *state = owntoken(jsonstr(form, "state"), "state", r, 400, "launch's state");
    if (!state)
        return;
    Registration reg;
    json_t *claims = NULL;
    const char *token = jsonstr(form, "id_token");
    const char *why = "";
    time_t now = time(NULL);
    if (!findregistration(jsonstr(state, "iss"), jsonstr(state, "aud"), &reg)) {
        refuse(r, 400, "The launch's platform is not registered with this tool.");
    } else if (!*token) {
        refuse(r, 400, "The launch brought no id_token.");
    } else {
        // The head is read before any signature is checked, so it serves only to refuse other
        // algorithms and to look up the key by its kid.
        json_t *head = tokenhead(token);
        EVP_PKEY *key = NULL;
        if (!head)
            why = "the token is malformed";
        else if (strcmp(jsonstr(head, "alg"), "RS256") != 0)
            why = "the token is not signed with RS256";
        else
            key = platformkey(&reg, jsonstr(head, "kid"), &why);
        json_decref(head);
        if (key) {
            claims = verifytoken(token, key, &why);
            // This key is owned here and released at once; the claims do not depend on it.
            EVP_PKEY_free(key);
        }
        if (!claims)
            refuse(r, 401, "The launch was refused: %s.", why);
    }
    if (claims) {
        // Both are borrowed from claims. They must be real integers: a missing or textual exp or
        // iat is refused rather than read as 0.
        json_t *exp = json_object_get(claims, "exp"), *iat = json_object_get(claims, "iat");
        // The first check that fails decides the message. Expiry gets no allowance, but iat may
        // lie 60 seconds ahead: with now at 1000, 1060 passes and 1061 does not. Comparing the
        // nonce with the state's ties the token to the login that began here. A missing sub is
        // refused for a resource link launch only, as a deep linking request has no learner to
        // score.
        if (strcmp(jsonstr(claims, "iss"), reg.issuer) != 0)
            refuse(r, 401, "The launch was refused: it comes from another platform.");
        else if (!forclient(claims, reg.clientid))
            refuse(r, 401, "The launch was refused: it is meant for another tool.");
        else if (!json_is_integer(exp) || json_integer_value(exp) < (json_int_t)now)
            refuse(r, 401, "The launch was refused: its token has expired.");
        else if (!json_is_integer(iat) || json_integer_value(iat) > (json_int_t)now + CLOCK_SKEW)
            refuse(r, 401, "The launch was refused: its token was issued in the future.");
        else if (strcmp(jsonstr(claims, "nonce"), jsonstr(state, "nonce")) != 0)
            refuse(r, 401, "The launch was refused: its token belongs to another login.");
        else if (!hasdeployment(&reg, claim(claims, "deployment_id")))
            refuse(r, 401, "The launch was refused: its deployment is not registered with this tool.");
        else if (strcmp(claim(claims, "version"), "1.3.0") != 0)
            refuse(r, 400, "The launch was refused: it is not of LTI version 1.3.0.");
        else if (strcmp(claim(claims, "message_type"), "LtiResourceLinkRequest") != 0 &&
                 strcmp(claim(claims, "message_type"), "LtiDeepLinkingRequest") != 0)
            refuse(r, 400, "The launch was refused: this tool takes no message of that type.");
        else if (!*jsonstr(claims, "sub") && strcmp(claim(claims, "message_type"), "LtiResourceLinkRequest") == 0)
            refuse(r, 400, "The launch was refused: it names no learner.");
    }
    // The nonce is spent only after all checks have passed, so a refused token does not use it up,
    // and before rendering, after which a refusal could no longer be sent.
    if (claims && !r->status) {
        // Sending the same launch again, for instance by reloading, gives 0 here and is refused;
        // the page's own later requests go through ltipage and spend no nonce.
        int fresh = usenonce(jsonstr(claims, "nonce"));
        if (fresh == 0)
            refuse(r, 400, "The launch was refused: it was taken before.");
        else if (fresh < 0)
            refuse(r, 500, "The tool's cache folder cannot be written.");
    }
    // Tested again because the nonce step may have refused the launch.
    if (claims && !r->status) {
        if (strcmp(claim(claims, "message_type"), "LtiDeepLinkingRequest") == 0) {
            deeplinkpage(claims, &reg, r);
        } else {
            std::string pagename = launchedpage(claims);
            // A name too long for its field is refused rather than cut, as a cut name could be
            // that of another page.
            if (pagename.empty() || pagename.size() >= NAME_SIZE)
                refuse(r, 400, "The launch names no tutorial page.");
            else
                startlaunched(claims, &reg, pagename);
        }
    }
    json_decref(claims);
    json_decref(state);
}

void ltipick(json_t *form, Refusal *r)
{
    json_t *ctx = owntoken(jsonstr(form, "dlcontext"), "deeplink", r, 400, "deep linking request");
    if (!ctx)
        return;
    Registration reg;
    const char *pick = jsonstr(form, "page");
    // The folder is read again and the pick must equal one of its names exactly, so a posted value
    // that was not on offer, or a page removed since, is refused.
    std::vector<std::string> pages = tutorialpages();
    if (!findregistration(jsonstr(ctx, "iss"), jsonstr(ctx, "aud"), &reg)) {
        refuse(r, 400, "The platform is no longer registered with this tool.");
    } else if (std::find(pages.begin(), pages.end(), pick) == pages.end()) {
        refuse(r, 400, "There is no such tutorial page.");
    } else {
        time_t now = time(NULL);
        GrowText nonce = {NULL, 0, 0}, token = {NULL, 0, 0}, url = {NULL, 0, 0};
        randomtext(&nonce, 24);
        growputs(&url, reg.toolurl);
        growputs(&url, "?");
        // The ? just added keeps addencoded from putting an & first. launchedpage decodes this
        // same parameter when the link is launched.
        addencoded(&url, "tutorial", pick);
        json_t *item = json_pack("{s:s, s:s, s:s, s:{s:s}, s:{s:i, s:s}}", "type", "ltiResourceLink",
                                 "title", pick, "url", url.text, "custom", "tutorial", pick,
                                 "lineItem", "scoreMaximum", COLUMN_POINTS, "label", pick);
        // These member names are joined at run time, so they need buffers that last until
        // json_pack has read them.
        char mt[256], ver[256], dep[256];
        snprintf(mt, sizeof mt, "%smessage_type", CLAIM);
        snprintf(ver, sizeof ver, "%sversion", CLAIM);
        snprintf(dep, sizeof dep, "%sdeployment_id", CLAIM);
        // The roles are reversed from a launch: here the tool is the issuer, under its client id,
        // and the platform the audience. The o hands item over to the array, so releasing claims
        // releases it too. The response is good for 300 seconds.
        json_t *claims = json_pack("{s:s, s:s, s:I, s:I, s:s, s:s, s:s, s:s, s:[o]}", "iss",
                                   reg.clientid, "aud", reg.issuer, "iat", (json_int_t)now, "exp",
                                   (json_int_t)(now + 300), "nonce", nonce.text, mt,
                                   "LtiDeepLinkingResponse", ver, "1.3.0", dep,
                                   jsonstr(ctx, "deployment_id"), DL_ITEMS, item);
        if (*jsonstr(ctx, "data"))
            json_object_set_new(claims, DL_DATA, json_string(jsonstr(ctx, "data")));
        signtoken(ownkey(), claims, &token);
        json_decref(claims);
        FILE *out = pageout;
        fputs("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
              "<title>Add to the course</title></head>\n<body>\n<form method=POST action=\"", out);
        // The address comes from the signed context and not from the posted form, so the browser
        // cannot change where the response goes.
        HTMLescape(out, jsonstr(ctx, "return_url"));
        fputs("\">\n<input name=JWT type=hidden value=\"", out);
        HTMLescape(out, token.text);
        fputs("\">\n<p>The page <strong>", out);
        HTMLescape(out, pick);
        fputs("</strong> goes into the course with a gradebook column of its own.</p>\n"
              "<p><input type=submit value=\"Return to the course\"></p>\n</form>\n</body></html>\n",
              out);
        growfree(&nonce);
        growfree(&token);
        growfree(&url);
    }
    json_decref(ctx);
}

// Called through hooks.launchcontext. It keeps its own copy of the value and drops an earlier one,
// so if the field comes more than once the last counts.
static void takecontext(const char *value)
{
    free(launch.field);
    launch.field = strsave(value);
}

void ltipage(Refusal *r)
{
    // Must be set before readrequest: the field reaches launch.field through this hook, and
    // without it every request would be refused as not opened from a course.
    hooks.launchcontext = takecontext;
    // As the program's own request: the patterns' syntax and the request's budget of matching,
    // and the way on from a pattern stopped by its bound.
    initmatching();
    hooks.matchingoffer = printretryform;
    readrequest();
    if (!ownkey()) {
        refuse(r, 500, "The tool's key is not set up on this server.");
        return;
    }
    if (!launch.field) {
        refuse(r, 401, "This page is opened from your course on the learning platform.");
        return;
    }
    json_t *ctx = owntoken(launch.field, "context", r, 401, "page's launch");
    if (!ctx)
        return;
    // A context is good for the one page it was signed for, so the context of page a sent along
    // with page b is refused.
    if (strcmp(jsonstr(ctx, "tutorial"), req.tutorialname) != 0) {
        refuse(r, 401, "The page's launch was refused: it was made for another page.");
    } else if (!findregistration(jsonstr(ctx, "iss"), jsonstr(ctx, "aud"), &launch.reg)) {
        refuse(r, 401, "The page's platform is no longer registered with this tool.");
    } else {
        // The token is passed on as it came, not signed anew, so the page stays usable until the
        // expiry set at its launch and no longer.
        growputs(&launch.context, launch.field);
        snprintf(launch.sub, sizeof launch.sub, "%s", jsonstr(ctx, "sub"));
        snprintf(launch.lineitem, sizeof launch.lineitem, "%s", jsonstr(ctx, "lineitem"));
        launch.canscore = *launch.lineitem != '\0';
        // The name is the platform's, whatever the page's name box brought.
        if (*jsonstr(ctx, "name"))
            setformfield("learner", jsonstr(ctx, "name"));
        renderlaunched();
    }
    json_decref(ctx);
}

// The address of the line item's scores: its path with /scores, before its query.
static std::string scoresurl(const char *lineitem)
{
    std::string url = lineitem;
    size_t q = url.find('?');
    // The query keeps its ? and is put back at the end: items/7?type=1 becomes
    // items/7/scores?type=1. Without a query, substr(0, npos) leaves the address whole, and a
    // closing slash is dropped so that none is doubled.
    std::string query = q == std::string::npos ? "" : url.substr(q);
    url = url.substr(0, q);
    if (!url.empty() && url.back() == '/')
        url.pop_back();
    return url + "/scores" + query;
}

// Posts the page's score; 1 when the platform took it, else 0 and why (a text of the page's
// language and, in brackets, the status or the HTTP client's message).
static int postscore(char *why, size_t size)
{
    time_t now = time(NULL);
    GrowText jti = {NULL, 0, 0}, assertion = {NULL, 0, 0}, body = {NULL, 0, 0};
    randomtext(&jti, 18);
    // The tool proves itself to the token endpoint with a signed assertion instead of a password:
    // issuer and subject are both its client id, the audience is the token address, and a random
    // jti makes each one unique.
    json_t *claims = json_pack("{s:s, s:s, s:s, s:I, s:I, s:s}", "iss", launch.reg.clientid, "sub",
                               launch.reg.clientid, "aud", launch.reg.tokenurl, "iat",
                               (json_int_t)now, "exp", (json_int_t)(now + 300), "jti", jti.text);
    signtoken(ownkey(), claims, &assertion);
    json_decref(claims);
    addencoded(&body, "grant_type", "client_credentials");
    addencoded(&body, "client_assertion_type", "urn:ietf:params:oauth:client-assertion-type:jwt-bearer");
    addencoded(&body, "client_assertion", assertion.text);
    addencoded(&body, "scope", SCORE_SCOPE);
    HttpReply reply = {0, {NULL, 0, 0}, ""};
    httprequest(launch.reg.tokenurl, "application/x-www-form-urlencoded", NULL, body.text, &reply);
    growfree(&jti);
    growfree(&assertion);
    growfree(&body);
    std::string access;
    if (reply.status == 200) {
        json_t *doc = json_loadb(reply.body.text, reply.body.len, 0, NULL);
        // Copied into a string before doc is released. A reply that is no JSON or lacks the member
        // leaves access empty, which counts as no access below.
        access = jsonstr(doc, "access_token");
        json_decref(doc);
    }
    int ok = 0;
    int text = TX_LTI_REFUSED;
    // Without a usable token no score is sent. The text then tells a platform that did not answer
    // (status 0) from one that gave no access.
    if (access.empty() || access.size() > 4000) {
        text = reply.status == 0 ? TX_LTI_UNREACHABLE : TX_LTI_NOACCESS;
    } else {
        char stamp[64];
        struct tm tm;
        // The time is given in UTC, as the Z says; the milliseconds are fixed at 000.
        gmtime_r(&now, &tm);
        strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
        json_t *score = json_pack("{s:s, s:i, s:i, s:s, s:s, s:s}", "userId", launch.sub,
                                  "scoreGiven", page.scoretotal, "scoreMaximum", page.scoremax,
                                  "activityProgress", "Completed", "gradingProgress",
                                  "FullyGraded", "timestamp", stamp);
        char *json = json_dumps(score, JSON_COMPACT);
        json_decref(score);
        std::string auth = "Bearer " + access;
        // The same reply serves both requests, so the token reply's body is released and emptied
        // before the score is posted.
        growfree(&reply.body);
        reply.body = GrowText{NULL, 0, 0};
        httprequest(scoresurl(launch.lineitem).c_str(), "application/vnd.ims.lis.v1.score+json",
                    auth.c_str(), json ? json : "{}", &reply);
        free(json);
        // Any 2xx status counts as taken, since a platform may answer a posted score with no
        // content.
        ok = reply.status >= 200 && reply.status < 300;
        if (reply.status == 0)
            text = TX_LTI_UNREACHABLE;
    }
    // On success why is left as it was. A failure shows the HTTP client's message when there was
    // no answer, else the number, as in (status 403).
    if (!ok && reply.status == 0)
        snprintf(why, size, "%s (%s)", tx(text), reply.why);
    else if (!ok)
        snprintf(why, size, "%s (status %ld)", tx(text), reply.status);
    growfree(&reply.body);
    return ok;
}

// The hand-in of a launched page, where its receipt is or at its end: the outcome of a hand-in
// just asked for, then the button (again, after a refusal: the page keeps every answer).
static void printhandin(void)
{
    if (launch.handinshown)
        return;
    launch.handinshown = 1;
    FILE *out = pageout;
    // Without a line item or score scope the page says so and offers no button.
    if (!launch.canscore) {
        fprintf(out, "<p><em>%s</em></p>\n", tx(TX_LTI_NOSCORE));
        return;
    }
    if (req.handin) {
        char why[LINE_SIZE] = "";
        // With no points to reach nothing is posted, so the platform gets no score out of 0.
        // Otherwise the post happens here, in the middle of printing, and its outcome goes
        // straight into the page.
        if (page.scoremax <= 0) {
            fprintf(out, "<p><strong>%s</strong></p>\n", tx(TX_LTI_NOTYET));
        } else if (postscore(why, sizeof why)) {
            fprintf(out, "<p><strong>%s</strong> %d / %d</p>\n", tx(TX_LTI_TAKEN), page.scoretotal,
                    page.scoremax);
        } else {
            fprintf(out, "<p><strong>%s</strong> ", tx(TX_LTI_NOTTAKEN));
            // The reason can hold text from the HTTP client, so it is escaped, unlike the tool's
            // own texts.
            HTMLescape(out, why);
            fprintf(out, ". %s</p>\n", tx(TX_LTI_RETRY));
        }
    }
    // The request must bring the value Hand in whatever the page's language. A plain submit button
    // shows its value as its label, so other languages need printbutton, which is given the value
    // and the translated label apart.
    if (textlanguage.lang != LANG_EN) {
        fputs("<p>", out);
        printbutton("function", "Hand in", tx(TX_HANDIN));
        fputs("</p>\n", out);
    } else {
        fputs("<p><input type=submit name=function value=\"Hand in\"></p>\n", out);
    }
}
