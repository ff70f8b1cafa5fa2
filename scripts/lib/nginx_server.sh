# nginx with the maker's configuration (deploy/nginx), as the tests, the
# benchmarks and the demo run it: prepared in a folder of its own, started
# in the foreground so that the caller owns it by its process id, and
# stopped by that id. Every wait is bounded.
#
#   source scripts/lib/nginx_server.sh
#   nginx_prepare PREFIX [prepare-prefix.sh options]   listens on 127.0.0.1:80
#   nginx_start PREFIX CONSOLE_LOG [one-process]       sets NGINX_PID
#   nginx_wait_listening [tenths]                      while NGINX_PID lives
#   nginx_stop                                         stops NGINX_PID
#
# The server listens on port 80 of 127.0.0.1: run it in a private network
# (scripts/lib/private_network.sh).

nginx_lib_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
NGINX_PID=""

nginx_prepare() {
  local prefix=$1
  shift
  sh "$nginx_lib_root/deploy/nginx/prepare-prefix.sh" "$prefix" --listen 127.0.0.1:80 "$@"
}

# The shipped process model (a master and its worker) unless `one-process`
# is given: then nginx serves from the one process the caller started, so
# that no worker can outlive it.
nginx_start() {
  local prefix=$1 console=$2 model=${3:-}
  command -v nginx >/dev/null || { echo "nginx not found (run scripts/setup.sh)" >&2; return 1; }
  local directives='daemon off;'
  [ "$model" = one-process ] && directives+=' master_process off;'
  nginx -p "$prefix/" -c conf/nginx.conf -e logs/error.log -g "$directives" >"$console" 2>&1 &
  NGINX_PID=$!
}

# Waits until nginx accepts connections on 127.0.0.1:80, at most `tenths`
# tenths of a second (default 100); fails at once when nginx has ended.
nginx_wait_listening() {
  local tenths=${1:-100}
  [ -n "$NGINX_PID" ] || return 1
  private_network_wait_listening 80 "$NGINX_PID" "$tenths"
}

# A fast shutdown (TERM): the master ends its worker before it exits, so
# waiting for the master covers both. After 5 s the worker (the master's
# child) and the master are killed. Safe under `set -e`.
nginx_stop() {
  local pid=$NGINX_PID _
  NGINX_PID=""
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    pkill -KILL -P "$pid" 2>/dev/null || true
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

source "$nginx_lib_root/scripts/lib/private_network.sh"
