#!/usr/bin/env bash
# demo.sh: scripts/demo builds the program against root/, serves the example tutorial through
# lighttpd on the port it is given, keeps the tutorial directory out of reach, and stops
# cleanly on Ctrl-C (SIGINT).
#   demo.sh SOURCE_DIR WORKDIR
set -euo pipefail

source=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
rm -rf "$work"
mkdir -p "$work"

port=$(freeport)
DEMO_BUILD=$work/build "$source/scripts/demo" "$port" >"$work/demo.log" 2>&1 &
demo=$!
started+=("$demo")
# The demo builds the program first: wait for it to answer, for as long as it keeps running.
for ((i = 0; i < 1200; i++)); do
  kill -0 "$demo" 2>/dev/null || { cat "$work/demo.log"; echo "FAIL: the demo ended"; exit 1; }
  code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$port/" || true)
  [ "$code" != 000 ] && break
  sleep 0.5
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
base=http://127.0.0.1:$port
grep -qF "$base/cgi-bin/nivaro?tutorial=example" "$work/demo.log" || fail "the demo does not print the address"

query='tutorial=example&seed=4242'
got=$(curl -s -o "$work/page" -w '%{http_code} %{content_type}' "$base/cgi-bin/nivaro?$query")
[ "$got" = "200 text/html" ] || fail "the example: $got"
env -i REQUEST_METHOD=GET "QUERY_STRING=$query" "$work/build/nivaro" | tail -c +26 >"$work/direct"
cmp -s "$work/page" "$work/direct" || fail "the example page differs from the program's own output"
grep -q '<form' "$work/page" || fail "the example page has no form"

for icon in "$source"/root/icons/*.gif; do
  got=$(curl -s -o "$work/icon" -w '%{http_code} %{content_type}' "$base/zel/icons/${icon##*/}")
  [ "$got" = "200 image/gif" ] || fail "${icon##*/}: $got"
  cmp -s "$work/icon" "$icon" || fail "${icon##*/}: not the bytes of the icon"
done
# Only the four icons are static: the icon maker beside them is not served.
code=$(curl -s -o /dev/null -w '%{http_code}' "$base/zel/icons/mkicons.py")
[ "$code" = 403 ] || [ "$code" = 404 ] || fail "/zel/icons/mkicons.py: status $code"
for f in "$source"/root/tutorial/*; do
  name=${f##*/}
  for url in "/zel/tutorial/$name" "/tutorial/$name" "/zel/icons/../tutorial/$name" "/$name"; do
    code=$(curl -s --path-as-is -o /dev/null -w '%{http_code}' "$base$url")
    [ "$code" = 403 ] || [ "$code" = 404 ] || fail "$url: status $code"
  done
done

kill -INT "$demo"
status=0
wait "$demo" || status=$?
started=()
[ "$status" -eq 0 ] || fail "the demo ended with status $status after Ctrl-C"
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$base/" || true)
[ "$code" = 000 ] || fail "the server still answers after Ctrl-C"

[ "$failures" -eq 0 ] || { cat "$work/demo.log"; exit 1; }
echo "demo served the example on port $port and stopped on Ctrl-C"
