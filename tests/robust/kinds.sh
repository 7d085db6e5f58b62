# kinds.sh: the kinds of request of the load (see load.lua), written into a directory with the
# program's direct answer to each. Sourced after lib.sh; PROGRAM must be set.
#   writekinds DIR
# Fails when a direct answer does not show the request's number exactly once, or shows another
# nine-digit number before it.

loadkinds=(
  "GET|tutorial=three&seed=@ID@"
  "GET|tutorial=worked&seed=@ID@"
  "POST|tutorial=kinds&seed=@ID@&iname=allkinds&q0=1&q1=0&q1p0=Rome&q2p0=on&q2p2=on&q3p0=red&q3p1=blue"
  "POST|tutorial=three&pageno=2&seed=@ID@&section1=start&section1=done&section2=start&notes01=a+%26+b+%3C+%22c%22+%3E&section2=done&OK=Go+on&sectionno=2"
  "GET|tutorial=plain&OK=1&xyz=@ID@"
  "POST|tutorial=kinds&seed=@ID@&iname=allkinds&q0=0&q1=1&q2p1=on&q3p0=green"
)

writekinds() {
  local dir=$1 k method data out n
  mkdir -p "$dir"
  for k in "${!loadkinds[@]}"; do
    method=${loadkinds[$k]%%|*} data=${loadkinds[$k]#*|}
    printf '%s\n' "$method" >"$dir/$k.method"
    printf '%s' "$data" >"$dir/$k.data"
    out=$dir/$k.direct
    direct "$method" "${data//@ID@/123456789}" "$out" || return 1
    n=$(grep -o 123456789 "$out" | wc -l)
    [ "$n" -eq 1 ] || { echo "kind $k: the number shows $n times" >&2; return 1; }
    at=$(grep -bo 123456789 "$out" | cut -d: -f1)
    # Not a pipe: grep -q leaves at the first match, and head, cut off, would make the
    # pipeline fail and hide the finding.
    if grep -qE '[0-9]{9}' < <(head -c "$at" "$out"); then
      echo "kind $k: another nine-digit number comes first" >&2
      return 1
    fi
    head -c "$at" "$out" >"$dir/$k.head"
    tail -c +$((at + 10)) "$out" >"$dir/$k.tail"
  done
}
