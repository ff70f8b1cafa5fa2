# Which text functions the program calls: the text calls of windows and
# files, each of which has an ANSI form (A) and a wide form (W). Wine's
# kernel32 hands most file functions on to kernelbase, so both are named.
E2E_TEXT_CALLS=(user32.CreateWindowEx user32.SetWindowText user32.DrawText
  '(kernel32|kernelbase).CreateFile' '(kernel32|kernelbase).DeleteFile')

# Has Wine trace, for the program alone, every call of those functions in
# both forms (its relay trace, into program.log), and of the further ones
# named (module.Function, without A or W). Wine leaves kernel32 and
# kernelbase out of the trace unless its list of exclusions says otherwise.
# Call before the program starts.
e2e_trace_text_calls() {
  E2E_TEXT_CALLS+=("$@")
  local include="" call module name
  for call in "${E2E_TEXT_CALLS[@]}"; do
    name=${call##*.}
    for module in $(printf '%s' "${call%.*}" | tr -d '()' | tr '|' ' '); do
      include+="$module.${name}A;$module.${name}W;"
    done
  done
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\r\n"RelayInclude"="%s"\r\n"RelayExclude"="ntdll.*"\r\n' \
    "${include%;}" >"$E2E_TEST_WORK/relay.reg"
  e2e_seed_registry "$E2E_TEST_WORK/relay.reg"
  export QM_WINEDEBUG=+relay
}

# Checks that the program's own calls (those returning into its image at
# 0x00400000, the i686 program's) took one form of each traced function
# (ansi or wide) and never the other; the counts go to calls.txt.
e2e_expect_text_calls() {
  local family=$1 call ansi wide used unused
  : >"$E2E_OUT/calls.txt"
  for call in "${E2E_TEXT_CALLS[@]}"; do
    ansi=$(grep -i -E "Call ${call}A\(.*ret=004[0-9a-f]{5}$" "$E2E_OUT/program.log" | grep -c .)
    wide=$(grep -i -E "Call ${call}W\(.*ret=004[0-9a-f]{5}$" "$E2E_OUT/program.log" | grep -c .)
    echo "${call}A=$ansi ${call}W=$wide" >>"$E2E_OUT/calls.txt"
    if [ "$family" = ansi ]; then used=$ansi unused=$wide; else used=$wide unused=$ansi; fi
    [ "$used" -gt 0 ] || { echo "  the program made no $family call of $call"; E2E_FAILED=1; }
    [ "$unused" = 0 ] || { echo "  the program called the other form of $call $unused times"; E2E_FAILED=1; }
  done
}
