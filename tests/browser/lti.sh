#!/usr/bin/env bash
# lti.sh: a learner opens a graded page from the tests' platform in Chromium (lti.mjs), the tool
# in the platform's iframe.
#   lti.sh PROGRAM WORK SOURCE
# PROGRAM: nivaro-lti built with WORK/site, WORK/lti.key, WORK/registrations, WORK/cache and
# WORK/receipt.key (as tests/lti/lti.sh builds its own).
set -euo pipefail
trap 'echo "lti.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$1 work=$2 source=$3
here=$(cd "$(dirname "$0")" && pwd)
export CGI_PATH=/cgi-bin/nivaro-lti
# shellcheck source=../server/lib.sh
source "$source/tests/server/lib.sh"

if [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "FAIL: $here/node_modules has no playwright-core; run scripts/deps test" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work/site/tutorial" "$work/site/icons" "$work/registrations" "$work/cache"
cp "$source"/tests/lti/tutorial/* "$work/site/tutorial/"
printf 'the receipt key of the LTI tests, 48 bytes long.' >"$work/receipt.key"
chmod -R a+rX "$work"
"$program" setup http://127.0.0.1/cgi-bin/nivaro-lti >/dev/null
if [ "$(id -u)" -eq 0 ]; then
  chown "$NIVARO_USER" "$work/lti.key" "$work/cache"
fi
startserver lighttpd "$work/server" "$program" "$work/site"

/usr/bin/python3 "$source/tests/lti/platform.py" "http://127.0.0.1:$PORT$CGI_PATH" \
  "$work/registrations" "$work/lti.key" "$work/platform-address" 2>"$work/platform.log" &
started+=("$!")
for ((i = 0; i < 600; i++)); do
  [ -s "$work/platform-address" ] && break
  kill -0 "${started[-1]}" 2>/dev/null || { cat "$work/platform.log"; echo "FAIL: the platform ended"; exit 1; }
  sleep 0.05
done
base=$(<"$work/platform-address")
# The course page on another site than the tool: localhost, not 127.0.0.1.
course=${base/127.0.0.1/localhost}/course
status=0
DEBUG=pw:browser node "$here/lti.mjs" "$course" "$base" "$work/browser-artifacts" \
  2>"$work/browser.log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "---- the last lines of $work/browser.log"
  tail -n 40 "$work/browser.log"
  exit "$status"
fi
