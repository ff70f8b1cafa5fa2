#!/usr/bin/env bash
# The proxy a proxy script names, under Wine's WinHTTP: the Internet settings
# give no proxy but a script (AutoConfigURL) that a small web server of the
# test hands out; the script names tinyproxy on 127.0.0.1:8080, then DIRECT.
# /check asks WinHTTP, which fetches and runs the script, and the version
# check reaches nginx through tinyproxy. A second run whose script names a
# proxy that refuses goes to the update server directly.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_begin check_through_proxy_script
work="$E2E_TEST_WORK"
e2e_make_install_dir
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_record_before "$install_dir"

e2e_start_update_server 1.00 1.00
command -v tinyproxy >/dev/null || e2e_fail "tinyproxy not found (run scripts/setup.sh)"
sed -e "s|@PORT@|8080|" -e "s|@DIR@|$work|" "$E2E_ROOT/tests/integration/tinyproxy.conf.in" >"$work/tinyproxy.conf"
tinyproxy -d -c "$work/tinyproxy.conf" >"$E2E_OUT/tinyproxy-console.log" 2>&1 &
E2E_BACKGROUND_PIDS+=("$!")
private_network_wait_listening 8080 "$!" 100 || e2e_fail "tinyproxy does not listen on 127.0.0.1:8080"

# The scripts, served as a company's web server serves them.
mkdir -p "$work/pac"
printf 'function FindProxyForURL(url, host) { return "PROXY 127.0.0.1:8080; DIRECT"; }\n' >"$work/pac/through.pac"
printf 'function FindProxyForURL(url, host) { return "PROXY 127.0.0.1:8099; DIRECT"; }\n' >"$work/pac/refused.pac"
(cd "$work/pac" && exec python3 -m http.server 8081 --bind 127.0.0.1) >"$E2E_OUT/pac-server.log" 2>&1 &
E2E_BACKGROUND_PIDS+=("$!")
private_network_wait_listening 8081 "$!" 100 || e2e_fail "the script's web server does not listen on 127.0.0.1:8081"

run_check() {
  local script=$1
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"ProxyEnable"=dword:00000000\r\n"AutoConfigURL"="http://127.0.0.1:8081/%s"\r\n' \
    "$script" >"$work/script.reg"
  e2e_seed_registry "$work/script.reg"
  rm -f "$temp_dir/quillmoor.log"
  (cd "$work" && exec "$QM_WINE" "$QM_EXE" /check) >"$E2E_OUT/program-$script.log" 2>&1 &
  QM_PID=$!
  e2e_wait_program_exit 120 || e2e_fail "/check with $script still runs after 120 s"
  e2e_log "/check with $script: exit $QM_EXIT_CODE"
}

run_check through.pac
e2e_expect_eq "through.pac: exit code" "$QM_EXIT_CODE" 0
e2e_expect_eq "through.pac: the script fetched" "$(grep -c 'GET /through.pac' "$E2E_OUT/pac-server.log")" 1
e2e_expect_eq "through.pac: relayed by tinyproxy" \
  "$(grep -c 'POST http://[^/ ]*/download/sno/' "$work/tinyproxy.log" 2>/dev/null)" 1
e2e_expect_eq "through.pac: version checks served" "$(e2e_server_requests | grep -c '^POST /download/sno/')" 1
e2e_end_checks "the check did not go the way the script names"

run_check refused.pac
e2e_expect_eq "refused.pac: exit code" "$QM_EXIT_CODE" 0
e2e_expect_eq "refused.pac: version checks served" "$(e2e_server_requests | grep -c '^POST /download/sno/')" 2
e2e_expect_eq "refused.pac: nothing more through tinyproxy" \
  "$(grep -c 'POST http://[^/ ]*/download/sno/' "$work/tinyproxy.log" 2>/dev/null)" 1
e2e_expect_installation_unchanged "$install_dir" "after the checks"
e2e_end_checks "the check did not go directly after the proxy the script names refused"
e2e_pass
