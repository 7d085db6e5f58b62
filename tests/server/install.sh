#!/usr/bin/env bash
# install.sh: `cmake --install` of a build into a staging directory puts the program into the
# CGI directory, the authors' tools into PREFIX/bin and the tutorials and icons of root/ into the
# installation root, and nothing else anywhere: no question script or page outside the
# installation root, and no file that the deployment guide's table does not name.
#   install.sh BUILD PROGRAM CGIBIN INSTALLROOT SOURCEROOT WORKDIR CHECKER PREFIX [TOOL...]
# TOOL: the other tools built beside the checker, each installed into PREFIX/bin as well.
set -euo pipefail
trap 'echo "install.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

build=$1 program=$2 cgibin=$3 installroot=$4 source=$5 work=$6 checker=$7 prefix=$8
shift 8
tools=("$checker" "$@")
rm -rf "$work"
mkdir -p "$work"
dest=$work/dest
DESTDIR=$dest cmake --install "$build" >"$work/install.log"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# what was installed | what it must be a copy of
expected=("$cgibin/nivaro|$program")
# LTI_PROGRAM: nivaro-lti, which goes into the CGI directory beside the program.
if [ -n "${LTI_PROGRAM:-}" ]; then
  expected+=("$cgibin/nivaro-lti|$LTI_PROGRAM")
fi
for tool in "${tools[@]}"; do
  expected+=("$prefix/bin/${tool##*/}|$tool")
done
for f in "$source"/icons/*.gif; do
  expected+=("$installroot/icons/${f##*/}|$f")
done
while IFS= read -r -d '' f; do
  expected+=("$installroot/tutorial/${f#"$source"/tutorial/}|$f")
done < <(find "$source/tutorial" -type f -print0)
[ ${#expected[@]} -ge 4 ] || fail "root/ holds no icons or tutorials to install"

for entry in "${expected[@]}"; do
  installed=$dest${entry%%|*} original=${entry#*|}
  if [ ! -f "$installed" ]; then
    fail "not installed: ${entry%%|*}"
  elif ! cmp -s "$installed" "$original"; then
    fail "${entry%%|*} differs from $original"
  fi
done
[ -x "$dest$cgibin/nivaro" ] || fail "the installed program is not executable"
for tool in "${tools[@]}"; do
  [ -x "$dest$prefix/bin/${tool##*/}" ] || fail "the installed ${tool##*/} is not executable"
done

# Nothing but these anywhere below the staging directory.
declare -A known
for entry in "${expected[@]}"; do
  known[${entry%%|*}]=1
done
while IFS= read -r -d '' f; do
  [ -n "${known[${f#"$dest"}]:-}" ] || fail "installed, but not named in the guide's table: ${f#"$dest"}"
done < <(find "$dest" -type f -print0)

# Nothing else of the installation root: the icons directory holds icons only.
while IFS= read -r -d '' f; do
  case $f in
    "$dest$installroot"/icons/*.gif | "$dest$installroot"/tutorial/*) ;;
    *) fail "unexpected file in the installation root: ${f#"$dest"}" ;;
  esac
done < <(find "$dest$installroot" -type f -print0)
# No page or question script outside the tutorial directory.
if found=$(find "$dest" \( -name '*.qsc' -o -name '*.htm' \) -not -path "$dest$installroot/tutorial/*") &&
  [ -n "$found" ]; then
  fail "pages or question scripts outside the tutorial directory: $found"
fi

# The installed program runs as a CGI program.
out=$(env -i REQUEST_METHOD=GET QUERY_STRING= "$dest$cgibin/nivaro")
[ "${out%%$'\n'*}" = "Content-Type: text/html" ] || fail "the installed program does not answer"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "installed ${#expected[@]} files below $dest: program in $cgibin, root in $installroot"
