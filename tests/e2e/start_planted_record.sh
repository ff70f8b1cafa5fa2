#!/usr/bin/env bash
# Another user's program plants, beside an installation on a later system
# (a folder made under C:\ lets ordinary users create files there), the
# record of an interrupted update and a package of its own programs, with a
# statement signed by a key that is not the maker's and a serial above the
# maker's.
# The updater starts, believes none of it: it tells once, in its own words,
# that the last update cannot be finished, removes the record, and offers
# Update, which installs the maker's release. The planted programs are never
# installed or started, and the serial is the maker's.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption WARNING=kCaptionWarning RESUME_IMPOSSIBLE=kResumeImpossible \
  RECORD_UNTRUSTED=kRecordUntrusted
e2e_fill NOT_FINISHED "$RESUME_IMPOSSIBLE" "$RECORD_UNTRUSTED"

e2e_begin start_planted_record
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" later 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_later.reg"
e2e_unmanaged_windows
e2e_record_before "$install_dir"
e2e_serve_update later 2.10
e2e_save_settings before

# The attacker's package: the sample content with programs of its own.
e2e_release_folder "$E2E_SAMPLES/newer" later "the attacker's program" "$work/planted"
e2e_build_package later "$work/planted" "$work/planted.DL"
# A statement for it in the maker's form, signed with another key.
release_sign "$E2E_ROOT/tests/keys/other-private.pem" "$work/other-key" "$work/planted-reply.conf" --status 0 \
  --legacy "1.10=$work/planted.DL" --later "2.10=$work/planted.DL" --serial 2000 --nginx \
  >>"$E2E_OUT/pack.log" 2>&1 || e2e_fail "quillmoor-pack could not sign the planted statement"
release_reply_body "$work/planted-reply.conf" | sed -n '/^quillmoor-statement 1$/,$p' >"$work/planted-statement"
hex() { od -An -v -tx1 | tr -d ' \n'; }
temp_windows=$(timeout --kill-after=5 60 "$WINE64" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r\n')
{
  printf 'quillmoor-update-record 2\n'
  printf 'version %s\n' "$(printf '2.10' | hex)"
  printf 'serial 2000\n'
  printf 'system later\n'
  printf 'temp %s\n' "$(printf '%s' "$temp_windows" | hex)"
  printf 'package %s sha256 %s\n' "$(stat -c %s "$work/planted.DL")" "$(sha256sum <"$work/planted.DL" | cut -c1-64)"
  printf 'statement %s\n' "$(hex <"$work/planted-statement")"
  printf 'end\n'
} >"$install_dir/quillmoor-update.rec"
cp "$work/planted.DL" "$install_dir/quillmoor-update.pkg"
e2e_log "planted a record and a package in $install_dir (TEMP $temp_windows)"

e2e_start_program
box="$E2E_OUT/not_finished.box"
e2e_driver wait-box "$WARNING" 30000 >"$box" || {
  e2e_screenshot no_warning
  e2e_fail "no \"$WARNING\" box at the start"
}
e2e_screenshot planted_record
e2e_expect_eq "text" "$(e2e_kv "$box" text)" "$NOT_FINISHED"
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
e2e_expect_eq "record while the message is up" \
  "$(ls "$install_dir" | grep -c '^quillmoor-update\.' || true)" 0
e2e_end_checks "the planted record was acted on"
e2e_driver press-box "$WARNING" >/dev/null || e2e_fail "cannot press OK on \"$WARNING\""

# Update is offered, and installs the maker's release.
e2e_driver wait-window "$MAIN_CAPTION" 30000 >/dev/null || e2e_fail "no main window after the message"
e2e_screenshot update_offered
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_wait_program_exit 120 || {
  e2e_screenshot not_finished
  e2e_fail "the update did not end within 120 s"
}
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
# Started as the updater ended, the program writes its mark a moment later.
e2e_wait_for_file "$install_dir/durupdate.exe.ran" 5
e2e_expect_eq "programs started" "$(e2e_started_programs | tr '\n' ' ')" "durupdate.exe "
e2e_expect_installation "$work/before" "$work/release" later "$install_dir"
e2e_expect_eq "files of the attacker's in the installation" \
  "$(grep -rl "the attacker's program" "$install_dir" 2>/dev/null | tr '\n' ' ')" ""
e2e_expect_eq "serial recorded" \
  "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | sed -n 's/^UpdateSerial REG_DWORD //p')" "$E2E_SERIAL"
e2e_end_checks "the maker's release was not installed after the planted record"
e2e_pass
