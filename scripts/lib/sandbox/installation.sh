# The product in the sandbox: an installation of it as its installer leaves
# one, the release folders and packages of its updates, and what an update
# must make of the installation.

# The installation folder the fixtures name: C:\durvane.
E2E_INSTALL_SUBDIR=durvane
# Sample product files: <samples>/1.00 is an installation of version 1.00,
# <samples>/newer the content of the update.
E2E_SAMPLES="$E2E_ROOT/scripts/demo_content"
# The executables a later system receives besides durvane.exe; irefr.exe is
# installed into help\.
E2E_COMPANIONS=(durupdate.exe durupd_.exe durPre.exe irefr.exe)

# A copy of the recorder stamped with a version: a program file still runs
# with bytes appended after its image, so every version of every executable
# is a file of its own that still records its runs (<its path>.ran, its
# command line).
e2e_stamped_program() {
  local out=$1 stamp=$2
  { cat "$QM_RECORDER" && printf '\nstamp: %s\n' "$stamp"; } >"$out" || e2e_fail "cannot write $out"
}

# The folder quillmoor-pack reads: the content's group folders, durvane.exe
# and, for a later system, the companion executables, all stamped `version`.
e2e_release_folder() {
  local content=$1 system=$2 version=$3 out=$4 name
  rm -rf "$out"
  mkdir -p "$out"
  cp -a "$content/." "$out/" || e2e_fail "cannot copy $content"
  e2e_stamped_program "$out/durvane.exe" "durvane.exe $version"
  if [ "$system" = later ]; then
    for name in "${E2E_COMPANIONS[@]}"; do e2e_stamped_program "$out/$name" "$name $version"; done
  fi
}

e2e_build_package() {
  local system=$1 folder=$2 out=$3
  [ -x "$QM_PACK" ] || e2e_fail "missing $QM_PACK (build the native preset first)"
  "$QM_PACK" build "--$system" "$folder" -o "$out" >>"$E2E_OUT/pack.log" 2>&1 ||
    e2e_fail "quillmoor-pack could not build $out; see $E2E_OUT/pack.log"
}

# Installs the product as its installer would into C:\durvane: the content,
# durvane.exe and, on a later system, the companions (irefr.exe in help\),
# all stamped `version`. durvane.exe is run once to prove that it records
# its runs in this prefix, so that "no mark" later means "not started".
e2e_install_product() {
  local content=$1 system=$2 version=$3 dir name
  dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -a "$content/." "$dir/" || e2e_fail "cannot copy $content"
  e2e_stamped_program "$dir/durvane.exe" "durvane.exe $version"
  if [ "$system" = later ]; then
    for name in durupdate.exe durupd_.exe durPre.exe; do e2e_stamped_program "$dir/$name" "$name $version"; done
    e2e_stamped_program "$dir/help/irefr.exe" "irefr.exe $version"
  fi
  e2e_prove_recorder "$dir"
}

# Runs the folder's durvane.exe once and checks that it left its mark in this
# prefix, so that "no mark" later really means "not started".
# Wine's own messages and the exit code go to recorder-probe.log: a probe
# that leaves no mark is rare, and they are what tells why.
e2e_prove_recorder() {
  local dir=$1 log="$E2E_OUT/recorder-probe.log" rc _
  printf '== %s %s\n' "$(date -u +%T.%N)" "$dir/durvane.exe" >>"$log"
  WINEDEBUG=err+all timeout --kill-after=5 60 "$WINE64" "$dir/durvane.exe" probe >>"$log" 2>&1
  rc=$?
  for _ in $(seq 1 50); do
    [ -f "$dir/durvane.exe.ran" ] && break
    sleep 0.1
  done
  printf '== %s exit code %s, mark %s\n' "$(date -u +%T.%N)" "$rc" \
    "$([ -f "$dir/durvane.exe.ran" ] && echo left || echo missing)" >>"$log"
  [ -f "$dir/durvane.exe.ran" ] ||
    e2e_fail "$dir/durvane.exe left no mark when run directly (Wine's exit code $rc; see $log)"
  rm -f "$dir/durvane.exe.ran"
}

# Names of the recorder copies that ran, one per line (empty: none ran).
e2e_started_programs() {
  local dir
  dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
  find "$dir" -maxdepth 1 -name '*.ran' -printf '%f\n' 2>/dev/null | sed 's/\.ran$//' | sort
}

# What the installation folder must hold after an update, built on the host
# from the folder before it and the release folder of the package: the main
# executable and every group file replaced, help files read-only; on a later
# system durupdate.exe and help\irefr.exe replaced, while durupd_.exe and
# durPre.exe are only added when missing (the copy never overwrites).
e2e_expected_installation() {
  local before=$1 release=$2 system=$3 out=$4 group file
  rm -rf "$out"
  mkdir -p "$out"
  cp -a "$before/." "$out/"
  find "$out" -name '*.ran' -delete
  install -m 644 "$release/durvane.exe" "$out/durvane.exe"
  for group in help samples images; do
    [ -d "$release/$group" ] || continue
    for file in "$release/$group"/*; do
      [ -f "$file" ] || continue
      rm -f "$out/$group/${file##*/}"
      install -m 644 "$file" "$out/$group/${file##*/}"
      [ "$group" = help ] && chmod a-w "$out/$group/${file##*/}"
    done
  done
  if [ "$system" = later ]; then
    install -m 644 "$release/durupdate.exe" "$out/durupdate.exe"
    install -m 644 "$release/irefr.exe" "$out/help/irefr.exe"
    for file in durupd_.exe durPre.exe; do
      [ -f "$out/$file" ] || install -m 644 "$release/$file" "$out/$file"
    done
  fi
}

# One line per file of a folder: its path, "rw" or "ro" (Wine shows the
# read-only attribute as a file its owner may not write) and the start of its
# SHA-256. Recorder marks (*.ran) are left out.
e2e_folder_snapshot() {
  local dir=$1 path mode
  (cd "$dir" && find . -type f ! -name '*.ran' -printf '%P\t%M\n' | LC_ALL=C sort |
    while IFS=$'\t' read -r path mode; do
      [ "${mode:2:1}" = w ] && mode=rw || mode=ro
      printf '%s %s %s\n' "$path" "$mode" "$(sha256sum <"$path" | cut -c1-16)"
    done)
}
