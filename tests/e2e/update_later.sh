#!/usr/bin/env bash
# A whole update on a later system (Windows 10), as a user sees it: Durvane
# 1.00 with its companion executables in C:\durvane, nginx with the maker's
# configuration answering 2.10 and serving DW1007B.DL built by
# quillmoor-pack. Update downloads it with the progress window; the main
# window hides once the old files are removed, the files and the registry are
# replaced (values the product stored itself are kept), TEMP is left clean,
# and the updater closes by itself, hands over to
# '"C:\durvane\durupdate.exe" tekhulbz' and ends with exit code 0.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption PLEASE_WAIT=kPleaseWait PREPARING=kPreparing INSTALLING=kUpdating

e2e_begin update_later
work="$E2E_TEST_WORK"

# The installation with its companions; durupd_.exe and durPre.exe of 1.00
# are present, so the update must leave them as they are.
e2e_install_product "$E2E_SAMPLES/1.00" later 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_later.reg"
e2e_unmanaged_windows
e2e_record_before "$install_dir"

e2e_serve_update later 2.10

e2e_start_main_window
e2e_screenshot ready
# Until the window is gone: on a later system it closes by itself.
e2e_watch_start ""

e2e_click "$MAIN_CAPTION" "$UPDATE"
if e2e_watch_wait "shown=$PROGRESS_CAPTION" 60; then
  e2e_screenshot progress
else
  e2e_screenshot no_progress_window
  e2e_fail "the progress window \"$PROGRESS_CAPTION\" did not show within 60 s"
fi
# The last text the user sees lasts 100 ms per group file; the picture of it
# is taken as soon as it shows, and may already show the next state.
e2e_watch_wait "text=$PREPARING" 60 || {
  e2e_screenshot not_preparing
  e2e_fail "the installation did not start within 60 s (see $E2E_WATCH)"
}
e2e_screenshot preparing
# From here on the window is hidden: the screen shows nothing of the program.
e2e_watch_wait "text=$INSTALLING" 30 || e2e_fail "no \"$INSTALLING\" within 30 s (see $E2E_WATCH)"
e2e_screenshot installing
# During the 10 s pause every entry of the package, companions included,
# waits in the update's own folder in TEMP, and none in TEMP itself.
mapfile -t package_names < <(e2e_package_names "$work/release" later)
e2e_run_folder
e2e_expect_eq "package files in the update's folder in TEMP while installing" \
  "$(e2e_present_in "$run_folder" "${package_names[@]}" | tr '\n' ' ')" "$(printf '%s ' "${package_names[@]}")"
e2e_expect_eq "package files in TEMP itself while installing" \
  "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" ""
e2e_wait_program_exit 60 || {
  e2e_screenshot not_finished
  e2e_fail "the program still runs 60 s after the installation began (see $E2E_WATCH)"
}
e2e_screenshot finished
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
# Started as the updater ended, the program writes its mark a moment later.
e2e_wait_for_file "$install_dir/durupdate.exe.ran" 5
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" "durupdate.exe "
e2e_expect_eq "hand-off command line" "$(cat "$install_dir/durupdate.exe.ran" 2>/dev/null)" \
  '"C:\durvane\durupdate.exe" tekhulbz'

# What the user saw: the progress window, then the first two texts with the
# window shown; the window was hidden before the third and then closed.
e2e_watch_wait "gone=1" 10 || echo "  the watch did not see the window go"
e2e_expect_eq "texts set" "$(e2e_watch_texts | tr '\n' '|')" \
  "|$PLEASE_WAIT|$PREPARING|$INSTALLING|"
e2e_expect_eq "progress window shown" "$(grep -c -x -F "shown=$PROGRESS_CAPTION" "$E2E_WATCH")" 1
e2e_expect_eq "main window at \"$PREPARING\"" "$(e2e_watch_visible_at "text=$PREPARING")" 1
e2e_expect_eq "main window at \"$INSTALLING\"" "$(e2e_watch_visible_at "text=$INSTALLING")" 0
e2e_expect_eq "main window at the end" "$(e2e_watch_visible_at "gone=1")" 0
# 10 s before the files are copied in, 500 ms more for the companions
# (600 ms, as durupdate.exe was there before).
e2e_expect_pause "text=$INSTALLING" "gone=1" 10600

# The installation folder: main executable, durupdate.exe, help\irefr.exe and
# every group file replaced, help files read-only, durupd_.exe and
# durPre.exe of 1.00 kept.
e2e_expect_installation "$work/before" "$work/release" later "$install_dir"
e2e_expect_eq "durupd_.exe kept" "$(cmp -s "$work/before/durupd_.exe" "$install_dir/durupd_.exe" && echo yes)" yes
e2e_expect_eq "durPre.exe kept" "$(cmp -s "$work/before/durPre.exe" "$install_dir/durPre.exe" && echo yes)" yes

e2e_expect_eq "package files left in TEMP" "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" ""
e2e_expect_eq "folders of the update left in TEMP" "$(e2e_run_folders | tr '\n' ' ')" ""

# The registry: the "always" values replaced, the values the product stored
# itself kept (A3X, modInit2, cmaxsize as a string), the new version, and the
# publisher added to the existing uninstall entry.
e2e_reg_values 'HKCU\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-user.txt"
e2e_expect_eq "per-user settings" "$(tr '\n' '|' <"$E2E_OUT/reg-user.txt")" \
  "A3NX REG_DWORD 5504|A3NY REG_DWORD 3768|A3X REG_DWORD 1111|A3Y REG_DWORD 3272|A5X REG_DWORD 2243|A5Y REG_DWORD 1510|AX REG_DWORD 3271|AY REG_DWORD 2243|B4X REG_DWORD 4063|B4Y REG_DWORD 2800|BX REG_DWORD 2798|BY REG_DWORD 1913|HagakiX REG_DWORD 1512|HagakiY REG_DWORD 945|modInit1 REG_DWORD 40|modInit2 REG_DWORD 7|"
e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-machine.txt"
e2e_expect_eq "machine-wide settings" "$(tr '\n' '|' <"$E2E_OUT/reg-machine.txt")" \
  "ID REG_SZ E2E-LATER-01|InstallDir REG_SZ C:\\durvane|UpdateSerial REG_DWORD $E2E_SERIAL|UpdateSerialKey REG_SZ $E2E_SIGNING_FINGERPRINT|Vcheck REG_SZ 1010|Version REG_SZ 2.10|VersionPr REG_SZ 2.10|VersionXr REG_SZ 2.10|cmaxsize REG_SZ 20000000|mshrink REG_DWORD 1|"
e2e_reg_values 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Durvane v1.0' \
  >"$E2E_OUT/reg-uninstall.txt"
e2e_expect_eq "uninstall entry" "$(sed 's/ http:.*/ (web address)/' "$E2E_OUT/reg-uninstall.txt" | tr '\n' '|')" \
  "DisplayName REG_SZ Durvane v1.0|URLInfoAbout REG_SZ (web address)|publisher REG_SZ Hobrin Inc.|"

e2e_expect_eq "requests" "$(e2e_server_requests | tr '\n' '|')" \
  "POST /download/sno/?SID=E2E-LATER-01&Ver=1.00 HTTP/1.0 200 $E2E_REPLY_BYTES|GET /download/c007/DW1007B.DL HTTP/1.0 206 $(stat -c %s "$work/DW1007B.DL")|POST /download/sno/report?SID=E2E-LATER-01&From=1.00&To=2.10&Group=later&Outcome=12&Run=update HTTP/1.0 204 0|"
e2e_end_checks "the update differs from the expected one"
e2e_pass
