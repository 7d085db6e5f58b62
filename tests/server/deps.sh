#!/usr/bin/env bash
# deps.sh: each purpose of scripts/deps installs what it is for and no more: the demo only the
# build tools and lighttpd; the test list holds the demo's and the fuzzers' packages, since the
# tests run both; every list is read by some purpose; and no test installs anything itself.
#   deps.sh SOURCE_DIR
set -euo pipefail
trap 'echo "deps.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

source=$1
deps=$source/scripts/deps
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The packages of a purpose, one a line, sorted.
packages() { "$deps" --list "$@" | LC_ALL=C sort; }
lines() { grep -v '^[[:space:]]*\(#\|$\)' "$1" | LC_ALL=C sort -u; }

build=$(lines "$source/scripts/packages-build.txt")
[ -n "$build" ] || fail "no build tools in scripts/packages-build.txt"
want=$(printf '%s\nlighttpd\n' "$build" | LC_ALL=C sort -u)
got=$(packages serve)
[ "$got" = "$want" ] || fail "the demo's packages are $(echo $got), not the build tools and lighttpd"
[ "$(packages build)" = "$build" ] || fail "build installs more than the build tools: $(echo $(packages build))"

# Each purpose holds the build tools and its own list; the tests hold the demo's and the fuzzers'.
for purpose in bench fuzz test; do
  have=$(packages "$purpose")
  missing=$(LC_ALL=C comm -23 <(lines "$source/scripts/packages-$purpose.txt") <(echo "$have"))
  [ -z "$missing" ] || fail "$purpose lacks its own list: $missing"
  missing=$(LC_ALL=C comm -23 <(echo "$build") <(echo "$have"))
  [ -z "$missing" ] || fail "$purpose lacks the build tools: $missing"
done
missing=$(LC_ALL=C comm -23 <(packages serve fuzz) <(packages test))
[ -z "$missing" ] || fail "the tests run the demo and the fuzzers but do not install $missing"

# Every list is some purpose's, and an unknown purpose is refused.
for list in "$source"/scripts/packages-*.txt; do
  purpose=${list##*/packages-}
  purpose=${purpose%.txt}
  "$deps" --list "$purpose" >/dev/null 2>&1 || fail "${list##*/} belongs to no purpose"
done
if "$deps" --list everything >/dev/null 2>&1; then fail "an unknown purpose is accepted"; fi

# The scripts name their purpose.
for pair in demo:serve test:test bench:bench stress:test; do
  grep -q "^scripts/deps ${pair#*:}\$" "$source/scripts/${pair%%:*}" ||
    fail "scripts/${pair%%:*} does not run scripts/deps ${pair#*:}"
done

# No test installs anything: packages and the browser test's npm packages come from scripts/deps.
found=$(grep -rlE --exclude-dir=node_modules 'apt-get (-[a-z]+ )*instal[l]|npm (c[i]|instal[l])|dpkg -[i]' \
  "$source/tests" || true)
[ -z "$found" ] || fail "these tests install packages: $found"

[ "$failures" -eq 0 ] || exit 1
echo "each purpose installs its own packages; the demo only the build tools and lighttpd"
