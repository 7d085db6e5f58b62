#!/usr/bin/env bash
# doc.sh: docs/deployment.md shows every web-server configuration of deploy/ in full, exactly
# as the tests and scripts/demo run it, and no command of the guides starts with sudo.
#   doc.sh SOURCE_DIR
set -euo pipefail
trap 'echo "doc.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

source=$1
doc=$(<"$source/docs/deployment.md")
fence='```'
failures=0
count=0
for template in "$source"/deploy/*.conf.in; do
  text=$(<"$template")
  count=$((count + 1))
  if [[ "$doc" != *"$fence"$'\n'"$text"$'\n'"$fence"* ]]; then
    echo "FAIL: docs/deployment.md does not show ${template#"$source"/} as it is"
    failures=$((failures + 1))
  fi
  [[ "$doc" == *"\`${template#"$source"/}\`"* ]] || {
    echo "FAIL: docs/deployment.md does not name ${template#"$source"/}"
    failures=$((failures + 1))
  }
done
[ "$count" -ge 3 ] || { echo "FAIL: only $count templates in deploy/"; exit 1; }

# The guides' commands run as written in a root shell, where sudo may not be installed: no
# command line of a code block starts with sudo (the guides say which commands need root).
for guide in "$source/README.md" "$source"/docs/*.md; do
  found=$(awk -v name="${guide#"$source"/}" '/^ *```/ { code = !code; next }
    code && /^ *sudo / { print name ":" NR ": " $0 }' "$guide")
  if [ -n "$found" ]; then
    echo "FAIL: a command that fails as root without sudo:"
    echo "$found"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "$count configurations shown in full"
