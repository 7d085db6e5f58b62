#!/usr/bin/env bash
# tries.sh: the browser test of trying again. Serves the page tries/tries.htm and its script
# through lighttpd from a root of its own and lets a learner try its question in Chromium
# (tries.mjs).
#   tries.sh PROGRAM ROOT SOURCE_DIR WORKDIR
# PROGRAM is nivaro built against ROOT, which this test fills; screenshots go to
# WORKDIR/browser-artifacts.
set -euo pipefail
trap 'echo "tries.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$1 root=$2 source=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server/lib.sh
source "$here/../server/lib.sh"

if [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "FAIL: $here/node_modules has no playwright-core; run scripts/deps test" >&2
  exit 1
fi

rm -rf "$work" "$root"
mkdir -p "$work" "$root/tutorial"
cp "$here/tries/tries.htm" "$here/tries/tries.qsc" "$root/tutorial/"
cp -R "$source/root/icons" "$root/"
chmod -R a+rX "$root"
startserver lighttpd "$work/server" "$program" "$root"

status=0
DEBUG=pw:browser node "$here/tries.mjs" "http://127.0.0.1:$PORT$CGI_PATH?tutorial=tries" \
  "$work/browser-artifacts" 2>"$work/browser.log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "---- the last lines of $work/browser.log"
  tail -n 80 "$work/browser.log"
  exit "$status"
fi
