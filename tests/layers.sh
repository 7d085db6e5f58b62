#!/usr/bin/env bash
# layers.sh SOURCE_DIR: the program's parts include one another as a stack, each only parts
# below it: base, results, questions, marking, request, pages, flow. Fails on any include upwards (or
# sideways into a part not below), which would close a circle.
set -euo pipefail
trap 'echo "layers.sh: line $LINENO: a command failed (exit $?)" >&2' ERR
cd "$1"
order=(base results questions marking request pages flow)
status=0
for ((i = 0; i < ${#order[@]}; i++)); do
  part=${order[i]}
  below=" ${order[*]:0:i} "
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -n 's|.*#include "\.\./\([a-z]*\)/.*|\1|p' <<<"$line")
    [ -n "$target" ] || continue
    if [[ $below != *" $target "* ]]; then
      echo "layers: $file includes $target/, which is not below $part/"
      status=1
    fi
  done < <(grep -H '#include "\.\./' "$part"/*.cpp "$part"/*.h 2>/dev/null || true)
done
[ $status -eq 0 ] && echo "layers: ${order[*]} form a stack"
exit $status
