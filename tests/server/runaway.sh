#!/usr/bin/env bash
# runaway.sh: a pattern that runs away on a learner's answer, in the FastCGI mode.
#   runaway.sh PROGRAM TESTROOT WORKDIR
# PROGRAM is nivaro built against the fixture root TESTROOT, into which the page runaway-pool is
# written here: it asks a question whose pattern takes the library exponential time on a long
# answer, after one that it marks at once. A pool of two workers gets that
# answer while a stream of ordinary requests goes on: the runaway request ends with the error page
# that names the question, the worker that served it ends and is replaced, and no other request
# is lost or changed.
set -euo pipefail
trap 'echo "runaway.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$(realpath "$1") testroot=$(realpath "$2") work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
cgifcgi=$(command -v cgi-fcgi)
rm -rf "$work"
mkdir -p "$work"
sock=$work/pool.sock

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# post SOCKET-OR-CGI BODYFILE: the response to a POST of the form data in BODYFILE.
post() {
  local -a run=("$program")
  [ "$1" = cgi ] || run=("$cgifcgi" -bind -connect "$1")
  # The sanitizers' options of the test run go along, as the harness passes them: without them a
  # sanitizer build reports the memory that a match stopped by the bound leaves behind.
  local -a keep=()
  [ -n "${ASAN_OPTIONS:-}" ] && keep+=("ASAN_OPTIONS=$ASAN_OPTIONS")
  [ -n "${UBSAN_OPTIONS:-}" ] && keep+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")
  env -i "${keep[@]}" REQUEST_METHOD=POST "CONTENT_LENGTH=$(stat -c %s "$2")" \
    CONTENT_TYPE=application/x-www-form-urlencoded GATEWAY_INTERFACE=CGI/1.1 "${run[@]}" <"$2"
}

printf '<QUESTION>fine\n<ROW><STYLE>E\n<MATCH>x+\n<ENDROW>\n<ENDQUESTION>\n<QUESTION>backrefs\n<ROW><STYLE>E\n<MATCH>%s\n<ENDROW>\n<ENDQUESTION>\n' \
  '(.*)(.*)(.*)(.*)(.*)(.*)\6\5\4\3\2\1x' >"$testroot/tutorial/runaway-pool.qsc"
printf '{START}{QUIZ Quiz=runaway-pool}\n{ASK Number=fine, Number=backrefs}\n{END}\n' \
  >"$testroot/tutorial/runaway-pool.htm"
printf 'tutorial=runaway-pool&seed=1&iname=runaway-pool&q0p0=xx&q1p0=%s' "$(printf 'a%.0s' $(seq 80))" \
  >"$work/slow.body"
printf 'tutorial=runaway-pool&seed=1&iname=runaway-pool&q0p0=xx' >"$work/fine.body"

NIVARO_WORKERS=2 spawn-fcgi -n -s "$sock" -- "$program" >>"$work/pool.log" 2>&1 &
POOL=$!
started+=("$POOL")
workersof() { pgrep -P "$POOL" | sort -n || true; }
for ((i = 0; i < 1200; i++)); do
  [ -S "$sock" ] && [ "$(workersof | wc -l)" -eq 2 ] && break
  sleep 0.05
done
[ "$(workersof | wc -l)" -eq 2 ] || { echo "the pool did not start"; cat "$work/pool.log"; exit 1; }
before=$(workersof | tr '\n' ' ')

post cgi "$work/fine.body" >"$work/fine.expected"
grep -q 'tick.gif' "$work/fine.expected" || fail "the ordinary request is not marked: $(cat "$work/fine.expected")"

post "$sock" "$work/slow.body" >"$work/slow.out" &
slow=$!
# Ordinary requests to the other worker while the first one is held by the runaway answer.
n=0
while kill -0 "$slow" 2>/dev/null && [ "$n" -lt 2000 ]; do
  post "$sock" "$work/fine.body" >"$work/fine.$n"
  n=$((n + 1))
done
wait "$slow"
for ((i = 0; i < n; i++)); do
  cmp -s "$work/fine.$i" "$work/fine.expected" || fail "ordinary request $i differs from the CGI program's answer"
done
[ "$n" -gt 0 ] || fail "no ordinary request was answered while the runaway one ran"
grep -q "<p>The pattern of question 'backrefs' is too slow for this answer" "$work/slow.out" ||
  fail "the runaway request did not end with its error page: $(tail -c 300 "$work/slow.out")"
post cgi "$work/slow.body" >"$work/slow.cgi"
cmp -s "$work/slow.out" "$work/slow.cgi" || fail "the runaway request's page differs from the CGI program's"

# The worker that served it ended and was replaced.
for ((i = 0; i < 1200; i++)); do
  after=$(workersof | tr '\n' ' ')
  [ "$(workersof | wc -l)" -eq 2 ] && [ "$after" != "$before" ] && break
  sleep 0.05
done
[ "$(workersof | wc -l)" -eq 2 ] || fail "the pool does not run two workers after the runaway request"
[ "$after" != "$before" ] || fail "no worker was replaced after the runaway request (workers $after)"
post "$sock" "$work/fine.body" | cmp -s - "$work/fine.expected" || fail "the pool answers wrongly after the runaway request"

echo "$n ordinary requests beside the runaway one; workers $before-> $after"
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "runaway: all passed"
