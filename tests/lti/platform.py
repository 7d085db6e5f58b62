#!/usr/bin/env python3
"""platform.py: a learning platform of the tests, on 127.0.0.1, and a learner's walk through it.

    platform.py TOOL_URL REGISTRATIONS TOOL_KEY [ADDRESS_FILE]

With ADDRESS_FILE the platform only serves (its address written into the file) until it is
stopped, for the browser test: its course page /course holds the tool in an iframe, launched as
a platform launches it, and /scores tells the scores received.

TOOL_URL is nivaro-lti behind a web server; REGISTRATIONS the tool's registration folder, into
which the platform writes its registration (with the port it got); TOOL_KEY the tool's key, with
which the tests forge an expired state of the tool's own. The platform does its half of LTI 1.3
(OIDC login and launch, its key set), of Assignment and Grade Services (token endpoint, scores
endpoint) and of Deep Linking (the return address), with the claim names and shapes of those
specifications. The walk: a launch shows the page with the learner's name; an answered page
handed in arrives at the scores endpoint with the page's score; a refused score says so and
comes in when tried again; every forged, expired, replayed or misdirected launch is refused with
its status; a changed context is refused; a deep link comes back signed and launches its page.
Prints one line per failure, then 'N passed, N failed'.
"""
import base64
import hashlib
import hmac
import html
import html.parser
import http.server
import json
import re
import secrets
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

import jwt
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa

TOOL, REGS, TOOLKEY = sys.argv[1:4]
CLIENT = "nivaro-client-1"
DEPLOYMENT = "deployment-1"
# The claim and scope names of LTI 1.3 and its services, as a platform writes them: all under
# this one address of the standard's owner.
LTI_NAMES = "https://purl.imsglobal.org/spec/"
CLAIM = LTI_NAMES + "lti/claim/"
SCORE_SCOPE = LTI_NAMES + "lti-ags/scope/score"
SUB = "learner-7"


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def jwk_of(key, kid):
    d = json.loads(jwt.algorithms.RSAAlgorithm.to_jwk(key.public_key()))
    d.update(kid=kid, alg="RS256", use="sig")
    return d


class State:
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    stranger = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    kid = "platform-key-1"
    scores = []
    tokens = set()
    refuse_scores = 0
    refuse_tokens = 0
    rotated = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    rotated_kid = "platform-key-2"
    has_rotated = False  # the key set holds the second key too
    jwks_fetches = 0
    deep_links = []
    auth = {}  # the latest authentication request's parameters
    problems = []


P = State()


def tool_keys():
    with urllib.request.urlopen(TOOL + "?lti=jwks", timeout=10) as r:
        return json.loads(r.read())["keys"]


def tool_public(kid):
    for k in tool_keys():
        if k.get("kid") == kid:
            return jwt.algorithms.RSAAlgorithm.from_jwk(json.dumps(k))
    raise ValueError("no tool key " + kid)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, ctype="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def form(self):
        n = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(n).decode()
        return raw, dict(urllib.parse.parse_qsl(raw, keep_blank_values=True))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/jwks":
            P.jwks_fetches += 1
            keys = [jwk_of(P.key, P.kid)]
            if P.has_rotated:
                keys.append(jwk_of(P.rotated, P.rotated_kid))
            self.reply(200, json.dumps({"keys": keys}))
        elif url.path == "/scores":
            self.reply(200, json.dumps(P.scores))
        elif url.path == "/course":
            self.reply(200, '<!DOCTYPE html><html lang="en"><head><title>Course one</title></head>'
                       '<body><h1>Course one</h1><iframe name=tool src="%s/start" width=900 '
                       'height=700 title="Graded page"></iframe></body></html>' % BASE, "text/html")
        elif url.path == "/start":
            # The platform's third-party initiated login, as platforms start it: a form posted
            # to the tool's login address by the page's script.
            self.reply(200, '<!DOCTYPE html><html><body><form method=POST action="%s?lti=login">'
                       '<input type=hidden name=iss value="%s"><input type=hidden name=login_hint '
                       'value="%s"><input type=hidden name=target_link_uri value="%s?lti=launch">'
                       '<input type=hidden name=client_id value="%s"><input type=hidden '
                       'name=lti_deployment_id value="%s"><input type=submit value="Open"></form>'
                       '<script>document.forms[0].submit()</script></body></html>'
                       % (TOOL, ISSUER, SUB, TOOL, CLIENT, DEPLOYMENT), "text/html")
        elif url.path == "/auth":
            q = dict(urllib.parse.parse_qsl(url.query))
            P.auth = q
            want = {"scope": "openid", "response_type": "id_token", "response_mode": "form_post",
                    "prompt": "none", "client_id": CLIENT, "redirect_uri": TOOL + "?lti=launch",
                    "login_hint": SUB}
            bad = [k for k, v in want.items() if q.get(k) != v]
            if bad or not q.get("state") or not q.get("nonce"):
                P.problems.append("authentication request: wrong or missing %s" % bad)
                self.reply(400, "bad request", "text/plain")
                return
            token = id_token(q["nonce"], deep=q.get("lti_message_hint") == "dl",
                             target=q.get("target", ""))
            page = ('<html><body><form method=POST action="%s">'
                    '<input type=hidden name=id_token value="%s">'
                    '<input type=hidden name=state value="%s">'
                    '<input type=submit value="Open the tool"></form>'
                    '<script>document.forms[0].submit()</script></body></html>'
                    % (html.escape(q["redirect_uri"]), token, html.escape(q["state"])))
            self.reply(200, page, "text/html")
        else:
            self.reply(404, "{}")

    def do_POST(self):
        raw, f = self.form()
        path = urllib.parse.urlsplit(self.path).path
        if path == "/token":
            try:
                assert f.get("grant_type") == "client_credentials", "grant_type"
                assert f.get("client_assertion_type") == \
                    "urn:ietf:params:oauth:client-assertion-type:jwt-bearer", "assertion type"
                assert SCORE_SCOPE in f.get("scope", "").split(), "scope"
                a = f["client_assertion"]
                kid = jwt.get_unverified_header(a)["kid"]
                c = jwt.decode(a, tool_public(kid), algorithms=["RS256"],
                               audience=BASE + "/token", issuer=CLIENT)
                assert c["sub"] == CLIENT and c.get("jti"), "sub or jti"
            except Exception as e:  # the tool's request is what is tested here
                P.problems.append("token request refused: %r" % e)
                self.reply(401, json.dumps({"error": "invalid_client"}))
                return
            if P.refuse_tokens > 0:
                P.refuse_tokens -= 1
                self.reply(401, json.dumps({"error": "invalid_client"}))
                return
            t = secrets.token_urlsafe(16)
            P.tokens.add(t)
            self.reply(200, json.dumps({"access_token": t, "token_type": "Bearer",
                                        "expires_in": 3600, "scope": SCORE_SCOPE}))
        elif path == "/lineitems/7/scores":
            auth = self.headers.get("Authorization", "")
            if not auth.startswith("Bearer ") or auth[7:] not in P.tokens:
                self.reply(401, json.dumps({"error": "no access"}))
                return
            if self.headers.get("Content-Type") != "application/vnd.ims.lis.v1.score+json":
                P.problems.append("score of type %s" % self.headers.get("Content-Type"))
            if P.refuse_scores > 0:
                P.refuse_scores -= 1
                self.reply(503, json.dumps({"error": "down for maintenance"}))
                return
            P.scores.append(json.loads(raw))
            self.reply(200, "{}")
        elif path == "/dlreturn":
            P.deep_links.append(f.get("JWT", ""))
            self.reply(200, "<html><body>Added.</body></html>", "text/html")
        else:
            self.reply(404, "{}")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
BASE = "http://127.0.0.1:%d" % server.server_address[1]
ISSUER = BASE
threading.Thread(target=server.serve_forever, daemon=True).start()

with open(REGS + "/platform.json.tmp", "w") as f:
    json.dump({"issuer": ISSUER, "client_id": CLIENT, "deployment_ids": ["other", DEPLOYMENT],
               "login_url": BASE + "/auth", "token_url": BASE + "/token",
               "jwks_url": BASE + "/jwks", "tool_url": TOOL}, f)
import os  # noqa: E402
os.rename(REGS + "/platform.json.tmp", REGS + "/platform.json")


def claims_for(nonce, deep=False, target=""):
    now = int(time.time())
    c = {"iss": ISSUER, "aud": CLIENT, "sub": SUB, "iat": now, "exp": now + 300, "nonce": nonce,
         "name": "Ada <Lovelace>", "given_name": "Ada", "family_name": "<Lovelace>",
         CLAIM + "deployment_id": DEPLOYMENT, CLAIM + "version": "1.3.0",
         CLAIM + "roles": ["http://purl.imsglobal.org/vocab/lis/v2/membership#Learner"],
         CLAIM + "context": {"id": "course-1", "title": "Course one"}}
    if deep:
        c[CLAIM + "message_type"] = "LtiDeepLinkingRequest"
        c[LTI_NAMES + "lti-dl/claim/deep_linking_settings"] = {
            "deep_link_return_url": BASE + "/dlreturn", "accept_types": ["ltiResourceLink"],
            "accept_presentation_document_targets": ["iframe", "window"],
            "accept_multiple": False, "data": "opaque-7"}
    else:
        c[CLAIM + "message_type"] = "LtiResourceLinkRequest"
        c[CLAIM + "resource_link"] = {"id": "link-1", "title": "Graded"}
        c[CLAIM + "target_link_uri"] = target or TOOL + "?lti=launch"
        if not target:
            c[CLAIM + "custom"] = {"tutorial": "graded"}
        c[LTI_NAMES + "lti-ags/claim/endpoint"] = {
            "scope": [SCORE_SCOPE, LTI_NAMES + "lti-ags/scope/lineitem.readonly"],
            "lineitems": BASE + "/lineitems", "lineitem": BASE + "/lineitems/7"}
    return c


def sign(claims, key=None, kid=None, alg="RS256"):
    return jwt.encode(claims, key or P.key, algorithm=alg, headers={"kid": kid or P.kid})


def id_token(nonce, deep=False, target=""):
    return sign(claims_for(nonce, deep, target))


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


opener = urllib.request.build_opener(NoRedirect)


def request(url, fields=None):
    data = urllib.parse.urlencode(fields).encode() if fields is not None else None
    try:
        with opener.open(urllib.request.Request(url, data=data), timeout=30) as r:
            return r.status, dict(r.headers), r.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read().decode("utf-8", "replace")


class Form(html.parser.HTMLParser):
    """The fields of a page's forms: hidden and text inputs, checked and unchecked choices."""

    def __init__(self, text):
        super().__init__()
        self.action, self.fields, self.choices, self.buttons = None, [], [], []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form" and self.action is None:
            self.action = a.get("action")
        if tag != "input":
            return
        kind = (a.get("type") or "text").lower()
        if kind in ("hidden", "text") and a.get("name"):
            self.fields.append((a["name"], a.get("value") or ""))
        elif kind in ("radio", "checkbox"):
            self.choices.append((a.get("name"), a.get("value"), "checked" in a))
        elif kind == "submit":
            self.buttons.append((a.get("name"), a.get("value")))


passed = failed = 0


def check(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL: " + what)
    return ok


def login(hint="", target=""):
    """A login through the tool: its redirect to the platform, followed; the platform's form."""
    fields = {"iss": ISSUER, "login_hint": SUB, "target_link_uri": target or TOOL + "?lti=launch",
              "client_id": CLIENT, "lti_deployment_id": DEPLOYMENT}
    if hint:
        fields["lti_message_hint"] = hint
    status, headers, _ = request(TOOL + "?lti=login", fields)
    loc = headers.get("Location", "")
    if not check(status == 302 and loc.startswith(BASE + "/auth?"),
                 "login: %s to %s" % (status, loc[:80])):
        return None
    if target:
        loc += "&target=" + urllib.parse.quote(target)
    status, _, page = request(loc)
    form = Form(page)
    check(status == 200 and form.action == TOOL + "?lti=launch", "authentication: %s" % status)
    return dict(form.fields)


def launch(fields):
    return request(TOOL + "?lti=launch", fields)


def refused(what, status, page, want):
    check(status == want, "%s: status %s, not %s" % (what, status, want))
    check("lticontext" not in page and "graded page" not in page.lower(),
          "%s: the refusal shows the page" % what)
    check("Not opened" in page, "%s: no refusal page" % what)


if len(sys.argv) > 4:
    with open(sys.argv[4] + ".tmp", "w") as f:
        f.write(BASE)
    os.rename(sys.argv[4] + ".tmp", sys.argv[4])
    threading.Event().wait()

# The tool's key set: its public key, nothing private.
keys = tool_keys()
check(len(keys) == 1 and keys[0]["kty"] == "RSA" and "d" not in keys[0] and "p" not in keys[0],
      "the tool's key set: %s" % keys)

# A launch: the page, the learner's name in the receipt's box, the signed context, Hand in.
first = login()
status, headers, page = launch(first)
with open(REGS + "/../launch.html", "w") as f:  # kept for a look after a failure
    f.write(page)
check(status == 200 and headers.get("Content-Type", "").startswith("text/html"),
      "launch: status %s" % status)
check("A graded page" in page, "launch: not the named page")
check('action="/cgi-bin/nivaro-lti"' in page, "launch: the form does not come back to the tool")
form = Form(page)
ctx = dict(form.fields).get("lticontext", "")
check(ctx.count(".") == 2, "launch: no context field")

# The same launch again: taken once only.
status, _, again = launch(first)
refused("the same launch again", status, again, 400)


def post(fields):
    data = urllib.parse.urlencode(fields).encode()
    try:
        with opener.open(urllib.request.Request(TOOL, data=data), timeout=30) as r:
            return r.status, r.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode("utf-8", "replace")


def resend(form, extra):
    """The page's fields as a browser sends them: hidden and text inputs, checked choices."""
    return form.fields + [(n, v) for n, v, c in form.choices if c] + extra


# The learner answers each question as it comes with its first choice: g1 rightly, g2 wrongly;
# and types "paris" for g3, which its pattern (one for the regular-expression library, with a
# group and an alternative) accepts.
marked = page
for _ in range(4):
    if "<p id=score>" in marked:
        break
    f = Form(marked)
    picks, seen = [], {n for n, _, c in f.choices if c}
    for name, value, _ in f.choices:
        if name not in seen:
            picks.append((name, value))
            seen.add(name)
    fields = [(n, "paris" if n == "q2p0" else v) for n, v in f.fields]
    f.fields = fields
    status, marked = post(resend(f, picks + [("function", "Send Answer")]))
    check(status == 200 and "A graded page" in marked, "answers: status %s" % status)
score = re.search(r"<p id=score>(\d+) of (\d+)</p>", marked)
check(score is not None, "answers: no score on the page")
given, maximum = (int(score.group(1)), int(score.group(2))) if score else (0, 0)
check((given, maximum) == (2, 3), "answers: a score of %d of %d, not 2 of 3" % (given, maximum))
check('name=learner type=text size=40 value="Ada &lt;Lovelace&gt;"' in marked,
      "the learner's name from the launch is not in the receipt's box")
check('<input type=submit name=function value="Hand in">' in marked, "no Hand in button")
marked_form = Form(marked)

# Hand in while the platform refuses scores: the page says so, keeps the answers, offers again.
P.refuse_scores = 1
status, refusedpage = post(resend(marked_form, [("function", "Hand in")]))
check(status == 200 and "Not handed in" in refusedpage and "status 503" in refusedpage,
      "hand-in refused: the page does not say so")
check('value="Hand in"' in refusedpage and "try again" in refusedpage,
      "hand-in refused: no way to try again")
check(re.search(r"<p id=score>%d of %d</p>" % (given, maximum), refusedpage) is not None,
      "hand-in refused: the answers were lost")
check(P.scores == [], "hand-in refused: a score was recorded")

# Hand in while the platform gives no access token: the same.
P.refuse_tokens = 1
status, noaccess = post(resend(marked_form, [("function", "Hand in")]))
check("Not handed in:</strong> the platform gave no access (status 401)" in noaccess and
      "try again" in noaccess, "hand-in without a token: the page does not say so")
check(P.scores == [], "hand-in without a token: a score was recorded")

# Hand in again: the platform takes it.
retry = Form(refusedpage)
status, taken = post(resend(retry, [("function", "Hand in")]))
check("Handed in. Your course has your score:</strong> %d / %d" % (given, maximum) in taken,
      "hand-in: the page does not say the score was taken")
check(len(P.scores) == 1, "hand-in: %d scores recorded" % len(P.scores))
if P.scores:
    s = P.scores[0]
    check(s.get("userId") == SUB and s.get("scoreGiven") == given and
          s.get("scoreMaximum") == maximum and s.get("activityProgress") == "Completed" and
          s.get("gradingProgress") == "FullyGraded" and
          re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", s.get("timestamp", "")),
          "hand-in: the score posted is %s" % s)

# A name typed into the box does not change whose score it is.
status, renamed = post([(n, "Someone Else" if n == "learner" else v) for n, v in
                        resend(retry, [("function", "Send Answer")])])
check('value="Ada &lt;Lovelace&gt;"' in renamed and "Someone Else" not in renamed,
      "a name typed into the box replaced the platform's")

# A changed context, none, or one for another page: refused on every request.
fields = dict(retry.fields)
head, body, sig = ctx.split(".")
claims = json.loads(base64.urlsafe_b64decode(body + "=" * (-len(body) % 4)))
claims["sub"] = "someone-else"
forged = head + "." + b64(json.dumps(claims).encode()) + "." + sig
for what, change, want in [
        ("a changed context", {"lticontext": forged}, 401),
        ("a context cut short", {"lticontext": ctx[:-4]}, 401),
        ("no context", {"lticontext": None}, 401),
        ("a context for another page", {"tutorial": "ungraded"}, 401)]:
    f = dict(fields)
    for k, v in change.items():
        if v is None:
            f.pop(k, None)
        else:
            f[k] = v
    status, page = post(list(f.items()) + [("function", "Hand in")])
    refused(what, status, page, want)
check(len(P.scores) == 1, "a refused request posted a score")

# A page without a receipt gets its Hand in at its end.
plain = login(target=TOOL + "?tutorial=ungraded")
if plain:
    status, _, page = launch(plain)
    f = Form(page)
    status, page = post(resend(f, [f.choices[0][:2], ("function", "Send Answer")]))
    check(status == 200 and "without a receipt" in page and 'value="Hand in"' in page and
          page.index('value="Hand in"') < page.index("</form>"),
          "a page without a receipt: no Hand in at its end (status %s)" % status)

# A German page: the button in German sends the English value; the outcome is in German.
german = login(target=TOOL + "?tutorial=deutsch")
if german:
    status, _, page = launch(german)
    f = Form(page)
    status, page = post(resend(f, [f.choices[0][:2], ("function", "Send Answer")]))
    check('<button type=submit name=function value="Hand in">Abgeben</button>' in page,
          "a German page: no German Hand in button")
    status, page = post(resend(Form(page), [("function", "Hand in")]))
    check("Abgegeben. Ihr Kurs hat Ihre Punkte:</strong> 1 / 1" in page,
          "a German page: the hand-in does not say so in German")
    check(len(P.scores) == 2 and P.scores[-1]["scoreGiven"] == 1, "a German page: no score")

# The refusals of a launch, each on a fresh login of its own.
now = int(time.time())
with open(TOOLKEY, "rb") as f:
    toolkey = serialization.load_pem_private_key(f.read(), password=None)
toolkid = tool_keys()[0]["kid"]
public_pem = P.key.public_key().public_bytes(serialization.Encoding.PEM,
                                             serialization.PublicFormat.SubjectPublicKeyInfo)


def hs256_with_public_key(c):
    h = b64(json.dumps({"alg": "HS256", "typ": "JWT", "kid": P.kid}).encode())
    p = b64(json.dumps(c).encode())
    mac = hmac.new(public_pem, (h + "." + p).encode(), hashlib.sha256).digest()
    return h + "." + p + "." + b64(mac)


def unsigned(c):
    h = b64(json.dumps({"alg": "none", "typ": "JWT", "kid": P.kid}).encode())
    return h + "." + b64(json.dumps(c).encode()) + "."


def changed(**kw):
    def make(nonce):
        c = claims_for(nonce)
        for k, v in kw.items():
            k = k.replace("CLAIM_", CLAIM)
            if v is None:
                c.pop(k, None)
            else:
                c[k] = v
        return sign(c)
    return make


other = {}
cases = [
    ("alg none", lambda n: unsigned(claims_for(n)), None, 401),
    ("HS256 keyed with the public key", lambda n: hs256_with_public_key(claims_for(n)), None, 401),
    ("an unknown kid", lambda n: sign(claims_for(n), P.stranger, "stranger-key"), None, 401),
    ("another key under the platform's kid", lambda n: sign(claims_for(n), P.stranger), None, 401),
    ("a changed claim", lambda n: (lambda t: t.split(".")[0] + "." + b64(json.dumps(
        {**claims_for(n), "sub": "someone-else"}).encode()) + "." + t.split(".")[2])(
        id_token(n)), None, 401),
    ("an expired token", changed(exp=now - 120, iat=now - 600), None, 401),
    ("a token issued in the future", changed(iat=now + 600, exp=now + 900), None, 401),
    ("another audience", changed(aud="another-client"), None, 401),
    ("two audiences without azp", changed(aud=[CLIENT, "another-client"]), None, 401),
    ("an azp of another tool", changed(azp="another-client"), None, 401),
    ("another issuer", changed(iss="https://elsewhere.example"), None, 401),
    ("an unregistered deployment", changed(CLAIM_deployment_id="deployment-9"), None, 401),
    ("another nonce (the state of another login)", changed(nonce="not-the-nonce"), None, 401),
    ("LTI version 1.1", changed(CLAIM_version="1.1"), None, 400),
    ("an unknown message type", changed(CLAIM_message_type="LtiSubmissionReviewRequest"), None, 400),
    ("a foreign state", None, lambda f: sign({"use": "state", "iss": ISSUER, "aud": CLIENT,
                                             "nonce": P.auth["nonce"], "exp": now + 300}), 400),
    ("an expired state", None, lambda f: jwt.encode(
        {"use": "state", "iss": ISSUER, "aud": CLIENT, "nonce": P.auth["nonce"],
         "iat": now - 900, "exp": now - 600}, toolkey, algorithm="RS256",
        headers={"kid": toolkid}), 400),
    ("the context as a state", None, lambda f: ctx, 400),
    ("no state", None, lambda f: "", 400),
]
for what, token, state, want in cases:
    f = login()
    if not f:
        continue
    if token:
        f["id_token"] = token(P.auth["nonce"])
    if state:
        f["state"] = state(f)
    status, _, page = launch(f)
    refused(what, status, page, want)

# The platform's new key: not in the cached key set, which is fetched anew for it, once.
P.has_rotated = True
fetches = P.jwks_fetches
f = login()
if f:
    c = claims_for(P.auth["nonce"])
    f["id_token"] = sign(c, P.rotated, P.rotated_kid)
    status, _, page = launch(f)
    check(status == 200 and "A graded page" in page, "a launch with the platform's new key: %s" % status)
    check(P.jwks_fetches == fetches + 1, "the key set was fetched %d times for the new key"
          % (P.jwks_fetches - fetches))
    f = login()
    f["id_token"] = sign(claims_for(P.auth["nonce"]), P.rotated, P.rotated_kid)
    launch(f)
    check(P.jwks_fetches == fetches + 1, "the key set was not kept after it was fetched anew")

# The state of one login with the token of another (a state replayed): refused.
a = login()
b = login()
if a and b:
    status, _, page = launch({"state": a["state"], "id_token": b["id_token"]})
    refused("the state of another login", status, page, 401)

# Deep linking: the pages to pick from, the pick signed back, and its link launched.
f = login(hint="dl")
status, _, page = launch(f)
check(status == 200 and "Choose a tutorial page" in page, "deep linking: status %s" % status)
pick = Form(page)
names = [v for n, v, _ in pick.choices if n == "page"]
check("graded" in names and "ungraded" in names, "deep linking: the pages offered are %s" % names)
status, _, back = request(TOOL + "?lti=pick", dict(pick.fields) | {"page": "graded"})
ret = Form(back)
check(status == 200 and ret.action == BASE + "/dlreturn" and
      any(v == "Return to the course" for _, v in ret.buttons),
      "deep linking: no form back to the platform (status %s)" % status)
status, _, _ = request(ret.action or BASE, dict(ret.fields))
link = {}
if check(len(P.deep_links) == 1, "deep linking: the platform got %d responses" % len(P.deep_links)):
    try:
        dl = jwt.decode(P.deep_links[0], tool_public(jwt.get_unverified_header(
            P.deep_links[0])["kid"]), algorithms=["RS256"], audience=ISSUER, issuer=CLIENT)
        items = dl[LTI_NAMES + "lti-dl/claim/content_items"]
        link = items[0]
        check(dl[CLAIM + "message_type"] == "LtiDeepLinkingResponse" and
              dl[CLAIM + "version"] == "1.3.0" and dl[CLAIM + "deployment_id"] == DEPLOYMENT and
              dl[LTI_NAMES + "lti-dl/claim/data"] == "opaque-7" and
              dl.get("nonce") and len(items) == 1 and link["type"] == "ltiResourceLink" and
              link["custom"] == {"tutorial": "graded"} and
              link["lineItem"]["scoreMaximum"] > 0 and link["url"] == TOOL + "?tutorial=graded",
              "deep linking: the response is %s" % dl)
    except Exception as e:
        check(False, "deep linking: the response does not verify: %r" % e)
status, _, page = request(TOOL + "?lti=pick", dict(pick.fields) | {"page": "../graded"})
refused("a pick of no page", status, page, 400)
if link:
    f = login(target=link["url"])
    status, _, page = launch(f)
    check(status == 200 and "A graded page" in page, "the deep link's launch: status %s" % status)

for p in P.problems:
    check(False, "platform: " + p)
server.shutdown()
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
