#!/usr/bin/env bash
# accessible.sh: the browser test of the accessible build. Serves the example tutorial of root/
# through lighttpd, checks the help and error pages with the Nu HTML checker (vnu-jar, run by
# Java) and every page of a learner's walk with axe-core (accessible.mjs).
#   accessible.sh PROGRAM ROOT WORKDIR
# PROGRAM is nivaro built with NIVARO_ACCESSIBLE against ROOT; screenshots of pages with
# violations go to WORKDIR/browser-artifacts.
set -euo pipefail
trap 'echo "accessible.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$1 root=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server/lib.sh
source "$here/../server/lib.sh"

# scripts/deps test installs the npm packages and Java; the test installs nothing itself.
for need in playwright-core axe-core vnu-jar/build/dist/vnu.jar; do
  if [ ! -e "$here/node_modules/$need" ]; then
    echo "FAIL: $here/node_modules has no $need; run scripts/deps test" >&2
    exit 1
  fi
done
if ! command -v java >/dev/null; then
  echo "FAIL: no java for the HTML checker; run scripts/deps test" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work/pages"
startserver lighttpd "$work/server" "$program" "$root"
url=http://127.0.0.1:$PORT$CGI_PATH

# The pages that the program writes whole are valid HTML: the help page and the error pages
# (a missing tutorial, an unknown field, a content type that is not form data).
curl -sS -o "$work/pages/help.html" "$url"
curl -sS -o "$work/pages/error-missing.html" "$url?tutorial=no-such-page"
curl -sS -o "$work/pages/error-field.html" "$url?unknown=field"
curl -sS -o "$work/pages/error-type.html" -H 'Content-Type: text/plain' --data-binary x "$url"
if java -jar "$here/node_modules/vnu-jar/build/dist/vnu.jar" --errors-only --format text \
    "$work"/pages/*.html; then
  echo "ok   the help page and the error pages are valid HTML"
else
  echo "FAIL the help page or an error page is not valid HTML (see above)"
  exit 1
fi


# The browser's own messages (its start, its standard error) and the walk's errors go to a log,
# shown when the walk fails: a browser that ends in the middle of a walk says why.
status=0
DEBUG=pw:browser node "$here/accessible.mjs" "$url" "$root/tutorial" "$work/browser-artifacts" \
  2>"$work/browser.log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "---- the last lines of $work/browser.log"
  tail -n 80 "$work/browser.log"
fi
exit "$status"
