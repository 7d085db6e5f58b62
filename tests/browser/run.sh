#!/usr/bin/env bash
# run.sh: the browser test. Serves the example tutorial of root/ through lighttpd and lets a
# learner go through each of its pages in Chromium (learner.mjs).
#   run.sh PROGRAM ROOT WORKDIR
# PROGRAM is nivaro built against ROOT; screenshots go to WORKDIR/browser-artifacts.
set -euo pipefail
trap 'echo "run.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$1 root=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server/lib.sh
source "$here/../server/lib.sh"

# scripts/deps test installs the npm packages; the test installs nothing itself.
if [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "FAIL: $here/node_modules has no playwright-core; run scripts/deps test" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
startserver lighttpd "$work/server" "$program" "$root"

# The browser's own messages (its start, its standard error) and the walk's errors go to a log,
# shown when the walk fails: a browser that ends in the middle of a walk says why.
for page in example example2; do
  status=0
  DEBUG=pw:browser node "$here/learner.mjs" "http://127.0.0.1:$PORT$CGI_PATH?tutorial=$page" \
    "$root/tutorial/$page.htm" "$root/tutorial/$page.qsc" "$work/browser-artifacts/$page" \
    2>"$work/browser-$page.log" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "---- the last lines of $work/browser-$page.log"
    tail -n 80 "$work/browser-$page.log"
    exit "$status"
  fi
done
