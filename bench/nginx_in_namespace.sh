# Sourced by the benchmarks: runs the calling script again in a network
# namespace of its own (where nginx may serve port 80 of 127.0.0.1, the update
# server host of the native build), then prepares deploy/nginx as shipped in a
# folder of its own and stops it when the script ends.
#
#   source bench/nginx_in_namespace.sh "$0" "$@"
#   bench_prepare_nginx        # sets $work and $prefix; nginx is not running yet
#   bench_publish FILE         # the later systems' package, signed; before a start
#   bench_start_nginx          # bench_stop_nginx stops it again
#
# Releases are signed with the tests' key, which the native build carries.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx is needed" >&2; exit 2; }
bench_pack=${QM_PACK:-$bench_root/build/native/tools/pack/quillmoor-pack}
[ -x "$bench_pack" ] || { echo "build first: $bench_pack is missing" >&2; exit 2; }

if [ "${QM_BENCH_IN_NAMESPACE:-}" != 1 ]; then
  exec unshare --net env QM_BENCH_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$@"
fi

bench_stop_nginx() {
  [ -f "$prefix/logs/nginx.pid" ] && "$nginx" -p "$prefix/" -c conf/nginx.conf -e logs/error.log -s stop 2>/dev/null || true
  # nginx removes its pid file once it has stopped; wait for that, bounded.
  for _ in $(seq 50); do [ -f "$prefix/logs/nginx.pid" ] || break; sleep 0.1; done
}

bench_prepare_nginx() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/qm-bench-XXXXXX")
  chmod 755 "$work"
  prefix=$work/nginx
  trap 'bench_stop_nginx; rm -rf "$work"; bench_cleanup 2>/dev/null || true' EXIT
  sh "$bench_root/deploy/nginx/prepare-prefix.sh" "$prefix" --listen 127.0.0.1:80 >/dev/null
}

# Publishes FILE as both groups' package and signs the release (latest
# versions 1.10 and 2.10); sets bench_reply_bytes to the reply body's length.
bench_publish() {
  local package=$prefix/www/download/c007/DW1007B.DL
  [ "$1" -ef "$package" ] || cp "$1" "$package"
  chmod 644 "$package"
  cp "$package" "$prefix/www/download/c007/DW1006.DL"
  # A copy of the tests' key: the tool records its last serial beside it.
  [ -f "$prefix/private.pem" ] || install -m 600 "$bench_root/tests/keys/private.pem" "$prefix/private.pem"
  "$bench_pack" reply --key "$prefix/private.pem" --status 0 --legacy "1.10=$package" \
    --later "2.10=$package" --nginx -o "$prefix/conf/reply.conf" 2>/dev/null
  bench_reply_bytes=$(printf '%b' "$(sed -n 's/^return 200 "\(.*\)";$/\1/p' "$prefix/conf/reply.conf")" | wc -c)
}

bench_start_nginx() { "$nginx" -p "$prefix/" -c conf/nginx.conf -e logs/error.log; }
