#!/usr/bin/env bash
# A whole update on a legacy system (Windows XP), as a user sees it: Durvane
# 1.00 in C:\durvane, nginx with the maker's configuration answering 1.10 and
# serving DW1006.DL built by quillmoor-pack. Update downloads it with the
# progress window, the label shows the installation's texts in order, the
# files and the registry are replaced, TEMP is left clean, and Launch starts
# the new durvane.exe and ends the updater with exit code 0.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption LAUNCH=kLaunchCaption CLOSE=kCloseCaption PLEASE_WAIT=kPleaseWait \
  PREPARING=kPreparing INSTALLING=kUpdating FINISHED=kFinished

e2e_begin update_legacy
work="$E2E_TEST_WORK"

# The installation, with a help file made read-only by an earlier update.
e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
chmod a-w "$install_dir/help/index.htm"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_unmanaged_windows
e2e_record_before "$install_dir"

# The package of version 1.10 and the server.
e2e_serve_update legacy 1.10

e2e_start_main_window
e2e_screenshot ready
e2e_watch_start "$FINISHED"

e2e_click "$MAIN_CAPTION" "$UPDATE"
if e2e_watch_wait "shown=$PROGRESS_CAPTION" 60; then
  e2e_screenshot progress
else
  e2e_screenshot no_progress_window
  e2e_fail "the progress window \"$PROGRESS_CAPTION\" did not show within 60 s"
fi
e2e_watch_wait "text=$INSTALLING" 60 || {
  e2e_screenshot not_installing
  e2e_fail "the installation did not start within 60 s (see $E2E_WATCH)"
}
e2e_screenshot installing
# During the 10 s pause every entry of the package waits in the update's own
# folder in TEMP, and none in TEMP itself.
mapfile -t package_names < <(e2e_package_names "$work/release" legacy)
e2e_run_folder
e2e_expect_eq "package files in the update's folder in TEMP while installing" \
  "$(e2e_present_in "$run_folder" "${package_names[@]}" | tr '\n' ' ')" "$(printf '%s ' "${package_names[@]}")"
e2e_expect_eq "package files in TEMP itself while installing" \
  "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" ""
e2e_watch_wait "text=$FINISHED" 60 || {
  e2e_screenshot not_finished
  e2e_fail "no \"$FINISHED\" within 60 s (see $E2E_WATCH)"
}

# The final state: the text, with Launch and Close offered; Launch appears
# just after the text.
e2e_wait_button "$MAIN_CAPTION" "$LAUNCH"
dump="$E2E_OUT/finished.dump"
e2e_driver dump "$MAIN_CAPTION" >"$dump" || e2e_fail "dump of \"$MAIN_CAPTION\" failed"
e2e_screenshot finished
label=$(e2e_child_at "$dump" "" 24 63)
e2e_expect_eq "final text" "$(e2e_kv "$dump" "child.$label.text")" "$FINISHED"
e2e_expect_control "$dump" "$LAUNCH" "$(e2e_child_index "$dump" Button "$LAUNCH")" 1 "16 128 121 25"
e2e_expect_control "$dump" "$CLOSE" "$(e2e_child_index "$dump" Button "$CLOSE")" 1 "168 128 121 25"
e2e_expect_control "$dump" "$UPDATE" "$(e2e_child_index "$dump" Button "$UPDATE")" 0 "16 128 121 25"
e2e_expect_eq "boxes shown" "$(e2e_visible_boxes | tr '\n' ' ')" ""

# What the user saw, in order: the progress window while the package came
# in, then the texts of the installation; the main window stayed visible.
e2e_expect_eq "texts shown" "$(e2e_watch_texts | tr '\n' '|')" \
  "|$PLEASE_WAIT|$PREPARING|$INSTALLING|$FINISHED|"
e2e_expect_eq "progress window shown" "$(grep -c -x -F "shown=$PROGRESS_CAPTION" "$E2E_WATCH")" 1
e2e_expect_eq "main window hidden (while receiving)" "$(grep -c -x 'visible=0' "$E2E_WATCH")" 1
e2e_expect_eq "main window while installing" "$(e2e_watch_visible_at "text=$INSTALLING")" 1
# The installation's pauses: 10 s before the files are copied in.
e2e_expect_pause "text=$INSTALLING" "text=$FINISHED" 10000

# The installation folder: every file of the package replaced, help files
# read-only, the sample the package does not name left alone.
e2e_expect_installation "$work/before" "$work/release" legacy "$install_dir"
# Wine's own view of the attributes agrees with the host's file modes.
attrib=$(timeout 60 "$WINE64" cmd /c attrib 'C:\durvane\help\howto.htm' 2>/dev/null | tr -d '\r')
e2e_expect_eq "attrib of help\\howto.htm" "$(printf '%s' "$attrib" | cut -c1-12 | tr -d ' ')" "AR"

# Nothing of the package is left in TEMP.
e2e_expect_eq "package files left in TEMP" "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" ""
e2e_expect_eq "folders of the update left in TEMP" "$(e2e_run_folders | tr '\n' ' ')" ""

# The registry: the per-user settings of a first update, the new version
# and the cache size of this program's view, the uninstall entry's publisher.
e2e_reg_values 'HKCU\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-user.txt"
e2e_expect_eq "per-user settings" "$(tr '\n' '|' <"$E2E_OUT/reg-user.txt")" \
  "A3NX REG_DWORD 5504|A3NY REG_DWORD 3768|A3X REG_DWORD 4724|A3Y REG_DWORD 3272|A5X REG_DWORD 2243|A5Y REG_DWORD 1510|AX REG_DWORD 3271|AY REG_DWORD 2243|B4X REG_DWORD 4063|B4Y REG_DWORD 2800|BX REG_DWORD 2798|BY REG_DWORD 1913|HagakiX REG_DWORD 1512|HagakiY REG_DWORD 945|modInit1 REG_DWORD 40|modInit2 REG_DWORD 10|"
e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-machine.txt"
e2e_expect_eq "machine-wide settings" "$(tr '\n' '|' <"$E2E_OUT/reg-machine.txt")" \
  "ID REG_SZ E2E-LEGACY-01|InstallDir REG_SZ C:\\durvane|UpdateSerial REG_DWORD $E2E_SERIAL|UpdateSerialKey REG_SZ $E2E_SIGNING_FINGERPRINT|Vcheck REG_SZ 1010|Version REG_SZ 1.10|VersionPr REG_SZ 1.10|VersionXr REG_SZ 1.10|cmaxsize REG_DWORD $(e2e_expected_cache_size)|mshrink REG_DWORD 1|"
e2e_reg_values 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Durvane v1.0' \
  >"$E2E_OUT/reg-uninstall.txt"
e2e_expect_eq "uninstall publisher" "$(e2e_kv <(tr ' ' '=' <"$E2E_OUT/reg-uninstall.txt") publisher)" \
  "REG_SZ=Hobrin=Inc."
e2e_expect_eq "uninstall web address" "$(grep -c '^URLInfoAbout REG_SZ http' "$E2E_OUT/reg-uninstall.txt")" 1

# The server saw one version check of 1.00 and one download of the package.
e2e_expect_eq "requests" "$(e2e_server_requests | tr '\n' '|')" \
  "POST /download/sno/?SID=E2E-LEGACY-01&Ver=1.00 HTTP/1.0 200 $E2E_REPLY_BYTES|GET /download/c007/DW1006.DL HTTP/1.0 206 $(stat -c %s "$work/DW1006.DL")|POST /download/sno/report?SID=E2E-LEGACY-01&From=1.00&To=1.10&Group=legacy&Outcome=11&Run=update HTTP/1.0 204 0|"
e2e_expect_eq "programs started before Launch" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_end_checks "the update differs from the expected one"

# Launch starts the new durvane.exe and ends the updater.
e2e_click "$MAIN_CAPTION" "$LAUNCH"
e2e_wait_program_exit 20 || {
  e2e_screenshot after_launch
  e2e_fail "the program still runs 20 s after Launch"
}
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
# Started as the updater ended, the program writes its mark a moment later.
e2e_wait_for_file "$install_dir/durvane.exe.ran" 5
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" "durvane.exe "
e2e_expect_eq "command line" "$(cat "$install_dir/durvane.exe.ran" 2>/dev/null)" '"C:\durvane\durvane.exe"'
e2e_end_checks "Launch did not start the new durvane.exe and end the updater"
e2e_pass
