#!/usr/bin/env bash
# Download throughput of the updater's client against curl, both fetching the
# same package from the same nginx (deploy/nginx as shipped, serving a signed
# release) over loopback in the same run, and the client's peak memory
# against the package size. The column "checking" is what checking the
# release (the statement, and the digest made as the package arrives) adds
# to the download: the client signed against the same client --unsigned.
#
#   bench/client_download_bench.sh [sizes in MiB...]     (default: 1 100)
#
# Needs the native build (qm-fetch-bench) and root: everything runs in a
# network namespace of its own, where nginx serves port 80 of 127.0.0.1, the
# update server host of the native build.
#
# Settings (environment): QM_FETCH_BENCH (the tool), BENCH_RUNS_SMALL (runs
# per tool for packages under 10 MiB, default 21), BENCH_RUNS_LARGE (default 7),
# BENCH_LINK_RATE (a rate such as 1gbit or 100mbit: loopback is shaped to it,
# as a user's link would be; default: loopback unshaped).
# Each tool's figure is the median of its runs; the runs alternate between
# the tools so that all see the same machine. curl discards what it fetches
# (-o /dev/null), while the updater writes the package to a file in TEMP
# and reads it back through a view of it; the column "curl kept" is curl
# writing to a file in /dev/shm, for reference.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
fetch=${QM_FETCH_BENCH:-$root/build/native/tools/fetch-bench/qm-fetch-bench}
[ -x "$fetch" ] || { echo "build first: cmake --build build/native --target qm-fetch-bench" >&2; exit 2; }
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 2; }
source "$root/bench/nginx_in_namespace.sh" "$0" "$@"

if [ -n "${BENCH_LINK_RATE:-}" ]; then
  tc qdisc add dev lo root tbf rate "$BENCH_LINK_RATE" burst 256kb latency 50ms
  echo "loopback shaped to $BENCH_LINK_RATE"
fi

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 100)

bench_cleanup() { rm -f "${shm:-}"; }
bench_prepare_nginx
url=http://127.0.0.1/download/c007/DW1007B.DL

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

shm=$(mktemp /dev/shm/qm-bench-XXXXXX)
printf '%-8s %13s %11s %7s %11s %7s %12s %13s %7s %13s %10s\n' "package" "client MiB/s" "curl MiB/s" "ratio" \
  "curl kept" "ratio" "client peak" "peak-package" "aim" "unsigned MiB/s" "checking"
for mib in "${sizes[@]}"; do
  bytes=$((mib * 1024 * 1024))
  bench_stop_nginx
  head -c "$bytes" /dev/urandom > "$work/package"
  bench_publish "$work/package"
  bench_start_nginx
  runs=${BENCH_RUNS_SMALL:-21}
  [ "$mib" -lt 10 ] || runs=${BENCH_RUNS_LARGE:-7}

  # One unmeasured run of each puts the file into the page cache.
  "$fetch" >/dev/null
  curl -s -o /dev/null -H 'Range: bytes=0-' "$url"

  : > "$work/client" ; : > "$work/unsigned" ; : > "$work/curl" ; : > "$work/kept" ; : > "$work/peak"
  for _ in $(seq "$runs"); do
    line=$("$fetch")
    got=$(sed -n 's/.*bytes=\([0-9]*\).*/\1/p' <<<"$line")
    [ "$got" = "$bytes" ] || { echo "the client got $got bytes of $bytes: $line" >&2; exit 1; }
    sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line" >> "$work/client"
    sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' <<<"$line" >> "$work/peak"
    "$fetch" --unsigned | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' >> "$work/unsigned"
    curl -s -o /dev/null -H 'Range: bytes=0-' -w '%{time_total}\n' "$url" >> "$work/curl"
    curl -s -o "$shm" -H 'Range: bytes=0-' -w '%{time_total}\n' "$url" >> "$work/kept"
    : > "$shm"
  done

  client_s=$(median < "$work/client")
  unsigned_s=$(median < "$work/unsigned")
  curl_s=$(median < "$work/curl")
  kept_s=$(median < "$work/kept")
  peak_kib=$(sort -n "$work/peak" | tail -1)
  awk -v mib="$mib" -v c="$client_s" -v u="$curl_s" -v k="$kept_s" -v peak="$peak_kib" -v n="$unsigned_s" 'BEGIN {
    client = mib / c; curl = mib / u; kept = mib / k; ratio = client / curl
    over = peak / 1024 - mib
    ok = (ratio >= 0.9 && over <= 8) ? "met" : "missed"
    printf "%-8s %13.1f %11.1f %7.2f %11.1f %7.2f %8.1f MiB %9.1f MiB %7s %13.1f %+9.1f %%\n", mib " MiB", client, curl,
           ratio, kept, client / kept, peak / 1024, over, ok, mib / n, 100 * (c - n) / n
  }'
done
