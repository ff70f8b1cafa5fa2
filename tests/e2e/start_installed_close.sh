#!/usr/bin/env bash
# An installed product: the main window opens in its start-up state (Update
# and Close offered, Launch hidden, empty label, designed client size, outer
# height from the caption height, no caption buttons, focus on Update); Close
# ends the program with exit code 0 and starts none of the product's programs.
source "$(dirname "$0")/lib.sh"

e2e_texts UPDATE=kUpdateCaption LAUNCH=kLaunchCaption CLOSE=kCloseCaption

e2e_begin start_installed_close
e2e_make_install_dir
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_installed.reg"
e2e_start_program

e2e_driver wait-window "$MAIN_CAPTION" 30000 >/dev/null || {
  e2e_screenshot no_main_window
  e2e_fail "no window \"$MAIN_CAPTION\" within 30 s"
}

# The focus settles once the window is active; read the dump until it has.
dump="$E2E_OUT/main_window.dump"
for _ in $(seq 1 20); do
  e2e_driver dump "$MAIN_CAPTION" >"$dump" || e2e_fail "dump of \"$MAIN_CAPTION\" failed"
  [ "$(e2e_kv "$dump" focus.text)" = "$UPDATE" ] && break
  sleep 0.2
done
e2e_screenshot main_window

caption_height=$(e2e_driver system-metric caption) || e2e_fail "system-metric failed"
frame=$(e2e_driver system-metric dlgframe) || e2e_fail "system-metric failed"
e2e_expect_eq "visible" "$(e2e_kv "$dump" visible)" 1
e2e_expect_eq "enabled" "$(e2e_kv "$dump" enabled)" 1
# The window is designed with a 302 x 163 client area; start-up then sets the
# outer height to the caption height + 170, so the client height becomes what
# is left inside the caption and the fixed dialog frame (164 with the usual
# 3-pixel frame edges).
outer_height=$((caption_height + 170))
e2e_expect_eq "outer height" "$(e2e_kv "$dump" outer.height)" "$outer_height"
e2e_expect_eq "client size" "$(e2e_kv "$dump" client.width) x $(e2e_kv "$dump" client.height)" \
  "302 x $((outer_height - caption_height - 2 * frame))"
e2e_expect_eq "system menu" "$(e2e_kv "$dump" style.sysmenu)" 0
e2e_expect_eq "minimise box" "$(e2e_kv "$dump" style.minimizebox)" 0
e2e_expect_eq "maximise box" "$(e2e_kv "$dump" style.maximizebox)" 0
e2e_expect_eq "sizing frame" "$(e2e_kv "$dump" style.thickframe)" 0
e2e_expect_control "$dump" "$UPDATE" "$(e2e_child_index "$dump" Button "$UPDATE")" 1 "16 128 121 25"
e2e_expect_control "$dump" "$CLOSE" "$(e2e_child_index "$dump" Button "$CLOSE")" 1 "168 128 121 25"
e2e_expect_control "$dump" "$LAUNCH" "$(e2e_child_index "$dump" Button "$LAUNCH")" 0 "16 128 121 25"
# The label is found by its place: it has no text to find it by.
label=$(e2e_child_at "$dump" "" 24 63)
e2e_expect_control "$dump" "label" "$label" 1 "24 63 257 26"
[ -n "$label" ] && e2e_expect_eq "label text" "$(e2e_kv "$dump" "child.$label.text")" ""
e2e_expect_eq "focus" "$(e2e_kv "$dump" focus.class) $(e2e_kv "$dump" focus.text)" "Button $UPDATE"
# No box at start-up: an error box would mean start-up stopped early.
e2e_expect_eq "boxes shown" "$(e2e_visible_boxes | tr '\n' ' ')" ""
e2e_end_checks "main window at start-up differs (see $dump)"

e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || {
  e2e_screenshot after_close
  e2e_fail "the program still runs 20 s after Close"
}
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
# A program started by WinExec may come up just after the updater ended.
sleep 2
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_end_checks "Close did not end the program cleanly"
e2e_pass
