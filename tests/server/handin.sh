#!/usr/bin/env bash
# handin.sh: learners hand in through a real web server, into a real store, and the teacher's
# page is served only behind the password.
#   handin.sh KIND PROGRAM RESULTS ROOT RUNDIR STORE
# KIND: a server of lib.sh's startserver; PROGRAM: nivaro built with the receipt key of the
# tests and the store STORE (an SQLite file in RUNDIR/store/, or a postgresql: URI whose
# socket directory is PGSOCKET: the test then starts a PostgreSQL cluster of its own there,
# listening on that socket only, so that it takes no port of the machine); RESULTS:
# nivaro-results. One learner hands in twice (stored once), LOAD more hand in at once (all land),
# and the teacher's page answers 401 without the password or with a wrong one, and shows the
# class with it.
set -euo pipefail
trap 'echo "handin.sh: line $LINENO: a command failed (exit $?)" >&2' ERR
kind=$1 program=$2 results=$3 root=$4 rundir=$5 store=$6
LOAD=${LOAD:-40}
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

rm -rf "$rundir"
mkdir -p "$rundir"
chmod 755 "$rundir"
asroot=0
[ "$(id -u)" -eq 0 ] && asroot=1

pgstop() { :; }
if [ -n "${PGSOCKET:-}" ]; then
  pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -x "$pgbin/initdb" ] || { echo "FAIL: no PostgreSQL server (scripts/deps test installs postgresql)"; exit 1; }
  # The server refuses to run as root: then it runs as the distribution's postgres account.
  pgrun() { if [ $asroot -eq 1 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
  pgdata=$rundir/pgdata
  rm -rf "$PGSOCKET"
  mkdir -p "$PGSOCKET" "$pgdata"
  if [ $asroot -eq 1 ]; then chown postgres "$PGSOCKET" "$pgdata"; fi
  pgrun "$pgbin/initdb" -D "$pgdata" -A trust -U postgres --no-sync >"$rundir/initdb.log" 2>&1 ||
    { cat "$rundir/initdb.log"; exit 1; }
  # No TCP at all: the port is only the name of the socket in a directory of this test's own.
  pgrun "$pgbin/pg_ctl" -D "$pgdata" -l "$pgdata/server.log" -w -t 120 \
    -o "-k $PGSOCKET -c listen_addresses= -p 5432 -c fsync=off" start >/dev/null ||
    { cat "$pgdata/server.log"; exit 1; }
  pgstop() { pgrun "$pgbin/pg_ctl" -D "$pgdata" -m immediate stop >/dev/null 2>&1 || true; }
  psql -X -q -h "$PGSOCKET" -U postgres -d postgres -c "CREATE ROLE nivaro LOGIN" \
    -c "CREATE DATABASE nivaro OWNER nivaro"
else
  # The store's folder, writable by the account the program runs as under each server.
  mkdir -p "$(dirname "$store")"
  chmod 777 "$(dirname "$store")"
fi

page=handin_${kind//-/_}_$$
printf '%s\n' '{START}{QUIZ Quiz=allkinds}{ASK Number=capital, Number=city}' '{RECEIPT}{END}' \
  >"$root/tutorial/$page.htm"
cleanup() { rm -f "$root/tutorial/$page.htm"; }
trap 'stopservers; pgstop; cleanup' EXIT

# The teacher's password, made for this run, and the page's program with the store named.
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
htpasswd -cbB "$rundir/passwords" teacher "$password" 2>/dev/null
chmod 644 "$rundir/passwords"
printf '#!/bin/sh\nNIVARO_RESULTS=%q exec %q\n' "$store" "$results" >"$rundir/results.cgi"
chmod 755 "$rundir/results.cgi"
# The server's own root: the icons' folder (the program reads the pages of the root it was built with).
mkdir -p "$rundir/site/icons"
RESULTS_PROGRAM=$rundir/results.cgi PASSWORDS=$rundir/passwords \
  startserver "$kind" "$rundir/server" "$program" "$rundir/site"
url=http://127.0.0.1:$PORT$CGI_PATH

# handinone NAME: makes a receipt for NAME and hands it in; prints the page of the hand-in.
handinone() {
  local form="tutorial=$page&seed=5&iname=allkinds&q0=1&q1=0&q1p0=Milan&learner=$1" out receipt
  out=$(curl -sS --max-time 60 --data "$form" "$url")
  receipt=$(grep -o 'name=receipt type=hidden value="[^"]*"' <<<"$out" | sed 's/.*value="//; s/"$//')
  [ -n "$receipt" ] || { echo "no receipt for $1"; return; }
  curl -sS --max-time 60 --data "$form&pageno=1&receipt=$receipt&function=Hand+in" "$url"
  # The same receipt again: stored once.
  if [ "${2:-}" = again ]; then
    curl -sS --max-time 60 --data "$form&pageno=2&receipt=$receipt&function=Hand+in" "$url"
  fi
}
export -f handinone
export page url

out=$(handinone Ann again)
grep -q '<strong>Handed in: ' <<<"$out" || { echo "FAIL: $kind: no hand-in"; echo "$out"; exit 1; }
grep -q '<strong>Already handed in: ' <<<"$out" || { echo "FAIL: $kind: the second press"; echo "$out"; exit 1; }

# LOAD learners at once, 16 at a time: every hand-in lands.
seq "$LOAD" | xargs -P 16 -I{} bash -c 'handinone L{}' >"$rundir/load.out"
landed=$(grep -c '<strong>Handed in: ' "$rundir/load.out" || true)
[ "$landed" -eq "$LOAD" ] || { echo "FAIL: $kind: $landed of $LOAD hand-ins were stored"; exit 1; }
csv=$("$results" --db "$store" --tutorial "$page")
rows=$(($(wc -l <<<"$csv") - 1))
[ "$rows" -eq $((LOAD + 1)) ] || { echo "FAIL: $kind: $rows rows in the store"; echo "$csv"; exit 1; }
grep -q "^\"Ann\",\"$page\",1,[^,]*,1,2,1,1/1,0/1\$" <<<"$csv" || { echo "FAIL: $kind: Ann's row"; echo "$csv"; exit 1; }

# The teacher's page: never without the password.
code() { curl -s -o /dev/null -w '%{http_code}' --max-time 60 "$@"; }
for creds in "" "-u teacher:wrong" "-u nobody:$password"; do
  # shellcheck disable=SC2086
  c=$(code $creds "$url-results?tutorial=$page")
  [ "$c" = 401 ] || { echo "FAIL: $kind: the results page answered $c to '${creds%%:*}'"; exit 1; }
done
body=$(curl -sS --max-time 60 -u "teacher:$password" "$url-results?tutorial=$page")
grep -q '<td>Ann</td>' <<<"$body" && grep -q '<svg ' <<<"$body" ||
  { echo "FAIL: $kind: the results page"; echo "$body"; exit 1; }
csv2=$(curl -sS --max-time 60 -u "teacher:$password" "$url-results?tutorial=$page&format=csv")
[ "$csv2" = "$csv" ] || { echo "FAIL: $kind: the page's CSV is not the command's"; echo "$csv2"; exit 1; }
if [ -n "${BROWSER_CHECK:-}" ]; then
  node "$BROWSER_CHECK" "$url-results?tutorial=$page" teacher "$password"
fi
echo "$kind: $((LOAD + 1)) hand-ins stored, the second press stored none, the page only with the password"
