# Sourced by the benchmarks: runs the calling script again in a private
# network (scripts/lib/private_network.sh), where nginx may serve port 80 of
# 127.0.0.1, the update server host of the native build, then prepares
# deploy/nginx as shipped in a folder of its own (scripts/lib/nginx_server.sh)
# and stops it when the script ends.
#
#   source bench/nginx_in_namespace.sh "$0" "$@"
#   bench_prepare_nginx        # sets $work and $prefix; nginx is not running yet
#   bench_publish FILE         # both groups' package, signed; before a start
#   bench_start_nginx          # bench_stop_nginx stops it again
#
# Releases are signed with the tests' key (scripts/lib/release_signing.sh),
# which the native build carries. nginx runs as shipped: a master and its
# worker.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$bench_root/scripts/lib/nginx_server.sh"
source "$bench_root/scripts/lib/release_signing.sh"
command -v nginx >/dev/null || { echo "nginx is needed" >&2; exit 2; }
bench_pack=$(release_pack_tool)
[ -x "$bench_pack" ] || { echo "build first: $bench_pack is missing" >&2; exit 2; }

private_network_enter "$1" "${@:2}" || exit 2

bench_stop_nginx() { nginx_stop; }

bench_prepare_nginx() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/qm-bench-XXXXXX")
  chmod 755 "$work"
  prefix=$work/nginx
  trap 'bench_stop_nginx; rm -rf "$work"; bench_cleanup 2>/dev/null || true' EXIT
  nginx_prepare "$prefix" >/dev/null
}

# Publishes FILE as both groups' package and signs the release (latest
# versions 1.10 and 2.10); sets bench_reply_bytes to the reply body's length.
bench_publish() {
  local package=$prefix/www/download/c007/DW1007B.DL
  [ "$1" -ef "$package" ] || cp "$1" "$package"
  chmod 644 "$package"
  cp "$package" "$prefix/www/download/c007/DW1006.DL"
  # Signed beside the folder and published as a maker publishes: a new state
  # of the folder's configuration (the tool writes nothing into conf/).
  release_sign "$RELEASE_TESTS_KEY" "$work/keys" "$work/reply.conf" --status 0 --legacy "1.10=$package" \
    --later "2.10=$package" --nginx 2>/dev/null
  nginx_prepare "$prefix" --reply "$work/reply.conf" >/dev/null
  bench_reply_bytes=$(release_reply_body "$work/reply.conf" | wc -c)
}

bench_start_nginx() {
  nginx_start "$prefix" "$work/nginx-console.log"
  nginx_wait_listening 100 || { echo "nginx does not listen on 127.0.0.1:80; see $work/nginx-console.log" >&2; exit 1; }
}
