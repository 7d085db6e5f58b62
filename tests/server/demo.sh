#!/usr/bin/env bash
# demo.sh: scripts/demo serves the example tutorial through lighttpd on the port it is given,
# keeps the tutorial directory out of reach and stops cleanly on Ctrl-C (SIGINT); with --root
# it serves an author's folder of its own (pages in sub-folders too, the quiz, the example's
# icons), prints the checker's findings and every page's address, shows an edit at the next
# request, serves a front page at / with every page as a link and the checker's findings of the
# moment, and builds in a directory of its own, so that serving the example again rebuilds
# nothing; with --accessible it serves the accessible build, from a build directory of its own.
# Started as root, it serves as www-data, and refuses a folder that www-data cannot read.
#   demo.sh SOURCE_DIR WORKDIR
set -euo pipefail
trap 'echo "demo.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

source=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
rm -rf "$work"
mkdir -p "$work"
export DEMO_BUILDS=$work/builds

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# stopdemo LOG: Ctrl-C; the demo ends with status 0 and the server is gone.
stopdemo() {
  local status=0 code
  kill -INT "$DEMO"
  wait "$DEMO" || status=$?
  started=()
  [ "$status" -eq 0 ] || fail "the demo ended with status $status after Ctrl-C"
  code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$BASE/" || true)
  [ "$code" = 000 ] || fail "the server still answers after Ctrl-C"
  [ "$failures" -eq 0 ] || { cat "$1"; exit 1; }
}

# direct PROGRAM QUERY: the page the program itself prints for a GET of QUERY, without the
# Content-Type line.
direct() {
  env -i REQUEST_METHOD=GET "QUERY_STRING=$2" "$1" | tail -c +26
}

# checkicons: the four icons of root/icons are served as they are, and nothing else of icons/.
checkicons() {
  local icon got
  for icon in "$source"/root/icons/*.gif; do
    got=$(curl -s -o "$work/icon" -w '%{http_code} %{content_type}' "$BASE/zel/icons/${icon##*/}")
    [ "$got" = "200 image/gif" ] || fail "${icon##*/}: $got"
    cmp -s "$work/icon" "$icon" || fail "${icon##*/}: not the bytes of the icon"
  done
  # Only the four icons are static: the icon maker beside them is not served.
  got=$(curl -s -o /dev/null -w '%{http_code}' "$BASE/zel/icons/mkicons.py")
  [ "$got" = 403 ] || [ "$got" = 404 ] || fail "/zel/icons/mkicons.py: status $got"
}

# unreachable DIR: no file below the tutorial folder DIR can be fetched, under any URL.
unreachable() {
  local f name url code
  while IFS= read -r f; do
    name=${f#"$1"/}
    name=${name// /%20}
    for url in "/zel/tutorial/$name" "/tutorial/$name" "/zel/icons/../tutorial/$name" "/$name" \
               "/zel/icons/tutorial/$name"; do
      code=$(curl -s --path-as-is -o /dev/null -w '%{http_code}' "$BASE$url")
      [ "$code" = 403 ] || [ "$code" = 404 ] || fail "$url: status $code"
    done
  done < <(find "$1" -type f)
}

# ---- what the demo refuses before it builds anything ---------------------------------------
for args in "0" "65536" "80x" "--root $work/none 8080" "--bogus 8080" "8080 8081"; do
  status=0
  # shellcheck disable=SC2086
  "$source/scripts/demo" $args >"$work/refused.log" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "scripts/demo $args: status $status, want 2"
done
[ ! -e "$DEMO_BUILDS" ] || fail "a refused start built something"

# Started as root, the demo runs the program as www-data: a folder that www-data cannot read is
# refused, with the reason, before anything is built.
if [ "$(id -u)" -eq 0 ]; then
  closed=$work/closed
  mkdir -p "$closed"
  printf '<html><body>{START}{END}</body></html>\n' >"$closed/page.htm"
  chmod 700 "$closed"
  status=0
  "$source/scripts/demo" --root "$closed" "$(freeport)" >"$work/closed.log" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "a folder www-data cannot read, as root: status $status, want 1"
  grep -q "as www-data, which cannot reach $closed" "$work/closed.log" ||
    fail "a folder www-data cannot read, as root: the demo does not say why: $(tail -3 "$work/closed.log")"
  if grep -q 'building' "$work/closed.log"; then fail "a folder www-data cannot read was built for"; fi
fi

# ---- the example --------------------------------------------------------------------------
startdemo "$work/demo.log"
grep -qF "$BASE/cgi-bin/nivaro?tutorial=example" "$work/demo.log" || fail "the demo does not print the address"
grep -qF "$BASE/cgi-bin/nivaro?tutorial=example2" "$work/demo.log" || fail "the demo does not print the second page's address"
grep -q "nivaro-check found no errors" "$work/demo.log" || fail "the example is not checked, or not clean"
# Started as root, the server, and the program it starts, run as www-data.
if [ "$(id -u)" -eq 0 ]; then
  [ "$(ps -o user= -p "$DEMO")" = www-data ] ||
    fail "the demo started as root serves as '$(ps -o user= -p "$DEMO")', not www-data"
fi

query='tutorial=example&seed=4242'
got=$(curl -s -o "$work/page" -w '%{http_code} %{content_type}' "$BASE/cgi-bin/nivaro?$query")
[ "$got" = "200 text/html" ] || fail "the example: $got"
direct "$DEMO_BUILDS/demo/nivaro" "$query" >"$work/direct"
cmp -s "$work/page" "$work/direct" || fail "the example page differs from the program's own output"
grep -q '<form' "$work/page" || fail "the example page has no form"
checkicons
unreachable "$source/root/tutorial"
# The front page at /: the example's pages as links, and no findings.
got=$(curl -s -o "$work/front" -w '%{http_code} %{content_type}' "$BASE/")
[ "$got" = "200 text/html; charset=utf-8" ] || fail "the front page: $got"
for page in example example2; do
  grep -qF "<a href=\"/cgi-bin/nivaro?tutorial=$page\">$page.htm</a>" "$work/front" ||
    fail "the front page has no link to $page.htm"
done
grep -q 'id="summary">No findings' "$work/front" || fail "the front page of the example shows findings"
# The teacher's results page: refused without the password the demo prints, shown with it.
password=$(sed -n 's/^ *\([0-9a-f]\{18\}\): http.*-results$/\1/p' "$work/demo.log")
[ -n "$password" ] || fail "the demo prints no password of the results page"
got=$(curl -s -o /dev/null -w '%{http_code}' "$BASE/cgi-bin/nivaro-results")
[ "$got" = 401 ] || fail "the results page without the password: $got"
got=$(curl -s -o "$work/results" -w '%{http_code}' -u "teacher:$password" "$BASE/cgi-bin/nivaro-results")
[ "$got" = 200 ] && grep -q '<h1>Results</h1>' "$work/results" || fail "the results page with the password: $got"
stopdemo "$work/demo.log"

# ---- an author's folder -------------------------------------------------------------------
mine="$work/my tutorial"
mkdir -p "$mine/part two" "$mine/.git"
cat >"$mine/intro.htm" <<'PAGE'
<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Mine</title></head><body>
{START}
{QUIZ Quiz=mine}
{SECTION}
<p>Own words.</p>
{ASK Number=capital}
{ENDSECTION}
{END}
</body></html>
PAGE
cat >"$mine/mine.qsc" <<'SCRIPT'
<QUESTION>capital
<ASK>Which city is the capital of France?
<ROW><STYLE>E
<PROMPT>the city
<MATCH>Paris|paris
<EXPLAIN>Secret explanation of the key.
<ENDROW>
<ENDQUESTION>
SCRIPT
printf '<html><body>{START}<p>Second {Start} page</p>{END}</body></html>\n' >"$mine/part two/más.htm"
printf "<html><body>{START}{END}</body></html>\n" >"$mine/.git/hidden.htm"
printf "<html><body>{START}{END}</body></html>\n" >"$mine/mine.qsc.htm"
# A page in a sub-folder uses the script at the top of the folder, as the program reads it.
printf '<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1"></head><body>{START}{QUIZ Quiz=mine}{SECTION}{ASK Number=capital}{ENDSECTION}{END}</body></html>\n' \
  >"$mine/part two/quiz.htm"

startdemo "$work/mine.log" --root "$mine"
log=$(<"$work/mine.log")
for address in "$BASE/cgi-bin/nivaro?tutorial=intro" "$BASE/cgi-bin/nivaro?tutorial=part%20two/m%C3%A1s"; do
  [[ $log == *"$address"* ]] || fail "the demo does not print the address $address"
done
[[ $log == *"part two/más.htm:1:"*"error: '{Start' is not a directive"* ]] ||
  fail "the checker's finding in the author's folder is not printed"
[[ $log == *"tutorial=.git"* ]] && fail "the demo names a page of the hidden folder .git"
[[ $log == *"quiz.htm:"* ]] && fail "the checker does not find the script of the page in the sub-folder"
[[ $log == *"mine.qsc.htm cannot be opened"* ]] || fail "the demo does not say that mine.qsc.htm cannot be opened"
[[ $log == *"tutorial=mine.qsc"* ]] && fail "the demo gives an address for mine.qsc.htm"
builds=("$DEMO_BUILDS"/demo-*/)
[ ${#builds[@]} -eq 1 ] && [ -x "${builds[0]}nivaro" ] || fail "no build directory of its own: ${builds[*]}"
program=${builds[0]}nivaro

got=$(curl -s -o "$work/page" -w '%{http_code} %{content_type}' "$BASE/cgi-bin/nivaro?tutorial=intro&seed=7")
[ "$got" = "200 text/html" ] || fail "the author's page: $got"
direct "$program" 'tutorial=intro&seed=7' >"$work/direct"
cmp -s "$work/page" "$work/direct" || fail "the author's page differs from the program's own output"
grep -q 'Own words' "$work/page" || fail "the author's page is not the one served"
got=$(curl -s -o "$work/sub" -w '%{http_code}' "$BASE/cgi-bin/nivaro?tutorial=part%20two/m%C3%A1s")
[ "$got" = 200 ] && grep -q 'Second {Start} page' "$work/sub" || fail "the page in the sub-folder: $got"
curl -s -o "$work/subquiz" "$BASE/cgi-bin/nivaro?tutorial=part%20two/quiz"
grep -q 'capital of France' "$work/subquiz" || fail "the page in the sub-folder does not ask the folder's question"

# The learner answers the quiz: the answer is marked with a tick, which loads.
data=$(node "$here/form.mjs" first "q0p0=Paris" <"$work/page")
curl -s -o "$work/answered" -X POST -H 'Content-Type: application/x-www-form-urlencoded' \
  --data-binary "$data" "$BASE/cgi-bin/nivaro"
grep -q 'src="/zel/icons/tick.gif"' "$work/answered" || fail "the right answer is not marked with a tick"
grep -q 'Secret explanation' "$work/answered" || fail "the explanation of the answer is not shown"
checkicons

# The answer key stays out of reach: no URL of the server, nor the program, gives the script.
unreachable "$mine"
for query in tutorial=mine.qsc tutorial=mine.QSC "tutorial=../my%20tutorial/mine.qsc"; do
  curl -s -o "$work/key" "$BASE/cgi-bin/nivaro?$query"
  if grep -q 'Secret explanation\|<MATCH>' "$work/key"; then fail "?$query gives the script's text"; fi
done

# The front page: every page of the folder as a link (none of the hidden folder), the one that
# the program cannot open named without one, and the finding linked to its page.
curl -s -o "$work/front" "$BASE/"
for link in 'tutorial=intro">intro.htm' 'tutorial=part%20two/m%C3%A1s">part two/más.htm' \
            'tutorial=part%20two/quiz">part two/quiz.htm'; do
  grep -qF "<a href=\"/cgi-bin/nivaro?$link</a>" "$work/front" || fail "the front page has no link $link"
done
grep -q 'hidden.htm' "$work/front" && fail "the front page names the page of the hidden folder .git"
grep -qF '<li>mine.qsc.htm <span class="note">cannot be opened' "$work/front" ||
  fail "the front page does not say that mine.qsc.htm cannot be opened"
grep -qF '<a class="where" href="/cgi-bin/nivaro?tutorial=part%20two/m%C3%A1s">part two/más.htm:1:' "$work/front" ||
  fail "the front page does not link the finding to its page"
grep -qF "error</strong>: &#39;{Start&#39; is not a directive" "$work/front" ||
  fail "the front page does not show the finding"

# An edit shows at the next request, and its findings at the next load of the front page.
sed -i 's/Own words/Words edited/' "$mine/intro.htm"
curl -s -o "$work/edited" "$BASE/cgi-bin/nivaro?tutorial=intro&seed=7"
grep -q 'Words edited' "$work/edited" || fail "the edited page does not show at the next request"
sed -i 's/{START}/{START}{SECTON}/' "$mine/intro.htm"
printf '<html><body>{START}{END}</body></html>\n' >"$mine/later.htm"
curl -s -o "$work/front" "$BASE/"
grep -qF 'intro.htm:3:8</a>: <strong class="error">error</strong>: &#39;{SECTON&#39;' "$work/front" ||
  fail "the front page does not show the finding of the edit"
grep -qF 'tutorial=later">later.htm</a>' "$work/front" || fail "the front page does not list a page added later"
sed -i 's/{SECTON}//' "$mine/intro.htm"
curl -s -o "$work/front" "$BASE/"
grep -qF '{SECTON' "$work/front" && fail "the front page still shows the finding after the edit is mended"
stopdemo "$work/mine.log"

# ---- the example again: its build directory is as it was left --------------------------------
startdemo "$work/again.log"
if grep -q 'Building\|Linking' "$DEMO_BUILDS/demo/build.log"; then
  fail "serving the example again rebuilt it: $(grep -c 'Building\|Linking' "$DEMO_BUILDS/demo/build.log") steps"
fi
got=$(curl -s -o /dev/null -w '%{http_code}' "$BASE/cgi-bin/nivaro?tutorial=example")
[ "$got" = 200 ] || fail "the example, served again: $got"
stopdemo "$work/again.log"

# ---- the accessible build of the example, in a build directory of its own -------------------
startdemo "$work/accessible.log" --accessible
program=$DEMO_BUILDS/demo-accessible/nivaro
[ -x "$program" ] || fail "the accessible build has no build directory of its own"
grep -q "accessible build" "$work/accessible.log" || fail "the demo does not say that it serves the accessible build"
curl -s -o "$work/help" "$BASE/cgi-bin/nivaro"
grep -q '^<html lang="en">' "$work/help" || fail "the help page of the accessible build has no language"
query='tutorial=example&seed=4242&iname=example&q0=1&section1=start&section1=done&section2=start'
curl -s -o "$work/page" "$BASE/cgi-bin/nivaro?$query"
direct "$program" "$query" >"$work/direct"
cmp -s "$work/page" "$work/direct" || fail "the accessible example differs from the program's own output"
grep -q 'src="/zel/icons/tick.gif" alt="Correct"' "$work/page" || fail "the tick of the accessible build has no alternative text"
stopdemo "$work/accessible.log"

echo "demo served the example, an author's folder, the example again and its accessible build, each stopped on Ctrl-C"
