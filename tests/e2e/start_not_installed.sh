#!/usr/bin/env bash
# No installation folder in the registry: the warning is the only thing the
# user sees, and once it is dismissed the program ends by itself (exit 0).
source "$(dirname "$0")/lib.sh"

e2e_texts WARNING=kCaptionWarning NOT_INSTALLED=kNotInstalled

e2e_begin start_not_installed
e2e_make_install_dir
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_not_installed.reg"
e2e_start_program

box="$E2E_OUT/warning.box"
e2e_driver wait-box "$WARNING" 30000 >"$box" || {
  e2e_screenshot no_warning
  e2e_fail "no message box \"$WARNING\" within 30 s"
}
e2e_screenshot warning
e2e_expect_eq "warning text" "$(e2e_kv "$box" text)" "$NOT_INSTALLED"
e2e_expect_eq "warning buttons" "$(e2e_kv "$box" buttons)" 1
e2e_driver wait-gone "$MAIN_CAPTION" 0 >/dev/null || {
  echo "  the main window is visible behind the warning"
  E2E_FAILED=1
}
e2e_end_checks "the not-installed warning differs (see $box)"

e2e_driver press-box "$WARNING" >/dev/null || e2e_fail "cannot press OK on \"$WARNING\""
e2e_wait_program_exit 20 || {
  e2e_screenshot after_warning
  e2e_fail "the program still runs 20 s after the warning was dismissed"
}
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_end_checks "the program did not end cleanly after the warning"
e2e_pass
