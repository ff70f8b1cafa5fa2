#!/usr/bin/env bash
# A package changed by one byte on its way (a hostile proxy, a broken mirror)
# on a legacy system: the signed release names the real package, the server
# hands out one with a single byte flipped. The updater downloads it, finds
# that it is not the package the maker signed, and says
# 「更新ファイルが破損しています。[終了]」; OK ends it. Nothing changes: the
# installation folder, TEMP and the registry are as before, nothing started.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption WARNING=kCaptionWarning

e2e_begin update_tampered
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_unmanaged_windows
e2e_record_before "$install_dir"

# The maker's release is signed over the real package; what the server hands
# out has one byte of the main executable's entry flipped.
e2e_serve_update legacy 1.10
published="$E2E_SERVER/www/download/c007/DW1006.DL"
size=$(stat -c %s "$published")
offset=$((size - 100))
byte=$(od -An -tu1 -j "$offset" -N1 "$published" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$published" bs=1 seek="$offset" conv=notrunc status=none
cmp -s "$published" "$work/DW1006.DL" && e2e_fail "the published package was not changed"
e2e_expect_eq "published size" "$(stat -c %s "$published")" "$size"

e2e_save_settings before

e2e_start_main_window
e2e_screenshot ready
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_expect_damaged_package_box

# While the message is up, nothing has been touched.
e2e_expect_installation_unchanged "$install_dir" after
mapfile -t package_names < <(e2e_package_names "$work/release" legacy)
e2e_expect_eq "package files in TEMP" "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" ""
e2e_expect_eq "folders of the update left in TEMP" "$(e2e_run_folders | tr '\n' ' ')" ""
e2e_end_checks "the refused package changed the machine"

e2e_driver press-box "$WARNING" >/dev/null || e2e_fail "cannot press OK on \"$WARNING\""
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after the message"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_expect_settings_unchanged
e2e_expect_installation_unchanged "$install_dir" end
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_expect_eq "requests" "$(e2e_server_requests | cut -d' ' -f1-2 | tr '\n' '|')" \
  "POST /download/sno/?SID=E2E-LEGACY-01&Ver=1.00|GET /download/c007/DW1006.DL|POST /download/sno/report?SID=E2E-LEGACY-01&From=1.00&To=1.10&Group=legacy&Outcome=40&Run=update|"
e2e_end_checks "the refused package changed the machine"
e2e_pass
