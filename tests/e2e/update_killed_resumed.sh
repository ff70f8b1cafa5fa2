#!/usr/bin/env bash
# An update on a later system killed by its process id during the ten-second
# pause, when the old durvane.exe is already gone and the new one not yet
# copied in: the product is broken at that moment. The next start of the
# updater finishes the update before anything else, with no click: the files
# are replaced, the versions recorded, the record of the update removed, TEMP
# left clean, and the companion updater is started as after any update.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption PREPARING=kPreparing INSTALLING=kUpdating
RECORD="quillmoor-update.rec"

e2e_begin update_killed_resumed
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" later 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_later.reg"
e2e_unmanaged_windows
e2e_record_before "$install_dir"
e2e_serve_update later 2.10

e2e_start_main_window
e2e_watch_start ""
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_watch_wait "text=$INSTALLING" 90 || {
  e2e_screenshot not_installing
  e2e_fail "the installation did not reach its pause within 90 s (see $E2E_WATCH)"
}

# Killed as the task manager kills: no clean-up of any kind runs.
killed_pid=$QM_PID
kill -KILL "$killed_pid"
wait "$killed_pid" 2>/dev/null || true
QM_PID=""
e2e_log "killed quillmoor.exe (pid $killed_pid) during the pause"
e2e_expect_eq "durvane.exe after the kill" "$([ -e "$install_dir/durvane.exe" ] && echo present || echo missing)" missing
e2e_expect_eq "record after the kill" "$([ -f "$install_dir/$RECORD" ] && echo present || echo missing)" present
e2e_expect_eq "version after the kill" \
  "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | sed -n 's/^Version REG_SZ //p')" 1.00
e2e_end_checks "the kill did not stop the update where it should"

# The next start: the update is finished without a click.
e2e_start_program
e2e_driver wait-window "$MAIN_CAPTION" 30000 >/dev/null || {
  e2e_screenshot no_main_window
  e2e_fail "the restarted updater showed no window within 30 s"
}
e2e_screenshot resumed
e2e_wait_program_exit 90 || {
  e2e_screenshot not_finished
  e2e_fail "the restarted updater still runs after 90 s"
}
e2e_screenshot finished
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_expect_eq "boxes shown" "$(e2e_visible_boxes | tr '\n' ' ')" ""
# Started as the updater ended, the program writes its mark a moment later.
e2e_wait_for_file "$install_dir/durupdate.exe.ran" 5
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" "durupdate.exe "
e2e_expect_eq "hand-off command line" "$(cat "$install_dir/durupdate.exe.ran" 2>/dev/null)" \
  '"C:\durvane\durupdate.exe" tekhulbz'
e2e_expect_installation "$work/before" "$work/release" later "$install_dir"
e2e_expect_eq "record at the end" "$([ -f "$install_dir/$RECORD" ] && echo present || echo missing)" missing
mapfile -t package_names < <(e2e_package_names "$work/release" later)
e2e_expect_eq "package files left in TEMP" "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" ""
# The folder the killed run made in TEMP is gone too.
e2e_expect_eq "folders of the update left in TEMP" "$(e2e_run_folders | tr '\n' ' ')" ""
e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-machine.txt"
e2e_expect_eq "machine-wide settings" "$(tr '\n' '|' <"$E2E_OUT/reg-machine.txt")" \
  "ID REG_SZ E2E-LATER-01|InstallDir REG_SZ C:\\durvane|UpdateSerial REG_DWORD $E2E_SERIAL|UpdateSerialKey REG_SZ $E2E_SIGNING_FINGERPRINT|Vcheck REG_SZ 1010|Version REG_SZ 2.10|VersionPr REG_SZ 2.10|VersionXr REG_SZ 2.10|cmaxsize REG_SZ 20000000|mshrink REG_DWORD 1|"
# One version check and one download: the restart downloaded nothing.
e2e_expect_eq "requests" "$(e2e_server_requests | cut -d' ' -f1-2 | tr '\n' '|')" \
  "POST /download/sno/?SID=E2E-LATER-01&Ver=1.00|GET /download/c007/DW1007B.DL|POST /download/sno/report?SID=E2E-LATER-01&From=1.00&To=2.10&Group=later&Outcome=12&Run=resumed|"
e2e_end_checks "the restarted updater did not finish the update"
e2e_pass
