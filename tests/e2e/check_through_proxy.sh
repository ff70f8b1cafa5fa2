#!/usr/bin/env bash
# Update through the user's proxy: tinyproxy on 127.0.0.1:8080 relays the
# version check in absolute form to nginx with the maker's configuration,
# which names 1.00 as the latest version. The user is told the installed
# version is the latest, and the window stays with Update and Close.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption CLOSE=kCloseCaption CONFIRM=kCaptionConfirm \
  UP_TO_DATE_PREFIX=kUpToDatePrefix UP_TO_DATE_SUFFIX=kUpToDateSuffix
UP_TO_DATE="${UP_TO_DATE_PREFIX}1.00$UP_TO_DATE_SUFFIX"

e2e_begin check_through_proxy
work="$E2E_TEST_WORK"
e2e_make_install_dir
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_proxy_8080.reg"
e2e_unmanaged_windows

e2e_start_update_server 1.00 1.00
command -v tinyproxy >/dev/null || e2e_fail "tinyproxy not found (run scripts/setup.sh)"
sed -e "s|@PORT@|8080|" -e "s|@DIR@|$work|" "$E2E_ROOT/tests/integration/tinyproxy.conf.in" \
  >"$work/tinyproxy.conf"
tinyproxy -d -c "$work/tinyproxy.conf" >"$E2E_OUT/tinyproxy-console.log" 2>&1 &
E2E_BACKGROUND_PIDS+=("$!")
private_network_wait_listening 8080 "$!" 100 || e2e_fail "tinyproxy does not listen on 127.0.0.1:8080"

e2e_start_main_window
e2e_screenshot ready

# tinyproxy relays the reply in several writes; one press of Update must be
# enough whatever it cut.
box="$E2E_OUT/answer.box"
e2e_click "$MAIN_CAPTION" "$UPDATE"
for _ in $(seq 1 60); do
  caption=$(e2e_visible_boxes | head -n 1)
  [ -n "$caption" ] && break
  sleep 0.5
done
[ -n "$caption" ] || { e2e_screenshot no_answer; e2e_fail "no message box within 30 s of Update"; }
e2e_driver wait-box "$caption" 5000 >"$box" || e2e_fail "cannot read the box \"$caption\""
e2e_screenshot up_to_date
e2e_expect_eq "caption" "$caption" "$CONFIRM"
e2e_expect_eq "text" "$(e2e_kv "$box" text)" "$UP_TO_DATE"
e2e_end_checks "the answer through the proxy differs (see $box)"

e2e_driver press-box "$CONFIRM" >/dev/null || e2e_fail "cannot press OK on \"$CONFIRM\""
# The window stays in its ready state: Update and Close are offered again,
# once the program has enabled its window again after the box.
e2e_wait_button "$MAIN_CAPTION" "$UPDATE"
dump="$E2E_OUT/after.dump"
e2e_driver dump "$MAIN_CAPTION" >"$dump" || e2e_fail "the main window is gone after the answer"
e2e_expect_control "$dump" "$UPDATE" "$(e2e_child_index "$dump" Button "$UPDATE")" 1 "16 128 121 25"
e2e_expect_control "$dump" "$CLOSE" "$(e2e_child_index "$dump" Button "$CLOSE")" 1 "168 128 121 25"

# The one request reached nginx through the proxy, without a download.
requests=$(e2e_server_requests)
e2e_expect_eq "version checks" "$(printf '%s\n' "$requests" | grep -c '^POST')" 1
e2e_expect_eq "version checks served" "$(printf '%s\n' "$requests" | grep -c '^POST /download/sno/?SID=E2E-LEGACY-01&Ver=1.00 HTTP/1.0 200')" 1
e2e_expect_eq "downloads" "$(printf '%s\n' "$requests" | grep -c '^GET')" 0
e2e_expect_eq "proxy relayed" "$(grep -c -F "http://$E2E_UPDATE_HOST/download/sno/" "$work/tinyproxy.log")" \
  "$(printf '%s\n' "$requests" | grep -c '^POST')"
e2e_end_checks "the exchange through the proxy differs"

e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after Close"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_end_checks "Close did not end the program cleanly"
e2e_pass
