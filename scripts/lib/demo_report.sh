# The demo's report: what the update changed, read from the sandbox, and the
# demo's own check of it. Sourced by scripts/demo.sh once the updater has
# ended; it reads the demo's variables (system, windows, latest, work,
# install_dir, keys, version_before, shots, boxes).

say() { printf '%s\n' "$*"; }

sorted() { printf '%s\n' "$@" | LC_ALL=C sort | paste -s -d ' ' -; }

# Registry values of key number `n` that are new or changed, as name=data.
written() {
  local n=$1 values
  values=$(diff "$work/reg-before-$n.txt" "$work/reg-after-$n.txt" |
    sed -n 's/^> \([^ ]*\) [^ ]* \(.*\)/\1=\2/p' | paste -s -d ' ' -)
  echo "${values:-(none)}"
}

# The files of the package as they ended up: replaced (there before) or
# added (new) when the installed file is the package's, missing otherwise;
# and the files kept as they were (not in the package, or a companion that
# is never overwritten). Windows paths. Sets replaced, added, missing, kept.
demo_sort_files() {
  local source path
  replaced=() added=() missing=() kept=()
  while IFS= read -r source; do
    path=$source
    case $path in
      durupd_.exe|durPre.exe) [ -f "$work/before/$path" ] && { kept+=("$path"); continue; } ;;
      irefr.exe) path=help/irefr.exe ;;
    esac
    if ! cmp -s "$work/release/$source" "$install_dir/$path"; then
      missing+=("${path//\//\\}")
    elif [ -f "$work/before/$path" ]; then
      replaced+=("${path//\//\\}")
    else
      added+=("${path//\//\\}")
    fi
  done < <(cd "$work/release" && find . -type f -printf '%P\n')
  while IFS= read -r path; do
    [ -f "$work/release/$path" ] || [ "$path" = help/irefr.exe ] || kept+=("${path//\//\\}")
  done < <(cd "$work/before" && find . -type f ! -name '*.ran' -printf '%P\n')
}

# Prints the summary, then the demo's verdict; returns 0 only when the new
# version is recorded, every file of the package is in place, the updater
# ended with 0 and, when the demo clicked for the user, the right program
# was started and no message box came up.
demo_report() {
  local i version_after started name problems=() expected_run problem
  for i in 0 1 2; do e2e_reg_values "${keys[$i]}" >"$work/reg-after-$i.txt"; done
  version_after=$(sed -n 's/^Version REG_SZ //p' "$work/reg-after-0.txt")
  e2e_expected_installation "$work/before" "$work/release" "$system" "$work/expected"
  e2e_folder_snapshot "$work/expected" >"$work/install-expected.txt"
  e2e_folder_snapshot "$install_dir" >"$work/install-after.txt"
  demo_sort_files

  say ""
  say "== Durvane v1.0 updated by Quillmoor ($windows)"
  say "   version before:  ${version_before:-none}"
  say "   version after:   ${version_after:-none}"
  say "   signed release:  serial $E2E_SERIAL, checked by the updater against its built-in key"
  say "   files replaced:  $(sorted "${replaced[@]:-none}")"
  say "   files added:     $(sorted "${added[@]:-none}")"
  say "   files kept:      $(sorted "${kept[@]:-none}")"
  [ ${#missing[@]} = 0 ] || say "   NOT installed:   $(sorted "${missing[@]}")"
  say "   registry values written:"
  say "     HKLM\\Software\\Hobrin\\Durvane v1.0: $(written 0)"
  say "     HKCU\\Software\\Hobrin\\Durvane v1.0: $(written 1)"
  say "     HKLM\\...\\Uninstall\\Durvane v1.0: $(written 2)"
  started=$(e2e_started_programs | tr '\n' ' ')
  for name in $started; do
    say "   started:         $(cat "$install_dir/$name.ran")"
  done
  [ -n "$started" ] || say "   started:         nothing"
  say "   updater exit code: $QM_EXIT_CODE"
  say "   screenshots:     ${E2E_OUT#"$root"/}/{$(IFS=,; echo "${shots[*]}")}"
  say "   sandbox:         ${install_dir#"$root"/} (Wine prefix ${WINEPREFIX#"$root"/})"

  [ "$version_after" = "$latest" ] || problems+=("the registry records version '${version_after}', not $latest")
  diff -u "$work/install-expected.txt" "$work/install-after.txt" >"$E2E_OUT/install.diff" ||
    problems+=("the installation folder differs from the package (see $E2E_OUT/install.diff)")
  [ "$QM_EXIT_CODE" = 0 ] || problems+=("the updater ended with exit code $QM_EXIT_CODE")
  if [ "$E2E_HOST_DISPLAY" = 0 ]; then
    [ "$boxes" = 0 ] || problems+=("$boxes message box(es) came up")
    expected_run=$(demo_expected_run)
    [ "$(cat "$install_dir"/*.ran 2>/dev/null)" = "$expected_run" ] || problems+=("expected '$expected_run' to be started")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    for problem in "${problems[@]}"; do say "demo: FAILED: $problem"; done
    return 1
  fi
  say "demo: OK"
}

# The command line the updater starts at its end when the demo clicks for
# the user: Launch's durvane.exe on a legacy system, the hand-over to the
# companion updater on a later one.
demo_expected_run() {
  if [ "$system" = legacy ]; then echo '"C:\durvane\durvane.exe"'; else echo '"C:\durvane\durupdate.exe" tekhulbz'; fi
}
