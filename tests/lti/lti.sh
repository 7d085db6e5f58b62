#!/usr/bin/env bash
# lti.sh: nivaro-lti behind a real web server, walked through by the tests' platform.
#   lti.sh KIND PROGRAM WORK SOURCE
# KIND: lighttpd (CGI) or nginx (fcgiwrap, FastCGI to nginx); PROGRAM: nivaro-lti built with
# WORK/site as its installation root, WORK/lti.key as its key, WORK/registrations as its
# registration folder and WORK/cache as its cache. The tool's key is made by its own setup
# command; platform.py (SOURCE/tests/lti) registers itself and walks a learner through.
set -euo pipefail
trap 'echo "lti.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

kind=$1 program=$2 work=$3 source=$4
here=$(cd "$(dirname "$0")" && pwd)
export CGI_PATH=/cgi-bin/nivaro-lti
# shellcheck source=../server/lib.sh
source "$source/tests/server/lib.sh"

rm -rf "$work"
mkdir -p "$work/site/tutorial" "$work/site/icons" "$work/registrations" "$work/cache"
cp "$here"/tutorial/* "$work/site/tutorial/"
# The receipt key: the launched page's name box is the receipt's.
printf 'the receipt key of the LTI tests, 48 bytes long.' >"$work/receipt.key"
chmod -R a+rX "$work"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The setup command makes the key and prints the addresses, never the key.
"$program" setup http://127.0.0.1/cgi-bin/nivaro-lti >"$work/setup.txt"
grep -q 'Login initiation URL: *http://127.0.0.1/cgi-bin/nivaro-lti?lti=login$' "$work/setup.txt" ||
  fail "setup printed no login initiation URL"
grep -q 'PRIVATE' "$work/setup.txt" && fail "setup printed the key"
[ "$(stat -c %a "$work/lti.key")" = 600 ] || fail "the key is readable by others"
# A second setup keeps the key.
before=$(sha256sum <"$work/lti.key")
"$program" setup http://127.0.0.1/cgi-bin/nivaro-lti >/dev/null
[ "$(sha256sum <"$work/lti.key")" = "$before" ] || fail "a second setup made a new key"
# Under a server started as root the program runs as another account.
if [ "$(id -u)" -eq 0 ] && [ "$kind" = lighttpd ]; then
  chown "$NIVARO_USER" "$work/lti.key" "$work/cache"
fi

startserver "$kind" "$work/server" "$program" "$work/site"
echo "$kind: nivaro-lti on port $PORT"
# Debian's python3 with python3-jwt and python3-cryptography.
/usr/bin/python3 "$here/platform.py" "http://127.0.0.1:$PORT$CGI_PATH" "$work/registrations" "$work/lti.key" ||
  fail "the platform's walk"
# The key set was fetched once and kept.
ls "$work"/cache/jwks-*.json >/dev/null 2>&1 || fail "no key set in the cache"
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "$kind: the platform's walk passed"
