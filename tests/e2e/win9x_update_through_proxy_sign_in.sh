#!/usr/bin/env bash
# The shipped program on Windows 98 behind a proxy that asks for a name and
# password (Squid, Basic): the sign-in box is the 9x family's dialog (made
# with DialogBoxIndirectParamA, its fields read with GetWindowTextA, never
# the wide forms, as a trace of the program's calls shows), shows its
# Japanese texts, and the name and password typed let the whole update
# through the proxy.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption CLOSE=kCloseCaption FINISHED=kFinished SIGN_IN=kProxySignInCaption \
  PROMPT=kProxySignInPrompt OK=kOkCaption

e2e_begin win9x_update_through_proxy_sign_in
work="$E2E_TEST_WORK"
user=taro
password='Win98-Pr0xy'

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_win98.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_proxy_3128.reg"
e2e_trace_text_calls user32.DialogBoxIndirectParam user32.GetWindowText
e2e_unmanaged_windows
e2e_record_before "$install_dir"
e2e_serve_update legacy 1.10
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="win98"\r\n' >"$work/version.reg"
e2e_seed_registry "$work/version.reg"
squid_dir="$work/squid"
e2e_start_squid "$squid_dir" "$user" "$password"

e2e_start_main_window
e2e_watch_start "$FINISHED"
e2e_click "$MAIN_CAPTION" "$UPDATE"
box="$E2E_OUT/sign-in.box"
e2e_wait_sign_in_box "$SIGN_IN" "$box" 60 sign_in
e2e_expect_eq "the box's text" "$(e2e_kv "$box" text)" "${PROMPT/\%s/127.0.0.1:3128}\\r\\n領域: Durvane updates"
e2e_type_sign_in "$SIGN_IN" "$user" "$password"
e2e_click "$SIGN_IN" "$OK"

e2e_watch_wait "text=$FINISHED" 120 || { e2e_screenshot not_finished; e2e_fail "no \"$FINISHED\" within 120 s (see $E2E_WATCH)"; }
e2e_screenshot finished
e2e_expect_eq "version" "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | grep '^Version ')" "Version REG_SZ 1.10"
e2e_expect_installation "$work/before" "$work/release" legacy "$install_dir"
e2e_wait_squid_log "$squid_dir" " $user HIER_DIRECT/" 3 || true
e2e_expect_eq "relayed for $user" "$(grep -c " $user HIER_DIRECT/" "$squid_dir/access.log")" 3
e2e_expect_text_calls ansi
e2e_end_checks "the update through the proxy on Windows 98 differs (see $E2E_OUT/calls.txt)"

e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after Close"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_end_checks "the program did not end cleanly"
e2e_pass
