#!/usr/bin/env bash
# fastcgi.sh: the program in its FastCGI mode, request after request in the same workers.
#   fastcgi.sh PROGRAM NOTMP TESTROOT ROOT SPOOL WORKDIR
# PROGRAM is nivaro built against the installation root ROOT (filled here from the fixture root
# TESTROOT, with a few pages and scripts of its own) with SPOOL as its spool directory; NOTMP is
# nivaro built with a spool directory that does not exist. WORKDIR is made anew. Checked:
#   - one worker answers a table of requests, every kind of error page among them, three times
#     over in three orders, each answer byte for byte what the program prints as a CGI program
#     for that request; the worker holds no more files afterwards than before, and no spool file
#     is left behind; the spool failure's error page is the CGI program's too;
#   - a question script that the worker has kept, changed in place with its size and
#     modification time as they were, or replaced by another file, is read anew;
#   - a pool told to stop ends with its workers, also one whose worker a stalled request holds;
#   - behind nginx, a worker killed in the middle of a request is replaced, and a mixed load
#     that runs meanwhile loses no request;
#   - behind nginx, LOAD requests (default 100000) of mixed kinds, a tenth of them error pages,
#     every response checked byte for byte; the workers' memory stays flat (optimised build),
#     and the program reported no sanitizer error.
set -euo pipefail
trap 'echo "fastcgi.sh: line $LINENO: a command failed (exit $?)" >&2' ERR

program=$(realpath "$1") notmp=$(realpath "$2") testroot=$(realpath "$3")
root=$(realpath -m "$4") spool=$(realpath -m "$5") work=$(realpath -m "$6")
load=${LOAD:-100000}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=pool.sh
source "$here/pool.sh"
cgifcgi=$(command -v cgi-fcgi)
UA="NivaroFastCGI/1.0"

rm -rf "$work" "$root"
mkdir -p "$work" "$root" "$spool"
chmod 755 "$work"
[ -z "$(ls -A "$spool")" ] || { echo "spool directory $spool is not empty at the start"; exit 1; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- the installation root --------------------------------------------------------------------
copytutorials "$testroot/tutorial" "$root/tutorial" "$work/copy.log"
mkdir -p "$root/icons"
# A script that stops with a format error after its first question, and a pattern that does
# not compile, marked in the middle of a page.
{
  printf '<QUESTION>one\n<ASK>Pick one.\n<ROW><STYLE>SC\n<PROMPT>Yes\n<ENDROW>\n<ENDQUESTION>\n'
  printf '<QUESTION>two\n<ASK>Again.\n<%s>\n' "$(printf 'X%.0s' $(seq 300))"
} >"$root/tutorial/broken.qsc"
printf '{START}<p>Broken: {QUIZ Quiz=broken}{ASK Number=one}{END}\n' >"$root/tutorial/broken.htm"
printf '<QUESTION>one\n<ASK>Type.\n<ROW><STYLE>E\n<PROMPT>Answer:\n<MATCH>(open\n<ENDROW>\n<ENDQUESTION>\n' \
  >"$root/tutorial/faulty.qsc"
printf '<html><body>{START}<p>Before the quiz.\n{QUIZ Quiz=faulty}{ASK Number=one}<p>After.{END}\n' \
  >"$root/tutorial/faulty.htm"
# A page in German ({START Language=de}): between English ones, each request in its own language.
printf '<html lang="de"><body>{START Language=de}{pageno}\n{QUIZ Quiz=allkinds}{ASK Number=capital, Number=city}{NOTES}{END}\n' \
  >"$root/tutorial/sprache.htm"
# A shuffled quiz on a page without START: the order comes from the generator's first state, as
# in a new process.
printf '<p>{QUIZ Quiz=allkinds}{ASK Number=capital, Number=city, Number=primes, Number=colours, Pick=4}\n' \
  >"$root/tutorial/unseeded.htm"
# A link back to the page: the fields of the request before, and a note too long for a link, whose
# fields no later request of the worker may inherit.
printf '<html><body>{START}{QUIZ Quiz=allkinds}{ASK Number=capital}{NOTES}<p>{RESUME Text=Later}{END}\n' \
  >"$root/tutorial/resume.htm"
# A receipt on a server without a key: the notice, and the name carried on.
printf '<html><body>{START}{QUIZ Quiz=allkinds}{ASK Number=capital}{RECEIPT}{MAIL Address=t@x}{END}\n' \
  >"$root/tutorial/receipt.htm"
{
  echo '<html><body>{START}'
  seq 1 40000 | sed 's/.*/Line & of a long page, {pageno}./'
  echo '{END}</body></html>'
} >"$root/tutorial/long.htm"

# --- running a request --------------------------------------------------------------------------
# request RUNNER METHOD DATA [AGENT]: the request with the CGI variables a web server sets,
# run by RUNNER: the program itself, or cgi-fcgi handing it to the workers of a socket. The form
# data comes from a file, not a pipe: a program that refuses the request before reading it would
# otherwise end the writer with SIGPIPE, some of the time.
request() {
  local runner=$1 method=$2 data=$3 ua=${4:-$UA}
  shift 3
  local -a run
  case $runner in
    cgi:*) run=("${runner#cgi:}") ;;
    fcgi:*) run=("$cgifcgi" -bind -connect "${runner#fcgi:}") ;;
  esac
  case $method in
    GET)
      env -i REQUEST_METHOD=GET "QUERY_STRING=$data" "HTTP_USER_AGENT=$ua" GATEWAY_INTERFACE=CGI/1.1 \
        "${run[@]}" </dev/null ;;
    POST)
      printf '%s' "$data" >"$work/request.body"
      env -i REQUEST_METHOD=POST "CONTENT_LENGTH=${#data}" \
        CONTENT_TYPE=application/x-www-form-urlencoded "HTTP_USER_AGENT=$ua" GATEWAY_INTERFACE=CGI/1.1 \
        "${run[@]}" <"$work/request.body" ;;
    POST-charset)
      printf '%s' "$data" >"$work/request.body"
      env -i REQUEST_METHOD=POST "CONTENT_LENGTH=${#data}" \
        "CONTENT_TYPE=application/x-www-form-urlencoded; charset=<utf-8>" "${run[@]}" <"$work/request.body" ;;
    *)
      env -i "REQUEST_METHOD=$method" "QUERY_STRING=$data" "${run[@]}" </dev/null ;;
  esac
}

# awaitworkers POOL N: waits (bounded) until the pool runs N workers; the supervisor starts them
# after it has taken the socket, and replaces one that ends.
awaitworkers() {
  local i
  for ((i = 0; i < 1200; i++)); do
    [ "$(workersof "$1" | wc -l)" -eq "$2" ] && return 0
    sleep 0.05
  done
  return 1
}
# openfiles PID: the files a worker holds once it waits for the next request (in accept, 43, or
# accept4, 288): the connection of the request before is closed by then, however soon after its
# answer the count is taken.
openfiles() {
  local i call
  for ((i = 0; i < 200; i++)); do
    read -r call _ <"/proc/$1/syscall" 2>/dev/null || break
    [ "$call" = 43 ] || [ "$call" = 288 ] && break
    sleep 0.01
  done
  ls "/proc/$1/fd" | wc -l
}
# awaitreading PID...: prints the first of the workers that waits in a read (0) from a request's
# connection, not in accept (43) on the listening socket, nor in a read of its standard input;
# fails when none does within a minute.
awaitreading() {
  local i w call arg
  for ((i = 0; i < 1200; i++)); do
    for w in "$@"; do
      read -r call arg _ <"/proc/$w/syscall" 2>/dev/null || continue
      [ "$call" = 0 ] && [ "$arg" != 0x0 ] && { echo "$w"; return 0; }
    done
    sleep 0.05
  done
  return 1
}
# The bytes that the workers PID... have read so far.
readbytes() {
  local w sum=0 n
  for w in "$@"; do
    n=$(awk '/^rchar:/ { print $2 }' "/proc/$w/io" 2>/dev/null) || n=0
    sum=$((sum + ${n:-0}))
  done
  echo "$sum"
}

# --- 1. one worker, request after request ---------------------------------------------------------
long=$(printf 'n%.0s' $(seq 5000))
ua_old="Mozilla/3.0 (compatible; MSIE 3.0; Windows 95)"
# method | data | user agent (empty: the default)
cases=(
  "GET||"
  "GET|tutorial=plain|"
  "GET|tutorial=three&seed=777|"
  "GET|tutorial=three&seed=777|$ua_old"
  "GET|tutorial=echo|"
  "GET|tutorial=intro.html|"
  "GET|tutorial=kinds&seed=3|"
  "GET|tutorial=worked&seed=12|"
  "GET|tutorial=long&seed=5|"
  "GET|tutorial=unseeded|"
  "GET|tutorial=resume&seed=31|"
  "POST|tutorial=resume&seed=31&iname=allkinds&q0=1&notes01=a+%26+%3Cb%3E|"
  "POST|tutorial=resume&seed=31&notes01=$long$long|"
  "POST|tutorial=receipt&seed=31&iname=allkinds&q0=1&learner=Ann+%3Cb%3E|"
  "POST|tutorial=unseeded&iname=allkinds&q1=0&q0=1|"
  "POST|tutorial=kinds&seed=5&iname=allkinds&q0=1&q1=0&q1p0=Rome&q2p0=on&q2p2=on&q3p0=red&q3p1=blue|"
  "POST|tutorial=kinds&seed=5&iname=allkinds&q0=0&q1=1&q2p1=on&q3p0=green&function=Complete+Tutorial|$ua_old"
  "POST|tutorial=three&pageno=2&seed=777&section1=start&section1=done&section2=start&notes01=a+%26+b+%3C+%22c%22+%3E&section2=done&OK=Go+on&sectionno=2|"
  "POST|tutorial=three&pageno=2&seed=777&section1=start&section1=done&section2=start&notes01=$long&section2=done&OK=Go+on&sectionno=2|"
  # error pages: every message of the request side, the page side and the script side
  "HEAD|tutorial=plain|"
  "get|tutorial=plain|"
  "POST-charset|tutorial=plain|"
  "POST|=x|"
  "POST|tutorial=plain&bogus=%3Cb%3E|"
  "POST|tutorial=plain&function=%3Cnext%3E|"
  "GET|tutorial=missing|"
  "GET|tutorial=key.qsc|"
  "GET|tutorial=..%2Ftutorial%2Fkey.qsc|"
  "POST|tutorial=kinds&iname=nosuch&q0=1|"
  "POST|tutorial=broken&iname=broken&q0=0|"
  "POST|tutorial=faulty&seed=9&iname=faulty&q0p0=anything|"
  "POST|tutorial=kinds&seed=5&iname=allkinds&q0=1&zz=1|"
  "GET|tutorial=sprache&seed=4|"
  "POST|tutorial=sprache&seed=4&function=Complete+Tutorial|"
)
sock=$work/one.sock
startpool "$program" "$sock" 1
worker=$(workersof "$POOL")
mkdir -p "$work/expect"
for i in "${!cases[@]}"; do
  IFS='|' read -r method data ua <<<"${cases[$i]}"
  request "cgi:$program" "$method" "$data" "$ua" >"$work/expect/$i"
done
# The German page is German as a CGI program prints it: the comparisons below hold the
# workers to that, whatever request came before.
n=${#cases[@]}
grep -q 'Antworten senden</button>' "$work/expect/$((n - 2))" || fail "the German page is not German"
grep -q 'Gesamtansicht' "$work/expect/$((n - 1))" || fail "the German Complete view is not German"
grep -l 'Nivaro error' "$work"/expect/* | wc -l | {
  read -r n
  [ "$n" -ge 13 ] || fail "only $n of the requests end in the error page"
}
# Forward, backward and interleaved: each request follows requests of every other kind.
order=("${!cases[@]}")
reverse=()
for ((i = ${#cases[@]} - 1; i >= 0; i--)); do reverse+=("$i"); done
mixed=()
for ((i = 0; i < ${#cases[@]}; i++)); do mixed+=($(((i * 11) % ${#cases[@]}))); done
files=""
checked=0
for i in "${order[@]}" "${reverse[@]}" "${mixed[@]}"; do
  IFS='|' read -r method data ua <<<"${cases[$i]}"
  request "fcgi:$sock" "$method" "$data" "$ua" >"$work/got" || true
  cmp -s "$work/got" "$work/expect/$i" || {
    fail "request $i ($method ${data:0:60}) through the worker differs from the CGI run"
    diff <(head -c 3000 "$work/expect/$i") <(head -c 3000 "$work/got") | head -10 || true
  }
  checked=$((checked + 1))
  [ -z "$files" ] && files=$(openfiles "$worker")
done
[ "$(workersof "$POOL")" = "$worker" ] || fail "the worker did not serve every request itself"
[ "$(openfiles "$worker")" = "$files" ] || {
  fail "the worker holds $(openfiles "$worker") files after the requests, $files after the first"
  ls -l "/proc/$worker/fd" || true
}
[ -z "$(ls -A "$spool")" ] || fail "spool files left: $(ls -A "$spool")"
echo "one worker: $checked requests answered as the CGI program answers them"

# A script the worker keeps, changed behind its back.
changed="POST|tutorial=kinds&seed=5&iname=allkinds&q0=1&q1=0&q1p0=Rome&q2p0=on&q3p0=red|"
samecgi() {  # the worker's answer to the request $1 is the CGI program's, now
  IFS='|' read -r method data ua <<<"$1"
  request "cgi:$program" "$method" "$data" "$ua" >"$work/expect/changed"
  request "fcgi:$sock" "$method" "$data" "$ua" >"$work/got" || true
  cmp -s "$work/got" "$work/expect/changed"
}
script=$root/tutorial/allkinds.qsc
samecgi "$changed" || fail "allkinds before the change differs from the CGI run"
cp -p "$script" "$work/allkinds.orig"
at=$(grep -m 1 -bo 'Paris' "$script" | cut -d: -f1)
printf 'Pariz' | dd of="$script" bs=1 seek="$at" conv=notrunc status=none
touch -r "$work/allkinds.orig" "$script"
cmp -s "$script" "$work/allkinds.orig" && fail "the script did not change"
grep -q Pariz "$work/expect/changed" && fail "the change shows before it was made"
samecgi "$changed" || fail "a script changed in place, size and time kept: the worker shows the old one"
grep -q Pariz "$work/got" || fail "the changed script's text is not in the page"
sed 's/Paris/Parix/' "$work/allkinds.orig" >"$work/allkinds.new"
touch -r "$work/allkinds.orig" "$work/allkinds.new"
mv "$work/allkinds.new" "$script"
samecgi "$changed" || fail "a script replaced by another file: the worker shows the old one"
grep -q Parix "$work/got" || fail "the replacing script's text is not in the page"
cp -p "$work/allkinds.orig" "$script"
for again in 1 2; do
  samecgi "$changed" || fail "the script put back, request $again: differs from the CGI run"
done

# The spool directory cannot be used: the same error page, and POST still works.
startpool "$notmp" "$work/notmp.sock" 1
for entry in "GET|tutorial=plain" "POST|tutorial=plain" "GET|tutorial=three&seed=4"; do
  request "cgi:$notmp" "${entry%%|*}" "${entry#*|}" >"$work/expect/notmp"
  request "fcgi:$work/notmp.sock" "${entry%%|*}" "${entry#*|}" >"$work/got" || true
  cmp -s "$work/got" "$work/expect/notmp" || fail "no spool directory: $entry differs from the CGI run"
done
grep -q 'could not create temporary file' "$work/expect/notmp" ||
  fail "no spool directory: the CGI program gives no error page"

# Stopping.
idle=$POOL idleworkers=$(workersof "$POOL")
kill -TERM "$idle"
gone "$idle" $idleworkers || fail "an idle pool told to stop is still there"
wait "$idle" 2>/dev/null || true
mkfifo "$work/stall"
env -i REQUEST_METHOD=POST CONTENT_LENGTH=1000 CONTENT_TYPE=application/x-www-form-urlencoded \
  "$cgifcgi" -bind -connect "$sock" <"$work/stall" >/dev/null 2>&1 &
stalled=$!
exec {stall}>"$work/stall"
printf 'tutorial=plain&OK=' >&"$stall"
awaitreading "$worker" >/dev/null ||
  fail "the worker never waited for the stalled request's form data"
supervisor=$(awk '{print $4}' "/proc/$worker/stat")
kill -TERM "$supervisor"
gone "$supervisor" "$worker" || fail "a pool whose worker a stalled request holds did not end"
exec {stall}>&-
wait "$stalled" 2>/dev/null || true

# --- the load's kinds ---------------------------------------------------------------------------
# As tests/robust/load.lua wants them: the number @ID@ is printed once in every answer. Three
# of the thirty kinds end in the error page, one of them in the middle of the page.
kinds=()
for n in 1 2 3; do
  kinds+=(
    "GET|tutorial=three&pageno=$n&seed=@ID@"
    "GET|tutorial=worked&pageno=$n&seed=@ID@"
    "GET|tutorial=kinds&pageno=$n&seed=@ID@"
    "POST|tutorial=kinds&pageno=$n&seed=@ID@&iname=allkinds&q0=1&q1=0&q1p0=Rome&q2p0=on&q2p2=on&q3p0=red&q3p1=blue"
    "POST|tutorial=kinds&pageno=$n&seed=@ID@&iname=allkinds&q0=0&q1=1&q2p1=on&q3p0=green"
    "POST|tutorial=kinds&pageno=$n&seed=@ID@&iname=allkinds&q0=1&q3p0=red&function=Complete+Tutorial"
    "POST|tutorial=three&pageno=$n&seed=@ID@&section1=start&section1=done&section2=start&notes01=a+%26+b+%3C+%22c%22+%3E&section2=done&OK=Go+on&sectionno=2"
    "GET|tutorial=worked&pageno=$n&seed=@ID@&function=Complete+Tutorial"
    "GET|tutorial=three&pageno=$n&seed=@ID@&section1=start&section1=done&notes02=x"
  )
done
kinds+=(
  "GET|tutorial=plain&OK=1&xyz=@ID@"
  "POST|tutorial=faulty&seed=@ID@&iname=faulty&q0p0=anything"
  "POST|tutorial=plain&function=%3C@ID@%3E"
)
kinddir=$work/kinds
mkdir -p "$kinddir"
errors=0
for k in "${!kinds[@]}"; do
  method=${kinds[$k]%%|*} data=${kinds[$k]#*|}
  printf '%s\n' "$method" >"$kinddir/$k.method"
  printf '%s' "$data" >"$kinddir/$k.data"
  request "cgi:$program" "$method" "${data//@ID@/123456789}" NivaroRobust/1.0 | tail -c +26 >"$kinddir/$k.direct"
  n=$(grep -o 123456789 "$kinddir/$k.direct" | wc -l)
  [ "$n" -eq 1 ] || { echo "kind $k: the number shows $n times"; exit 1; }
  at=$(grep -bo 123456789 "$kinddir/$k.direct" | cut -d: -f1)
  head -c "$at" "$kinddir/$k.direct" >"$kinddir/$k.head"
  tail -c +$((at + 10)) "$kinddir/$k.direct" >"$kinddir/$k.tail"
  grep -q 'Nivaro error' "$kinddir/$k.direct" && errors=$((errors + 1))
done
[ $((errors * 10)) -eq ${#kinds[@]} ] || fail "$errors of ${#kinds[@]} kinds are error pages, not a tenth"

# wrkload PORT SECONDS CONNECTIONS: mixed load; prints "requests wrong errors".
wrkload() {
  local out=$work/wrk.out
  wrk -t2 -c"$3" -d"$2"s -s "$here/../robust/load.lua" "http://127.0.0.1:$1$CGI_PATH" -- "$kinddir" \
    >"$out" 2>&1 || { cat "$out"; return 1; }
  local result
  result=$(grep '^RESULT' "$out") || { cat "$out"; return 1; }
  set -- $result
  echo "${2#requests=} ${4#wrong=} ${5#errors=}"
}

# --- 2. a worker killed in the middle of a request --------------------------------------------
WORKERS=3 startserver nginx-fastcgi "$work/nginx" "$program" "$root"
port=$PORT pool=$POOL
awaitworkers "$pool" 3 || true
before=$(workersof "$pool")
[ "$(echo "$before" | wc -l)" -eq 3 ] || fail "the pool has $(echo "$before" | wc -l) workers, not 3"
# A request whose form data stops coming holds one worker.
mkfifo "$work/body"
env -i REQUEST_METHOD=POST CONTENT_LENGTH=100000 CONTENT_TYPE=application/x-www-form-urlencoded \
  "$cgifcgi" -bind -connect "$work/nginx/nivaro.sock" <"$work/body" >"$work/held.out" 2>&1 &
held=$!
exec {body}>"$work/body"
printf 'tutorial=plain&OK=' >&"$body"
# shellcheck disable=SC2086
if ! busy=$(awaitreading $before); then
  fail "no worker waits for the form data"
else
  # The load runs; once the other workers have served some of it, the held worker is killed.
  # shellcheck disable=SC2086
  others=$(grep -vx "$busy" <<<"$before" || true)
  served=$(readbytes $others)
  wrkload "$port" 3 8 >"$work/killed.result" &
  loadpid=$!
  for ((i = 0; i < 1200; i++)); do
    # shellcheck disable=SC2086
    [ "$(readbytes $others)" -gt "$served" ] && break
    kill -0 "$loadpid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$busy"
  wait "$loadpid" || fail "the load during the kill did not run"
  read -r total wrong errs <"$work/killed.result"
  [ "$total" -gt 0 ] && [ "$wrong" -eq 0 ] && [ "$errs" -eq 0 ] ||
    fail "a worker killed: $total requests meanwhile, $wrong wrong, $errs failed"
  echo "a worker killed in the middle of a request: $total other requests meanwhile, $wrong wrong, $errs failed"
  # The supervisor replaces the killed worker (bounded wait: under load it may take a moment).
  for ((i = 0; i < 1200; i++)); do
    after=$(workersof "$pool")
    [ "$(echo "$after" | wc -l)" -eq 3 ] && ! grep -qx "$busy" <<<"$after" && break
    sleep 0.05
  done
  [ "$(echo "$after" | wc -l)" -eq 3 ] || fail "after the kill the pool has $(echo "$after" | wc -l) workers"
  grep -qx "$busy" <<<"$after" && fail "the killed worker is still there"
fi
exec {body}>&-
wait "$held" 2>/dev/null || true
grep -q 'Nivaro error\|<html>' "$work/held.out" && fail "the killed request got a page"

# --- 3. load, and the workers' memory -------------------------------------------------------------
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
workers=$(workersof "$pool")
total=0 wrongs=0 errs=0 round=0
declare -A mem
while [ "$total" -lt "$load" ]; do
  read -r n w e < <(wrkload "$port" 2 16) || { fail "load did not run"; break; }
  total=$((total + n)) wrongs=$((wrongs + w)) errs=$((errs + e)) round=$((round + 1))
  # The memory after the first tenth of the load, and at the end.
  if [ -z "${mem[start]:-}" ] && [ "$total" -ge $((load / 10)) ]; then
    for w in $workers; do mem[$w]=$(rss "$w"); done
    mem[start]=$total
  fi
done
[ "$wrongs" -eq 0 ] && [ "$errs" -eq 0 ] || fail "load: $total requests, $wrongs wrong, $errs failed"
[ "$(workersof "$pool")" = "$workers" ] || fail "load: a worker ended during the load"
growth=""
for w in $workers; do
  kb=$(rss "$w")
  growth+=" $((kb - ${mem[$w]:-$kb})) KB (${mem[$w]:-?} to $kb)"
  if [ -z "${NIVARO_SANITIZED:-}" ] && [ $((kb - ${mem[$w]:-$kb})) -gt 64 ]; then
    fail "worker $w grew from ${mem[$w]} KB to $kb KB between requests ${mem[start]} and $total"
  fi
done
echo "load: $total requests in $round rounds, $wrongs wrong, $errs failed; worker memory from request ${mem[start]:-?} on:$growth"

if grep -q 'ERROR: AddressSanitizer\|runtime error:\|LeakSanitizer' "$work"/*.log "$work"/nginx/*.log 2>/dev/null; then
  fail "the program reported a sanitizer error"
  grep -h -A5 'ERROR: AddressSanitizer\|runtime error:' "$work"/*.log "$work"/nginx/*.log |
    head -30 || true
fi
[ -z "$(ls -A "$spool")" ] || fail "spool files left: $(ls -A "$spool")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "fastcgi: all passed"
