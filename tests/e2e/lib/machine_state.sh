# What only the tests set up or read of the machine around the program:
# a bare installation folder, a file held open by another program, the
# state before an update (installation, TEMP, settings) and the names a
# package leaves in TEMP.

# C:\durvane with the recorder standing in for the product's two programs.
# The recorder is run once here to prove it leaves its mark in this prefix,
# so that "no mark" later really means "not started".
e2e_make_install_dir() {
  local dir
  dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
  mkdir -p "$dir"
  cp "$QM_RECORDER" "$dir/durvane.exe"
  cp "$QM_RECORDER" "$dir/durupdate.exe"
  e2e_prove_recorder "$dir"
}

# Another program holding `file` (a Windows path) open without sharing, as a
# running program holds its executable: qmholder.exe in the background until
# `release` (a host path) exists, at most 5 minutes, so that it never
# outlives a broken run for long. Returns once the file is held; sets
# holder_pid. Its output goes to $E2E_OUT/holder.txt.
e2e_hold_file() {
  local file=$1 release=$2 _
  [ -f "$QM_HOLDER" ] || e2e_fail "missing $QM_HOLDER (build the win64 preset first)"
  "$WINE64" "$QM_HOLDER" "$file" "$(e2e_wine_path "$release")" 300000 >"$E2E_OUT/holder.txt" 2>&1 &
  holder_pid=$!
  E2E_BACKGROUND_PIDS+=("$holder_pid")
  for _ in $(seq 1 300); do
    grep -qs '^held' "$E2E_OUT/holder.txt" && return 0
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -qs '^held' "$E2E_OUT/holder.txt" || e2e_fail "the holder could not open $file: $(cat "$E2E_OUT/holder.txt")"
}

# Keeps the installation folder as it was before the update (a copy in
# $E2E_TEST_WORK/before, a listing in install-before.txt) and sets temp_dir.
e2e_record_before() {
  local install_dir=$1
  cp -a "$install_dir" "$E2E_TEST_WORK/before"
  e2e_folder_snapshot "$install_dir" >"$E2E_OUT/install-before.txt"
  temp_dir=$(e2e_temp_dir)
  [ -d "$temp_dir" ] || e2e_fail "TEMP folder $temp_dir does not exist"
}

# The two settings keys an update writes, kept as reg-{machine,user}-<label>.txt.
e2e_save_settings() {
  local label=$1
  e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-machine-$label.txt"
  e2e_reg_values 'HKCU\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-user-$label.txt"
}

# The names a package built from a release folder unpacks into TEMP, one per
# line, sorted: the group list files, the group files, the executables.
e2e_package_names() {
  local release=$1 system=$2
  {
    printf '%s\n' help.txt samples.txt images.txt durvane.exe
    [ "$system" = later ] && printf '%s\n' "${E2E_COMPANIONS[@]}"
    (cd "$release" && find help samples images -type f -printf '%f\n' 2>/dev/null)
  } | LC_ALL=C sort
}

# Which of the names given exist in a folder, one per line, sorted.
e2e_present_in() {
  local dir=$1 name
  shift
  for name in "$@"; do [ -e "$dir/$name" ] && printf '%s\n' "$name"; done | LC_ALL=C sort
}

# Host path of the TEMP folder the program sees. A Wine process that answers
# nothing fails the run with its exit code, how long it took and what Wine
# said (its errors are kept in temp-dir.log): read as an empty TEMP, it would
# send every later look into the wrong folder.
e2e_temp_dir() {
  local windows rc=0 started=$SECONDS log="$E2E_OUT/temp-dir.log"
  windows=$(WINEDEBUG=err+all timeout --kill-after=5 60 "$WINE64" cmd /c echo %TEMP% 2>>"$log" | tr -d '\r') ||
    rc=$?
  if [ -z "$windows" ]; then
    local why="cmd /c echo %TEMP% answered nothing (exit code $rc after $((SECONDS - started)) s; Wine said: $(tail -n 5 "$log" | tr '\n' ' '))"
    echo "FAIL: ${E2E_TEST:-e2e}: $why" >&2
    e2e_fail "$why"
  fi
  timeout --kill-after=5 60 "$WINE64" winepath -u "$windows" 2>>"$log" | tr -d '\r'
}

# The folders the updater makes for its copies inside TEMP ("quillmoor-"
# and 16 hex digits), one per line, sorted: while an update runs, its one;
# after it, none.
e2e_run_folders() {
  find "$temp_dir" -mindepth 1 -maxdepth 1 -regextype posix-extended -regex '.*/quillmoor-[0-9a-f]{16}' -printf '%f\n' |
    LC_ALL=C sort
}

# Host path of the one folder of the running update in TEMP; fails the run
# when there is not exactly one.
e2e_run_folder() {
  local folders
  folders=$(e2e_run_folders)
  [ -n "$folders" ] && [ "$(printf '%s\n' "$folders" | wc -l)" = 1 ] ||
    e2e_fail "expected one folder of the update in TEMP, found: ${folders:-none}"
  run_folder="$temp_dir/$folders"
}

# The cache size an update writes when the product has none: larger when the
# maker's key lies below WOW6432Node. The 32-bit program on this 64-bit
# system finds its key there (its view of the machine's software keys is
# that node), the 64-bit program does not.
e2e_expected_cache_size() {
  if [ "$QM_ARCH" = i686 ]; then echo 80000000; else echo 50000000; fi
}
