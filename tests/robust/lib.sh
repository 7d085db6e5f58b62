# lib.sh: lighttpd in front of the program, and the direct runs to compare it with. Sourced by
# tests/robust/served.sh and scripts/stress.
#
# startlighttpd PROGRAM SITE RUNDIR
#   Starts lighttpd on a free port of 127.0.0.1 with the program at $CGI_PATH, from the
#   installation's configuration deploy/lighttpd.conf.in. Request and response bodies are
#   streamed between the client and the program (not buffered whole by the server), so that a
#   slow or vanished client reaches the program. Sets PORT and LPID; the server is stopped when the script exits.
# direct METHOD DATA OUT
#   Runs $PROGRAM as the server runs it, with only the CGI variables that it reads, and writes
#   the body after the content header to OUT.

UA="NivaroRobust/1.0"
ROBUST_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Starting, watching and stopping servers on free ports is the server tests' (freeport,
# awaitserver, stopservers, and the templates in $DEPLOY).
# shellcheck source=../server/lib.sh
. "$ROBUST_LIB_DIR/../server/lib.sh"

# The installation's lighttpd configuration, with request and response bodies streamed.
lighttpdconf() {
  local program=$1 site=$2 rundir=$3 port=$4
  "$DEPLOY/fill" "$DEPLOY/lighttpd.conf.in" "PORT=$port" "PROGRAM=$program" \
    "ROOT=$site" "RUNDIR=$rundir" "CGI_PATH=$CGI_PATH" "ICONS=$ICONS" "USER=$NIVARO_USER" \
    "RESULTS_PROGRAM=$rundir/no-results-program" "PASSWORDS=$rundir/no-passwords"
  echo 'server.stream-request-body = 2'
  echo 'server.stream-response-body = 2'
  echo 'server.max-connections = 1024'
}

startlighttpd() {
  local program=$1 site=$2 rundir=$3 attempt
  mkdir -p "$rundir" "$site/icons"
  lighttpdrundir "$rundir"
  for ((attempt = 0; attempt < 5; attempt++)); do
    PORT=$(freeport)
    lighttpdconf "$program" "$site" "$rundir" "$PORT" >"$rundir/lighttpd.conf"
    lighttpd -D -f "$rundir/lighttpd.conf" 2>>"$rundir/stderr.log" &
    LPID=$!
    started+=("$LPID")
    awaitserver "$LPID" "$PORT" && return 0
    kill -TERM "$LPID" 2>/dev/null || true
    wait "$LPID" 2>/dev/null || true
  done
  echo "lighttpd would not start; its messages:" >&2
  cat "$rundir"/*.log >&2 2>/dev/null || true
  return 1
}

direct() {
  local method=$1 data=$2 out=$3
  if [ "$method" = GET ]; then
    env -i REQUEST_METHOD=GET "QUERY_STRING=$data" "HTTP_USER_AGENT=$UA" "$PROGRAM" \
      </dev/null >"$out.raw"
  else
    # From a file, not a pipe: a program that refuses the request before reading the form data
    # would otherwise end the writer with SIGPIPE, some of the time.
    printf '%s' "$data" >"$out.body"
    env -i "REQUEST_METHOD=$method" "CONTENT_LENGTH=${#data}" \
      CONTENT_TYPE=application/x-www-form-urlencoded "HTTP_USER_AGENT=$UA" "$PROGRAM" \
      <"$out.body" >"$out.raw"
    rm -f "$out.body"
  fi
  [ "$(head -c 25 "$out.raw")" = "$(printf 'Content-Type: text/html\n\n')" ] ||
    { echo "direct $method $data: no content header" >&2; return 1; }
  tail -c +26 "$out.raw" >"$out"
  rm -f "$out.raw"
}

# viaserver PORT METHOD DATA OUT: one request through the server; prints the status code.
viaserver() {
  local port=$1 method=$2 data=$3 out=$4
  if [ "$method" = GET ]; then
    curl -s --max-time 120 -A "$UA" -o "$out" -w '%{http_code}' \
      "http://127.0.0.1:$port$CGI_PATH${data:+?$data}"
  else
    curl -s --max-time 120 -A "$UA" -X "$method" \
      -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @- -o "$out" \
      -w '%{http_code}' "http://127.0.0.1:$port$CGI_PATH" < <(printf '%s' "$data")
  fi
}

# children PID: the processes that the server PID has started (the CGI programs running now).
children() {
  pgrep -P "$1" || true
}

# awaitnochildren PID: waits until the server runs no program any more (bounded).
awaitnochildren() {
  local i
  for ((i = 0; i < 1200; i++)); do
    [ -z "$(children "$1")" ] && return 0
    sleep 0.05
  done
  return 1
}

# awaitchild PID: prints the pid of a program that the server has started (bounded wait).
awaitchild() {
  local i c
  for ((i = 0; i < 1200; i++)); do
    c=$(children "$1")
    [ -n "$c" ] && { echo "${c%%$'\n'*}"; return 0; }
    sleep 0.05
  done
  return 1
}

# awaitblocked PID FD: waits until the process sleeps in a read (fd 0) or write (fd 1).
awaitblocked() {
  local pid=$1 fd=$2 i call arg state
  for ((i = 0; i < 1200; i++)); do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 1
    read -r call arg _ <"/proc/$pid/syscall" 2>/dev/null || return 1
    if [ "$state" = S ] && [ "$arg" = "0x$fd" ] &&
       { [ "$call" = 0 ] || [ "$call" = 1 ] || [ "$call" = 63 ] || [ "$call" = 64 ]; }; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}
