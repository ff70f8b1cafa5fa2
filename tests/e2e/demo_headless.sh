#!/usr/bin/env bash
# The demo as CI runs it, without a display: scripts/demo.sh must update the
# sample installation on its own private Xvfb, check its own outcome, say so
# in its summary, leave no process behind, and work a second time on the
# sandbox of the first run.
source "$(dirname "$0")/lib.sh"

E2E_TEST=demo_headless.$QM_ARCH
out="$E2E_ARTIFACTS/$E2E_TEST"
rm -rf "$out"
mkdir -p "$out"
trap 'exit 130' INT TERM

# Processes of one demo run carry its process id in their environment (the
# marker of its private network), Wine's and X's servers included.
leftovers() {
  local marker="QM_PRIVATE_NETWORK=$1" environ
  for environ in /proc/[0-9]*/environ; do
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -q -x -F "$marker" && echo "${environ%/environ}"
  done
}

# What a run left behind once the processes it killed as it ended had time
# to go: Wine's processes die with their server, a moment after the demo.
leftovers_after_exit() {
  local marker=$1 left _
  for _ in $(seq 1 100); do
    left=$(leftovers "$marker")
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  printf '%s\n' "$left"
}

run_demo() {
  local run=$1 pid rc
  env -u DISPLAY DEMO_ARTIFACTS="$out/run-$run" DEMO_WORK="$E2E_WORK/$E2E_TEST" \
    bash "$E2E_ROOT/scripts/demo.sh" >"$out/run-$run.txt" 2>"$out/run-$run.log" &
  pid=$!
  if ! e2e_wait_pid_gone "$pid" 3000; then
    kill "$pid"
    e2e_wait_pid_gone "$pid" 300 || kill -9 "$pid"
    e2e_fail "run $run of the demo still ran after 300 s"
  fi
  wait "$pid"
  rc=$?
  # A machine that cannot run the program's kind at all: the demo said why.
  [ "$rc" = "$E2E_SKIP_CODE" ] && e2e_skip "$(grep -h '^SKIP: ' "$out/run-$run.txt" | head -n 1)"
  sed 's/^/    /' "$out/run-$run.txt"
  e2e_expect_eq "run $run exit code" "$rc" 0
  e2e_expect_eq "run $run verdict" "$(tail -n 1 "$out/run-$run.txt")" "demo: OK"
  e2e_expect_eq "run $run versions" \
    "$(sed -n 's/^   version \(before\|after\): *//p' "$out/run-$run.txt" | tr '\n' ' ')" "1.00 1.10 "
  e2e_expect_eq "run $run files kept" "$(sed -n 's/^   files kept: *//p' "$out/run-$run.txt")" 'samples\oldcard.dvs'
  e2e_expect_eq "run $run Launch" "$(sed -n 's/^   started: *//p' "$out/run-$run.txt")" '"C:\durvane\durvane.exe"'
  grep -q '^     HKLM\\Software\\Hobrin\\Durvane v1.0: .*Version=1.10 VersionPr=1.10 VersionXr=1.10' \
    "$out/run-$run.txt" || { echo "  run $run: the summary names no new version values"; E2E_FAILED=1; }
  # Each state's picture, and none of them an empty screen.
  local shot
  for shot in 1-ready 2-progress 3-installing 4-finished; do
    if [ ! -s "$out/run-$run/demo.$QM_ARCH/$shot.png" ]; then
      echo "  run $run: no screenshot $shot.png"
      E2E_FAILED=1
    elif [ "$(convert "$out/run-$run/demo.$QM_ARCH/$shot.png" -format %k info: 2>/dev/null)" -lt 16 ]; then
      echo "  run $run: screenshot $shot.png shows next to nothing"
      E2E_FAILED=1
    fi
  done
  e2e_expect_eq "run $run processes left" "$(leftovers_after_exit "$pid" | tr '\n' ' ')" ""
}

run_demo 1
run_demo 2
e2e_end_checks "the headless demo did not do what it says"
# The demo keeps its sandbox for a user to look at; a passed test does not.
[ "${E2E_KEEP_WORK:-0}" = 1 ] || rm -rf "${E2E_WORK:?}/$E2E_TEST"
e2e_pass
