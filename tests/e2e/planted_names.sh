#!/usr/bin/env bash
# Another program of the same user plants things at the names the updater
# uses, which it then uses with an administrator's rights, one row after
# another on the same machine (the installation and its keys made afresh for
# each row); the unattended mode runs each, so that its exit code tells the
# outcome:
#
#   row               planted                                        exit
#   blank-in-folder   InstallDir C:\Hobrin\Durvane v1.0, and a program  12
#                     C:\Hobrin\Durvane.exe where its first blank would
#                     cut the companion's path
#   temp-hard-link    %TEMP%\help.txt, a hard link to C:\outside\victim.ini 12
#   staging-folder    C:\durvane\quillmoor-copy.tmp, a folder            12, then 0
#   huge-record       C:\durvane\quillmoor-update.rec, 64 GiB (sparse)    /check 10
#
# The planted program never runs, the genuine companion does; the victim
# keeps its bytes; a folder at the staging file's former name stops
# nothing; a record no bound would hold leaves a check alone, and the
# windows start within 20 s and say once that the last update cannot be
# finished. The protections Wine cannot show (symbolic links, rights on
# folders) are tested natively (tests/integration/planted_names_test.cpp).
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts WARNING=kCaptionWarning RESUME_IMPOSSIBLE=kResumeImpossible RECORD_UNTRUSTED=kRecordUntrusted \
  UPDATE=kUpdateCaption CLOSE=kCloseCaption
e2e_fill NOT_FINISHED "$RESUME_IMPOSSIBLE" "$RECORD_UNTRUSTED"

e2e_begin planted_names
work="$E2E_TEST_WORK"
log_windows=$(e2e_wine_path "$work/quillmoor.log")
row=""
summary=()

# A machine with Durvane 1.00 on a later system in `subdir` of drive C:,
# and nothing of an earlier row.
fresh_machine() {
  local subdir=$1
  e2e_stop_background
  rm -rf "$work/server" "$work/before" "$work/release" "$work/quillmoor.log" "$(e2e_drive_c Hobrin)" \
    "$(e2e_drive_c "$E2E_INSTALL_SUBDIR")"
  E2E_INSTALL_SUBDIR=$subdir e2e_install_product "$E2E_SAMPLES/1.00" later 1.00
  install_dir=$(e2e_drive_c "$subdir")
  e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_later.reg"
  local windows_dir="C:\\${subdir//\//\\}"
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n"InstallDir"="%s"\r\n' \
    "${windows_dir//\\/\\\\}" >"$work/install-dir.reg"
  e2e_seed_registry "$work/install-dir.reg"
  e2e_record_before "$install_dir"
  e2e_serve_update later 2.10
}

run_unattended() {
  (cd "$work" && exec "$QM_WINE" "$QM_EXE" "$@" "/log:$log_windows") >"$E2E_OUT/program-$row.log" 2>&1 &
  QM_PID=$!
  e2e_log "$row: quillmoor.exe $* (pid $QM_PID)"
  e2e_wait_program_exit 180 || e2e_fail "$row: the program still runs after 180 s"
}

# The log's last line's text, the exit code it names.
logged_end() { tr -d '\r' <"$work/quillmoor.log" | tail -n 1 | cut -f2- | tr '\t' '|'; }

end_row() {
  summary+=("$(printf '%-16s exit %-3s %s' "$row" "$QM_EXIT_CODE" "$([ "$E2E_FAILED" = 0 ] && echo as expected || echo DIFFERS)")")
  e2e_log "${summary[-1]}"
  e2e_end_checks "$row differs from the expected outcome"
}

# --- a blank in the installation folder, a program planted above it ------------
row=blank-in-folder
fresh_machine "Hobrin/Durvane v1.0"
e2e_stamped_program "$(e2e_drive_c Hobrin)/Durvane.exe" "the attacker's program"
run_unattended /update
e2e_expect_eq "$row: exit code" "$QM_EXIT_CODE" 12
e2e_wait_for_file "$install_dir/durupdate.exe.ran" 5
e2e_expect_eq "$row: the companion's command line" "$(cat "$install_dir/durupdate.exe.ran" 2>/dev/null)" \
  '"C:\Hobrin\Durvane v1.0\durupdate.exe" tekhulbz'
e2e_expect_eq "$row: the planted program ran" "$([ -e "$(e2e_drive_c Hobrin)/Durvane.exe.ran" ] && echo yes || echo no)" no
e2e_expect_eq "$row: logged" "$(tr -d '\r' <"$work/quillmoor.log" | grep -a companion-started | cut -f2- | tr '\t' '|')" \
  'companion-started|C:\Hobrin\Durvane v1.0\durupdate.exe'
e2e_expect_installation "$work/before" "$work/release" later "$install_dir"
end_row

# --- a copy's former name in TEMP, a hard link to a file of the system --------
row=temp-hard-link
fresh_machine durvane
victim=$(e2e_drive_c outside)/victim.ini
mkdir -p "$(dirname "$victim")"
printf '[boot loader]\r\ntimeout=30\r\n' >"$victim"
cp "$victim" "$work/victim-before.ini"
rm -f "$temp_dir/help.txt"
ln "$victim" "$temp_dir/help.txt"
run_unattended /update
e2e_expect_eq "$row: exit code" "$QM_EXIT_CODE" 12
e2e_expect_eq "$row: the victim" "$(cmp -s "$victim" "$work/victim-before.ini" && echo as before || echo changed)" \
  "as before"
e2e_expect_eq "$row: the planted link" "$(stat -c %h "$temp_dir/help.txt")" 2
e2e_expect_installation "$work/before" "$work/release" later "$install_dir"
e2e_expect_eq "$row: folders of the update left in TEMP" "$(e2e_run_folders | tr '\n' ' ')" ""
rm -f "$temp_dir/help.txt"
end_row

# --- the staging file's former name, a folder ----------------------------------
row=staging-folder
fresh_machine durvane
mkdir "$install_dir/quillmoor-copy.tmp"
run_unattended /update
e2e_expect_eq "$row: exit code" "$QM_EXIT_CODE" 12
e2e_expect_installation "$work/before" "$work/release" later "$install_dir"
rm -f "$install_dir"/*.ran
run_unattended /update
e2e_expect_eq "$row: the next run's exit code" "$QM_EXIT_CODE" 0
end_row

# --- a record no bound would hold -------------------------------------------------
row=huge-record
fresh_machine durvane
truncate -s 64G "$install_dir/quillmoor-update.rec"
run_unattended /check
e2e_expect_eq "$row: /check's exit code" "$QM_EXIT_CODE" 10
e2e_expect_eq "$row: /check's last line" "$(logged_end)" "end|10"
# With its windows: the message, then the window offering Update.
e2e_unmanaged_windows
started=$SECONDS
e2e_start_program
box="$E2E_OUT/$row.box"
e2e_driver wait-box "$WARNING" 20000 >"$box" || {
  e2e_screenshot "$row-no-warning"
  e2e_fail "$row: no \"$WARNING\" box within 20 s of the start"
}
e2e_log "$row: the box showed $((SECONDS - started)) s after the start"
e2e_screenshot "$row-warning"
e2e_expect_eq "$row: text" "$(e2e_kv "$box" text)" "$NOT_FINISHED"
e2e_driver press-box "$WARNING" >/dev/null || e2e_fail "$row: cannot press OK on \"$WARNING\""
e2e_driver wait-window "$MAIN_CAPTION" 20000 >/dev/null || e2e_fail "$row: no main window after the message"
e2e_screenshot "$row-window"
e2e_expect_eq "$row: the record after the message" "$([ -e "$install_dir/quillmoor-update.rec" ] && echo left || echo removed)" \
  removed
e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "$row: the program still runs 20 s after Close"
e2e_expect_eq "$row: exit code" "$QM_EXIT_CODE" 0
end_row

printf '%s\n' "${summary[@]}" | tee "$E2E_OUT/rows.txt"
e2e_pass
