#!/usr/bin/env bash
# The shipped nginx configuration under many users at once, serving a signed
# release, measured with a stock load tool that speaks HTTP/1.0 as the
# updater does (ab, from Debian's apache2-utils):
#   - version checks: BENCH_CHECKS (default 10000) at a concurrency of
#     BENCH_CHECK_CONCURRENCY (default 100);
#   - downloads of a BENCH_PACKAGE_MIB (default 1) MiB package: BENCH_DOWNLOADS
#     (default 1000) at a concurrency of BENCH_DOWNLOAD_CONCURRENCY (default 50).
# Aim: no failed and no short reply. Prints each run's rate, the slowest
# replies and the verdict. Needs root: nginx serves port 80 of 127.0.0.1 in a
# network namespace of its own. Every ab run is bounded (BENCH_LIMIT_S, 300 s).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
command -v ab >/dev/null || { echo "ab is needed (apt-get install apache2-utils)" >&2; exit 2; }
source "$root/bench/nginx_in_namespace.sh" "$0" "$@"

checks=${BENCH_CHECKS:-10000}
check_c=${BENCH_CHECK_CONCURRENCY:-100}
downloads=${BENCH_DOWNLOADS:-1000}
download_c=${BENCH_DOWNLOAD_CONCURRENCY:-50}
mib=${BENCH_PACKAGE_MIB:-1}
limit=${BENCH_LIMIT_S:-300}

bench_prepare_nginx
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/package"
bench_publish "$work/package"
# No access log under load: the disk would be measured, not the server.
sed -i --follow-symlinks 's|access_log logs/access.log;|access_log off;|' "$prefix/conf/nginx.conf"
bench_start_nginx

verdict=met
# Runs ab and prints one line of figures; the aim is missed on any failed,
# non-2xx or short reply, or when ab could not finish.
measure() {
  local name=$1 expect_length=$2
  shift 2
  local out=$work/$name.txt
  if ! timeout "$limit" ab -s 30 -r "$@" >"$out" 2>&1; then
    echo "$name: ab did not finish (see below)"; cat "$out"; verdict=missed; return
  fi
  awk -v name="$name" -v expect="$expect_length" '
    /^Complete requests:/ { complete = $3 }
    /^Failed requests:/ { failed = $3 }
    /^Non-2xx responses:/ { non2xx = $3 }
    /^Document Length:/ { length_ = $3 }
    /^Requests per second:/ { rate = $4 }
    /^Transfer rate:/ { transfer = $3 }
    /^ +50%/ { p50 = $2 } /^ +99%/ { p99 = $2 } /^ +100%/ { slowest = $2 }
    END {
      printf "%-15s %7d done %5d failed %5d non-2xx  length %9d (want %d)  %9.1f req/s %10.1f KiB/s  median %5d ms  99%% %5d ms  slowest %5d ms\n",
             name, complete, failed, non2xx, length_, expect, rate, transfer, p50, p99, slowest
      exit (failed == 0 && non2xx == 0 && length_ == expect) ? 0 : 1
    }' "$out" || verdict=missed
}

: >"$work/empty"
measure version-checks "$bench_reply_bytes" -n "$checks" -c "$check_c" -p "$work/empty" -T text/plain \
  "http://127.0.0.1/download/sno/?SID=HB-0042&Ver=1.00"
measure downloads $((mib * 1024 * 1024)) -n "$downloads" -c "$download_c" -H 'Range: bytes=0-' \
  "http://127.0.0.1/download/c007/DW1007B.DL"
echo "aim (no failed or short reply): $verdict"
[ "$verdict" = met ]
