#!/usr/bin/env bash
# fastcgifaults.sh: the FastCGI mode under what goes wrong around it.
#   fastcgifaults.sh PROGRAM FCGICLIENT TESTROOT ROOT SPOOL WORKDIR
# PROGRAM is nivaro built against the installation root ROOT (filled here from the fixture root
# TESTROOT) with SPOOL as its spool directory; FCGICLIENT is tests/server/fcgiclient.cpp built.
# WORKDIR is made anew. Checked:
#   - a standard input that is a socket but no listening one (a TCP connection its peer has
#     reset) is a CGI run's; a pool whose workers cannot take requests stops, and says why;
#   - a stop that comes while a worker reads a request's form data (SIGTERM to the supervisor,
#     SIGUSR1 to the worker) takes effect after the whole form is read and answered;
#   - a request whose connection fails before its form data's end gets no page and no end;
#   - requests in the roles of an authorizer and a filter end as requests in an unknown role;
#   - a kept question script whose bytes change while its times stay (a second write through
#     a shared mapping to a page that is still dirty) is read anew.
set -euo pipefail
trap 'echo "fastcgifaults.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$(realpath "$1") client=$(realpath "$2") testroot=$(realpath "$3")
root=$(realpath -m "$4") spool=$(realpath -m "$5") work=$(realpath -m "$6")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=pool.sh
source "$here/pool.sh"
cgifcgi=$(command -v cgi-fcgi)

rm -rf "$work" "$root"
mkdir -p "$work" "$root/icons" "$spool"
copytutorials "$testroot/tutorial" "$root/tutorial" "$work/copy.log"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The CGI variables of a form sent by POST, as a web server sets them, for a body of $1 bytes.
postvars() {
  echo REQUEST_METHOD=POST "CONTENT_LENGTH=$1" CONTENT_TYPE=application/x-www-form-urlencoded \
    GATEWAY_INTERFACE=CGI/1.1 HTTP_USER_AGENT=NivaroFaults/1.0
}
# cgirun BODY: the CGI program's answer to the form BODY.
cgirun() {
  printf '%s' "$1" >"$work/cgi.body"
  # shellcheck disable=SC2046
  env -i $(postvars ${#1}) "$program" <"$work/cgi.body"
}

# until_ COMMAND...: waits (bounded) until the command succeeds.
until_() {
  local i
  for ((i = 0; i < 1200; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
syscallof() { { read -r call _ <"/proc/$1/syscall"; } 2>/dev/null && echo "$call"; }
readsrequest() { [ "$(syscallof "$1")" = 0 ]; }  # a worker in read(2), not in accept(2)
# No signal is left pending on process $1: one that was sent has been handled.
handled() { ! grep -qs '^\(SigPnd\|ShdPnd\):.*[1-9a-f]' "/proc/$1/status"; }
# The supervisor $1 has passed a stop on to its workers: it waits for them to end.
stoppassed() { case $(syscallof "$1") in 35 | 230) handled "$1" ;; *) return 1 ;; esac; }

# --- standard inputs that no pool can be run on --------------------------------------------------
# A connection its peer has reset is a CGI run's standard input: the answer of the CGI program,
# not a pool that never ends (the bound only stops a test that would hang).
export REQUEST_METHOD=GET QUERY_STRING=tutorial=plain
"$program" </dev/null >"$work/expect.reset"
rc=0
timeout 60 "$client" reset "$program" >"$work/got.reset" 2>"$work/err.reset" || rc=$?
[ "$rc" = 0 ] && cmp -s "$work/got.reset" "$work/expect.reset" ||
  fail "a reset connection as standard input: exit $rc, not the CGI run's answer ($(head -c 200 "$work/err.reset"))"
unset REQUEST_METHOD QUERY_STRING

# Workers that cannot take a request (no file descriptor left for a connection): the pool ends
# with a message instead of starting worker after worker. The supervisor loses its descriptors
# once it runs, the worker it had is killed, and the one that replaces it has none to spare.
startpool "$program" "$work/nofd.sock" 1
pool=$POOL
prlimit --pid "$pool" --nofile=3:3
kill -KILL "$(workersof "$pool")"
rc=0
if gone "$pool"; then
  wait "$pool" 2>/dev/null || rc=$?
  [ "$rc" != 0 ] || fail "a pool whose workers cannot accept ended with status 0"
else
  fail "a pool whose workers cannot accept is still running"
  kill -KILL "$pool"
  wait "$pool" 2>/dev/null || true
fi
grep -q 'cannot take requests' "$work/pool.log" ||
  fail "a pool whose workers cannot accept says nothing: $(tail -c 300 "$work/pool.log")"

# --- stops in the middle of a request --------------------------------------------------------------
# The form comes in two parts; the stop comes between them, once the worker waits for the second.
part1="tutorial=three&pageno=2&seed=777&section1=start&section1=done&section2=start&notes01=the+first+half"
part2="+and+the+second&section2=done&OK=Go+on&sectionno=2"
cgirun "$part1$part2" >"$work/expect.stop"
grep -qF 'the+second' "$work/expect.stop" || fail "the note's second half is not in the CGI run's page"
sock=$work/stop.sock
# how the stop is sent | whom to wait for
stops=("TERM supervisor" "USR1 worker")
mkfifo "$work/body"
for entry in "${stops[@]}"; do
  read -r sig whom <<<"$entry"
  startpool "$program" "$sock" 1
  pool=$POOL worker=$(workersof "$POOL")
  # shellcheck disable=SC2046
  env -i $(postvars $((${#part1} + ${#part2}))) "$cgifcgi" -bind -connect "$sock" \
    <"$work/body" >"$work/got.stop" 2>&1 &
  held=$!
  exec {body}>"$work/body"
  printf '%s' "$part1" >&"$body"
  until_ readsrequest "$worker" || fail "$sig: the worker never waited for the form's second part"
  if [ "$whom" = supervisor ]; then
    kill -"$sig" "$pool"
    until_ stoppassed "$pool" || fail "$sig: the supervisor did not pass the stop on"
  else
    kill -"$sig" "$worker"
  fi
  until_ handled "$worker" || fail "$sig: the worker did not take the signal"
  # The rest of the form; a worker that ended the request already has no reader for it.
  (printf '%s' "$part2" >&"$body") 2>/dev/null || true
  exec {body}>&-
  wait "$held" || true
  cmp -s "$work/got.stop" "$work/expect.stop" ||
    fail "$sig to the $whom in the middle of a form: not the whole form's page$(grep -qF 'the+second' "$work/got.stop" || echo ' (the note was cut)')"
  gone "$worker" || fail "$sig to the $whom: the worker did not end after its request"
  if [ "$whom" = supervisor ]; then
    gone "$pool" || fail "$sig: the pool did not end"
  else
    kill -TERM "$pool"
    gone "$pool" || fail "the pool did not end"
  fi
  wait "$pool" 2>/dev/null || true
done

# --- requests the worker cannot answer as a responder -------------------------------------------
startpool "$program" "$work/roles.sock" 1
pool=$POOL
body="tutorial=plain&OK=Go+on"
cgirun "$body" >"$work/expect.role"
printf '%s' "$body" >"$work/role.body"
# role | how the request ends | whether the page is the CGI run's
roles=("1|end 0 0|page" "2|end 0 3|none" "3|end 0 3|none")
for entry in "${roles[@]}"; do
  IFS='|' read -r role ends page <<<"$entry"
  # shellcheck disable=SC2046
  timeout 60 "$client" request "$work/roles.sock" "$role" $(postvars ${#body}) \
    <"$work/role.body" >"$work/got.role" 2>"$work/end.role" || true
  [ "$(cat "$work/end.role")" = "$ends" ] || fail "role $role: '$(cat "$work/end.role")', not '$ends'"
  if [ "$page" = page ]; then
    cmp -s "$work/got.role" "$work/expect.role" || fail "role $role: not the CGI run's page"
  else
    [ ! -s "$work/got.role" ] || fail "role $role: the application printed $(wc -c <"$work/got.role") bytes"
  fi
done

# A connection that fails before the form data's end: no page, and the request is not ended as
# answered (the server answers it as failed). The same worker then answers the next request.
long="tutorial=three&pageno=2&seed=777&section1=start&section1=done&section2=start&notes01=$(printf 'n%.0s' $(seq 3000))&section2=done&OK=Go+on&sectionno=2"
printf '%s' "$long" >"$work/cut.body"
for cut in 40 2000; do
  # shellcheck disable=SC2046
  timeout 60 "$client" request "$work/roles.sock" 1 -cut "$cut" $(postvars ${#long}) \
    <"$work/cut.body" >"$work/got.cut" 2>"$work/end.cut" || true
  [ "$(cat "$work/end.cut")" = "no end" ] ||
    fail "a form cut after $cut of ${#long} bytes ends as '$(cat "$work/end.cut")'"
  [ ! -s "$work/got.cut" ] || fail "a form cut after $cut bytes got $(wc -c <"$work/got.cut") bytes of a page"
done
# shellcheck disable=SC2046
timeout 60 "$client" request "$work/roles.sock" 1 $(postvars ${#body}) \
  <"$work/role.body" >"$work/got.role" 2>"$work/end.role" || true
cmp -s "$work/got.role" "$work/expect.role" || fail "after the cut forms: not the CGI run's page"

# --- a kept script changed while its times stay -------------------------------------------------
# The first write through a shared mapping marks the page dirty and moves the file's times; a
# second one to the same page while it is still dirty moves nothing. The worker keeps the script
# after the first write (the times must lie a moment in the past for that), the second comes.
script=$root/tutorial/allkinds.qsc
changed="tutorial=kinds&seed=5&iname=allkinds&q0=1&q1=0&q1p0=Rome&q2p0=on&q3p0=red"
at=$(grep -m 1 -bo 'Paris' "$script" | cut -d: -f1)
coproc MAP { "$client" mmap "$script"; }
mapwrite() {
  echo "$at $1" >&"${MAP[1]}"
  read -r reply <&"${MAP[0]}" && [ "$reply" = written ]
}
mapwrite Pariz || fail "the first write through the mapping failed"
stamp() { stat -c '%y %z' "$script"; }
before=$(stamp)
sleep 3
for word in Pariz Pariy Parix; do
  [ "$word" = Pariz ] || mapwrite "$word" || fail "the write of $word through the mapping failed"
  cgirun "$changed" >"$work/expect.map"
  # shellcheck disable=SC2046
  timeout 60 "$client" request "$work/roles.sock" 1 $(postvars ${#changed}) \
    <"$work/cgi.body" >"$work/got.map" 2>/dev/null || true
  grep -q "$word" "$work/expect.map" || fail "the CGI run does not show $word"
  cmp -s "$work/got.map" "$work/expect.map" ||
    fail "the script written to $word through the mapping: the worker's page is not the CGI run's$(grep -q "$word" "$work/got.map" || echo " (it shows no $word)")"
done
[ "$(stamp)" = "$before" ] ||
  echo "note: this file system moved the script's times on the later writes ($before, now $(stamp))"
exec {MAP[1]}>&-
wait "$MAP_PID" 2>/dev/null || true

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "fastcgi faults: all passed"
