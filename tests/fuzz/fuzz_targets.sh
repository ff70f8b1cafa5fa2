# Sourced by run_fuzz.sh and campaign.sh: the targets of targets.txt, built
# with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into
# build/fuzz/ (or QM_FUZZ_OUT, so that a long campaign and a test run can go
# on side by side), each fuzzing a working copy of its committed corpus.
# Needs the native build's generated headers (build/native/gen).

fuzz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fuzz_out=${QM_FUZZ_OUT:-$fuzz_root/build/fuzz}
fuzz_flags=(-std=c++20 -g -O1 -I"$fuzz_root/src" -I"$fuzz_root/tests" -I"$fuzz_root/build/native/gen"
            -I"$fuzz_root/resources")

# Prints "name max_len sources..." for every target.
fuzz_target_lines() {
  grep -E '^[a-z]' "$fuzz_root/tests/fuzz/targets.txt"
}

# fuzz_build <name> <sources under src/...>: builds build/fuzz/<name>_fuzz.
fuzz_build() {
  local name=$1
  shift
  local sources=("${@/#/$fuzz_root/src/}")
  mkdir -p "$fuzz_out"
  clang++ "${fuzz_flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    "$fuzz_root/tests/fuzz/${name}_fuzz.cpp" "${sources[@]}" -o "$fuzz_out/${name}_fuzz"
}

# fuzz_work_corpus <name>: a fresh working copy of the committed corpus, so
# that fuzzing never writes into the repository; prints its folder.
fuzz_work_corpus() {
  local work=$fuzz_out/$1-corpus
  rm -rf "$work"
  mkdir -p "$work" "$fuzz_out/findings"
  cp "$fuzz_root/tests/fuzz/corpus/$1/"* "$work/"
  echo "$work"
}

# fuzz_run <name> <max_len> <libFuzzer options...>: fuzzes the working copy;
# a finding lands in build/fuzz/findings/<name>-*. Its output goes to
# build/fuzz/<name>.log as well.
fuzz_run() {
  local name=$1 max_len=$2
  shift 2
  "$fuzz_out/${name}_fuzz" "$(fuzz_work_corpus "$name")" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$fuzz_out/findings/$name-" -print_final_stats=1 "$@" 2>&1 | tee "$fuzz_out/$name.log"
  return "${PIPESTATUS[0]}"
}
