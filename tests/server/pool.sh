# pool.sh: pools of the program's FastCGI mode started as spawn-fcgi starts them, and waits on
# their processes; sourced by the FastCGI tests after lib.sh, with $work their work directory.

# startpool PROGRAM SOCKET WORKERS: the program's FastCGI mode on a socket, its messages in
# $work/pool.log; sets POOL to the supervisor.
startpool() {
  local prog=$1 sock=$2 workers=$3 i
  rm -f "$sock"
  NIVARO_WORKERS=$workers spawn-fcgi -n -s "$sock" -- "$prog" >>"$work/pool.log" 2>&1 &
  POOL=$!
  started+=("$POOL")
  for ((i = 0; i < 1200; i++)); do
    [ -S "$sock" ] && [ "$(workersof "$POOL" | wc -l)" -eq "$workers" ] && return 0
    sleep 0.05
  done
  echo "the pool on $sock did not start" >&2
  return 1
}
workersof() { pgrep -P "$1" | sort -n || true; }

# gone PID...: waits (bounded) until none of the processes is left.
gone() {
  local i p left
  for ((i = 0; i < 1200; i++)); do
    left=0
    for p in "$@"; do kill -0 "$p" 2>/dev/null && left=1; done
    [ "$left" = 0 ] && return 0
    sleep 0.05
  done
  return 1
}
