#!/usr/bin/env bash
# docpool.sh: the pool of the deployment guide's "nginx with a pool started by spawn-fcgi",
# started with the guide's own commands (only the paths of the program and the socket's
# directory changed), behind nginx with deploy/nginx.conf.in, started as root with the guide's
# own commands too: its run directory made by the guide's mkdir, which nginx needs.
# Every response must be what the CGI program prints, run as the same user, for the same request.
#   docpool.sh SOURCE_DIR PROGRAM WORK
set -euo pipefail
trap 'echo "docpool: line $LINENO failed: $BASH_COMMAND" >&2' ERR

source=$1 program=$2 work=$3
if [ "$(id -u)" -ne 0 ] || ! id www-data >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
  echo "docpool: needs root and the accounts www-data and nobody (spawn-fcgi -u, nginx's workers)"
  exit 77
fi
. "$source/tests/server/lib.sh"

# The commands of the guide: its first code block after the heading, lines joined where they
# end in a backslash.
block=$(awk '/^### nginx with a pool started by spawn-fcgi/ { on = 1; next }
             on && /^```/ { if (open) exit; open = 1; next }
             open { print }' "$source/docs/deployment.md" | sed -e ':a' -e '/\\$/N; s/\\\n//; ta')
mkdirline=$(grep -m1 'mkdir .*/run/nivaro' <<<"$block")
spawnline=$(grep -m1 'spawn-fcgi -n' <<<"$block")
rundirline=$(grep -m1 '^mkdir .*RUNDIR' <<<"$block" || true)
nginxline=$(grep -m1 '^nginx ' <<<"$block" || true)
if [ -z "$rundirline" ] || [ -z "$nginxline" ]; then
  echo "docpool: the guide's commands make no RUNDIR or start no nginx:"
  echo "$block"
  exit 1
fi

# The program and the socket's directory lie where www-data and nobody reach them whatever the
# build directory's permissions.
dir=$(mktemp -d /tmp/nivaro-docpool.XXXXXX)
chmod 755 "$dir"
cleanup() {
  stopservers
  rm -rf "$dir"
}
trap cleanup EXIT
install -m 755 "$program" "$dir/nivaro"
local_paths() {
  sed -e 's/^sudo //' -e 's/ *&  *#.*$//' -e "s|/usr/lib/cgi-bin/nivaro|$dir/nivaro|g" \
    -e "s|/run/nivaro|$dir/run|g" <<<"$1"
}
mkdirline=$(local_paths "$mkdirline")
spawnline=$(local_paths "$spawnline")
echo "docpool: $mkdirline"
echo "docpool: $spawnline"
bash -c "$mkdirline"
bash -c "$spawnline" >"$dir/pool.log" 2>&1 &
pool=$!
started+=("$pool")
sock=$(grep -o "$dir/run/[^ ]*\.sock" <<<"$spawnline")
awaitsocket "$pool" "$sock" || { echo "docpool: no socket $sock"; cat "$dir/pool.log"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"
# The guide's lines with RUNDIR a directory that does not exist yet, run in the directory of
# the configuration (the guide names it as $PWD/nivaro-nginx.conf).
rundir=$work/run
rundirline=${rundirline//RUNDIR/$rundir}
nginxline=${nginxline//RUNDIR/$rundir}
echo "docpool: $rundirline"
echo "docpool: $nginxline"
for ((attempt = 0; attempt < 5; attempt++)); do
  PORT=$(freeport)
  "$DEPLOY/fill" "$DEPLOY/nginx.conf.in" "PORT=$PORT" "PROGRAM=$dir/nivaro" "ROOT=$dir" \
    "RUNDIR=$rundir" "CGI_PATH=$CGI_PATH" "ICONS=$ICONS" "FCGI_SOCKET=$sock" \
    "RESULTS_PROGRAM=$dir/no-results-program" "RESULTS_SOCKET=$work/no-results.sock" \
    "PASSWORDS=$work/no-passwords" >"$work/nivaro-nginx.conf"
  rm -rf "$rundir"
  (cd "$work" && bash -c "$rundirline" && exec bash -c "exec $nginxline") 2>>"$work/stderr.log" &
  pid=$!
  if awaitserver "$pid" "$PORT"; then
    started+=("$pid")
    break
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
done
[ -n "$pid" ] || { echo "docpool: nginx did not start"; cat "$work/stderr.log"; exit 1; }

agent="Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)"
# What the CGI program prints for a request, as www-data, without its header line and the
# empty line after it.
cgirun() {
  local method=$1 query=$2 body=$3
  printf '%s' "$body" >"$work/body"
  setpriv --reuid=www-data --regid=www-data --init-groups \
    env -i REQUEST_METHOD="$method" QUERY_STRING="$query" HTTP_USER_AGENT="$agent" \
    CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH="${#body}" \
    "$dir/nivaro" <"$work/body" | tail -c +26
}

failures=0
check() {
  local name=$1 method=$2 query=$3 body=${4:-} url
  url="http://127.0.0.1:$PORT$CGI_PATH${query:+?$query}"
  if [ "$method" = POST ]; then
    curl -s -A "$agent" -o "$work/got" -w '%{http_code}' --data-binary "$body" \
      -H 'Content-Type: application/x-www-form-urlencoded' "$url" >"$work/code"
  else
    curl -s -A "$agent" -o "$work/got" -w '%{http_code}' "$url" >"$work/code"
  fi
  cgirun "$method" "$query" "$body" >"$work/want"
  if [ "$(<"$work/code")" != 200 ] || ! cmp -s "$work/got" "$work/want"; then
    echo "FAIL: $name: HTTP $(<"$work/code"), $(wc -c <"$work/got") bytes against the CGI run's $(wc -c <"$work/want")"
    head -c 300 "$work/got"
    echo
    failures=$((failures + 1))
  fi
}

check "help page" GET ""
check "a page" GET "tutorial=plain"
check "a page, posted" POST "" "tutorial=plain&pageno=1"
check "error page" GET "tutorial=nosuchpage"
check "unknown field" POST "" "tutorial=plain&colour=red"

# The pool is the guide's: the program runs as www-data, the socket belongs to nginx's workers.
workers=$(ps -o user= --ppid "$pool" | sort -u | tr '\n' ' ')
[ "$workers" = "www-data " ] || { echo "FAIL: workers run as '$workers'"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
  tail -5 "$rundir/nginx-error.log" 2>/dev/null || true
  exit 1
fi
echo "docpool: the guide's pool behind nginx answers as the CGI program"
