#!/usr/bin/env bash
# "InstallDir" holds a number: the first registry read at entry fails, the
# run-time library's fatal error box appears before any window, naming the
# program file as it is really called, and after OK the program ends with
# exit code 1. The program runs under the name 表示.exe (95 5C 8E A6 in code
# page 932, a 5C trail byte that is no folder separator).
source "$(dirname "$0")/lib.sh"

e2e_texts FATAL=kFatalCaption BAD_TYPE=kRegBadType
e2e_fill INSTALLDIR_BAD_TYPE "$BAD_TYPE" InstallDir

e2e_begin start_installdir_not_text
e2e_make_install_dir
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_installdir_not_text.reg"
QM_EXE_NAME="表示.exe"
cp "$QM_EXE" "$E2E_TEST_WORK/$QM_EXE_NAME" || e2e_fail "cannot copy the program"
QM_EXE="$E2E_TEST_WORK/$QM_EXE_NAME"
e2e_start_program

box="$E2E_OUT/fatal.box"
e2e_driver wait-box "$FATAL" 30000 >"$box" || {
  e2e_screenshot no_fatal_box
  e2e_fail "no message box \"$FATAL\" within 30 s"
}
e2e_screenshot fatal_error
# The box names the registry error; its other parts (module, address) vary.
case "$(e2e_kv "$box" text)" in
  *"$INSTALLDIR_BAD_TYPE"*) ;;
  *) echo "  the fatal box does not name the wrongly typed InstallDir"; E2E_FAILED=1 ;;
esac
case "$(e2e_kv "$box" text)" in
  *" in module $QM_EXE_NAME at "*) ;;
  *) echo "  the fatal box does not name the program file $QM_EXE_NAME"; E2E_FAILED=1 ;;
esac
e2e_driver wait-gone "$MAIN_CAPTION" 0 >/dev/null || {
  echo "  the main window is visible behind the fatal box"
  E2E_FAILED=1
}
e2e_end_checks "the fatal error box differs (see $box)"

e2e_driver press-box "$FATAL" >/dev/null || e2e_fail "cannot press OK on \"$FATAL\""
e2e_wait_program_exit 20 || {
  e2e_screenshot after_fatal
  e2e_fail "the program still runs 20 s after the fatal box was dismissed"
}
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 1
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_end_checks "the program did not end with exit code 1"
e2e_pass
