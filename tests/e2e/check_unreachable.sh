#!/usr/bin/env bash
# No proxy and no server: Update tries the update server twice on port 80,
# then shows the network error, and the program ends once it is dismissed.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption NOTICE=kCaptionNotice NETWORK_ERROR=kNetworkError

e2e_begin check_unreachable
e2e_make_install_dir
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_unmanaged_windows

e2e_start_main_window
e2e_click "$MAIN_CAPTION" "$UPDATE"

box="$E2E_OUT/network_error.box"
e2e_driver wait-box "$NOTICE" 60000 >"$box" || {
  e2e_screenshot no_network_error
  e2e_fail "no box \"$NOTICE\" within 60 s of Update"
}
e2e_screenshot network_error
e2e_expect_eq "text" "$(e2e_kv "$box" text)" "$NETWORK_ERROR"
e2e_expect_eq "buttons" "$(e2e_kv "$box" buttons)" 1
e2e_end_checks "the network error differs (see $box)"

e2e_driver press-box "$NOTICE" >/dev/null || e2e_fail "cannot press OK on \"$NOTICE\""
e2e_wait_program_exit 20 || {
  e2e_screenshot after_network_error
  e2e_fail "the program still runs 20 s after the network error"
}
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_end_checks "the program did not end cleanly after the network error"
e2e_pass
