#!/usr/bin/env bash
# Names are code page 932 bytes whatever the system's ANSI code page. Under
# Wine with the ANSI code page 1252 (an English locale), a package whose
# sample list names "Caf" E9 5C "planted.dll" is installed: E9 5C is one
# character in code page 932 (U+9945), so the file must appear under exactly
# that name in C:\durvane\samples, while code page 1252 would read "Café\" and
# make 5C a folder separator. No folder may be created anywhere, and the
# other names (年賀状.dvs) must keep their meaning too.
source "$(dirname "$0")/lib.sh"
e2e_enter_private_network "$@"

e2e_texts UPDATE=kUpdateCaption CLOSE=kCloseCaption FINISHED=kFinished
# The name as code page 932 shows it, and as the host stores Wine's files (UTF-8).
PLANTED=$(printf 'Caf\xe9\x5cplanted.dll' | iconv -f CP932 -t UTF-8)

e2e_begin cp1252_file_names
work="$E2E_TEST_WORK"

e2e_install_product "$E2E_SAMPLES/1.00" legacy 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_ROOT/tests/fixtures/e2e_update_legacy.reg"
e2e_unmanaged_windows
[ "$QM_ARCH" = i686 ] && e2e_trace_text_calls
e2e_record_before "$install_dir"
folders() { find "$install_dir" "$temp_dir" -type d | LC_ALL=C sort; }
folders >"$E2E_OUT/folders-before.txt"

# The update: the newer content plus the planted file.
e2e_release_folder "$E2E_SAMPLES/newer" legacy 1.10 "$work/release"
printf 'a sample whose name holds the byte pair E9 5C\n' >"$work/release/samples/$PLANTED"
e2e_build_package legacy "$work/release" "$work/DW1006.DL"
"$QM_PACK" list "$work/DW1006.DL" --legacy >"$E2E_OUT/package-list.txt" 2>&1 ||
  e2e_fail "quillmoor-pack cannot list the package; see $E2E_OUT/package-list.txt"
e2e_start_update_server 1.10 2.10 "$work/DW1006.DL"

# From here on every Windows process of the test runs with the ANSI code
# page 1252, which Wine takes from the locale: its own default, US English,
# for the C locale. The host side stays UTF-8, so the driver's Japanese
# arguments still arrive whole.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
e2e_driver code-page >"$E2E_OUT/code-page.txt" || e2e_fail "the driver cannot tell the code page"
[ "$(e2e_kv "$E2E_OUT/code-page.txt" ansi)" = 1252 ] ||
  e2e_fail "Wine's ANSI code page is $(e2e_kv "$E2E_OUT/code-page.txt" ansi), not 1252: the test would prove nothing"

e2e_start_main_window
e2e_screenshot ready
e2e_watch_start "$FINISHED"
e2e_click "$MAIN_CAPTION" "$UPDATE"
e2e_watch_wait "text=$FINISHED" 120 || {
  e2e_screenshot not_finished
  e2e_fail "no \"$FINISHED\" within 120 s (see $E2E_WATCH)"
}
e2e_screenshot finished

e2e_expect_eq "planted file installed" "$(cmp -s "$work/release/samples/$PLANTED" "$install_dir/samples/$PLANTED" && echo same)" same
# Every other name keeps its code page 932 meaning too: 年賀状.dvs is
# replaced, not joined by a file of the same bytes read as code page 1252.
e2e_expect_installation "$work/before" "$work/release" legacy "$install_dir"
folders >"$E2E_OUT/folders-after.txt"
e2e_expect_eq "folders made in the installation or TEMP" \
  "$(comm -13 "$E2E_OUT/folders-before.txt" "$E2E_OUT/folders-after.txt" | tr '\n' ' ')" ""
e2e_expect_eq "files named planted.dll alone" "$(find "$(e2e_drive_c '')" -name planted.dll -printf '%P ')" ""
e2e_expect_eq "label" "$(e2e_watch_texts | tail -n 1)" "$FINISHED"
# The NT path: the wide forms with the names converted from code page 932
# (traced for the i686 program, whose image the trace can tell).
[ "$QM_ARCH" = i686 ] && e2e_expect_text_calls wide
e2e_end_checks "the name with E9 5C was not installed as code page 932 names it"
e2e_click "$MAIN_CAPTION" "$CLOSE"
e2e_wait_program_exit 20 || e2e_fail "the program still runs 20 s after Close"
e2e_pass
