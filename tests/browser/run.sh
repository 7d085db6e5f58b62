#!/usr/bin/env bash
# run.sh: the browser test. Serves the example tutorial of root/ through lighttpd and lets a
# learner go through it in Chromium (learner.mjs).
#   run.sh PROGRAM ROOT WORKDIR
# PROGRAM is nivaro built against ROOT; screenshots go to WORKDIR/browser-artifacts.
set -euo pipefail

program=$1 root=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server/lib.sh
source "$here/../server/lib.sh"

if [ ! -d "$here/node_modules/playwright-core" ]; then
  if ! command -v npm >/dev/null; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null
  fi
  # Parallel builds may get here at once: one installs, the others wait for it.
  (flock 9; [ -d "$here/node_modules/playwright-core" ] || (cd "$here" && npm ci --no-audit --no-fund)) \
    9<"$here/package.json"
fi

rm -rf "$work"
mkdir -p "$work"
startserver lighttpd "$work/server" "$program" "$root"
node "$here/learner.mjs" "http://127.0.0.1:$PORT$CGI_PATH?tutorial=example" \
  "$root/tutorial/example.htm" "$root/tutorial/example.qsc" "$work/browser-artifacts"
