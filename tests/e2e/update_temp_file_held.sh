#!/usr/bin/env bash
# Another program holds a durvane.exe of its own in TEMP open without sharing,
# so the updater cannot write the package's main executable there. On a
# legacy system the update ends in 「更新ファイルが破損しています。[終了]」;
# OK ends the program. Nothing is installed or recorded, the other program's
# file stays as it was, and TEMP holds no other file of the package.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption WARNING=kCaptionWarning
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
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_expect_damaged_package_box

# While the message is up: nothing installed, none of the package's files in
# TEMP but the other program's own, which is untouched.
e2e_expect_installation_unchanged "$install_dir" after
mapfile -t package_names < <(e2e_package_names "$work/release" legacy)
e2e_expect_eq "package files in TEMP" "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" "durvane.exe "
e2e_expect_eq "the other program's file" "$(cat "$temp_dir/durvane.exe")" "$FOREIGN"
e2e_end_checks "the failed write into TEMP changed the machine"

: >"$release"
e2e_wait_pid_gone "$holder_pid" 100 || e2e_fail "the holder did not let go within 10 s"
e2e_driver press-box "$WARNING" >/dev/null || e2e_fail "cannot press OK on \"$WARNING\""
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after the message"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_expect_settings_unchanged
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_end_checks "the failed write into TEMP changed the machine"
e2e_pass
