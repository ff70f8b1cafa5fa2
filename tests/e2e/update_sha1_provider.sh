#!/usr/bin/env bash
# A legacy system whose cryptographic providers have no SHA-256 (the provider
# type PROV_RSA_AES is not defined, as on the oldest systems): the updater
# checks the statement's SHA-1 signature and the package's SHA-1 digest with
# the real CryptoAPI, and installs. The reply's SHA-256 signature is broken on
# purpose, so the update can only succeed by the SHA-1 path.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption CLOSE=kCloseCaption FINISHED=kFinished

e2e_begin update_sha1_provider
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_no_sha256_provider.reg"
e2e_unmanaged_windows
e2e_record_before "$install_dir"

# One hex digit of the SHA-256 signature changed: a system with SHA-256 would
# refuse this reply (the integration tests show it), one without never reads it.
export E2E_REPLY_EDIT='s/\(signature-sha256 \)0/\11/;t;s/\(signature-sha256 \)[1-9a-f]/\10/'
e2e_serve_update legacy 1.10
grep -q 'signature-sha256 ' "$work/reply.conf" || e2e_fail "the signed reply has no SHA-256 signature"

e2e_start_main_window
e2e_watch_start "$FINISHED"
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_watch_wait "text=$FINISHED" 90 || {
  e2e_screenshot not_finished
  e2e_log "boxes: $(e2e_visible_boxes | tr '\n' ' ')"
  e2e_fail "no \"$FINISHED\" within 90 s (see $E2E_WATCH)"
}
e2e_screenshot finished
e2e_expect_eq "boxes shown" "$(e2e_visible_boxes | tr '\n' ' ')" ""
e2e_expect_eq "durvane.exe installed" "$(cmp -s "$install_dir/durvane.exe" "$work/release/durvane.exe" && echo same)" same
e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-machine.txt"
e2e_expect_eq "version recorded" "$(grep -c '^Version REG_SZ 1.10$' "$E2E_OUT/reg-machine.txt")" 1
e2e_expect_eq "serial recorded" "$(grep -c "^UpdateSerial REG_DWORD $E2E_SERIAL\$" "$E2E_OUT/reg-machine.txt")" 1
e2e_end_checks "the update by the SHA-1 path differs"

e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after Close"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 0
e2e_end_checks "Close did not end the program"
e2e_pass
