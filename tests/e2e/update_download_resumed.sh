#!/usr/bin/env bash
# A download killed by its process id half-way is resumed by the next run:
# /update on a legacy system, killed as the package arrives (the server
# hands it out over about two seconds); the bytes that had arrived are in
# the updater's folder in TEMP; the next /update asks nginx for the rest,
# nginx answers 206 with exactly the bytes that were missing, and the
# package installed is the signed one.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_begin update_download_resumed
work="$E2E_TEST_WORK"
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_record_before "$install_dir"
e2e_serve_update legacy 1.10
size=$(stat -c %s "$work/DW1006.DL")

kept_file() { ls "$temp_dir"/quillmoor-partial-*/package 2>/dev/null | head -n 1; }

(cd "$work" && exec "$QM_WINE" "$QM_EXE" /update /retries:0) >"$E2E_OUT/program-first.log" 2>&1 &
QM_PID=$!
for _ in $(seq 1 600); do
  file=$(kept_file)
  if [ -n "$file" ] && [ "$(stat -c %s "$file")" -gt 0 ]; then break; fi
  kill -0 "$QM_PID" 2>/dev/null || break
  sleep 0.05
done
killed_pid=$QM_PID
kill -KILL "$killed_pid" 2>/dev/null || true
wait "$killed_pid" 2>/dev/null || true
QM_PID=""
file=$(kept_file)
[ -n "$file" ] || e2e_fail "no bytes of the package were kept when the download was killed"
kept=$(stat -c %s "$file")
e2e_log "killed quillmoor.exe (pid $killed_pid) with $kept of $size bytes kept"
[ "$kept" -gt 0 ] && [ "$kept" -lt "$size" ] || e2e_fail "the kill came at $kept of $size bytes, not half-way"
e2e_expect_eq "the kept bytes are the package's first" "$(cmp -n "$kept" "$file" "$work/DW1006.DL" && echo yes)" yes
e2e_expect_eq "version after the kill" \
  "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | sed -n 's/^Version REG_SZ //p')" 1.00
e2e_end_checks "the kill did not leave the download where it should"

(cd "$work" && exec "$QM_WINE" "$QM_EXE" /update /retries:0) >"$E2E_OUT/program-second.log" 2>&1 &
QM_PID=$!
e2e_wait_program_exit 180 || e2e_fail "the second /update still runs after 180 s"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 11
e2e_expect_installation "$work/before" "$work/release" legacy "$install_dir"
# nginx logs a reply once it has sent it, and the killed run's may come
# late or not yet: Wine keeps a killed process's socket open until its
# server lets the process go, and nginx goes on sending into it. Every
# download logged is ranged, and one is exactly the bytes that were missing.
e2e_expect_eq "downloads other than 206" "$(e2e_server_requests | grep ' /download/c007/' | cut -d' ' -f4 | grep -cvx 206)" 0
e2e_expect_eq "a download of exactly the missing bytes" \
  "$(e2e_server_requests | grep ' /download/c007/' | cut -d' ' -f5 | grep -cx "$((size - kept))")" 1
e2e_expect_eq "folders kept in TEMP" "$(ls -d "$temp_dir"/quillmoor-partial-* 2>/dev/null)" ""
e2e_end_checks "the second /update did not resume the download"
e2e_pass
