#!/usr/bin/env bash
# The x86_64 and the i686 program side by side on one whole update under
# Wine: wall time from start to exit and the peak resident size of the
# process that runs the program, over repetitions that alternate between the
# two programs (x86_64 first in odd ones, i686 first in even ones), each in
# a sandbox made afresh by bench/wine_update_run.sh: Durvane 1.00 on
# Windows XP updated to 1.10, nginx serving it at loopback speed, the
# program started unattended (/check, then /update).
#
#   bench/wine_update_bench.sh [runs]       (default 5 per program)
#
# What the figures hold:
#   check         the start, the version check and the exit (/check)
#   update        the whole update (/update), including the program's own
#                 fixed pauses: 10 s before the files are installed, and
#                 100 ms before the old main executable and each group file
#                 are deleted (the log's seconds confirm the 10 s lie there)
#   less 10 s     the update less the 10 s pause
#   less pauses   the update less every fixed pause
#   work          the update less its check run and every fixed pause: what
#                 the download, decoding, checks and copies add to a start
#                 and a version check
#   peak          the peak resident size of the process that runs the
#                 program: wine64's for x86_64; for i686, the qemu-i386
#                 process that runs 32-bit Wine, which holds the emulator's
#                 own memory and its cache of translated code besides what
#                 the program and Wine's 32-bit libraries hold
# The ratios i686/x86_64 are taken pair by pair (the two runs of one
# repetition). The i686 program runs emulated (qemu-i386 translates every
# 32-bit instruction, of Wine's loader and libraries as of the program)
# where the kernel runs no 32-bit code; the Wine server and the prefix's
# services are 64-bit and native for both.
#
# Settings: QM_EXE_X86_64 (default build/win64/src/quillmoor.exe),
# QM_EXE_I686 (build/win32/src/quillmoor.exe), BENCH_WARMUP (unmeasured runs
# of each program first, default 1), BENCH_LARGE_MIB (default 0: the sample
# update of scripts/demo_content; N adds a sample file of N MiB of random
# bytes), and the sandbox's settings (QM_DRIVER, QM_RECORDER, QM_PACK,
# E2E_PREFIX_CACHE, ...). Needs root (or user namespaces), Wine, 32-bit Wine,
# Xvfb, nginx and the win64, win32 and native builds.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
warmup=${BENCH_WARMUP:-1}
declare -A exe=([x86_64]=${QM_EXE_X86_64:-$root/build/win64/src/quillmoor.exe}
  [i686]=${QM_EXE_I686:-$root/build/win32/src/quillmoor.exe})
artifacts=${E2E_ARTIFACTS:-$root/build/bench-artifacts}
mkdir -p "$artifacts"
results=$artifacts/wine_update_bench.txt
: >"$results"

# One sample; its line goes to the results unless it is a warm-up.
sample() {
  local arch=$1 keep=$2 line
  line=$(QM_ARCH=$arch QM_EXE=${exe[$arch]} bash "$root/bench/wine_update_run.sh" \
    2>>"$artifacts/wine_update_bench.log" | tail -n 1)
  [[ $line == arch=* ]] || { echo "the $arch sample failed: $line (see $artifacts/wine_update_bench.log)" >&2; exit 1; }
  echo "  $line"
  [ "$keep" = 0 ] || echo "$line" >>"$results"
}

echo "warm-up: $warmup run(s) of each program"
for _ in $(seq 1 "$warmup"); do
  sample x86_64 0
  sample i686 0
done
echo "$runs measured run(s) of each program, alternating"
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) = 1 ]; then order=(x86_64 i686); else order=(i686 x86_64); fi
  for arch in "${order[@]}"; do sample "$arch" 1; done
done

awk -v large="${BENCH_LARGE_MIB:-0}" '
  function field(line, key,   pairs, kv, i) {
    n = split(line, pairs, " ")
    for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); if (kv[1] == key) return kv[2] }
    return ""
  }
  function sorted_figure(values, count, which,   i, j, t, v) {
    for (i = 1; i <= count; i++) v[i] = values[i]
    for (i = 2; i <= count; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    if (which == "min") return v[1]
    if (which == "max") return v[count]
    return count % 2 ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2
  }
  function row(name, values, count, unit, format) {
    printf "  %-14s " format " " format " " format " %s\n", name, sorted_figure(values, count, "median"),
           sorted_figure(values, count, "min"), sorted_figure(values, count, "max"), unit
  }
  {
    arch = field($0, "arch"); k = ++count[arch]
    check[arch, k] = field($0, "check_s"); update[arch, k] = field($0, "update_s")
    pauses[arch, k] = 10 + field($0, "short_pauses") / 10
    check_kib[arch, k] = field($0, "check_kib"); update_kib[arch, k] = field($0, "update_kib")
    gap[arch, k] = field($0, "pause_gap_s"); bytes = field($0, "package_bytes")
  }
  END {
    printf "package %d bytes%s; median, min, max of %d runs each\n", bytes,
           (large > 0 ? " (with a sample file of " large " MiB of random bytes)" : " (the sample update)"),
           count["x86_64"]
    split("x86_64 i686", archs, " ")
    for (a = 1; a <= 2; a++) {
      arch = archs[a]; n = count[arch]
      printf "%s (fixed pauses %.1f s; the log shows %s s at the 10 s pause)\n", arch, pauses[arch, 1],
             sorted_figure_gaps(arch, n)
      for (k = 1; k <= n; k++) {
        v1[k] = check[arch, k]; v2[k] = update[arch, k]; v3[k] = update[arch, k] - 10
        v4[k] = update[arch, k] - pauses[arch, k]; v5[k] = update[arch, k] - check[arch, k] - pauses[arch, k]
        m1[k] = check_kib[arch, k] / 1024; m2[k] = update_kib[arch, k] / 1024
      }
      row("check", v1, n, "s", "%8.2f"); row("update", v2, n, "s", "%8.2f"); row("less 10 s", v3, n, "s", "%8.2f")
      row("less pauses", v4, n, "s", "%8.2f"); row("work", v5, n, "s", "%8.2f")
      row("peak check", m1, n, "MiB", "%8.1f"); row("peak update", m2, n, "MiB", "%8.1f")
    }
    n = count["x86_64"] < count["i686"] ? count["x86_64"] : count["i686"]
    print "i686 / x86_64, pair by pair"
    for (k = 1; k <= n; k++) {
      r1[k] = check["i686", k] / check["x86_64", k]; r2[k] = update["i686", k] / update["x86_64", k]
      r3[k] = (update["i686", k] - 10) / (update["x86_64", k] - 10)
      r4[k] = (update["i686", k] - pauses["i686", k]) / (update["x86_64", k] - pauses["x86_64", k])
      r5[k] = (update["i686", k] - check["i686", k] - pauses["i686", k]) /
              (update["x86_64", k] - check["x86_64", k] - pauses["x86_64", k])
      r6[k] = update_kib["i686", k] / update_kib["x86_64", k]
    }
    row("check", r1, n, "", "%8.2f"); row("update", r2, n, "", "%8.2f"); row("less 10 s", r3, n, "", "%8.2f")
    row("less pauses", r4, n, "", "%8.2f"); row("work", r5, n, "", "%8.2f"); row("peak update", r6, n, "", "%8.2f")
  }
  function sorted_figure_gaps(arch, n,   k, g) {
    for (k = 1; k <= n; k++) g[k] = gap[arch, k]
    return sorted_figure(g, n, "min") "-" sorted_figure(g, n, "max")
  }' "$results" | tee "$artifacts/wine_update_bench-summary.txt"
