# lib.sh: starts and stops the web servers of the server tests; sourced by the test scripts.
# Each server runs on 127.0.0.1 on a free port, from a configuration filled in from the
# templates in deploy/, with its logs in a run directory of its own. Every server started here
# is stopped when the test script exits, whether it passes or fails.

DEPLOY=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../deploy" && pwd)
CGI_PATH=${CGI_PATH:-/cgi-bin/nivaro}
ICONS=${ICONS:-/zel}
# The account lighttpd runs as (and the program with it) when started as root.
NIVARO_USER=${NIVARO_USER:-www-data}
started=()
pgroups=()

# copytutorials FROM TO LOG: copies the fixture's tutorial directory FROM to TO. Other tests add
# files of their own to it while this one starts (the importer's tests write each script under
# a temporary name and rename it): a file that vanished in the middle of the copy was one of
# those, and the copy is made again.
copytutorials() {
  local try
  for try in 1 2 3 4 5; do
    rm -rf "$2"
    cp -r "$1" "$2" 2>"$3" && return 0
  done
  cat "$3" >&2
  return 1
}

stopservers() {
  local pid
  for pid in "${started[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  # fcgiwrap runs in a process group of its own with its children.
  for pid in "${pgroups[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for pid in "${started[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  started=()
  pgroups=()
}
trap stopservers EXIT
trap 'exit 1' INT TERM

# A port that nothing listens on yet (the server may still lose a race for it: see startserver).
# The port is taken below the range the kernel hands out to outgoing connections: a client socket
# of a test running beside this one could otherwise hold it by the time the server binds it.
freeport() {
  local port low=32768
  [ -r /proc/sys/net/ipv4/ip_local_port_range ] && read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  [ "$low" -gt 12000 ] || low=32768
  while :; do
    port=$((10000 + RANDOM % (low - 10000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# Whether process $1 holds the socket that listens on 127.0.0.1 port $2: a server of another
# test that took the port first answers there too, but holds a socket of its own.
listens() {
  local pid=$1 hex inode fd
  printf -v hex '%04X' "$2"
  for inode in $(awk -v a="0100007F:$hex" '$2 == a && $4 == "0A" { print $10 }' /proc/net/tcp); do
    for fd in /proc/"$pid"/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] && return 0
    done
  done
  return 1
}

# Waits until the server of process $1 listens on port $2 and answers there; fails if the
# process ended first (a server that lost the port to another ends once its bind fails).
# The bound only guards against a server that hangs: under load, starting takes long.
awaitserver() {
  local pid=$1 port=$2 i code
  for ((i = 0; i < 1200; i++)); do
    kill -0 "$pid" 2>/dev/null || return 1
    if listens "$pid" "$port"; then
      code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$port/" || true)
      [ "$code" != 000 ] && return 0
    fi
    sleep 0.05
  done
  return 1
}

# lighttpd started as root writes its log (and, with mod_fastcgi, makes the program's socket) in
# the run directory $1 as NIVARO_USER.
lighttpdrundir() {
  if [ "$(id -u)" -eq 0 ]; then chown "$NIVARO_USER" "$1"; fi
}

# The user names of process $1 and of every process below it, one a line, without repeats.
usersunder() {
  local pids=$1 next p
  next=$1
  while [ -n "$next" ]; do
    next=$(for p in $next; do pgrep -P "$p" || true; done)
    pids+=" $next"
  done
  # shellcheck disable=SC2086
  ps -o user= -p "$(echo $pids | tr ' ' ,)" | sort -u
}

# Waits until process $1 has made the socket file $2; fails if the process ended first.
awaitsocket() {
  local pid=$1 socket=$2 i
  for ((i = 0; i < 1200; i++)); do
    [ -S "$socket" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# Starts one server.  startserver KIND RUNDIR PROGRAM ROOT
#   KIND: lighttpd, nginx (with fcgiwrap) or apache2 running the CGI program, or
#   lighttpd-fastcgi (mod_fastcgi) or nginx-fastcgi (a pool started by spawn-fcgi) running the
#   program in its FastCGI mode with WORKERS workers (default 2); RUNDIR: a new directory for
#   its configuration and logs; PROGRAM: the nivaro program; ROOT: the installation root.
# Sets PORT to the port it listens on, SERVER to the server's process, and for nginx-fastcgi
# POOL to the process that supervises the workers. RESULTS_PROGRAM (nivaro-results) and
# PASSWORDS (its password file), where set, serve the teacher's page at $CGI_PATH-results; for
# nginx-fastcgi an fcgiwrap of its own then runs it.
startserver() {
  local kind=$1 rundir=$2 program=$3 root=$4 attempt pid fpid user group i
  mkdir -p "$rundir"
  chmod 755 "$rundir"
  for ((attempt = 0; attempt < 5; attempt++)); do
    PORT=$(freeport)
    local fill=("PORT=$PORT" "PROGRAM=$program" "ROOT=$root" "RUNDIR=$rundir"
                "CGI_PATH=$CGI_PATH" "ICONS=$ICONS"
                "RESULTS_PROGRAM=${RESULTS_PROGRAM:-$rundir/no-results-program}"
                "PASSWORDS=${PASSWORDS:-$rundir/no-passwords}")
    case $kind in
      lighttpd)
        lighttpdrundir "$rundir"
        "$DEPLOY/fill" "$DEPLOY/lighttpd.conf.in" "${fill[@]}" "USER=$NIVARO_USER" \
          >"$rundir/lighttpd.conf"
        lighttpd -D -f "$rundir/lighttpd.conf" 2>>"$rundir/stderr.log" &
        pid=$!
        ;;
      lighttpd-fastcgi)
        lighttpdrundir "$rundir"
        "$DEPLOY/fill" "$DEPLOY/lighttpd-fastcgi.conf.in" "${fill[@]}" "WORKERS=${WORKERS:-2}" \
          "USER=$NIVARO_USER" >"$rundir/lighttpd.conf"
        lighttpd -D -f "$rundir/lighttpd.conf" 2>>"$rundir/stderr.log" &
        pid=$!
        ;;
      nginx-fastcgi)
        rm -f "$rundir/nivaro.sock"
        # spawn-fcgi opens the socket and, with -n, becomes the program: POOL is the supervisor.
        NIVARO_WORKERS=${WORKERS:-2} spawn-fcgi -n -M 0666 -s "$rundir/nivaro.sock" -- "$program" \
          >>"$rundir/stderr.log" 2>&1 &
        fpid=$!
        POOL=$fpid
        started+=("$fpid")
        awaitsocket "$fpid" "$rundir/nivaro.sock" ||
          { echo "startserver: spawn-fcgi made no socket" >&2; return 1; }
        if [ -n "${RESULTS_PROGRAM:-}" ]; then
          rm -f "$rundir/fcgiwrap.sock"
          (umask 0; exec setsid fcgiwrap -c 1 -s "unix:$rundir/fcgiwrap.sock") 2>>"$rundir/stderr.log" &
          started+=("$!")
          pgroups+=("$!")
          awaitsocket "$!" "$rundir/fcgiwrap.sock" ||
            { echo "startserver: fcgiwrap made no socket" >&2; return 1; }
        fi
        "$DEPLOY/fill" "$DEPLOY/nginx.conf.in" "${fill[@]}" "FCGI_SOCKET=$rundir/nivaro.sock" \
          "RESULTS_SOCKET=$rundir/fcgiwrap.sock" >"$rundir/nginx.conf"
        nginx -e "$rundir/nginx-error.log" -p "$rundir" -c "$rundir/nginx.conf" \
          2>>"$rundir/stderr.log" &
        pid=$!
        ;;
      nginx)
        rm -f "$rundir/fcgiwrap.sock"
        # The socket must be writable for nginx's worker, which runs as nobody under root.
        (umask 0; exec setsid fcgiwrap -c 4 -s "unix:$rundir/fcgiwrap.sock") 2>>"$rundir/stderr.log" &
        fpid=$!
        started+=("$fpid")
        pgroups+=("$fpid")
        awaitsocket "$fpid" "$rundir/fcgiwrap.sock" ||
          { echo "startserver: fcgiwrap made no socket" >&2; return 1; }
        "$DEPLOY/fill" "$DEPLOY/nginx.conf.in" "${fill[@]}" "FCGI_SOCKET=$rundir/fcgiwrap.sock" \
          "RESULTS_SOCKET=$rundir/fcgiwrap.sock" >"$rundir/nginx.conf"
        nginx -e "$rundir/nginx-error.log" -p "$rundir" -c "$rundir/nginx.conf" \
          2>>"$rundir/stderr.log" &
        pid=$!
        ;;
      apache2)
        user=$(id -un) group=$(id -gn)
        if [ "$(id -u)" -eq 0 ]; then user=nobody group=nogroup; fi
        "$DEPLOY/fill" "$DEPLOY/apache2.conf.in" "${fill[@]}" "USER=$user" "GROUP=$group" \
          >"$rundir/apache2.conf"
        apache2 -f "$rundir/apache2.conf" -DFOREGROUND 2>>"$rundir/stderr.log" &
        pid=$!
        ;;
      *)
        echo "startserver: unknown server $kind" >&2
        return 1
        ;;
    esac
    started+=("$pid")
    SERVER=$pid
    if awaitserver "$pid" "$PORT"; then
      return 0
    fi
    echo "startserver: $kind did not come up on port $PORT, trying another" >&2
    cat "$rundir"/*.log >&2 2>/dev/null || true
    kill -TERM -- "$pid" ${fpid:+"$fpid" "-$fpid"} 2>/dev/null || true
    wait "$pid" ${fpid:-} 2>/dev/null || true
    fpid=
  done
  echo "startserver: $kind would not start" >&2
  return 1
}

# startdemo LOG ARG...: starts $source/scripts/demo ARG... PORT ($source: the source directory)
# with its output in LOG; sets DEMO (its process), BASE (its address) and waits until it
# answers, for as long as it keeps running (it builds the program first).
# The port is free when chosen, but the demo binds it only after its build: a server of a test
# running beside this one may take it first, and then the demo starts again on another port.
# The demo execs lighttpd, so DEMO is the server once it serves.
startdemo() {
  local log=$1 port code i attempt=0
  shift
  port=$(freeport)
  "$source/scripts/demo" "$@" "$port" >"$log" 2>&1 &
  DEMO=$!
  started+=("$DEMO")
  BASE=http://127.0.0.1:$port
  for ((i = 0; i < 1200; i++)); do
    if ! kill -0 "$DEMO" 2>/dev/null; then
      if grep -qE 'Address already in use|port [0-9]+ is taken' "$log" && ((++attempt < 5)); then
        port=$(freeport)
        "$source/scripts/demo" "$@" "$port" >"$log" 2>&1 &
        DEMO=$!
        started+=("$DEMO")
        BASE=http://127.0.0.1:$port
        continue
      fi
      cat "$log"; echo "FAIL: the demo ended"; exit 1
    fi
    # Its own server: another test's server may have taken the port during the build.
    if listens "$DEMO" "$port"; then
      code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$BASE/" || true)
      [ "$code" != 000 ] && return 0
    fi
    sleep 0.5
  done
  cat "$log"
  echo "FAIL: the demo did not answer"
  exit 1
}
