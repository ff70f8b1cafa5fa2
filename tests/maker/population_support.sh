# What the scripted populations share (sourced by stats_population.sh and
# watch_population.sh): the shipped nginx on 127.0.0.1:80 of the test's own
# network namespace, its clock set by libfaketime, and requests as the
# updater sends them, each counted so that a script can wait until nginx has
# logged them all.
#   needs: $work (the test's folder), $server (the server folder) set by the caller
for tool in nginx logrotate curl gnuplot identify; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed (scripts/setup.sh installs it)"; exit 1; }
done
# libfaketime (Debian's faketime package) under nginx itself, so that the
# process a script stops is nginx and not a wrapper around it.
faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
[ -n "$faketime_lib" ] || { echo "FAIL: libfaketime is needed (scripts/setup.sh installs faketime)"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }

nginx_pid=
stop_nginx() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  nginx_pid=
}

lines_logged() { [ -f "$server/logs/access.log" ] && wc -l <"$server/logs/access.log" || echo 0; }
expected_lines=0
# nginx on the server folder, its clock starting at WHEN ("2026-03-01
# 10:00:00"); MASTER=off runs it as one process, else with its master
# process, which a reload needs.
start_nginx() {  # WHEN
  expected_lines=$(( $(lines_logged) + 1 ))  # the probe below is logged too
  LD_PRELOAD=$faketime_lib FAKETIME="@$1" nginx -p "$server/" -c conf/nginx.conf -e logs/error.log \
    -g "daemon off; master_process ${MASTER:-on};" >"$work/nginx-console.log" 2>&1 &
  nginx_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null http://127.0.0.1/ && break; sleep 0.05; done
}
# nginx logs a request once its connection has ended; wait for every line.
wait_logged() {
  for _ in $(seq 200); do [ "$(lines_logged)" -ge "$expected_lines" ] && break; sleep 0.05; done
  [ "$(lines_logged)" -eq "$expected_lines" ] ||
    fail "nginx logged $(lines_logged) lines, not $expected_lines: $(tail -n 5 "$server/logs/access.log" | cut -c1-150)"
}
# The version check; answered prints the reply's first line
# ("ret=0####1.10%%%%2.10!!!!"). It runs in a subshell of its caller, so the
# caller counts the line.
answered() {  # SID VERSION
  local reply
  reply=$(curl -s -0 -X POST "http://127.0.0.1/download/sno/?SID=$1&Ver=$2") || fail "check $1 $2"
  printf '%s\n' "${reply%%$'\n'*}"
}
check() {  # SID VERSION
  answered "$1" "$2" >/dev/null
  expected_lines=$((expected_lines + 1))
}
download() {  # PACKAGE
  curl -s -0 -H 'Range: bytes=0-' -o /dev/null "http://127.0.0.1/download/c007/$1" || fail "download $1"
  expected_lines=$((expected_lines + 1))
}
# The report of an update run, as the updater sends it: directly, or with the
# request line of a proxy (PROXY_FORM=1), which names the server. nginx must
# answer it with 204.
report() {  # SID FROM TO GROUP OUTCOME [RUN]
  local query="SID=$1&From=$2&To=$3&Group=$4&Outcome=$5&Run=${6:-update}" status
  if [ -n "${PROXY_FORM:-}" ]; then
    status=$(curl -s -0 -X POST -H 'Content-Length: 0' -o /dev/null -w '%{http_code}' \
      --request-target "http://127.0.0.1/download/sno/report?$query" http://127.0.0.1/) || fail "report $query"
  else
    status=$(curl -s -0 -X POST -H 'Content-Length: 0' -o /dev/null -w '%{http_code}' \
      "http://127.0.0.1/download/sno/report?$query") || fail "report $query"
  fi
  [ "$status" = 204 ] || fail "the report $query was answered with $status"
  expected_lines=$((expected_lines + 1))
}
range() { local prefix=$1 from=$2 to=$3 i; for i in $(seq -f '%03g' "$from" "$to"); do echo "$prefix$i"; done; }
