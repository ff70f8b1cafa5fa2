#!/usr/bin/env bash
# Peak memory of a whole update against the package size: the updater's core
# downloads a signed release from nginx (deploy/nginx as shipped), decodes it
# into TEMP, replaces the installation's files and records the version, all
# in one process (qm-fetch-bench --install); its peak resident size is set
# against the package's size, and so is its peak anonymous resident size
# (RssAnon, sampled: heap, stacks, private copies). The peak resident size
# counts the pages of files the process maps, which the system takes back
# whenever it needs them; the anonymous size counts only what the process
# holds of its own. The aim: what the update holds of its own beyond the
# process at rest (before the Update command: code, libraries, the windows)
# is 8 MiB at most, whatever the package's size.
#
#   bench/update_memory_bench.sh [largest file in MiB]     (default: 200)
#
# Two packages, each with a later system's executables, a few small group
# files and one large sample file of that size:
#   random   the large file does not compress, so the package is as large
#   zeros    the large file is one run of zero words, so the package is tiny
#            and everything above it is what decoding and installing hold
# Exits 1 when either update held more than the aim.
# Needs the native build (qm-fetch-bench, quillmoor-pack) and root: it runs in
# a network namespace of its own, where nginx serves port 80 of 127.0.0.1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
fetch=${QM_FETCH_BENCH:-$root/build/native/tools/fetch-bench/qm-fetch-bench}
[ -x "$fetch" ] || { echo "build first: cmake --build build/native --target qm-fetch-bench" >&2; exit 2; }
source "$root/bench/nginx_in_namespace.sh" "$0" "$@"

mib=${1:-200}
bench_prepare_nginx

# A release folder with the large file made by `fill` (random or zeros).
make_release() {
  local tree=$1 fill=$2
  mkdir -p "$tree/help" "$tree/samples" "$tree/images"
  echo "<html>help</html>" > "$tree/help/index.htm"
  head -c 3000 /dev/urandom > "$tree/images/logo.gif"
  case "$fill" in
    random) head -c "$((mib * 1024 * 1024))" /dev/urandom > "$tree/samples/large.dvs" ;;
    zeros) head -c "$((mib * 1024 * 1024))" /dev/zero > "$tree/samples/large.dvs" ;;
  esac
  for exe in durvane.exe durupdate.exe durupd_.exe irefr.exe durPre.exe; do
    head -c 200000 /dev/urandom > "$tree/$exe"
  done
}

printf '%-8s %12s %12s %14s %14s %14s %20s %12s %12s %16s %8s\n' "content" "package" "at start" "download peak" \
  "whole peak" "peak-package" "peak-start-package" "anon start" "anon peak" "anon peak-start" "aim"
missed=0
for fill in random zeros; do
  bench_stop_nginx
  rm -rf "$work/release" "$work/drive"
  make_release "$work/release" "$fill"
  "$bench_pack" build --later "$work/release" -o "$work/package" >/dev/null
  bench_publish "$work/package"
  bench_start_nginx
  line=$("$fetch" --install "$work/drive")
  installed=$(sed -n 's/.*installed=\([0-9]*\).*/\1/p' <<<"$line")
  [ "$installed" = 1 ] || { echo "the update did not complete: $line" >&2; exit 1; }
  cmp -s "$work/release/samples/large.dvs" "$work/drive/Durvane/samples/large.dvs" ||
    { echo "the installed large file differs from the release's" >&2; exit 1; }
  bytes=$(sed -n 's/.*bytes=\([0-9]*\).*/\1/p' <<<"$line")
  download=$(sed -n 's/.* peak_rss_kib=\([0-9]*\).*/\1/p' <<<"$line")
  whole=$(sed -n 's/.*whole_peak_rss_kib=\([0-9]*\).*/\1/p' <<<"$line")
  start=$(sed -n 's/.*start_rss_kib=\([0-9]*\).*/\1/p' <<<"$line")
  anon_start=$(sed -n 's/.*start_anon_kib=\([0-9]*\).*/\1/p' <<<"$line")
  anon_peak=$(sed -n 's/.*peak_anon_kib=\([0-9]*\).*/\1/p' <<<"$line")
  awk -v fill="$fill" -v bytes="$bytes" -v s="$start" -v d="$download" -v w="$whole" -v as="$anon_start" \
      -v ap="$anon_peak" 'BEGIN {
    package = bytes / 1048576; over = w / 1024 - package; own = (w - s) / 1024 - package; anon = (ap - as) / 1024
    printf "%-8s %8.1f MiB %8.1f MiB %10.1f MiB %10.1f MiB %10.1f MiB %16.1f MiB %8.1f MiB %8.1f MiB %12.1f MiB %8s\n",
           fill, package, s / 1024, d / 1024, w / 1024, over, own, as / 1024, ap / 1024, anon, anon <= 8 ? "met" : "missed"
    exit(anon <= 8 ? 0 : 1)
  }' || missed=1
  rm -rf "$work/drive"
done
# A package whose update holds more than the aim fails the bench.
exit "$missed"
