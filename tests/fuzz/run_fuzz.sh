#!/usr/bin/env bash
# Builds the package fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz/ and runs it for the given
# number of seconds over a generated seed corpus. Exits non-zero when the
# fuzzer finds a crash, a trap or a sanitizer report.
# Usage: tests/fuzz/run_fuzz.sh <seconds>
set -euo pipefail

seconds=${1:?usage: run_fuzz.sh <seconds>}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/fuzz
mkdir -p "$out/seeds" "$out/corpus" "$out/findings"

codec=(
  "$root/src/package/word_run_codec.cpp"
  "$root/src/package/group_list_text.cpp"
  "$root/src/package/package_names.cpp"
  "$root/src/package/package_walker.cpp"
  "$root/src/platform/cp932.cpp"
)
flags=(-std=c++20 -g -O1 -I"$root/src" -I"$root/tests")

clang++ "${flags[@]}" "$root/tests/fuzz/package_fuzz_seeds.cpp" "${codec[@]}" \
  -o "$out/package_fuzz_seeds"
"$out/package_fuzz_seeds" "$out/seeds"

clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  "$root/tests/fuzz/package_fuzz.cpp" "${codec[@]}" -o "$out/package_fuzz"

# Inputs up to 4 KiB decode to at most about 1 MiB per entry; the limits only
# catch runaway memory or time.
"$out/package_fuzz" "$out/corpus" "$out/seeds" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/findings/" -print_final_stats=1
