#!/usr/bin/env bash
# Old or new, never broken, under Wine with /update as a scheduled task runs
# it, on a legacy system with the release signed as a staged rollout signs
# it (the installed 1.00 and the new 1.10 under the one serial 1000):
#
#   row            the folder of the user's at images\frame3.bmp   then
#   rollout-chain  removed after the first run                     the maker halts the rollout: the next
#                                                                   /update finishes 1.10 (exit 11), not
#                                                                   "up to date" over a half-installed 1.10
#   never-finished stays                                            the next /update undoes the update
#                                                                   (exit 45): the installation as before
#
# The first /update of each row ends with a file not installed (42), with
# durvane.exe already the new one.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_begin update_undone
work="$E2E_TEST_WORK"
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
row=""
summary=()

printf 'REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\r\n[-HKEY_CURRENT_USER\\Software\\Hobrin\\Durvane v1.0]\r\n\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Durvane v1.0]\r\n' \
  >"$work/forget-updates.reg"

# Durvane 1.00 installed by the rollout's serial, a folder holding a file of
# the user's where 1.10 adds images\frame3.bmp, and 1.10 served.
fresh_machine() {
  e2e_stop_background
  rm -rf "$work/server" "$work/before" "$work/release"
  e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
  e2e_seed_registry "$work/forget-updates.reg"
  e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n"UpdateSerial"=dword:%08x\r\n"UpdateSerialKey"="%s"\r\n' \
    "$E2E_SERIAL" "$E2E_SIGNING_FINGERPRINT" >"$work/rollout-serial.reg"
  e2e_seed_registry "$work/rollout-serial.reg"
  mkdir -p "$install_dir/images/frame3.bmp"
  printf 'mine\r\n' >"$install_dir/images/frame3.bmp/mine.txt"
  e2e_record_before "$install_dir"
  e2e_save_settings before
  rm -f "$temp_dir/quillmoor.log"
  e2e_serve_update legacy 1.10
}

# /update, to its end; the log as "event|text" lines in UTF-8 after the
# start line, the download's tenths left out.
run_update() {
  local label=$1
  rm -f "$temp_dir/quillmoor.log"
  (cd "$work" && exec "$QM_WINE" "$QM_EXE" /update) >"$E2E_OUT/program-$label.log" 2>&1 &
  QM_PID=$!
  e2e_wait_program_exit 180 || e2e_fail "$label: the program still runs after 180 s"
  iconv -f CP932 -t UTF-8 <"$temp_dir/quillmoor.log" >"$E2E_OUT/$label.log" || echo "(the log is not CP932)"
  LOG=$(tr -d '\r' <"$E2E_OUT/$label.log" | cut -f2- | tr '\t' '|' | sed 1d | grep -v '^download|' | tr '\n' '~')
  e2e_log "$label: exit $QM_EXIT_CODE"
}

status() { printf 'status|%s~' "$(e2e_text "$1")"; }
kept_folders() { (cd "$install_dir" && ls -d quillmoor-* 2>/dev/null | tr '\n' ' '); }
version() { e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | sed -n 's/^Version REG_SZ //p'; }
new_main_in_place() { cmp -s "$install_dir/durvane.exe" "$work/release/durvane.exe" && echo new || echo other; }

# The first run: 42, the main executable already 1.10's, the registry at 1.00.
first_run_fails() {
  run_update "$row-first"
  e2e_expect_eq "$row: first exit code" "$QM_EXIT_CODE" 42
  e2e_expect_eq "$row: first log" "$LOG" \
    "$(status kPleaseWait)$(status kPreparing)$(status kUpdating)update-failed|$(e2e_text kUpdateFailed)~end|42~"
  e2e_expect_eq "$row: durvane.exe after the first run" "$(new_main_in_place)" new
  e2e_expect_eq "$row: version after the first run" "$(version)" 1.00
}

end_row() {
  summary+=("$(printf '%-15s exit %-3s %s' "$row" "$QM_EXIT_CODE" "$([ "$E2E_FAILED" = 0 ] && echo as expected || echo DIFFERS)")")
  e2e_log "${summary[-1]}"
  e2e_end_checks "$row differs from the expected outcome"
}

# --- the rollout chain ---------------------------------------------------------
row=rollout-chain
fresh_machine
first_run_fails
rm -rf "$install_dir/images/frame3.bmp"
# The maker halts the rollout: the server offers 1.00, the current release.
e2e_stop_background
rm -rf "$work/server"
e2e_start_update_server 1.00 2.10
run_update "$row-second"
e2e_expect_eq "$row: exit code" "$QM_EXIT_CODE" 11
e2e_expect_eq "$row: log" "$LOG" "$(status kPleaseWait)$(status kPreparing)$(status kUpdating)$(status kFinished)installed|1.10~end|11~"
rm -rf "$work/before/images/frame3.bmp"
e2e_expect_installation "$work/before" "$work/release" legacy "$install_dir"
e2e_expect_eq "$row: version" "$(version)" 1.10
e2e_expect_eq "$row: names of the updater's left" "$(kept_folders)" ""
e2e_expect_eq "$row: requests of the second run" "$(e2e_server_requests | cut -d' ' -f1-2 | tr '\n' '|')" \
  "POST /download/sno/report?SID=E2E-LEGACY-01&From=1.00&To=1.10&Group=legacy&Outcome=11&Run=resumed|"
end_row

# --- an update that can never be finished ---------------------------------------
row=never-finished
fresh_machine
first_run_fails
e2e_stop_background
rm -rf "$work/server"
e2e_start_update_server 1.10 2.10
run_update "$row-second"
e2e_expect_eq "$row: exit code" "$QM_EXIT_CODE" 45
# The retry runs as far as the file that cannot be installed, then undoes.
e2e_expect_eq "$row: log" "$(printf '%s' "$LOG" | sed 's/~update-undone|.*~end/~update-undone|...~end/')" \
  "$(status kPleaseWait)$(status kPreparing)$(status kUpdating)update-undone|...~end|45~"
e2e_expect_eq "$row: the reason logged" "$(grep -c 'images.frame3.bmp' "$E2E_OUT/$row-second.log")" 1
e2e_expect_installation_unchanged "$install_dir" "$row"
e2e_expect_settings_unchanged
e2e_expect_eq "$row: names of the updater's left" "$(kept_folders)" ""
e2e_expect_eq "$row: requests of the second run" "$(e2e_server_requests | cut -d' ' -f1-2 | tr '\n' '|')" \
  "POST /download/sno/report?SID=E2E-LEGACY-01&From=1.00&To=1.10&Group=legacy&Outcome=45&Run=resumed|"
end_row

printf '%s\n' "${summary[@]}" | tee "$E2E_OUT/outcomes.txt"
e2e_pass
