#!/usr/bin/env bash
# served.sh: the program behind lighttpd, through faults and under load.
#   served.sh PROGRAM NOTMP TESTROOT SPOOL WORKDIR
# PROGRAM is nivaro built against the fixture root TESTROOT with SPOOL as its spool directory;
# NOTMP is nivaro built with a spool directory that does not exist. WORKDIR is made anew.
# Checked, each fault followed by requests that must still be answered byte for byte as the
# program answers them directly:
#   - a client that hangs up in the middle of a long page;
#   - a client that stops reading a long page, and the program killed while it waits;
#   - a client that sends part of a POST body, and the program killed while it waits;
#   - a client that goes away in the middle of a POST body;
#   - a server whose program cannot create its spool file: the error page, and POST still works;
#   - load: DURATION seconds (default 5) of mixed GET and POST requests on CONNECTIONS
#     connections (default 16), every response checked byte for byte (tests/robust/load.lua),
#     with no error;
#   - no spool file is left behind, and the program reported no sanitizer error.
set -euo pipefail
trap 'echo "served.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$(realpath "$1") notmp=$(realpath "$2") testroot=$(realpath "$3")
spool=$(realpath -m "$4") work=$(realpath -m "$5")
duration=${DURATION:-5} connections=${CONNECTIONS:-16}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=kinds.sh
source "$here/kinds.sh"
PROGRAM=$program

rm -rf "$work"
mkdir -p "$work" "$spool"
[ -z "$(ls -A "$spool")" ] || { echo "spool directory $spool is not empty at the start"; exit 1; }
# lighttpd started as root runs the program as NIVARO_USER, which must be able to spool.
chmod 1777 "$spool"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A page of 8 MB: more than the server, the pipes and the sockets hold on the way. It is written
# beside the tutorial directory and moved in whole: other tests copy that directory meanwhile,
# and a file that comes and goes in it would break their copy.
bigname=robust_served_big
if [ ! -s "$testroot/tutorial/$bigname.htm" ]; then
  {
    echo '<html><body>{START}'
    seq 1 400000 | sed 's/.*/Line & of a long page, {pageno}./'
    echo '{END}</body></html>'
  } >"$testroot/$bigname.htm.new"
  mv "$testroot/$bigname.htm.new" "$testroot/tutorial/$bigname.htm"
fi

startlighttpd "$program" "$work/site" "$work/a"
port=$PORT server=$LPID
echo "lighttpd on port $port"

# Requests that must be answered as the program answers them directly.
checks=(
  "GET|tutorial=plain"
  "GET|tutorial=three&seed=777"
  "POST|tutorial=kinds&seed=5&iname=allkinds&q0=1&q1=0&q1p0=Rome&q2p0=on&q3p0=red&q3p1=blue"
  "POST|tutorial=plain&bogus=1"
)
mkdir -p "$work/expect"
for i in "${!checks[@]}"; do
  direct "${checks[$i]%%|*}" "${checks[$i]#*|}" "$work/expect/$i"
done
stillserves() {
  local after=$1 i method data code
  for i in "${!checks[@]}"; do
    method=${checks[$i]%%|*} data=${checks[$i]#*|}
    code=$(viaserver "$port" "$method" "$data" "$work/got") || true
    [ "$code" = 200 ] || fail "after $after: $method $data: status $code"
    cmp -s "$work/got" "$work/expect/$i" || fail "after $after: $method $data: wrong page"
  done
}
spoolclean() {
  [ -z "$(ls -A "$spool")" ] || fail "after $1: spool files left: $(ls -A "$spool")"
}
stillserves "start"

# 1. The client hangs up in the middle of the long page.
curl -s -N -A "$UA" "http://127.0.0.1:$port$CGI_PATH?tutorial=$bigname" | head -c 20000 >/dev/null || true
awaitnochildren "$server" || fail "hang-up: the program never ended"
spoolclean "hang-up"
stillserves "hang-up"

# 2. The client stops reading; the program, blocked writing, is killed.
exec {conn}<>"/dev/tcp/127.0.0.1/$port"
printf 'GET %s?tutorial=%s HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: %s\r\n\r\n' \
  "$CGI_PATH" "$bigname" "$UA" >&"$conn"
if cgi=$(awaitchild "$server") && awaitblocked "$cgi" 1; then
  grep -q -E "$spool/(tm|#).* \(deleted\)" < <(ls -l "/proc/$cgi/fd" 2>/dev/null) ||
    fail "stalled GET: the program holds no nameless spool file"
  spoolclean "stalled GET, while the program waits"
  kill -KILL "$cgi"
else
  fail "stalled GET: the program never waited for the client"
fi
exec {conn}>&-
awaitnochildren "$server" || fail "stalled GET: the program never ended"
spoolclean "stalled GET"
stillserves "stalled GET"

# 3. A POST body that stops coming; the program, blocked reading, is killed.
exec {conn}<>"/dev/tcp/127.0.0.1/$port"
printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\ntutorial=plain&OK=' \
  "$CGI_PATH" >&"$conn"
if cgi=$(awaitchild "$server") && awaitblocked "$cgi" 0; then
  kill -KILL "$cgi"
else
  fail "stalled POST: the program never waited for the body"
fi
exec {conn}>&-
awaitnochildren "$server" || fail "stalled POST: the program never ended"
stillserves "stalled POST"

# 4. The client goes away in the middle of the POST body.
exec {conn}<>"/dev/tcp/127.0.0.1/$port"
printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\ntutorial=plain&OK=' \
  "$CGI_PATH" >&"$conn"
if cgi=$(awaitchild "$server"); then
  awaitblocked "$cgi" 0 || fail "POST cut off: the program never waited for the body"
fi
exec {conn}>&-
awaitnochildren "$server" || fail "POST cut off: the program never ended"
stillserves "POST cut off"

# 5. A program that cannot create its spool file, behind a second server.
startlighttpd "$notmp" "$work/site" "$work/b"
PROGRAM=$notmp direct GET "tutorial=plain" "$work/notmp.expect"
grep -q "could not create temporary file" "$work/notmp.expect" || fail "no spool: direct run gives no error page"
code=$(viaserver "$PORT" GET "tutorial=plain" "$work/got") || true
[ "$code" = 200 ] && cmp -s "$work/got" "$work/notmp.expect" || fail "no spool: wrong answer through the server"
code=$(viaserver "$PORT" POST "tutorial=plain" "$work/got") || true
[ "$code" = 200 ] && cmp -s "$work/got" "$work/expect/0" || fail "no spool: POST not served"
stillserves "the second server"

# 6. Load.
writekinds "$work/kinds"
wrk -t2 -c"$connections" -d"${duration}s" --timeout 60s -s "$here/load.lua" \
  "http://127.0.0.1:$port$CGI_PATH" -- "$work/kinds" >"$work/wrk.out" 2>"$work/wrk.err" || true
result=$(grep '^RESULT ' "$work/wrk.out" || true)
echo "load: ${duration} s on $connections connections: ${result#RESULT }"
read -r requests checked wrong errors < <(sed -E 's/RESULT requests=([0-9]+) checked=([0-9]+) wrong=([0-9]+) errors=([0-9]+)/\1 \2 \3 \4/' <<<"$result") || true
[ -n "${requests:-}" ] && [ "$requests" -gt 0 ] || { fail "load: no result"; cat "$work/wrk.out" "$work/wrk.err"; }
[ "${checked:-0}" = "${requests:-x}" ] || fail "load: $checked of $requests responses checked"
[ "${wrong:-1}" = 0 ] || { fail "load: $wrong wrong responses"; head -c 2000 "$work/wrk.err"; }
[ "${errors:-1}" = 0 ] || { fail "load: $errors errors"; cat "$work/wrk.out"; }
awaitnochildren "$server" || fail "load: programs still running"
spoolclean "load"
stillserves "load"

stopservers
if grep -h -i -E 'sanitizer|runtime error' "$work"/[ab]/*.log 2>/dev/null; then
  fail "the program reported a sanitizer error"
fi
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all passed"
