#!/usr/bin/env bash
# The unattended mode as a scheduled task runs it: quillmoor.exe /check or
# /update under Wine, against nginx with the maker's configuration, one row
# of outcomes after another on the same machine (the installation and its
# registry keys made afresh for each row). For each row: the exit code, the
# log line by line (the program's own texts, CP932, as the windows would have
# shown them), the installation folder and the settings as expected, what was
# started; and at no moment a window. The log is kept in TEMP unless /log
# names another file: one row names a Japanese folder with a blank.
#
#   row               system  server                       switches         exit
#   up-to-date        legacy  latest 1.00                  /update          0
#   check-due         later   2.10                         /check           10
#   installed-legacy  legacy  1.10                         /update /log:..  11
#   installed-later   later   2.10                         /update          12
#   server-fault      legacy  1.10, the statement altered  /update          31
#   network-error     legacy  none                         /update /retries:1  30
#   damaged-package   legacy  1.10, one byte flipped       /update          40
#   product-running   legacy  1.10, durvane.exe held       /update /wait:20 50
#                     (read-only, images\ removed: both stay so)
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_begin unattended_outcomes
work="$E2E_TEST_WORK"
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")

# Forgets every value an earlier row's update wrote; the row's fixture then
# installs Durvane 1.00 anew.
printf 'REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\r\n[-HKEY_CURRENT_USER\\Software\\Hobrin\\Durvane v1.0]\r\n\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Durvane v1.0]\r\n' \
  >"$work/forget-updates.reg"

# The log's folder of the row that names one: Japanese, with a blank.
named_log_dir=$(e2e_drive_c "更新 記録")
mkdir -p "$named_log_dir"
NAMED_LOG='C:\更新 記録\quillmoor.log'

row=""
summary=()

# A machine with Durvane 1.00 of a group (legacy or later) and nothing of an
# earlier row: installation, registry, server, log.
fresh_machine() {
  local system=$1
  e2e_stop_background
  rm -rf "$work/server" "$work/before" "$work/release"
  e2e_install_product "$E2E_SAMPLES/1.00" "$system" 1.00
  e2e_seed_registry "$work/forget-updates.reg"
  e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_$system.reg"
  e2e_record_before "$install_dir"
  e2e_save_settings before
  rm -f "$temp_dir/quillmoor.log" "$named_log_dir/quillmoor.log"
}

# Starts quillmoor.exe with the switches given, in the background.
start_unattended() {
  (cd "$work" && exec "$QM_WINE" "$QM_EXE" "$@") >"$E2E_OUT/program-$row.log" 2>&1 &
  QM_PID=$!
  e2e_log "$row: quillmoor.exe $* (pid $QM_PID)"
}

finish_unattended() {
  e2e_wait_program_exit 180 || {
    e2e_screenshot "$row-still-running"
    e2e_fail "$row: the program still runs after 180 s"
  }
}

# The log's lines after the start line as "event|text" in UTF-8, the
# download's tenths left out; each line checked for its form. The log is
# kept with the artifacts.
log_lines() {
  local log=$1
  [ -f "$log" ] || { echo "(no log at $log)"; return; }
  iconv -f CP932 -t UTF-8 <"$log" >"$E2E_OUT/$row.log" || echo "(the log is not CP932)"
  if grep -q -v -P '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\t[a-z-]+\t[^\t\r]*\r$' "$E2E_OUT/$row.log"; then
    echo "(a line of another form)"
  fi
  tr -d '\r' <"$E2E_OUT/$row.log" | cut -f2- | tr '\t' '|' | sed 1d | grep -v '^download|'
}

# The start line names the switches as given.
expect_start_line() {
  local log=$1 switches=$2
  e2e_expect_eq "$row: start line" \
    "$(head -n 1 "$E2E_OUT/$row.log" 2>/dev/null | tr -d '\r' | cut -f2- | sed 's/^\(start\)\tQuillmoor [0-9.]* /\1 /')" \
    "start $switches"
}

expect_row() {
  local code=$1 log=$2 switches=$3
  shift 3
  local expected
  expected=$(printf '%s\n' "$@")
  e2e_expect_eq "$row: exit code" "$QM_EXIT_CODE" "$code"
  e2e_expect_eq "$row: log" "$(log_lines "$log")" "$expected"
  expect_start_line "$log" "$switches"
}

expect_nothing_changed() {
  e2e_expect_installation_unchanged "$install_dir" "$row"
  e2e_expect_settings_unchanged
  e2e_expect_eq "$row: programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
}

expect_installed() {
  local system=$1 version=$2
  e2e_expect_installation "$work/before" "$work/release" "$system" "$install_dir"
  e2e_expect_eq "$row: version" "$(e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' | grep '^Version ')" \
    "Version REG_SZ $version"
}

# The row's outcome into the summary and the report; a row that failed ends
# the test with its differences listed.
end_row() {
  summary+=("$(printf '%-17s exit %-3s %s' "$row" "$QM_EXIT_CODE" "$([ "$E2E_FAILED" = 0 ] && echo as expected || echo DIFFERS)")")
  e2e_log "${summary[-1]}"
  e2e_end_checks "$row differs from the expected outcome"
}

status() { printf 'status|%s' "$(e2e_text "$1")"; }

# --- up to date ------------------------------------------------------------
row=up-to-date
fresh_machine legacy
e2e_start_update_server 1.00 2.10
start_unattended /update
finish_unattended
expect_row 0 "$temp_dir/quillmoor.log" "/update" \
  "up-to-date|$(e2e_text kUpToDatePrefix)1.00$(e2e_text kUpToDateSuffix)" "end|0"
expect_nothing_changed
e2e_expect_eq "$row: requests" "$(e2e_server_requests | cut -d' ' -f1-2 | tr '\n' '|')" \
  "POST /download/sno/?SID=E2E-LEGACY-01&Ver=1.00|"
end_row

# --- a check finds an update due and downloads nothing -----------------------
row=check-due
fresh_machine later
e2e_serve_update later 2.10
start_unattended /check
finish_unattended
expect_row 10 "$temp_dir/quillmoor.log" "/check" "update-available|2.10" "end|10"
expect_nothing_changed
e2e_expect_eq "$row: requests" "$(e2e_server_requests | cut -d' ' -f1-2 | tr '\n' '|')" \
  "POST /download/sno/?SID=E2E-LATER-01&Ver=1.00|"
end_row

# --- installed on a legacy system, logged where /log says --------------------
row=installed-legacy
fresh_machine legacy
e2e_serve_update legacy 1.10
start_unattended /update "/log:$NAMED_LOG"
finish_unattended
expect_row 11 "$named_log_dir/quillmoor.log" "/update /log:$NAMED_LOG" \
  "$(status kPleaseWait)" "$(status kPreparing)" "$(status kUpdating)" "$(status kFinished)" \
  "installed|1.10" "end|11"
e2e_expect_eq "$row: the download's last tenth" "$(grep -a 'download' "$E2E_OUT/$row.log" | tail -n 1 | cut -f3 | tr -d '\r')" \
  "100%"
e2e_expect_eq "$row: a log in TEMP" "$(ls "$temp_dir/quillmoor.log" 2>/dev/null)" ""
expect_installed legacy 1.10
e2e_expect_eq "$row: programs started" "$(e2e_started_programs | tr '\n' ' ')" ""
end_row

# --- installed on a later system, handed over to the companion updater -------
row=installed-later
fresh_machine later
e2e_serve_update later 2.10
start_unattended /update
finish_unattended
expect_row 12 "$temp_dir/quillmoor.log" "/update" \
  "$(status kPleaseWait)" "$(status kPreparing)" "$(status kUpdating)" \
  "installed|2.10" 'companion-started|C:\durvane\durupdate.exe' "end|12"
expect_installed later 2.10
for _ in $(seq 1 50); do
  [ -f "$install_dir/durupdate.exe.ran" ] && break
  sleep 0.1
done
e2e_expect_eq "$row: programs started" "$(e2e_started_programs | tr '\n' ' ')" "durupdate.exe "
e2e_expect_eq "$row: hand-off command line" "$(cat "$install_dir/durupdate.exe.ran" 2>/dev/null)" \
  '"C:\durvane\durupdate.exe" tekhulbz'
end_row

# --- a server at fault: the maker's statement altered on its way ---------------
row=server-fault
fresh_machine legacy
E2E_REPLY_EDIT="s/serial $E2E_SERIAL/serial $((E2E_SERIAL + 1))/"
e2e_serve_update legacy 1.10
unset E2E_REPLY_EDIT
start_unattended /update
finish_unattended
expect_row 31 "$temp_dir/quillmoor.log" "/update" "server-fault|$(e2e_text kServerFault)" "end|31"
expect_nothing_changed
end_row

# --- no server at all -------------------------------------------------------------
row=network-error
fresh_machine legacy
# One retry, after its real wait of 15 to 19 s, and the same failure again.
start_unattended /update /retries:1
finish_unattended
expect_row 30 "$temp_dir/quillmoor.log" "/update /retries:1" "network-error|$(e2e_text kNetworkError)" \
  "retry|1 of 1" "network-error|$(e2e_text kNetworkError)" "end|30"
expect_nothing_changed
end_row

# --- a damaged package: signed over the real one, served with a byte flipped --
row=damaged-package
fresh_machine legacy
e2e_serve_update legacy 1.10
published="$E2E_SERVER/www/download/c007/DW1006.DL"
offset=$(($(stat -c %s "$published") - 100))
byte=$(od -An -tu1 -j "$offset" -N1 "$published" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$published" bs=1 seek="$offset" conv=notrunc status=none
cmp -s "$published" "$work/DW1006.DL" && e2e_fail "$row: the published package was not changed"
start_unattended /update
finish_unattended
expect_row 40 "$temp_dir/quillmoor.log" "/update" "package-damaged|$(e2e_text kPackageDamaged)" "end|40"
expect_nothing_changed
mapfile -t package_names < <(e2e_package_names "$work/release" legacy)
e2e_expect_eq "$row: package files in TEMP" "$(e2e_present_in "$temp_dir" "${package_names[@]}" | tr '\n' ' ')" ""
e2e_expect_eq "$row: folders of the update left in TEMP" "$(e2e_run_folders | tr '\n' ' ')" ""
end_row

# --- the product runs past the wait --------------------------------------------
# Where the windows would ask a person to close the product, the program
# waits, shows nothing, and gives the update up with nothing changed.
# The main executable is read-only and the images folder is gone: neither
# the attribute nor the folder may be touched by an update given up.
row=product-running
fresh_machine legacy
chmod a-w "$install_dir/durvane.exe"
rm -rf "$install_dir/images" "$work/before"
e2e_record_before "$install_dir"
e2e_serve_update legacy 1.10
e2e_hold_file 'C:\durvane\durvane.exe' "$work/release-durvane"
start_unattended /update /wait:20
for _ in $(seq 1 600); do
  grep -qs 'close-product' "$temp_dir/quillmoor.log" && break
  kill -0 "$QM_PID" 2>/dev/null || break
  sleep 0.1
done
e2e_driver list >"$E2E_OUT/$row-windows.txt" || e2e_fail "$row: the driver cannot list windows"
e2e_expect_eq "$row: still waiting while the windows are listed" "$(kill -0 "$QM_PID" 2>/dev/null && echo yes)" yes
e2e_expect_eq "$row: visible windows while it waits" "$(e2e_kv "$E2E_OUT/$row-windows.txt" windows)" 0
finish_unattended
expect_row 50 "$temp_dir/quillmoor.log" "/update /wait:20" "$(status kPleaseWait)" \
  "close-product|$(e2e_text kCloseRunningProduct)" "product-running|20 s" "end|50"
expect_nothing_changed
e2e_expect_eq "$row: folders" "$(cd "$install_dir" && find . -type d | LC_ALL=C sort | tr '\n' ' ')" \
  "$(cd "$work/before" && find . -type d | LC_ALL=C sort | tr '\n' ' ')"
e2e_expect_eq "$row: durvane.exe read-only" "$(stat -c %A "$install_dir/durvane.exe" | cut -c3)" -
: >"$work/release-durvane"
end_row

printf '%s\n' "${summary[@]}" | tee "$E2E_OUT/outcomes.txt"
e2e_pass
