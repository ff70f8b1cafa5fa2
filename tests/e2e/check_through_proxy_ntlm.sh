#!/usr/bin/env bash
# /check through Squid offering NTLM before Basic (its NTLM test helper,
# ntlm_fake_auth), nothing remembered: the unattended mode signs in with
# the logon through Wine's NTLM package (which asks the host's ntlm_auth for
# the cached credentials of the user). The first leg goes out with the
# package's token on a connection kept open, and Squid's challenge comes
# back on it; Wine's package refuses that challenge (the helper's target
# name lies at offset 0xAAAAAAAE, past its end), so no sign-in is left that
# asks no one, and the check goes directly to the server, which names the
# update (exit code 10). Nothing is relayed by the proxy.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_begin check_through_proxy_ntlm
work="$E2E_TEST_WORK"
e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_proxy_3128.reg"
e2e_serve_update legacy 1.10
squid_dir="$work/squid"
e2e_start_squid "$squid_dir" hanako 'm00r-Sq1d' ntlm

(cd "$work" && WINEDEBUG=+ntlm exec "$QM_WINE" "$QM_EXE" /check) >"$E2E_OUT/program-check.log" 2>&1 &
QM_PID=$!
e2e_wait_program_exit 120 || e2e_fail "/check still runs after 120 s"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 10
e2e_wait_squid_log "$squid_dir" ' TCP_DENIED/407 ' 2 || true
squid_log=$(cat "$squid_dir/access.log")
# The check without sign-in, then the NTLM leg with the token: both 407.
e2e_expect_eq "refused by the proxy" "$(grep -c ' TCP_DENIED/407 ' <<<"$squid_log")" 2
e2e_expect_eq "relayed by the proxy" "$(grep -c ' HIER_DIRECT/' <<<"$squid_log")" 0
# Wine's package made the token and was handed the challenge that came
# back on the kept connection.
e2e_expect_eq "the package got the challenge" \
  "$(grep -c 'ntlm_SpInitLsaModeContext server sent: "TT ' "$E2E_OUT/program-check.log")" 1
e2e_expect_eq "and refused it" \
  "$(grep -c 'ntlm_auth returned: "NA NT_STATUS_INVALID_PARAMETER"' "$E2E_OUT/program-check.log")" 1
e2e_expect_eq "the check directly" "$(e2e_server_requests | cut -d' ' -f1-3 | tr '\n' '|')" \
  "POST /download/sno/?SID=E2E-LEGACY-01&Ver=1.00 HTTP/1.0|"
e2e_end_checks "the check through the NTLM proxy differs"
e2e_pass
