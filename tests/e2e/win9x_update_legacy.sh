#!/usr/bin/env bash
# The shipped program on the 9x family: Wine set to report Windows 98, with
# the 9x product name in the registry. The program must start, take the 9x
# path (the ANSI functions for its windows and files, which a trace of the
# program's calls shows), show its Japanese texts, and complete a legacy
# update. Only the 32-bit program runs there.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption CLOSE=kCloseCaption PLEASE_WAIT=kPleaseWait PREPARING=kPreparing \
  INSTALLING=kUpdating FINISHED=kFinished

e2e_begin win9x_update_legacy
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_win98.reg"
e2e_trace_text_calls
e2e_unmanaged_windows
e2e_record_before "$install_dir"
e2e_serve_update legacy 1.10

# Wine tells the program it runs on Windows 98 (what winecfg -v win98 sets).
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="win98"\r\n' >"$work/version.reg"
e2e_seed_registry "$work/version.reg"

e2e_start_main_window
e2e_screenshot ready
e2e_watch_start "$FINISHED"
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_watch_wait "text=$INSTALLING" 120 && e2e_screenshot installing
e2e_watch_wait "text=$FINISHED" 120 || {
  e2e_screenshot not_finished
  e2e_fail "no \"$FINISHED\" within 120 s (see $E2E_WATCH)"
}
e2e_screenshot finished

# The texts as the user saw them, and the update's result.
e2e_expect_eq "texts shown" "$(e2e_watch_texts | tr '\n' '|')" \
  "|$PLEASE_WAIT|$PREPARING|$INSTALLING|$FINISHED|"
e2e_expect_eq "version" "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | grep '^Version ')" "Version REG_SZ 1.10"
e2e_expect_installation "$work/before" "$work/release" legacy "$install_dir"

# The 9x path: the program's own calls are the ANSI forms, none a wide one.
e2e_expect_text_calls ansi
e2e_end_checks "the update on Windows 98 differs (see $E2E_OUT/calls.txt)"

e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after Close"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_end_checks "the program did not end cleanly"
e2e_pass
