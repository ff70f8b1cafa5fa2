# Wine, the cached prefix every run copies, and the registry of a run's
# prefix.

# Bumped whenever the prepared prefix must change; a cache with another
# recipe is rebuilt.
E2E_PREFIX_RECIPE=3
E2E_PREFIX_MARKER=.qm-prefix-complete

e2e_find_wine() {
  WINE64=$(command -v wine64 || true)
  [ -n "$WINE64" ] || { [ -x /usr/lib/wine/wine64 ] && WINE64=/usr/lib/wine/wine64; }
  WINESERVER=$(command -v wineserver || true)
  [ -n "$WINESERVER" ] || { [ -x /usr/lib/wine/wineserver ] && WINESERVER=/usr/lib/wine/wineserver; }
  [ -n "$WINE64" ] || e2e_fail "wine64 not found (run scripts/setup.sh)"
  [ -n "$WINESERVER" ] || e2e_fail "wineserver not found (run scripts/setup.sh)"
  # The 32-bit loader runs 32-bit programs in the 64-bit prefix, as a 64-bit
  # Windows runs them: they see the registry's 32-bit view.
  # QM_WINE32 names another loader only for the harness's own tests.
  WINE32=${QM_WINE32:-/usr/lib/wine/wine}
  export WINELOADER=$WINE64 WINESERVER
  export WINEARCH=win64 WINEDEBUG=-all
  # Under a Japanese locale Wine's ANSI code page is 932, the program's.
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  # No Mono or Gecko: the prefix set-up must never wait for a download dialog.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# The prefix holds the 32-bit half of Windows (syswow64) only when 32-bit
# Wine ran as it was made: installed is not enough, since a kernel without
# 32-bit emulation leaves it unable to start. The stamp tells, so a prefix
# made without it is made anew once it runs.
e2e_prefix_stamp() {
  local wine32=absent
  if [ -x "$WINE32" ]; then
    wine32=cannot-run
    "$WINE32" --version >/dev/null 2>&1 && wine32=runs
  fi
  echo "recipe=$E2E_PREFIX_RECIPE wine=$("$WINE64" --version 2>/dev/null) wine32=$wine32"
}

# The loader of the program under test; for the 32-bit program, a check that
# this machine runs it. The shipped program is the 32-bit one, so a machine
# that cannot run it fails the run, naming the cause and the fix; only an
# explicit QM_E2E_ALLOW_I686_SKIP=1 lets such a machine skip it instead.
e2e_choose_program_loader() {
  if [ "$QM_ARCH" = x86_64 ]; then
    QM_WINE=$WINE64
    return 0
  fi
  [ -x "$WINE32" ] || e2e_fail "32-bit Wine ($WINE32) not found (wine32:i386; run scripts/setup.sh)"
  local out rc=0
  out=$("$WINE32" --version 2>&1) || rc=$?
  [ "$rc" = 0 ] && { QM_WINE=$WINE32; return 0; }
  local said="$WINE32: exit code $rc${out:+, $out}"
  if [ "$rc" != 126 ] && ! printf '%s' "$out" | grep -qi 'exec format error'; then
    e2e_fail "32-bit Wine does not start ($said)"
  fi
  local why="this machine cannot run 32-bit programs ($said)"
  [ "${QM_E2E_ALLOW_I686_SKIP:-0}" = 1 ] && e2e_skip "$why; skipped as QM_E2E_ALLOW_I686_SKIP=1 allows"
  e2e_fail "$why. Fix: run scripts/setup.sh as root, which runs them through qemu-i386" \
    "(Debian's qemu-user, registered in binfmt_misc); or set QM_E2E_ALLOW_I686_SKIP=1 to skip the" \
    "shipped program's runs on purpose"
}

e2e_prefix_ready() {
  [ -f "$E2E_PREFIX_CACHE/$E2E_PREFIX_MARKER" ] &&
    [ "$(cat "$E2E_PREFIX_CACHE/$E2E_PREFIX_MARKER")" = "$(e2e_prefix_stamp)" ]
}

# Wine path of a host file, through the drive Z: that maps the host's root.
e2e_wine_path() { printf 'Z:%s' "${1//\//\\}"; }

# Builds the prefix into a scratch folder and moves it in place only when it
# is complete, so an interrupted set-up never leaves a half prefix behind.
e2e_build_prefix() {
  local scratch="$E2E_PREFIX_CACHE.building.$$"
  rm -rf "$scratch"
  mkdir -p "$(dirname "$E2E_PREFIX_CACHE")"
  e2e_log "preparing the Wine prefix (first run only, takes a minute or two)"
  (
    export WINEPREFIX=$scratch
    unset DISPLAY
    timeout --kill-after=10 300 "$WINE64" wineboot -i >"$scratch.log" 2>&1 &&
      timeout --kill-after=10 60 "$WINE64" regedit /S "$(e2e_wine_path "$E2E_DIR/prefix_settings.reg")" \
        >>"$scratch.log" 2>&1 &&
      # Let the server end by itself: it saves the registry as it exits.
      { timeout 120 "$WINESERVER" -w || { timeout 30 "$WINESERVER" -k; false; }; }
  ) || { rm -rf "$scratch"; e2e_fail "wineboot failed; see $scratch.log"; }
  [ -f "$scratch/system.reg" ] || { rm -rf "$scratch"; e2e_fail "wineboot left no registry"; }
  e2e_prefix_stamp >"$scratch/$E2E_PREFIX_MARKER"
  rm -rf "$E2E_PREFIX_CACHE"
  mv "$scratch" "$E2E_PREFIX_CACHE"
  rm -f "$scratch.log"
}

# Copies the cached prefix to `target`, building the cache first when it is
# missing or stale. The lock covers the copy too, so that no run rebuilds the
# cache while another copies it.
e2e_copy_cached_prefix() {
  local target=$1 lockfd
  mkdir -p "$(dirname "$E2E_PREFIX_CACHE")"
  exec {lockfd}>"$E2E_PREFIX_CACHE.lock"
  flock -w 400 "$lockfd" || e2e_fail "timed out waiting for the prefix lock"
  e2e_prefix_ready || e2e_build_prefix
  cp -a "$E2E_PREFIX_CACHE" "$target" || e2e_fail "cannot copy the Wine prefix"
  exec {lockfd}>&-
}

# A fresh copy of the cached prefix for this run: every run starts from the
# same registry, whatever earlier runs wrote.
#
# Wine finds a prefix's server by the prefix folder's device and inode
# number, and the file system hands a removed folder's inode to the next
# folder made: a server of an earlier run's prefix that has not ended yet
# would serve this one. Any server found at the new prefix's identity is
# ended, and waited for, before the run starts its own.
e2e_fresh_prefix() {
  e2e_stop_leftovers
  rm -rf "$E2E_TEST_WORK"
  mkdir -p "$E2E_TEST_WORK"
  e2e_copy_cached_prefix "$E2E_TEST_WORK/prefix"
  export WINEPREFIX="$E2E_TEST_WORK/prefix"
  e2e_end_wineserver
}

# Ends the prefix's server with every process of it, and waits at most 30 s
# for it to be gone, so that nothing of this prefix outlives the call.
e2e_end_wineserver() {
  timeout --kill-after=5 15 "$WINESERVER" -k >/dev/null 2>&1
  timeout --kill-after=5 30 "$WINESERVER" -w >/dev/null 2>&1
}

# Host path of a folder on drive C: of the run's prefix.
e2e_drive_c() { printf '%s/drive_c/%s' "$WINEPREFIX" "$1"; }

# --- Registry --------------------------------------------------------------

# Loads a REGEDIT4 fixture (non-ASCII texts as code page 932 bytes) into the
# run's prefix, in the program's own view of the registry, as its installer
# would have written it: for the 32-bit program the 32-bit regedit writes the
# machine's software keys below WOW6432Node.
e2e_seed_registry() {
  local fixture=$1
  [ -f "$fixture" ] || e2e_fail "missing fixture $fixture"
  local regedit=("$WINE64" regedit)
  [ "$QM_ARCH" = i686 ] && regedit=("$WINE32" 'C:\windows\syswow64\regedit.exe')
  timeout --kill-after=5 60 "${regedit[@]}" /S "$(e2e_wine_path "$fixture")" \
    >>"$E2E_OUT/regedit.log" 2>&1 || e2e_fail "regedit could not load $fixture"
}

# The values of a registry key in the program's view, one "name type data"
# line each, sorted by name; numbers in decimal. Empty when the key does not
# exist (reg's own answer, which begins "reg: " in any language). A query
# that did not run to the end fails the run, saying so: read as "no values",
# it would pass for a key the program never wrote.
e2e_reg_values() {
  local key=$1 name type data view=/reg:64 out rc=0
  [ "$QM_ARCH" = i686 ] && view=/reg:32
  out=$(timeout --kill-after=5 60 "$WINE64" reg query "$key" "$view" 2>>"$E2E_OUT/reg-query.log") || rc=$?
  if [ "$rc" != 0 ]; then
    case $out in reg:*) return 0 ;; esac
    printf '== %s reg query %s %s: exit code %s, output:\n%s\n' "$(date -u +%T.%N)" "$key" "$view" "$rc" \
      "$out" >>"$E2E_OUT/reg-query.log"
    # reg's last lines go into the message: a CI run keeps only what the
    # test printed.
    local said
    said=$(tail -n 8 "$E2E_OUT/reg-query.log" | tr '\n' '|')
    # Which of the prefix's processes were there, for the log: a query that
    # starts while the prefix's own services end may be what failed.
    ps -eo pid,etimes,args 2>/dev/null | grep -iE 'wine|\.exe' | grep -v grep | cut -c1-160 >>"$E2E_OUT/reg-query.log"
    local why="reg query of $key did not run to the end (exit code $rc; see $E2E_OUT/reg-query.log); its last lines: $said"
    # Also on stderr: a caller that takes the values through $(...) keeps
    # e2e_fail's line in what it captured.
    echo "FAIL: ${E2E_TEST:-e2e}: $why" >&2
    e2e_fail "$why"
  fi
  printf '%s\n' "$out" | tr -d '\r' |
    sed -n 's/^    \(.*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1\t\2\t\3/p; s/^    \(.*\)    \(REG_[A-Z_]*\)$/\1\t\2\t/p' |
    while IFS=$'\t' read -r name type data; do
      [ "$type" = REG_DWORD ] && data=$((data))
      printf '%s %s %s\n' "$name" "$type" "$data"
    done | LC_ALL=C sort
}

# Xvfb runs no window manager, and Wine waits up to 2 s for one to answer
# each time it hides a managed window. Unmanaged windows behave as on a
# desktop whose window manager answers at once; call this before starting
# the program when it runs on the private X server.
e2e_unmanaged_windows() {
  local reg="$E2E_TEST_WORK/unmanaged-windows.reg"
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n' >"$reg"
  e2e_seed_registry "$reg"
}
