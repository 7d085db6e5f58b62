#!/usr/bin/env bash
# front.sh: the browser test of the demo's front page. Serves a copy of the example tutorial
# with scripts/demo --root and lets an author load, edit and reload its front page in Chromium
# (front.mjs).
#   front.sh SOURCE_DIR WORKDIR
# The demo builds in WORKDIR/builds; screenshots go to WORKDIR/browser-artifacts.
set -euo pipefail
trap 'echo "front.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

source=$1 work=$2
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
export DEMO_BUILDS=$work/builds
folder="$work/my tutorial"
cp -R "$source/root/tutorial" "$folder"
startdemo "$work/demo.log" --root "$folder"

status=0
DEBUG=pw:browser node "$here/front.mjs" "$BASE" "$folder" "$work/browser-artifacts" \
  2>"$work/browser.log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "---- the last lines of $work/browser.log"
  tail -n 80 "$work/browser.log"
  echo "---- the demo's output"
  cat "$work/demo.log"
  exit "$status"
fi
kill -INT "$DEMO"
wait "$DEMO" || { echo "FAIL: the demo ended with status $? after Ctrl-C"; exit 1; }
started=()
