#!/usr/bin/env bash
# doc.sh: docs/deployment.md shows every web-server configuration of deploy/ in full, exactly
# as the tests and scripts/demo run it.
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
[ "$failures" -eq 0 ] || exit 1
echo "$count configurations shown in full"
