#!/usr/bin/env bash
# One sample of bench/wine_update_bench.sh, for the program QM_ARCH names: a
# sandbox made afresh (scripts/lib/sandbox.sh) holding Durvane 1.00 on
# Windows XP, its update to 1.10 served by nginx at loopback speed, and the
# program started twice unattended, as a scheduled task starts it:
#   check    /check: it starts, checks the version (a signed reply) and ends
#            with exit code 10, downloading nothing
#   update   /update: the whole update, ending with exit code 11
# Each start is timed from the start of its Wine process to that process's
# exit by GNU time, which gives the process's peak resident size too: the
# process that runs the Windows program, which for the i686 program is the
# qemu-i386 process running 32-bit Wine. The Wine server and the prefix's
# own services run already when either starts (the sandbox starts them).
# While the update sleeps in its 10 s pause, the resident memory of that
# process is read and split by what holds it (bench/resident_split.sh).
#
#   QM_ARCH=i686 bench/wine_update_run.sh      (prints one line of key=value)
#
# Settings: those of scripts/lib/sandbox.sh (QM_ARCH, QM_EXE, QM_RECORDER,
# QM_DRIVER, QM_PACK, E2E_PREFIX_CACHE, ...), with the work and artifact
# folders under build/bench-work and build/bench-artifacts;
# BENCH_LARGE_MIB (default 0) adds a sample file of that many MiB of random
# bytes to the update; BENCH_LIMIT_S (default 600) bounds each start.
root=$(cd "$(dirname "$0")/.." && pwd)
export E2E_ARTIFACTS=${E2E_ARTIFACTS:-$root/build/bench-artifacts}
export E2E_WORK=${E2E_WORK:-$root/build/bench-work}
# The download is part of what is timed: served as fast as loopback goes.
export E2E_FULL_SPEED_DOWNLOAD=1
source "$root/scripts/lib/sandbox.sh"
source "$root/bench/resident_split.sh"
e2e_enter_private_network "$@"

large_mib=${BENCH_LARGE_MIB:-0}
limit=${BENCH_LIMIT_S:-600}
command -v /usr/bin/time >/dev/null || e2e_fail "GNU time is needed (apt-get install time)"
e2e_texts UPDATING=kUpdating

e2e_begin wine_update_bench
work=$E2E_TEST_WORK
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")

# Durvane 1.00 on Windows XP, as the demo installs it.
e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
e2e_seed_registry "$E2E_SAMPLES/durvane-1.00.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"ProductName"="Microsoft Windows XP"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"ProductName"=-\r\n' \
  >"$work/system.reg"
e2e_seed_registry "$work/system.reg"
e2e_unmanaged_windows

e2e_release_folder "$E2E_SAMPLES/newer" legacy 1.10 "$work/release"
if [ "$large_mib" -gt 0 ]; then
  head -c $((large_mib * 1024 * 1024)) /dev/urandom >"$work/release/samples/large.dvs"
fi
e2e_build_package legacy "$work/release" "$work/DW1006.DL"
e2e_start_update_server 1.10 2.10 "$work/DW1006.DL"

# The program's resident memory while it sleeps in its 10 s pause, split by
# what holds it (bench/resident_split.sh), into pause_memory: the pause has
# begun once its status line is in the log (CP932), and the program's
# process is the one GNU time runs under timeout (QM_PID).
pause_memory=""
memory_at_pause() {
  local log pattern time_pid program _
  log=$(e2e_drive_c update.log)
  pattern=$(printf 'status\t%s' "$UPDATING" | iconv -f UTF-8 -t CP932)
  for _ in $(seq 1 $((limit * 10))); do
    LC_ALL=C grep -qaF -- "$pattern" "$log" 2>/dev/null && break
    kill -0 "$QM_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  time_pid=$(pgrep -P "$QM_PID" | head -n 1)
  program=$([ -n "$time_pid" ] && pgrep -P "$time_pid" | head -n 1)
  [ -n "$program" ] && pause_memory=$(resident_split "$program")
}

# Starts the program with the switches given and waits for its end; sets
# <name>_s (wall seconds) and <name>_kib (peak resident KiB). Any exit code
# but `expected` fails the sample.
timed_start() {
  local name=$1 expected=$2 rc=0 seconds kib
  shift 2
  # When it started, beside the log's own seconds.
  printf '%s %s\n' "$name" "$(date -u +%Y-%m-%dT%H:%M:%S.%3NZ)" >>"$E2E_OUT/started.txt"
  (cd "$work" && exec timeout --kill-after=5 "$limit" /usr/bin/time -f '%e %M' -o "$work/$name.time" \
    "$QM_WINE" "$QM_EXE" "$@") >"$E2E_OUT/program-$name.log" 2>&1 &
  QM_PID=$!
  [ "$name" = update ] && memory_at_pause
  wait "$QM_PID" || rc=$?
  QM_PID=""
  [ "$rc" = "$expected" ] || e2e_fail "$name: exit code $rc, not $expected (see $E2E_OUT/program-$name.log)"
  read -r seconds kib < <(tail -n 1 "$work/$name.time")
  printf -v "${name}_s" '%s' "$seconds"
  printf -v "${name}_kib" '%s' "$kib"
}

timed_start check 10 /check '/log:C:\check.log'
timed_start update 11 /update '/log:C:\update.log'
cmp -s "$work/release/durvane.exe" "$install_dir/durvane.exe" || e2e_fail "durvane.exe was not installed"
if [ "$large_mib" -gt 0 ]; then
  cmp -s "$work/release/samples/large.dvs" "$install_dir/samples/large.dvs" ||
    e2e_fail "samples\\large.dvs was not installed as released"
fi

# The logs stay with the run's artifacts, in UTF-8.
for name in check update; do
  iconv -f CP932 -t UTF-8 <"$(e2e_drive_c "$name.log")" | tr -d '\r' >"$E2E_OUT/$name.log" ||
    e2e_fail "the $name log is missing or not CP932"
done

# The log's seconds from the status line of the 10 s pause to the line after
# it: at least 10 when the pause lies there (the log counts whole seconds).
pause_gap=$(awk -F'\t' -v text="$UPDATING" '
  function second(stamp) { split(substr(stamp, 12, 8), t, ":"); return t[1] * 3600 + t[2] * 60 + t[3] }
  at != "" { gap = second($1) - at; print (gap < 0 ? gap + 86400 : gap); exit }
  $2 == "status" && $3 == text { at = second($1) }' "$E2E_OUT/update.log")
[ -n "$pause_gap" ] || e2e_fail "the log has no line after the status of the pause"
[ "$pause_gap" -ge 10 ] || e2e_fail "the log shows $pause_gap s at the pause, not the program's 10 s"

# The program's other fixed pauses: 100 ms before the old main executable
# is deleted and before each group file of the package is removed.
group_files=$(find "$work/release/help" "$work/release/samples" "$work/release/images" -type f | wc -l)

echo "arch=$QM_ARCH check_s=$check_s check_kib=$check_kib update_s=$update_s update_kib=$update_kib" \
  "pause_gap_s=$pause_gap short_pauses=$((group_files + 1)) package_bytes=$(stat -c %s "$work/DW1006.DL")" \
  "${pause_memory:-pause_memory=unread}"
