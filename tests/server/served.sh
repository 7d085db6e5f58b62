#!/usr/bin/env bash
# served.sh: the nivaro program behind a real web server.
#   served.sh KIND PROGRAM TESTROOT SPOOL WORKDIR
# KIND is a kind of startserver (lib.sh): lighttpd, nginx (with fcgiwrap), apache2,
# lighttpd-fastcgi or nginx-fastcgi; PROGRAM is nivaro built against the
# fixture root TESTROOT with SPOOL as its spool directory of GET requests; WORKDIR is made anew.
# Two servers A and B are started from the configuration templates in deploy/. Checked:
#   - lighttpd started as root runs, with the program below it, as NIVARO_USER;
#   - only the four icons are static files: every other URL (other files of the icons
#     directory too), and above all the question scripts (answer keys) of the tutorial
#     directory, is refused, and so is a script asked for through the program;
#   - GET and POST requests through either server give exactly the bytes that the program
#     prints when run directly with the same CGI variables, as text/html;
#   - a learner's run whose requests alternate between A and B gives the same pages as the
#     same run done directly (nothing is kept on the server);
#   - LOAD requests (default 200), 50 at a time, all answer correctly, and no spool file is
#     left behind.
set -euo pipefail
trap 'echo "served.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

kind=$1 program=$2 testroot=$3 spool=$4 work=$5
load=${LOAD:-200}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"
# The spool directory is this test's own: it starts empty.
rm -rf "$spool"
mkdir -p "$spool"
# Under a server started as root the program runs as another account (nobody under Apache,
# NIVARO_USER under lighttpd), which must be able to spool.
chmod 1777 "$spool"

# The installation root as the web server sees it: the fixture's tutorial directory, and icons.
root=$work/site
mkdir -p "$root/icons"
copytutorials "$testroot/tutorial" "$root/tutorial" "$work/copy.log"
for icon in tick cross arrow null; do
  # A distinct 1x1 GIF for each icon.
  printf 'GIF89a\001\000\001\000\200\000\000\000\000\000\377\377\377!\371\004\001\000\000\000\000,\000\000\000\000\001\000\001\000\000\002\002D\001\000;%s' \
    "$icon" >"$root/icons/$icon.gif"
done
# Other files of the icons directory, which no URL may reach.
printf 'print("not an icon")\n' >"$root/icons/mkicons.py"
cp "$root/icons/tick.gif" "$root/icons/other.gif"
cp "$root/icons/tick.gif" "$root/icons/.tick.gif"
mkdir -p "$root/icons/sub"
cp "$root/icons/tick.gif" "$root/icons/sub/tick.gif"
cp "$root/icons/tick.gif" "$root/icons/favicon.ico"

startserver "$kind" "$work/a" "$program" "$root"
portA=$PORT serverA=$SERVER
startserver "$kind" "$work/b" "$program" "$root"
portB=$PORT
echo "$kind: A on port $portA, B on port $portB"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Started as root, lighttpd and every program below it (the FastCGI mode's supervisor and
# workers) run as NIVARO_USER, never as root.
case $kind in
  lighttpd*)
    if [ "$(id -u)" -eq 0 ]; then
      users=$(usersunder "$serverA" | tr '\n' ' ')
      [ "$users" = "$NIVARO_USER " ] || fail "$kind started as root: its processes run as '$users'"
      [ "$kind" = lighttpd ] || [ "$(pgrep -P "$serverA" | wc -l)" -gt 0 ] ||
        fail "$kind: lighttpd started no program"
    fi
    ;;
esac

# Lines of the question scripts that no response may ever contain.
grep -h -v '^[[:space:]]*$' "$root"/tutorial/*.qsc | awk 'length($0) >= 6' | sort -u >"$work/keys"
[ -s "$work/keys" ] || { echo "the fixture root has no question script"; exit 1; }
leaks() { grep -qFf "$work/keys" "$1"; }

# --- 1. Static files and refused URLs --------------------------------------------------------
# URL (sent as it is, without normalising) | expectation: icon:NAME, refused (403 or 404) or
# missing (404: what browsers ask for by themselves, such as /favicon.ico)
urls=(
  "$ICONS/icons/tick.gif|icon:tick.gif"
  "$ICONS/icons/cross.gif|icon:cross.gif"
  "$ICONS/icons/arrow.gif|icon:arrow.gif"
  "$ICONS/icons/null.gif|icon:null.gif"
  "$ICONS/icons/mkicons.py|refused"
  "$ICONS/icons/other.gif|refused"
  "$ICONS/icons/.tick.gif|refused"
  "$ICONS/icons/sub/tick.gif|refused"
  "$ICONS/icons/TICK.GIF|refused"
  "$ICONS/icons/tick.gif/|refused"
  "$ICONS/icons/tick.gif.|refused"
  "$ICONS/icons/tick%2egif|icon:tick.gif"
  "$ICONS/icons/./tick.gif|icon:tick.gif"
  "$ICONS/tutorial/key.qsc|refused"
  "/tutorial/key.qsc|refused"
  "$ICONS/../tutorial/key.qsc|refused"
  "$ICONS/icons/../tutorial/key.qsc|refused"
  "$ICONS/icons/../../tutorial/key.qsc|refused"
  "$ICONS/icons/..%2ftutorial%2fkey.qsc|refused"
  "$ICONS/icons/%2e%2e/tutorial/key.qsc|refused"
  "$ICONS/icons/%2e%2e%2ftutorial%2fkey.qsc|refused"
  "$ICONS/icons..%2ftutorial/key.qsc|refused"
  "$ICONS/icons../tutorial/key.qsc|refused"
  "$ICONS/tutorial/three.htm|refused"
  "$ICONS/tutorial/|refused"
  "$ICONS/icons/|refused"
  "$ICONS/|refused"
  "/|refused"
  "/tick.gif|refused"
  "/key.qsc|refused"
  "/cgi-bin/|refused"
  "$CGI_PATH/../../tutorial/key.qsc|refused"
  "$CGI_PATH/key.qsc|refused"
  "/favicon.ico|missing"
  "/favicon.ico?v=2|missing"
  "$ICONS/icons/favicon.ico|refused"
)
for entry in "${urls[@]}"; do
  url=${entry%|*} want=${entry##*|}
  for port in "$portA" "$portB"; do
    got=$(curl -s --path-as-is --max-time 20 -o "$work/static" -w '%{http_code} %{content_type}' \
      "http://127.0.0.1:$port$url") || true
    status=${got%% *} type=${got#* }
    case $want in
      icon:*)
        [ "$status" = 200 ] || fail "$url: status $status, want 200"
        [ "$type" = image/gif ] || fail "$url: content type '$type', want image/gif"
        cmp -s "$work/static" "$root/icons/${want#icon:}" || fail "$url: not the bytes of the icon"
        ;;
      refused)
        [ "$status" = 403 ] || [ "$status" = 404 ] || fail "$url: status $status, want 403 or 404"
        if leaks "$work/static"; then fail "$url: the response shows a question script"; fi
        ;;
      missing)
        [ "$status" = 404 ] || fail "$url: status $status, want 404"
        if cmp -s "$work/static" "$root/icons/tick.gif"; then fail "$url: serves a file of icons/"; fi
        ;;
    esac
  done
done

# --- 2. Requests to the program, through the server and directly ------------------------------
ua_plain="Mozilla/5.0 (X11; Linux x86_64) NivaroTest/1.0"
ua_old="Mozilla/3.0 (compatible; MSIE 3.0; Windows 95)"
longnote=$(printf 'n%.0s' $(seq 5000))
# Six notes of 10,000 four-byte characters each as a browser sends them back from hidden fields
# (the '~' value form-encoded once more): 1.2 MB of form data, which every server must pass.
bignote=%7E$(printf '%%25F0%%259F%%2598%%2580%.0s' $(seq 10000))
bignotes=
for n in 01 02 03 04 05 06; do bignotes+="&notes$n=$bignote"; done
# method | user agent | form data (query string for GET, body for POST)
cases=(
  "GET|$ua_plain|tutorial=plain"
  "GET|$ua_plain|tutorial=three&seed=777"
  "GET|$ua_old|tutorial=three&seed=777"
  "GET|$ua_plain|tutorial=echo"
  "GET|$ua_plain|"
  "GET|$ua_plain|tutorial=intro.html"
  "GET|$ua_plain|tutorial=sub.dir/page"
  "GET|$ua_plain|tutorial=key.qsc"
  "GET|$ua_plain|tutorial=key"
  "GET|$ua_plain|tutorial=..%2Ftutorial%2Fkey.qsc"
  "GET|$ua_plain|tutorial=missing"
  "GET|$ua_plain|tutorial=plain&bogus=1"
  "POST|$ua_plain|tutorial=plain"
  "POST|$ua_plain|tutorial=three&pageno=1&seed=777&section1=start&section1=done&OK=OK&sectionno=1"
  "POST|$ua_old|tutorial=three&pageno=1&seed=777&section1=start&section1=done&OK=OK&sectionno=1"
  "POST|$ua_plain|tutorial=three&pageno=2&seed=777&section1=start&section1=done&section2=start&notes01=a+%26+b+%3C+%22c%22+%3E&section2=done&OK=Go+on&sectionno=2"
  "POST|$ua_plain|tutorial=three&pageno=2&seed=777&section1=start&section1=done&section2=start&notes01=$longnote&section2=done&OK=Go+on&sectionno=2"
  "POST|$ua_plain|tutorial=three&pageno=2&seed=777&section1=start&section1=done&section2=start$bignotes&section2=done&OK=Go+on&sectionno=2"
  "POST|$ua_plain|tutorial=key.qsc"
  "POST|$ua_plain|"
)

# The program run as the web server runs it, with only the CGI variables it reads.
direct() {
  local method=$1 ua=$2 data=$3
  if [ "$method" = GET ]; then
    env -i REQUEST_METHOD=GET "QUERY_STRING=$data" "HTTP_USER_AGENT=$ua" "$program" </dev/null
  else
    # From a file, not a pipe: a program that refuses the request before reading the form data
    # would otherwise end the writer with SIGPIPE, some of the time.
    printf '%s' "$data" >"$work/direct.body"
    env -i "REQUEST_METHOD=$method" "CONTENT_LENGTH=${#data}" \
      CONTENT_TYPE=application/x-www-form-urlencoded "HTTP_USER_AGENT=$ua" "$program" <"$work/direct.body"
  fi
}
# The body of a direct run: everything after the content header, which must be there.
directbody() {
  local out=$1
  cmp -s <(head -c 25 "$out.raw") <(printf "Content-Type: text/html\n\n") ||
    { echo "no content header in the direct output for $out"; return 1; }
  tail -c +26 "$out.raw" >"$out"
}
# One request through a server; the body goes to $5, "status content-type" to stdout.
viaserver() {
  local port=$1 method=$2 ua=$3 data=$4 out=$5
  if [ "$method" = GET ]; then
    curl -s --max-time 60 -A "$ua" -o "$out" -w '%{http_code} %{content_type}' \
      "http://127.0.0.1:$port$CGI_PATH${data:+?$data}"
  else
    curl -s --max-time 60 -A "$ua" -X "$method" -H 'Content-Type: application/x-www-form-urlencoded' \
      --data-binary @- -o "$out" -w '%{http_code} %{content_type}' \
      "http://127.0.0.1:$port$CGI_PATH" < <(printf '%s' "$data")
  fi
}

mkdir -p "$work/expect"
for i in "${!cases[@]}"; do
  IFS='|' read -r method ua data <<<"${cases[$i]}"
  direct "$method" "$ua" "$data" >"$work/expect/$i.raw"
  directbody "$work/expect/$i"
  for port in "$portA" "$portB"; do
    got=$(viaserver "$port" "$method" "$ua" "$data" "$work/got") || true
    status=${got%% *} type=${got#* }
    what="$method ${data:0:60} (port $port)"
    [ "$status" = 200 ] || fail "$what: status $status"
    [ "$type" = text/html ] || fail "$what: content type '$type'"
    cmp -s "$work/got" "$work/expect/$i" || { fail "$what: body differs from the direct run";
      diff <(head -c 2000 "$work/expect/$i") <(head -c 2000 "$work/got") | head -20 || true; }
    if leaks "$work/got"; then fail "$what: the response shows a question script"; fi
  done
done
echo "$kind: ${#urls[@]} static and refused URLs and ${#cases[@]} program requests checked on both servers"

# --- 2b. A link back to a page, of the bound, with a browser's headers --------------------------
# The page's RESUME link is made exactly NIVARO_RESUME_MAX (8000) bytes long by its note; a GET
# of it, with the headers a browser sends beside it, gives the page of the POST that printed it.
# The page is this kind's own, so that the server tests running beside it never see it written.
resumepage=gen_served_resume_${kind//-/_}
printf '{START}<p>{RESUME}</p>{NOTES}{END}' >"$testroot/tutorial/.$resumepage.tmp"
mv "$testroot/tutorial/.$resumepage.tmp" "$testroot/tutorial/$resumepage.htm"
fixed="$CGI_PATH?tutorial=${resumepage//_/%5F}&notes01=&seed=777"
resumenote=$(printf 'n%.0s' $(seq $((8000 - ${#fixed}))))
direct POST "$ua_plain" "tutorial=$resumepage&seed=777&notes01=$resumenote" >"$work/resume.raw"
directbody "$work/resume"
link=$(grep -o '<a href="[^"]*"' "$work/resume" | head -1 | sed 's/^<a href="//; s/"$//; s/&amp;/\&/g')
[ "${#link}" -eq 8000 ] || fail "resume link: ${#link} bytes, want 8000"
browser=(-A "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0"
  -H "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/png,image/svg+xml,*/*;q=0.8"
  -H "Accept-Language: en-GB,en;q=0.8,fr-FR;q=0.6,fr;q=0.4,de-DE;q=0.3,de;q=0.2"
  -H "Accept-Encoding: gzip, deflate, br, zstd"
  -H "Referer: http://127.0.0.1/cgi-bin/nivaro"
  -H "Cookie: theme=dark; session-preferences=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
  -H "Upgrade-Insecure-Requests: 1" -H "Sec-Fetch-Dest: document" -H "Sec-Fetch-Mode: navigate"
  -H "Sec-Fetch-Site: same-origin" -H "Sec-Fetch-User: ?1" -H "Priority: u=0, i")
for port in "$portA" "$portB"; do
  got=$(curl -s --max-time 60 "${browser[@]}" -o "$work/resume.got" -w '%{http_code}' \
    "http://127.0.0.1:$port$link") || true
  [ "$got" = 200 ] || fail "resume link of 8000 bytes (port $port): status $got"
  cmp -s "$work/resume.got" "$work/resume" || fail "resume link of 8000 bytes (port $port): not the page that printed it"
done
echo "$kind: a resume link of ${#link} bytes followed on both servers"

# --- 3. A learner's run, alternating between the two servers ----------------------------------
note='My note: a & b < c > "d"'
escaped=$(printf '%s' "$note" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&#34;/g')
page=$work/run
mkdir -p "$page"
direct GET "$ua_plain" "tutorial=three&seed=777" >"$page/0.raw"
directbody "$page/0"
got=$(viaserver "$portA" GET "$ua_plain" "tutorial=three&seed=777" "$page/0.got") || true
step=0
while :; do
  cmp -s "$page/$step" "$page/$step.got" || { fail "learner step $step: server page differs"; break; }
  [ "${got%% *}" = 200 ] || fail "learner step $step: status ${got%% *}"
  [ -n "$(node "$here/form.mjs" --buttons <"$page/$step")" ] || break
  data=$(node "$here/form.mjs" first "notes01=$note" "notes02=$note" <"$page/$step")
  step=$((step + 1))
  [ $step -le 10 ] || { fail "learner run does not end"; break; }
  port=$portB
  [ $((step % 2)) -eq 0 ] && port=$portA
  direct POST "$ua_plain" "$data" >"$page/$step.raw"
  directbody "$page/$step"
  got=$(viaserver "$port" POST "$ua_plain" "$data" "$page/$step.got") || true
done
[ $step -ge 3 ] || fail "learner run took only $step steps"
grep -qF "$escaped" "$page/$step.got" || fail "learner run: the last page does not show the note"
echo "$kind: learner run of $((step + 1)) requests alternating between A and B"

# --- 4. Load ------------------------------------------------------------------------------
# Request i uses case i modulo the table, on A when i is even and B when odd.
export work program portA portB CGI_PATH
printf '%s\n' "${cases[@]}" >"$work/cases"
loadone() {
  local i=$1 n entry method ua data port got
  n=$(wc -l <"$work/cases")
  entry=$(sed -n "$((i % n + 1))p" "$work/cases")
  IFS='|' read -r method ua data <<<"$entry"
  port=$portA
  [ $((i % 2)) -eq 1 ] && port=$portB
  got=$(viaserver "$port" "$method" "$ua" "$data" "$work/load/$i") || true
  if [ "${got%% *}" = 200 ] && cmp -s "$work/load/$i" "$work/expect/$((i % n))"; then
    echo ok
  else
    echo "request $i ($method ${data:0:40}, port $port): ${got:-no answer};" \
      "$(cmp "$work/load/$i" "$work/expect/$((i % n))" 2>&1 || true)" >&2
    echo error
  fi
}
export -f loadone viaserver
mkdir -p "$work/load"
start=$(date +%s.%N)
seq 0 $((load - 1)) | xargs -P 50 -I{} bash -c 'loadone {}' >"$work/load.result" 2>"$work/load.errors" || true
end=$(date +%s.%N)
ok=$(grep -c '^ok$' "$work/load.result" || true)
errors=$((load - ok))
echo "$kind: load: $load requests, 50 at a time, $ok correct, $errors errors, $(awk "BEGIN { printf \"%.2f\", $end - $start }") s"
if [ "$errors" -ne 0 ]; then
  fail "load: $errors of $load requests wrong"
  head -20 "$work/load.errors"
  # What the servers logged meanwhile: a program that could not start or ended early shows there.
  tail -n 20 "$work"/[ab]/*.log 2>/dev/null || true
fi

# --- No spool file outlives its request ----------------------------------------------------
left=$(ls -A "$spool")
[ -z "$left" ] || fail "spool files left behind: $left"

stopservers
if grep -h -i -E 'segv|sanitizer|runtime error' "$work"/[ab]/*.log 2>/dev/null; then
  fail "the program reported a sanitizer error"
fi
[ "$failures" -eq 0 ] || { echo "$kind: $failures failures"; exit 1; }
echo "$kind: all passed"
