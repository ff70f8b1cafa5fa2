#!/usr/bin/env bash
# The unattended mode on the 9x family: Wine set to report Windows 98, the
# shipped 32-bit program started with /check and a log in a Japanese folder
# with a blank. The 9x family has no wide command line: the program must take
# its command line from the ANSI function (a trace of its own calls shows it
# called GetCommandLineA and never GetCommandLineW) and still find the log's
# code page 932 name. The check finds 1.10 due: exit code 10, nothing
# downloaded, nothing changed.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_begin win9x_unattended_check
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_win98.reg"
e2e_record_before "$install_dir"
e2e_save_settings before
e2e_serve_update legacy 1.10

# Wine tells the program it runs on Windows 98 (what winecfg -v win98 sets),
# and traces the program's calls of both forms of GetCommandLine.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="win98"\r\n' >"$work/version.reg"
e2e_seed_registry "$work/version.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\r\n"RelayInclude"="%s"\r\n"RelayExclude"="ntdll.*"\r\n' \
  "kernel32.GetCommandLineA;kernel32.GetCommandLineW;kernelbase.GetCommandLineA;kernelbase.GetCommandLineW" \
  >"$work/relay.reg"
e2e_seed_registry "$work/relay.reg"

log_dir=$(e2e_drive_c "更新 記録")
mkdir -p "$log_dir"
(cd "$work" && WINEDEBUG=+relay exec "$QM_WINE" "$QM_EXE" /check '/log:C:\更新 記録\チェック.log') \
  >"$E2E_OUT/program.log" 2>&1 &
QM_PID=$!
e2e_wait_program_exit 120 || e2e_fail "the program still runs after 120 s"

e2e_expect_eq "exit code" "$QM_EXIT_CODE" 10
[ -f "$log_dir/チェック.log" ] || e2e_fail "no log at C:\\更新 記録\\チェック.log: $(ls "$log_dir")"
iconv -f CP932 -t UTF-8 <"$log_dir/チェック.log" >"$E2E_OUT/check.log" || e2e_fail "the log is not CP932"
e2e_expect_eq "log" "$(tr -d '\r' <"$E2E_OUT/check.log" | cut -f2- | tr '\t' '|' | sed 's/^start|Quillmoor [0-9.]* /start|/')" \
  "$(printf '%s\n' 'start|/check /log:C:\更新 記録\チェック.log' 'update-available|1.10' 'end|10')"

# The program's own calls return into its image at 0x00400000.
ansi=$(grep -c -i -E 'Call (kernel32|kernelbase)\.GetCommandLineA\(.*ret=004[0-9a-f]{5}$' "$E2E_OUT/program.log")
wide=$(grep -c -i -E 'Call (kernel32|kernelbase)\.GetCommandLineW\(.*ret=004[0-9a-f]{5}$' "$E2E_OUT/program.log")
e2e_expect_eq "the program's calls of GetCommandLineW" "$wide" 0
[ "$ansi" -gt 0 ] || { echo "  the program never called GetCommandLineA"; E2E_FAILED=1; }

e2e_expect_installation_unchanged "$install_dir" after
e2e_expect_settings_unchanged
e2e_expect_eq "requests" "$(e2e_server_requests | cut -d' ' -f1-2 | tr '\n' '|')" \
  "POST /download/sno/?SID=E2E-LEGACY-01&Ver=1.00|"
e2e_end_checks "the check on Windows 98 differs"
e2e_pass
