#!/usr/bin/env bash
# The product still running during an update: another process holds
# C:\durvane\durvane.exe open without sharing. After the download the warning
# "起動中のDurvone v1.0 を終了して下さい。" (caption 警告, OK only) comes back
# after every OK as long as the file is held; once it is released, the next
# OK lets the update go on to its end, with the new durvane.exe installed.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption CLOSE=kCloseCaption WARNING=kCaptionWarning IN_USE_TEXT=kCloseRunningProduct \
  PLEASE_WAIT=kPleaseWait PREPARING=kPreparing INSTALLING=kUpdating FINISHED=kFinished
# Warnings answered while the file is still held; one more comes after the
# release has happened behind the last of them.
HELD_ANSWERS=2

e2e_begin update_main_in_use
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_unmanaged_windows
e2e_serve_update legacy 1.10

# The "running product": holds durvane.exe until the release file appears.
release="$work/release-durvane"
e2e_hold_file 'C:\durvane\durvane.exe' "$release"

e2e_start_main_window
e2e_watch_start "$FINISHED"
e2e_click "$MAIN_CAPTION" "$UPDATE"

# Each OK while the file is held brings the same warning back.
for answer in $(seq 1 "$HELD_ANSWERS"); do
  box="$E2E_OUT/warning-$answer.box"
  e2e_driver wait-box "$WARNING" 60000 >"$box" || {
    e2e_screenshot no_warning
    e2e_fail "no warning \"$WARNING\" (number $answer) within 60 s"
  }
  [ "$answer" = 1 ] && e2e_screenshot warning
  e2e_expect_eq "warning $answer text" "$(e2e_kv "$box" text)" "$IN_USE_TEXT"
  e2e_expect_eq "warning $answer buttons" "$(e2e_kv "$box" buttons)" 1
  e2e_driver press-box "$WARNING" >/dev/null || e2e_fail "cannot press OK on warning $answer"
done
e2e_expect_eq "file still in use" "$(grep -c '^released' "$E2E_OUT/holder.txt")" 0
e2e_expect_eq "old durvane.exe still there" "$(cmp -s "$install_dir/durvane.exe" "$work/release/durvane.exe" || echo old)" old

# The product ends: the file is released while the last warning is up.
box="$E2E_OUT/warning-last.box"
e2e_driver wait-box "$WARNING" 60000 >"$box" || e2e_fail "no warning \"$WARNING\" after $HELD_ANSWERS answers"
e2e_expect_eq "last warning text" "$(e2e_kv "$box" text)" "$IN_USE_TEXT"
: >"$release"
e2e_wait_pid_gone "$holder_pid" 100 || e2e_fail "the holder did not let go of durvane.exe within 10 s"
e2e_driver press-box "$WARNING" >/dev/null || e2e_fail "cannot press OK on the last warning"

# The update goes on to its end without another warning.
e2e_watch_wait "text=$FINISHED" 60 || {
  e2e_screenshot not_finished
  e2e_fail "no \"$FINISHED\" within 60 s after the release (see $E2E_WATCH)"
}
e2e_screenshot finished
e2e_expect_eq "boxes shown" "$(e2e_visible_boxes | tr '\n' ' ')" ""
e2e_expect_eq "texts shown" "$(e2e_watch_texts | tr '\n' '|')" \
  "|$PLEASE_WAIT|$PREPARING|$INSTALLING|$FINISHED|"
e2e_expect_eq "new durvane.exe installed" "$(cmp -s "$install_dir/durvane.exe" "$work/release/durvane.exe" && echo new)" new
e2e_expect_eq "version" "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | grep '^Version ')" "Version REG_SZ 1.10"
e2e_end_checks "the update with the product running differs from the expected one"

e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after Close"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_end_checks "the updater did not end cleanly"
e2e_pass
