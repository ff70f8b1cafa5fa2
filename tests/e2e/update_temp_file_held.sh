#!/usr/bin/env bash
# Another program holds a durvane.exe of its own in TEMP open without sharing,
# at the name the package's main executable once took there. The updater
# writes nothing into TEMP itself: its copies go into a folder of its own, so
# the update on a legacy system goes through as any update, the other
# program's file is never opened and stays as it was, and TEMP holds nothing
# of the update's at its end.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption FINISHED=kFinished CLOSE=kCloseCaption
FOREIGN="another program's durvane.exe"

e2e_begin update_temp_file_held
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_unmanaged_windows
e2e_record_before "$install_dir"
e2e_serve_update legacy 1.10
e2e_save_settings before

# The other program and its file, held until the release file appears.
printf '%s' "$FOREIGN" >"$temp_dir/durvane.exe"
release="$work/release-temp-file"
e2e_hold_file "$(e2e_wine_path "$temp_dir/durvane.exe")" "$release"

e2e_start_main_window
e2e_watch_start ""
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_watch_wait "text=$FINISHED" 120 || {
  e2e_screenshot not_finished
  e2e_fail "the update did not finish within 120 s (see $E2E_WATCH)"
}
e2e_screenshot finished
e2e_expect_installation "$work/before" "$work/release" legacy "$install_dir"
mapfile -t package_names < <(e2e_package_names "$work/release" legacy)
e2e_expect_eq "package files in TEMP" "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" "durvane.exe "
e2e_expect_eq "the other program's file" "$(cat "$temp_dir/durvane.exe")" "$FOREIGN"
e2e_expect_eq "folders of the update left in TEMP" "$(e2e_run_folders | tr '\n' ' ')" ""
e2e_expect_eq "the holder still holds its file" "$(grep -c '^held' "$E2E_OUT/holder.txt")" 1
e2e_end_checks "another program's file in TEMP stopped or changed the update"

: >"$release"
e2e_wait_pid_gone "$holder_pid" 100 || e2e_fail "the holder did not let go within 10 s"
e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after Close"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_end_checks "the update did not end as usual"
e2e_pass
