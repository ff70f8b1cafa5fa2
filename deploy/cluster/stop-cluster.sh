#!/bin/sh
# Stops the balancer and every origin of a cluster that start-cluster.sh made.
#   stop-cluster.sh WORK_FOLDER
set -u
[ $# -eq 1 ] || { echo "usage: $0 WORK_FOLDER" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
work=$1
[ ! -f "$work/haproxy.pid" ] || kill "$(cat "$work/haproxy.pid")" 2>/dev/null
for prefix in "$work"/origin-*; do
  [ -d "$prefix" ] || continue
  "$here/origin.sh" stop "$work" "${prefix##*-}" 2>/dev/null
done
# nginx removes its pid file once it has ended; wait for that, bounded.
for _ in $(seq 50); do
  ls "$work"/origin-*/logs/nginx.pid >/dev/null 2>&1 || break
  sleep 0.1
done
exit 0
