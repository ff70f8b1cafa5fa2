#!/usr/bin/env bash
# What checking a signed release costs next to downloading it: the package's
# digest (in the download's 6144-byte pieces) and one signature check, with
# OpenSSL natively and with CryptoAPI under wine64, against the time a
# package of the same size takes at 1 Gbit/s.
#
#   bench/verify_bench.sh [MiB]      (default 100; needs the native and win64 builds)
#
# The updater adds each piece to the digest as it arrives, while the next one
# is on its way, so on a link slower than the digest the download hardly
# waits for it; bench/client_download_bench.sh measures that whole download
# signed and unsigned. This benchmark gives the upper bound: all of the
# digest's time taken after the last byte.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-100}
native=$root/build/native/tools/verify-bench/qm-verify-bench
windows=$root/build/win64/tools/verify-bench/qm-verify-bench.exe
source "$root/scripts/lib/release_signing.sh"
pack=$(release_pack_tool)
for tool in "$native" "$windows" "$pack"; do
  [ -x "$tool" ] || [ -f "$tool" ] || { echo "build first: $tool is missing" >&2; exit 2; }
done
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine64" ] || { echo "wine64 is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-verify-XXXXXX")
trap 'WINEPREFIX=$work/prefix timeout 30 wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
head -c 4096 /dev/urandom >"$work/package"
release_sign "$RELEASE_TESTS_KEY" "$work" "$work/body" --status 0 --legacy "1.10=$work/package" \
  --later "2.10=$work/package" 2>/dev/null

link_seconds=$(awk -v mib="$mib" 'BEGIN { printf "%.6f", mib * 1048576 * 8 / 1e9 }')
echo "$mib MiB at 1 Gbit/s: $link_seconds s"
report() {  # name line
  awk -v name="$1" -v link="$link_seconds" '{
    for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    total = v["digest_seconds"] + v["verify_seconds"]
    printf "%-22s %-6s digest %8.3f s (%6.0f MiB/s)  signature %7.3f ms  verified %s  share of the download %5.1f %%\n",
           name, v["digest"], v["digest_seconds"], v["mib"] / v["digest_seconds"], v["verify_seconds"] * 1000,
           v["verified"], 100 * total / link
  }' <<<"$2"
}
best() {  # the fastest of three runs: the machine's noise only ever adds
  local line fastest="" run
  for run in 1 2 3; do
    line=$("$@" | tr -d '\r')
    if [ -z "$fastest" ] || awk -v a="$line" -v b="$fastest" 'BEGIN {
         split(a, x, "digest_seconds="); split(b, y, "digest_seconds="); exit !(x[2] + 0 < y[2] + 0) }'; then
      fastest=$line
    fi
  done
  printf '%s' "$fastest"
}
report "native (OpenSSL)" "$(best "$native" "$work/body" "$mib")"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 300 "$wine64" wineboot -i >/dev/null 2>&1 || true
report "wine64 (CryptoAPI)" "$(best timeout 300 "$wine64" "$windows" "$(printf 'Z:%s' "${work//\//\\}")\\body" "$mib")"
