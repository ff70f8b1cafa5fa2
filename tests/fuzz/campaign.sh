#!/usr/bin/env bash
# A fuzzing campaign: every target of targets.txt (or the ones named) for N
# executions from its committed corpus, one target after the other, each on
# one core. Prints and writes build/fuzz/campaign.md: executions, time and
# findings per target; exits non-zero when any target has a finding.
# With --merge, what a target's run added to the coverage is folded into its
# committed corpus, minimised (libFuzzer's -merge=1).
# Usage: tests/fuzz/campaign.sh [--merge] <executions> [target...]
set -uo pipefail

merge=false
if [ "${1:-}" = --merge ]; then
  merge=true
  shift
fi
runs=${1:?usage: campaign.sh [--merge] <executions> [target...]}
shift
source "$(dirname "$0")/fuzz_targets.sh"

report=$fuzz_out/campaign.md
mkdir -p "$fuzz_out"
{
  echo "| target | executions | seconds | findings | corpus |"
  echo "|---|---:|---:|---:|---:|"
} >"$report"
failed=0
while read -r name max_len sources; do
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  # shellcheck disable=SC2086 # the sources are words of the list
  fuzz_build "$name" $sources || exit 1
  rm -f "$fuzz_out/findings/$name-"*
  started=$SECONDS
  fuzz_run "$name" "$max_len" -runs="$runs" >/dev/null
  status=$?
  took=$((SECONDS - started))
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz_out/$name.log" | tail -1)
  findings=$(find "$fuzz_out/findings" -name "$name-*" | wc -l)
  if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings="run failed ($status)"; fi
  if [ "$status" -ne 0 ]; then failed=1; fi
  if $merge && [ "$status" -eq 0 ]; then
    committed=$fuzz_root/tests/fuzz/corpus/$name
    merged=$fuzz_out/$name-merged
    rm -rf "$merged" && mkdir -p "$merged"
    "$fuzz_out/${name}_fuzz" -merge=1 -max_len="$max_len" "$merged" "$committed" "$fuzz_out/$name-corpus" \
      >"$fuzz_out/$name-merge.log" 2>&1 && rm -rf "$committed" && mv "$merged" "$committed"
  fi
  kept=$(find "$fuzz_root/tests/fuzz/corpus/$name" -type f | wc -l)
  echo "| $name | ${executed:-?} | $took | $findings | $kept |" | tee -a "$report"
done < <(fuzz_target_lines)
echo "campaign of $runs executions per target: $report"
exit "$failed"
