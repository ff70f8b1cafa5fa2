#!/bin/sh
# Starts a cluster on one machine: N nginx origins serving copies of one
# server folder (conf/ and www/, as deploy/nginx/prepare-prefix.sh and
# quillmoor-pack made it), each on its own loopback address (127.0.1.1,
# 127.0.1.2, ... port 80), and HAProxy in front of them on 127.0.0.1:80 with
# health checks. Run it inside a private network namespace (unshare --net,
# then ip link set lo up; tests/integration/private_network.sh does both):
# port 80 there is free, and everything started lives and dies in it.
#
#   start-cluster.sh SERVER_FOLDER WORK_FOLDER [ORIGINS]    (default 3)
#
# WORK_FOLDER/origin-<i>/ is each origin's nginx prefix, WORK_FOLDER/haproxy.cfg
# and haproxy.pid the balancer's. origin.sh stops and starts one origin;
# stop-cluster.sh stops them all.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 SERVER_FOLDER WORK_FOLDER [ORIGINS]" >&2; exit 2; }
server=$1 work=$2 origins=${3:-3}
case $origins in *[!0-9]*|'') echo "$0: ORIGINS is a number" >&2; exit 2 ;; esac
[ "$origins" -ge 1 ] && [ "$origins" -le 200 ] || { echo "$0: 1 to 200 origins" >&2; exit 2; }
[ -f "$server/conf/nginx.conf" ] || { echo "$0: $server is no server folder (conf/nginx.conf)" >&2; exit 2; }
command -v haproxy >/dev/null || { echo "$0: haproxy is needed (apt-get install haproxy)" >&2; exit 2; }

mkdir -p "$work"
chmod 755 "$work"
servers=""
i=1
while [ "$i" -le "$origins" ]; do
  prefix=$work/origin-$i
  rm -rf "$prefix"
  mkdir -p "$prefix/logs" "$prefix/tmp"
  # As publishing does on every machine: the same conf/ and www/, with the
  # links as links and the files' times kept. nginx makes a package's ETag
  # and Last-Modified from its time, and a download resumed on another
  # origin (If-Range) continues only when that origin's validator is the same.
  cp -a "$server/conf" "$server/www" "$prefix/"
  chmod -R a+rX "$prefix"
  printf '# Written by start-cluster.sh.\nlisten 127.0.1.%s:80;\n' "$i" >"$prefix/conf/listen.conf"
  "$here/origin.sh" start "$work" "$i"
  servers="$servers    server origin$i 127.0.1.$i:80 check
"
  i=$((i + 1))
done

awk -v servers="$servers" '{ gsub(/@BIND@/, "127.0.0.1:80"); if ($0 == "@SERVERS@") printf "%s", servers; else print }' \
  "$here/haproxy.cfg.in" >"$work/haproxy.cfg"
haproxy -c -q -f "$work/haproxy.cfg"
haproxy -D -f "$work/haproxy.cfg" -p "$work/haproxy.pid"
echo "cluster: $origins origins behind HAProxy on 127.0.0.1:80 ($work)"
