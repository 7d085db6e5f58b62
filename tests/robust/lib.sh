# lib.sh: lighttpd in front of the program, and the direct runs to compare it with. Sourced by
# tests/robust/served.sh and scripts/stress.
#
# startlighttpd PROGRAM SITE RUNDIR
#   Starts lighttpd on a free port of 127.0.0.1 with the program at $CGI_PATH, from the
#   installation's configuration deploy/lighttpd.conf.in when there is one, else from a minimal
#   configuration of its own. Request and response bodies are streamed between the client and
#   the program (not buffered whole by the server), so that a slow or vanished client reaches
#   the program. Sets PORT and LPID; the server is stopped when the script exits.
# direct METHOD DATA OUT
#   Runs $PROGRAM as the server runs it, with only the CGI variables that it reads, and writes
#   the body after the content header to OUT.

CGI_PATH=${CGI_PATH:-/cgi-bin/nivaro}
ICONS=${ICONS:-/zel}
UA="NivaroRobust/1.0"
ROBUST_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DEPLOY_DIR=$(cd "$ROBUST_LIB_DIR/../../deploy" 2>/dev/null && pwd || true)
servers=()

stopservers() {
  local pid
  for pid in "${servers[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  servers=()
}
trap stopservers EXIT

freeport() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

lighttpdconf() {
  local program=$1 site=$2 rundir=$3 port=$4
  if [ -x "$DEPLOY_DIR/fill" ] && [ -f "$DEPLOY_DIR/lighttpd.conf.in" ]; then
    "$DEPLOY_DIR/fill" "$DEPLOY_DIR/lighttpd.conf.in" "PORT=$port" "PROGRAM=$program" \
      "ROOT=$site" "RUNDIR=$rundir" "CGI_PATH=$CGI_PATH" "ICONS=$ICONS"
  else
    cat <<CONF
server.modules = ( "mod_alias", "mod_cgi" )
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$site/icons"
server.errorlog = "$rundir/lighttpd-error.log"
alias.url = ( "$CGI_PATH" => "$program" )
\$HTTP["url"] == "$CGI_PATH" { cgi.assign = ( "" => "" ) }
CONF
  fi
  echo 'server.stream-request-body = 2'
  echo 'server.stream-response-body = 2'
  echo 'server.max-connections = 1024'
}

startlighttpd() {
  local program=$1 site=$2 rundir=$3 attempt i code
  mkdir -p "$rundir" "$site/icons"
  for ((attempt = 0; attempt < 5; attempt++)); do
    PORT=$(freeport)
    lighttpdconf "$program" "$site" "$rundir" "$PORT" >"$rundir/lighttpd.conf"
    lighttpd -D -f "$rundir/lighttpd.conf" 2>>"$rundir/stderr.log" &
    LPID=$!
    servers+=("$LPID")
    for ((i = 0; i < 200; i++)); do
      kill -0 "$LPID" 2>/dev/null || break
      code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$PORT/" || true)
      [ "$code" != 000 ] && return 0
      sleep 0.05
    done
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
    printf '%s' "$data" | env -i "REQUEST_METHOD=$method" "CONTENT_LENGTH=${#data}" \
      CONTENT_TYPE=application/x-www-form-urlencoded "HTTP_USER_AGENT=$UA" "$PROGRAM" >"$out.raw"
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
    printf '%s' "$data" | curl -s --max-time 120 -A "$UA" -X "$method" \
      -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @- -o "$out" \
      -w '%{http_code}' "http://127.0.0.1:$port$CGI_PATH"
  fi
}

# children PID: the processes that the server PID has started (the CGI programs running now).
children() {
  pgrep -P "$1" || true
}

# awaitnochildren PID: waits until the server runs no program any more (bounded).
awaitnochildren() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ -z "$(children "$1")" ] && return 0
    sleep 0.05
  done
  return 1
}

# awaitchild PID: prints the pid of a program that the server has started (bounded wait).
awaitchild() {
  local i c
  for ((i = 0; i < 600; i++)); do
    c=$(children "$1" | head -1)
    [ -n "$c" ] && { echo "$c"; return 0; }
    sleep 0.05
  done
  return 1
}

# awaitblocked PID FD: waits until the process sleeps in a read (fd 0) or write (fd 1).
awaitblocked() {
  local pid=$1 fd=$2 i call arg state
  for ((i = 0; i < 600; i++)); do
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
