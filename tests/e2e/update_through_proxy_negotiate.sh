#!/usr/bin/env bash
# An unattended /update through Squid that signs users in with Kerberos
# (negotiate_kerberos_auth with its service keytab) before Basic, against a
# KDC of the run's own: the user's tickets are in the credentials cache, as a
# domain logon leaves them. The updater signs in with the logon through
# Wine's Negotiate package (Kerberos through the host's MIT libraries), asks
# no one, and the check, the download and the report each go through the
# proxy under the user's Kerberos name, each on its own connection with its
# own token (exit code 11). The KDC issued a ticket for the proxy's service.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_begin update_through_proxy_negotiate
work="$E2E_TEST_WORK"
e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_proxy_3128.reg"
e2e_serve_update legacy 1.10
e2e_start_kdc "$work/kdc" hanako 'Kerb-7Qx' HTTP/127.0.0.1
squid_dir="$work/squid"
e2e_start_squid "$squid_dir" basicuser 'm00r-Sq1d' negotiate "$work/kdc/service.keytab" "HTTP/127.0.0.1@$E2E_REALM"

(cd "$work" && exec "$QM_WINE" "$QM_EXE" /update) >"$E2E_OUT/program-update.log" 2>&1 &
QM_PID=$!
e2e_wait_program_exit 180 || e2e_fail "/update still runs after 180 s"
e2e_expect_eq "exit code" "$QM_EXIT_CODE" 11
e2e_expect_eq "version" "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | grep '^Version ')" "Version REG_SZ 1.10"

kerberos_name="hanako@$E2E_REALM"
e2e_wait_squid_log "$squid_dir" " $kerberos_name HIER_DIRECT/" 3 || true
squid_log=$(cat "$squid_dir/access.log")
# The first check went without sign-in and was asked for it; everything
# after went through under the Kerberos name.
e2e_expect_eq "refused by the proxy" "$(grep -c ' TCP_DENIED/407 ' <<<"$squid_log")" 1
e2e_expect_eq "relayed for $kerberos_name" "$(grep " $kerberos_name HIER_DIRECT/" <<<"$squid_log" | awk '{print $6, $7}' | sed 's/?.*//' | tr '\n' '|')" \
  "POST http://$E2E_UPDATE_HOST/download/sno/|GET http://$E2E_UPDATE_HOST/download/c007/DW1006.DL|POST http://$E2E_UPDATE_HOST/download/sno/report|"
e2e_expect_eq "the proxy's service ticket issued" \
  "$(grep -c "ISSUE: .* $kerberos_name for HTTP/127.0.0.1@$E2E_REALM" "$work/kdc/kdc.log")" 1
e2e_expect_eq "nothing asked of a person" "$(e2e_visible_boxes | wc -l)" 0
e2e_end_checks "the update through the Kerberos proxy differs"
e2e_pass
