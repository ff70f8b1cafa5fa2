#!/usr/bin/env bash
# During the ten-second pause of an update on a later system, other programs
# of the same user go for the decoded copies in the updater's own folder in
# TEMP, which it is about to install with an administrator's rights (under
# Wine the folder's rights are the host's, so they reach it):
#   - a Windows program (cmd's copy) tries to put its own program over the
#     copy of durupdate.exe: refused, the updater holds its copies open
#     without sharing;
#   - a program outside Wine, to which Wine's sharing means nothing, rewrites
#     the copy of durvane.exe in place: found out, every copy is checked
#     against what was decoded while it is copied.
# The foreign durvane.exe is not installed; the update ends in
# 「更新に失敗しました。[終了]」, and the next start finishes it from the
# package kept beside the installation. No foreign program is installed or
# started at any moment.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption INSTALLING=kUpdating WARNING=kCaptionWarning FAILED=kUpdateFailed

e2e_begin update_temp_copy_overwritten
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" later 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_later.reg"
e2e_unmanaged_windows
e2e_record_before "$install_dir"
e2e_serve_update later 2.10
e2e_stamped_program "$work/foreign.exe" "the attacker's program"

e2e_start_main_window
e2e_watch_start ""
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_watch_wait "text=$INSTALLING" 90 || {
  e2e_screenshot not_installing
  e2e_fail "the installation did not reach its pause within 90 s (see $E2E_WATCH)"
}

# The Windows program: a copy over the held file fails.
e2e_run_folder
timeout --kill-after=5 30 "$WINE64" cmd /c copy /y "$(e2e_wine_path "$work/foreign.exe")" \
  "$(e2e_wine_path "$run_folder/durupdate.exe")" >"$E2E_OUT/foreign-copy.txt" 2>&1 || true
e2e_expect_eq "the copy of durupdate.exe after the Windows program's copy" \
  "$(cmp -s "$run_folder/durupdate.exe" "$work/release/durupdate.exe" && echo the-package\'s || echo changed)" "the-package's"
# The program outside Wine: the bytes of durvane.exe's copy rewritten in place.
cat "$work/foreign.exe" >"$run_folder/durvane.exe"
e2e_log "rewrote $run_folder/durvane.exe in place during the pause"

box="$E2E_OUT/failed.box"
e2e_driver wait-box "$WARNING" 60000 >"$box" || {
  e2e_screenshot no_warning
  e2e_fail "no \"$WARNING\" box after the pause"
}
e2e_screenshot copy_refused
e2e_expect_eq "text" "$(e2e_kv "$box" text)" "$FAILED"
e2e_expect_eq "durvane.exe while the message is up" "$([ -e "$install_dir/durvane.exe" ] && echo present || echo missing)" missing
e2e_expect_eq "durupdate.exe while the message is up" \
  "$(cmp -s "$install_dir/durupdate.exe" "$work/release/durupdate.exe" && echo the-package\'s || echo other)" "the-package's"
e2e_end_checks "a copy changed in TEMP was installed"
e2e_driver press-box "$WARNING" >/dev/null || e2e_fail "cannot press OK on \"$WARNING\""
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after the message"
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""

# The next start finishes the update from the kept package, with no click.
e2e_start_program
e2e_wait_program_exit 90 || {
  e2e_screenshot not_finished
  e2e_fail "the restarted updater still runs after 90 s"
}
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
# Started as the updater ended, the program writes its mark a moment later.
e2e_wait_for_file "$install_dir/durupdate.exe.ran" 5
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" "durupdate.exe "
e2e_expect_installation "$work/before" "$work/release" later "$install_dir"
e2e_expect_eq "files of the attacker's in the installation" \
  "$(grep -rl "the attacker's program" "$install_dir" 2>/dev/null | tr '\n' ' ')" ""
e2e_expect_eq "record and kept package at the end" \
  "$(ls "$install_dir" | grep -c '^quillmoor-update\.' || true)" 0
e2e_end_checks "the restarted updater did not finish the genuine update"
e2e_pass
