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
#   pause         that process's resident size while the update sleeps in
#                 its 10 s pause; for i686 split (bench/resident_split.sh)
#                 into the guest's memory (the program and 32-bit Wine), the
#                 cache of translated code, and qemu's own
# The ratios i686/x86_64 are taken pair by pair (the two runs of one
# repetition). The i686 program runs emulated (qemu-i386 translates every
# 32-bit instruction, of Wine's loader and libraries as of the program)
# where the kernel runs no 32-bit code; the Wine server and the prefix's
# services are 64-bit and native for both. The processor qemu-i386 shows
# has AVX2, so the i686 program's decoder takes its wide path here, emulated;
# its loop on plain 8-byte words is timed natively by
# package_codec_bench_plain_words (bench/CMakeLists.txt).
# A Wine start now and then waits about 10 s before the program runs (seen
# with both programs, in the check and the update alike: the run's
# started.txt against its log's first line); the medians stand, the
# maximums show it.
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

samples=$artifacts/wine_update_bench-samples
rm -rf "$samples"
mkdir -p "$samples"

# One sample; its line goes to the results unless it is a warm-up, and its
# artifacts (the program's logs, nginx's) are kept as samples/<name>.
sample() {
  local arch=$1 name=$2 keep=$3 line
  # A failed sample's last line says why (FAIL: ...): read it, then stop.
  line=$(QM_ARCH=$arch QM_EXE=${exe[$arch]} bash "$root/bench/wine_update_run.sh" \
    2>>"$artifacts/wine_update_bench.log" | tail -n 1) || true
  rm -rf "${samples:?}/$name"
  cp -a "$artifacts/wine_update_bench.$arch" "$samples/$name" 2>/dev/null || true
  [[ $line == arch=* ]] || { echo "the $arch sample failed: $line (see $samples/$name)" >&2; exit 1; }
  echo "  $line"
  [ "$keep" = 0 ] || echo "$line" >>"$results"
}

echo "warm-up: $warmup run(s) of each program"
for run in $(seq 1 "$warmup"); do
  sample x86_64 "warmup-$run.x86_64" 0
  sample i686 "warmup-$run.i686" 0
done
echo "$runs measured run(s) of each program, alternating"
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) = 1 ]; then order=(x86_64 i686); else order=(i686 x86_64); fi
  for arch in "${order[@]}"; do sample "$arch" "$run.$arch" 1; done
done

awk -v large="${BENCH_LARGE_MIB:-0}" -f "$root/bench/wine_update_summary.awk" "$results" |
  tee "$artifacts/wine_update_bench-summary.txt"
