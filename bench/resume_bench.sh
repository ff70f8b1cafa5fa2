#!/usr/bin/env bash
# What a download broken off at 90 % costs the next attempt. The updater's
# core (qm-fetch-bench --install) downloads a signed release of random bytes
# from nginx as shipped:
#   whole     from its first byte, as every attempt did before broken-off
#             downloads were resumed
#   resumed   after an attempt killed at 90 % of the package (nginx slows to
#             64 KiB a second past 90 % so that the kill lands there, then
#             runs at full speed again with the same file)
# For each: the bytes nginx sent (its access log) and the seconds from the
# connection to the end of the download, the median of the runs.
#
#   bench/resume_bench.sh [MiB] [runs]        (default: 64 MiB, 5 runs)
#
# Needs the native build (qm-fetch-bench, quillmoor-pack) and root: it runs
# in a network namespace of its own, where nginx serves port 80 of 127.0.0.1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
fetch=${QM_FETCH_BENCH:-$root/build/native/tools/fetch-bench/qm-fetch-bench}
[ -x "$fetch" ] || { echo "build first: cmake --build build/native --target qm-fetch-bench" >&2; exit 2; }
source "$root/bench/nginx_in_namespace.sh" "$0" "$@"

mib=${1:-64}
runs=${2:-5}
bench_prepare_nginx
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$work/package"
bench_publish "$work/package"
size=$(stat -c %s "$work/package")
listen=$prefix/conf/listen.conf
cp "$listen" "$work/listen.conf.fast"

# The body bytes of the last download nginx logged (the outcome report follows it).
last_bytes_sent() {
  grep ' "GET /download/c007/' "$prefix/logs/access.log" | tail -n 1 | sed -n 's/^[^"]*"[^"]*" [0-9]* \([0-9]*\).*/\1/p'
}
seconds_of() { sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

whole_bytes=() whole_seconds=() resumed_bytes=() resumed_seconds=()
for run in $(seq 1 "$runs"); do
  # From the first byte.
  cp "$work/listen.conf.fast" "$listen"
  bench_start_nginx
  rm -rf "$work/drive"
  line=$("$fetch" --install "$work/drive" || true)
  whole_seconds+=("$(seconds_of "$line")")
  whole_bytes+=("$(last_bytes_sent)")
  bench_stop_nginx

  # Killed at 90 %, then the next attempt.
  rm -rf "$work/drive"
  { cat "$work/listen.conf.fast"; printf 'limit_rate_after %d;\nlimit_rate 64k;\n' "$((size * 9 / 10))"; } >"$listen"
  bench_start_nginx
  "$fetch" --install "$work/drive" >/dev/null 2>&1 &
  pid=$!
  kept=0
  for _ in $(seq 1 6000); do
    file=$(ls "$work"/drive/Temp/quillmoor-partial-*/package 2>/dev/null | head -n 1 || true)
    [ -n "$file" ] && kept=$(stat -c %s "$file") && [ "$kept" -ge "$((size * 9 / 10))" ] && break
    sleep 0.01
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  bench_stop_nginx
  [ "$kept" -ge "$((size * 9 / 10))" ] || { echo "the first attempt was not killed at 90 % ($kept of $size)" >&2; exit 1; }
  cp "$work/listen.conf.fast" "$listen"
  bench_start_nginx
  line=$("$fetch" --install "$work/drive" || true)
  resumed_seconds+=("$(seconds_of "$line")")
  resumed_bytes+=("$(last_bytes_sent)")
  bench_stop_nginx
done

printf '%-10s %14s %12s\n' "attempt" "bytes sent" "seconds"
printf '%-10s %14s %12s\n' whole "$(printf '%s\n' "${whole_bytes[@]}" | median)" \
  "$(printf '%s\n' "${whole_seconds[@]}" | median)"
printf '%-10s %14s %12s\n' resumed "$(printf '%s\n' "${resumed_bytes[@]}" | median)" \
  "$(printf '%s\n' "${resumed_seconds[@]}" | median)"
echo "package: $size bytes; $runs runs each"
