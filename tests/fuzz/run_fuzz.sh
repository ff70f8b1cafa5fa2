#!/usr/bin/env bash
# The bounded fuzzing of every test run: each target of targets.txt for the
# given number of seconds, from its committed corpus. Exits non-zero when a
# fuzzer finds a crash, a trap or a sanitizer report.
# Usage: tests/fuzz/run_fuzz.sh <seconds>
set -euo pipefail

seconds=${1:?usage: run_fuzz.sh <seconds>}
source "$(dirname "$0")/fuzz_targets.sh"

while read -r name max_len sources; do
  # shellcheck disable=SC2086 # the sources are words of the list
  fuzz_build "$name" $sources
  fuzz_run "$name" "$max_len" -max_total_time="$seconds"
done < <(fuzz_target_lines)
