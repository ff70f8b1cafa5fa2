#!/usr/bin/env bash
# An update through a company's proxy that asks for a name and password:
# Squid with its stock Basic helper (basic_ncsa_auth) on 127.0.0.1:3128.
# Update shows the sign-in box; a wrong password brings it back saying so;
# the right one, with "remember" ticked, lets the whole update through the
# proxy. The remembered credentials are sealed (Wine's CryptProtectData), and
# the next run, unattended, checks through the proxy with them, asking no
# one.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption LAUNCH=kLaunchCaption CLOSE=kCloseCaption FINISHED=kFinished \
  SIGN_IN=kProxySignInCaption PROMPT=kProxySignInPrompt REFUSED=kProxySignInRefused \
  REMEMBER=kProxyRememberLabel OK=kOkCaption

e2e_begin update_through_proxy_sign_in
work="$E2E_TEST_WORK"
user=hanako
password='m00r-Sq1d'

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_proxy_3128.reg"
e2e_unmanaged_windows

e2e_serve_update legacy 1.10

squid_dir="$work/squid"
e2e_start_squid "$squid_dir" "$user" "$password"

e2e_start_main_window
e2e_screenshot ready
e2e_watch_start "$FINISHED"
e2e_click "$MAIN_CAPTION" "$UPDATE"

# The box, as a person meets it: the proxy named, the realm, two fields.
box="$E2E_OUT/sign-in.box"
e2e_wait_sign_in_box "$SIGN_IN" "$box" 30 sign_in
# The driver writes line breaks as the texts file does: \r\n.
e2e_expect_eq "the box's text" "$(e2e_kv "$box" text)" "${PROMPT/\%s/127.0.0.1:3128}\\r\\n領域: Durvane updates"
e2e_type_sign_in "$SIGN_IN" "$user" "wrong-$password"
e2e_click "$SIGN_IN" "$OK"

# Refused: asked once more, saying so.
e2e_driver wait-gone "$SIGN_IN" 10000 >/dev/null || true
e2e_wait_sign_in_box "$SIGN_IN" "$box" 30 refused
second=$(e2e_kv "$box" text)
e2e_expect_eq "the second box begins" "${second:0:$((${#REFUSED} + 8))}" "$REFUSED\\r\\n\\r\\n"
e2e_type_sign_in "$SIGN_IN" "$user" "$password"
e2e_click "$SIGN_IN" "$REMEMBER"
e2e_click "$SIGN_IN" "$OK"
e2e_end_checks "the sign-in box differs (see $box)"

e2e_watch_wait "text=$FINISHED" 120 || { e2e_screenshot not_finished; e2e_fail "no \"$FINISHED\" within 120 s (see $E2E_WATCH)"; }
e2e_wait_button "$MAIN_CAPTION" "$LAUNCH"
e2e_screenshot finished
e2e_wait_squid_log "$squid_dir" " $user HIER_DIRECT/" 3
e2e_expect_eq "version" "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | grep '^Version ')" "Version REG_SZ 1.10"
# Through the proxy under the name typed: the check refused without and with
# the wrong password, then the check, the download and the report.
squid_log=$(cat "$squid_dir/access.log")
e2e_expect_eq "refused by the proxy" "$(grep -c ' TCP_DENIED/407 ' <<<"$squid_log")" 2
e2e_expect_eq "relayed for $user" "$(grep -c " $user HIER_DIRECT/" <<<"$squid_log")" 3
e2e_expect_eq "the download through the proxy" "$(grep " $user HIER_DIRECT/" <<<"$squid_log" | grep -c '/download/c007/DW1006.DL')" 1

# Remembered, sealed: a binary value named after the proxy, holding neither
# the name nor the password as they were typed.
remembered=$(e2e_reg_values 'HKCU\Software\Hobrin\Quillmoor\Proxy Sign-In')
e2e_expect_eq "remembered for" "$(cut -d' ' -f1-2 <<<"$remembered")" "127.0.0.1:3128 REG_BINARY"
hex_of() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n' | tr 'a-f' 'A-F'; }
sealed=$(cut -d' ' -f3 <<<"$remembered")
[ "${#sealed}" -gt 32 ] || e2e_fail "the remembered value holds no seal: $remembered"
case $sealed in *"$(hex_of "$password")"* | *"$(hex_of "$user")"*) e2e_fail "the remembered value holds the plain text" ;; esac
e2e_end_checks "the update through the proxy differs"
e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after Close"

# The next run asks no one: /check with 1.00 on record again goes through
# the proxy with what was remembered.
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_proxy_3128.reg"
(cd "$work" && exec "$QM_WINE" "$QM_EXE" /check) >"$E2E_OUT/program-check.log" 2>&1 &
QM_PID=$!
e2e_wait_program_exit 120 || e2e_fail "/check still runs after 120 s"
e2e_expect_eq "/check exit code" "$QM_EXIT_CODE" 10
e2e_wait_squid_log "$squid_dir" " $user HIER_DIRECT/" 4
squid_log=$(cat "$squid_dir/access.log")
e2e_expect_eq "relayed for $user" "$(grep -c " $user HIER_DIRECT/" <<<"$squid_log")" 4
e2e_expect_eq "refused by the proxy" "$(grep -c ' TCP_DENIED/407 ' <<<"$squid_log")" 3
e2e_end_checks "the unattended check with what was remembered differs"
e2e_pass
