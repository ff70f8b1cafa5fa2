# Shared helpers of the end-to-end tests: the updater runs under Wine on a
# private X server and is driven from outside, one driver call at a time.
# Sourced by tests/e2e/*.sh; every wait here has a bound, so a test ends even
# when the program hangs, and the exit trap always stops what the test started.
#
# Settings (environment), with their defaults:
#   QM_ARCH           x86_64, or i686 for the shipped 32-bit program, which
#                     runs under 32-bit Wine in the same 64-bit prefix
#   QM_EXE            build/win64/src/quillmoor.exe (i686: build/win32/...)
#   QM_DRIVER         build/win64/tools/e2e-driver/qmdriver.exe
#   QM_RECORDER       build/win64/tools/e2e-driver/qmrecorder.exe
#   E2E_PREFIX_CACHE  build/wine-prefix        (prepared once, then copied)
#   E2E_ARTIFACTS     build/e2e-artifacts      (screenshots and logs per test)
#   E2E_WORK          build/e2e-work           (per-test prefix copies)
#   E2E_KEEP_WORK     1 keeps a test's prefix copy after it passed
#   E2E_HOST_DISPLAY  1 shows the windows on $DISPLAY instead of a private Xvfb
#   QM_PACK           build/native/tools/pack/quillmoor-pack
#   QM_HOLDER         build/win64/tools/e2e-driver/qmholder.exe

set -u -o pipefail

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_DIR="$E2E_ROOT/tests/e2e"
QM_ARCH=${QM_ARCH:-x86_64}
case "$QM_ARCH" in
  x86_64) QM_EXE=${QM_EXE:-$E2E_ROOT/build/win64/src/quillmoor.exe} ;;
  i686) QM_EXE=${QM_EXE:-$E2E_ROOT/build/win32/src/quillmoor.exe} ;;
  *) echo "FAIL: QM_ARCH must be x86_64 or i686, not '$QM_ARCH'"; exit 1 ;;
esac
QM_DRIVER=${QM_DRIVER:-$E2E_ROOT/build/win64/tools/e2e-driver/qmdriver.exe}
QM_RECORDER=${QM_RECORDER:-$E2E_ROOT/build/win64/tools/e2e-driver/qmrecorder.exe}
E2E_PREFIX_CACHE=${E2E_PREFIX_CACHE:-$E2E_ROOT/build/wine-prefix}
E2E_ARTIFACTS=${E2E_ARTIFACTS:-$E2E_ROOT/build/e2e-artifacts}
E2E_WORK=${E2E_WORK:-$E2E_ROOT/build/e2e-work}

# Bumped whenever the prepared prefix must change; a cache with another
# recipe is rebuilt.
E2E_PREFIX_RECIPE=3
E2E_PREFIX_MARKER=.qm-prefix-complete

# The installation folder the fixtures name: C:\durvane.
E2E_INSTALL_SUBDIR=durvane

# Per-test state, set by e2e_begin and the helpers below.
E2E_TEST=""
E2E_OUT=""
E2E_TEST_WORK=""
E2E_XVFB_PID=""
E2E_LOCK_HELD=0
QM_PID=""
QM_EXIT_CODE=""
E2E_FAILED=0

# --- Reporting -------------------------------------------------------------

e2e_log() { printf '[%s] %s\n' "${E2E_TEST:-e2e}" "$*" >&2; }

# Ends the test as failed; the exit trap cleans up.
e2e_fail() {
  E2E_FAILED=1
  echo "FAIL: ${E2E_TEST:-e2e}: $*"
  exit 1
}

e2e_pass() {
  echo "PASS: $E2E_TEST"
  exit 0
}

# Ends the test as skipped (ctest's SKIP_RETURN_CODE), saying why. Only for
# a machine that cannot do what the test needs at all, never for a missing
# install step.
E2E_SKIP_CODE=77
e2e_skip() {
  echo "SKIP: ${E2E_TEST:-e2e}: $*"
  exit "$E2E_SKIP_CODE"
}

# Records a failed expectation and goes on, so one run reports every
# difference of a state; e2e_end_checks then fails the test.
e2e_expect_eq() {
  local what=$1 actual=$2 expected=$3
  if [ "$actual" != "$expected" ]; then
    echo "  expected $what = '$expected', got '$actual'"
    E2E_FAILED=1
  fi
}

e2e_end_checks() {
  [ "$E2E_FAILED" = 0 ] || e2e_fail "$1"
}

# --- Wine and the cached prefix --------------------------------------------

e2e_find_wine() {
  WINE64=$(command -v wine64 || true)
  [ -n "$WINE64" ] || { [ -x /usr/lib/wine/wine64 ] && WINE64=/usr/lib/wine/wine64; }
  WINESERVER=$(command -v wineserver || true)
  [ -n "$WINESERVER" ] || { [ -x /usr/lib/wine/wineserver ] && WINESERVER=/usr/lib/wine/wineserver; }
  [ -n "$WINE64" ] || e2e_fail "wine64 not found (run scripts/setup.sh)"
  [ -n "$WINESERVER" ] || e2e_fail "wineserver not found (run scripts/setup.sh)"
  # The 32-bit loader runs 32-bit programs in the 64-bit prefix, as a 64-bit
  # Windows runs them: they see the registry's 32-bit view.
  WINE32=/usr/lib/wine/wine
  export WINELOADER=$WINE64 WINESERVER
  export WINEARCH=win64 WINEDEBUG=-all
  # Under a Japanese locale Wine's ANSI code page is 932, the program's.
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  # No Mono or Gecko: the prefix set-up must never wait for a download dialog.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# The prefix holds the 32-bit half of Windows only when 32-bit Wine was
# installed as it was made; the stamp tells, so a prefix without it is made anew.
e2e_prefix_stamp() {
  local wine32=absent
  [ -x "$WINE32" ] && wine32=present
  echo "recipe=$E2E_PREFIX_RECIPE wine=$("$WINE64" --version 2>/dev/null) wine32=$wine32"
}

# The loader of the program under test; for the 32-bit program, a check that
# this machine runs 32-bit programs at all. A machine whose kernel cannot
# (no 32-bit support) skips the test and says so; a missing 32-bit Wine is a
# missing install step and fails it.
e2e_choose_program_loader() {
  if [ "$QM_ARCH" = x86_64 ]; then
    QM_WINE=$WINE64
    return 0
  fi
  [ -x "$WINE32" ] || e2e_fail "32-bit Wine ($WINE32) not found (wine32:i386; run scripts/setup.sh)"
  local out rc
  out=$("$WINE32" --version 2>&1)
  rc=$?
  if [ "$rc" = 126 ] || printf '%s' "$out" | grep -qi 'exec format error'; then
    e2e_skip "this machine cannot run 32-bit programs ($WINE32: ${out:-exit code $rc})"
  fi
  [ "$rc" = 0 ] || e2e_fail "32-bit Wine does not start: $out"
  QM_WINE=$WINE32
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

# A run that was killed outright (no exit trap) may have left its Wine
# server and X server behind; stop exactly those, found through the work
# folder of that run.
e2e_stop_leftovers() {
  [ -d "$E2E_TEST_WORK" ] || return 0
  if [ -d "$E2E_TEST_WORK/prefix" ]; then
    WINEPREFIX="$E2E_TEST_WORK/prefix" timeout --kill-after=5 15 "$WINESERVER" -k >/dev/null 2>&1
  fi
  local pid
  pid=$(cat "$E2E_TEST_WORK/xvfb.pid" 2>/dev/null)
  if [ -n "$pid" ] && tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q "^Xvfb .*-displayfd"; then
    kill "$pid" 2>/dev/null
  fi
}

e2e_lock_owner_alive() {
  local owner=$1
  [ -n "$owner" ] && tr '\0' ' ' 2>/dev/null <"/proc/$owner/cmdline" | grep -q -- "$E2E_SCRIPT"
}

# One run of a test at a time, also across separate invocations (ctest's
# RESOURCE_LOCK covers one ctest run only): runs share the test's work and
# artifact folders. The lock is a folder holding the owner's process id; a
# lock whose owner has died is taken over once that run's leftovers are
# stopped. A plain flock would not do: Xvfb and Wine inherit its descriptor
# and would keep it after a killed run.
e2e_claim_test() {
  local lock="$E2E_WORK/$E2E_TEST.lock" owner try
  mkdir -p "$E2E_WORK"
  for try in $(seq 1 400); do
    if mkdir "$lock" 2>/dev/null; then
      echo $$ >"$lock/owner"
      E2E_LOCK_HELD=1
      return 0
    fi
    owner=$(cat "$lock/owner" 2>/dev/null)
    if [ -n "$owner" ] && ! e2e_lock_owner_alive "$owner"; then
      e2e_stop_leftovers
      e2e_lock_owner_alive "$(cat "$lock/owner" 2>/dev/null)" || rm -rf "$lock"
      continue
    fi
    # No owner yet: a run is between its mkdir and its echo, or died there.
    if [ -z "$owner" ] && [ -n "$(find "$lock" -maxdepth 0 -mmin +1 2>/dev/null)" ]; then
      rm -rf "$lock"
      continue
    fi
    [ "$try" = 1 ] && e2e_log "waiting for another run of $E2E_TEST to end"
    sleep 1
  done
  e2e_fail "another run of $E2E_TEST still holds $lock after 400 s"
}

# A fresh copy of the cached prefix for this test: every test starts from
# the same registry, whatever earlier tests wrote.
e2e_fresh_prefix() {
  e2e_stop_leftovers
  rm -rf "$E2E_TEST_WORK"
  mkdir -p "$E2E_TEST_WORK"
  e2e_copy_cached_prefix "$E2E_TEST_WORK/prefix"
  export WINEPREFIX="$E2E_TEST_WORK/prefix"
}

# Host path of a folder on drive C: of the test's prefix.
e2e_drive_c() { printf '%s/drive_c/%s' "$WINEPREFIX" "$1"; }

# --- X server --------------------------------------------------------------

# A private X server on a display number it picks itself (-displayfd), so
# tests never collide with each other or with a desktop.
e2e_start_xvfb() {
  local fdfile="$E2E_TEST_WORK/display"
  : >"$fdfile"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$fdfile" \
    >"$E2E_OUT/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  echo "$E2E_XVFB_PID" >"$E2E_TEST_WORK/xvfb.pid"
  local _
  for _ in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || e2e_fail "Xvfb did not start; see $E2E_OUT/xvfb.log"
    sleep 0.1
  done
  [ -s "$fdfile" ] || e2e_fail "Xvfb did not report a display within 10 s"
  DISPLAY=":$(tr -dc '0-9' <"$fdfile")"
  export DISPLAY
  e2e_log "Xvfb on $DISPLAY"
}

# --- Test life cycle -------------------------------------------------------

# Stops everything the test started: the program, the Wine server with all
# processes of the prefix, and the X server. Runs on every exit.
e2e_cleanup() {
  local rc=$?
  trap - EXIT
  e2e_stop_background
  if [ -n "$QM_PID" ] && kill -0 "$QM_PID" 2>/dev/null; then
    kill "$QM_PID" 2>/dev/null
    e2e_wait_pid_gone "$QM_PID" 50 || kill -9 "$QM_PID" 2>/dev/null
  fi
  # Only the test's own prefix: WINEPREFIX may come from the caller.
  if [ "$E2E_LOCK_HELD" = 1 ] && [ "${WINEPREFIX:-}" = "$E2E_TEST_WORK/prefix" ]; then
    timeout --kill-after=5 15 "$WINESERVER" -k >/dev/null 2>&1
  fi
  if [ -n "$E2E_XVFB_PID" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
    kill "$E2E_XVFB_PID" 2>/dev/null
    e2e_wait_pid_gone "$E2E_XVFB_PID" 50 || kill -9 "$E2E_XVFB_PID" 2>/dev/null
  fi
  # A kept work folder must not name an X server that is gone: its number
  # may belong to another process later.
  [ -n "$E2E_XVFB_PID" ] && rm -f "$E2E_TEST_WORK/xvfb.pid"
  if [ "$E2E_LOCK_HELD" = 1 ]; then
    [ "$rc" = 0 ] && [ "${E2E_KEEP_WORK:-0}" != 1 ] && rm -rf "$E2E_TEST_WORK"
    rm -rf "$E2E_WORK/$E2E_TEST.lock"
  fi
  exit "$rc"
}

# Polls every 0.1 s, at most `tenths` times; true when the process is gone.
e2e_wait_pid_gone() {
  local pid=$1 tenths=$2 _
  for _ in $(seq 1 "$tenths"); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$pid" 2>/dev/null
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

# Starts a test: checks the programs exist (a missing program fails the
# test, it is never skipped), prepares a fresh prefix and an X server, and
# keeps the Wine server up for the whole test.
e2e_begin() {
  # The script's name, and the test's: the same script runs once per program.
  E2E_SCRIPT=$1
  E2E_TEST=$1.$QM_ARCH
  E2E_OUT="$E2E_ARTIFACTS/$E2E_TEST"
  E2E_TEST_WORK="$E2E_WORK/$E2E_TEST"
  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM
  local f
  for f in "$QM_EXE" "$QM_DRIVER" "$QM_RECORDER"; do
    [ -f "$f" ] || e2e_fail "missing $f (build the win64 and win32 presets first)"
  done
  for f in Xvfb import flock; do
    command -v "$f" >/dev/null || e2e_fail "$f not found (run scripts/setup.sh)"
  done
  # Without a Japanese font Wine draws the texts as boxes and the
  # screenshots show nothing readable.
  [ -n "$(fc-list :lang=ja family 2>/dev/null)" ] ||
    e2e_fail "no Japanese font installed (fonts-ipafont-gothic; run scripts/setup.sh)"
  e2e_find_wine
  e2e_choose_program_loader
  e2e_claim_test
  rm -rf "$E2E_OUT"
  mkdir -p "$E2E_OUT"
  e2e_fresh_prefix
  if [ "${E2E_HOST_DISPLAY:-0}" = 1 ]; then
    e2e_log "using the display $DISPLAY"
  else
    e2e_start_xvfb
  fi
  "$WINESERVER" -p >/dev/null 2>&1 || e2e_fail "wineserver did not start"
}

# --- Registry and installation folder --------------------------------------

# Loads a REGEDIT4 fixture (non-ASCII texts as code page 932 bytes) into the
# test's prefix, in the program's own view of the registry, as its installer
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

# Runs the folder's durvane.exe once and checks that it left its mark in this
# prefix, so that "no mark" later really means "not started".
e2e_prove_recorder() {
  local dir=$1 _
  timeout --kill-after=5 60 "$WINE64" "$dir/durvane.exe" probe >/dev/null 2>&1
  for _ in $(seq 1 50); do
    [ -f "$dir/durvane.exe.ran" ] && break
    sleep 0.1
  done
  [ -f "$dir/durvane.exe.ran" ] || e2e_fail "$dir/durvane.exe left no mark when run directly"
  rm -f "$dir/durvane.exe.ran"
}

# Names of the recorder copies that ran, one per line (empty: none ran).
e2e_started_programs() {
  local dir
  dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
  find "$dir" -maxdepth 1 -name '*.ran' -printf '%f\n' 2>/dev/null | sed 's/\.ran$//' | sort
}

# --- The program -----------------------------------------------------------

e2e_start_program() {
  # QM_WINEDEBUG: Wine's debug channels for the program alone (a trace of
  # which functions it calls), without the noise of every helper.
  (cd "$E2E_TEST_WORK" && WINEDEBUG=${QM_WINEDEBUG:-$WINEDEBUG} exec "$QM_WINE" "$QM_EXE") \
    >"$E2E_OUT/program.log" 2>&1 &
  QM_PID=$!
  e2e_log "quillmoor.exe started (pid $QM_PID)"
}

# Starts the program and waits for its main window; a window that does not
# come is photographed before the test fails.
e2e_start_main_window() {
  e2e_start_program
  e2e_driver wait-window "$MAIN_CAPTION" 30000 >/dev/null || {
    e2e_screenshot no_main_window
    e2e_fail "no window \"$MAIN_CAPTION\" within 30 s"
  }
}

# Waits at most `seconds` for the program to end; sets QM_EXIT_CODE.
e2e_wait_program_exit() {
  local seconds=$1
  e2e_wait_pid_gone "$QM_PID" $((seconds * 10)) || return 1
  wait "$QM_PID"
  QM_EXIT_CODE=$?
  QM_PID=""
  return 0
}

# --- Driver ----------------------------------------------------------------

# One driver call; its output goes to stdout. The outer bound covers a driver
# that hangs in spite of its own timeouts.
e2e_driver() {
  timeout --kill-after=5 60 "$WINE64" "$QM_DRIVER" "$@" 2>>"$E2E_OUT/driver.log"
}

# Value of `key` in key=value output.
e2e_kv() {
  local file=$1 key=$2
  sed -n "s/^$(printf '%s' "$key" | sed 's/[.[\*^$/]/\\&/g')=//p" "$file" | head -n 1
}

# Index of the first child in a dump whose class and text match (empty when
# none does).
e2e_child_index() {
  local file=$1 class=$2 text=$3
  awk -v class="$class" -v text="$text" '
    match($0, /^child\.[0-9]+\.class=/) {
      n = substr($0, 7, RLENGTH - 13); cls[n] = substr($0, RLENGTH + 1)
    }
    match($0, /^child\.[0-9]+\.text=/) {
      n = substr($0, 7, RLENGTH - 12); txt[n] = substr($0, RLENGTH + 1)
      if (tolower(cls[n]) == tolower(class) && txt[n] == text) { print n; exit }
    }' "$file"
}

# Index of the first child in a dump at this client position and of this
# class (any class when empty); for controls without text, such as an empty
# label.
e2e_child_at() {
  local file=$1 class=$2 x=$3 y=$4
  awk -v class="$class" -v x="$x" -v y="$y" '
    { split(substr($0, 1, index($0, "=") - 1), k, "."); v = substr($0, index($0, "=") + 1) }
    k[1] == "child" && k[3] == "class" { cls[k[2]] = v }
    k[1] == "child" && k[3] == "x" { cx[k[2]] = v }
    k[1] == "child" && k[3] == "y" {
      if ((class == "" || tolower(cls[k[2]]) == tolower(class)) && cx[k[2]] == x && v == y) {
        print k[2]; exit
      }
    }' "$file"
}

# Checks one control of a dump: its visibility and its rectangle in the
# client area ("x y width height").
e2e_expect_control() {
  local file=$1 name=$2 index=$3 visible=$4 rect=$5
  if [ -z "$index" ]; then
    echo "  expected control $name, not found"
    E2E_FAILED=1
    return
  fi
  local p="child.$index"
  e2e_expect_eq "$name visible" "$(e2e_kv "$file" "$p.visible")" "$visible"
  e2e_expect_eq "$name rect" "$(e2e_kv "$file" "$p.x") $(e2e_kv "$file" "$p.y") $(e2e_kv "$file" "$p.width") $(e2e_kv "$file" "$p.height")" "$rect"
}

# Captions of the visible dialog boxes (class #32770), one per line.
e2e_visible_boxes() {
  local list
  list=$(e2e_driver list) || e2e_fail "the driver cannot list windows"
  printf '%s\n' "$list" | awk '
    { split(substr($0, 1, index($0, "=") - 1), k, "."); v = substr($0, index($0, "=") + 1) }
    k[1] == "window" && k[3] == "class" { cls[k[2]] = v }
    k[1] == "window" && k[3] == "caption" && cls[k[2]] == "#32770" { print v }'
}

# Saves the whole X screen as <artifacts>/<test>/<state>.png.
e2e_screenshot() {
  local state=$1
  timeout --kill-after=5 20 import -display "$DISPLAY" -window root "$E2E_OUT/$state.png" \
    >>"$E2E_OUT/import.log" 2>&1 || e2e_fail "screenshot $state failed"
  e2e_log "screenshot $E2E_OUT/$state.png"
}

# --- Background processes --------------------------------------------------

# What a test starts next to the program (the watch, the holder, nginx);
# e2e_cleanup stops each of them by its process id.
E2E_BACKGROUND_PIDS=()
E2E_SERVER=""

e2e_stop_background() {
  local pid
  for pid in "${E2E_BACKGROUND_PIDS[@]}"; do
    kill -0 "$pid" 2>/dev/null || continue
    kill "$pid" 2>/dev/null
    e2e_wait_pid_gone "$pid" 50 || kill -9 "$pid" 2>/dev/null
  done
  E2E_BACKGROUND_PIDS=()
  # The server's logs stay with the artifacts; its folder goes with the work.
  if [ -n "$E2E_SERVER" ] && [ -d "$E2E_SERVER/logs" ] && [ -n "$E2E_OUT" ]; then
    cp "$E2E_SERVER"/logs/*.log "$E2E_OUT/" 2>/dev/null
  fi
}

# --- Windows without a window manager --------------------------------------

# Xvfb runs no window manager, and Wine waits up to 2 s for one to answer
# each time it hides a managed window. Unmanaged windows behave as on a
# desktop whose window manager answers at once; call this before starting
# the program when it runs on the private X server.
e2e_unmanaged_windows() {
  local reg="$E2E_TEST_WORK/unmanaged-windows.reg"
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n' >"$reg"
  e2e_seed_registry "$reg"
}

# --- Private network -------------------------------------------------------

# The program reaches its update server on port 80 of the host it was built
# for: 127.0.0.1 in the test builds, the maker's host name in the shipped
# one. A test that serves updates runs whole (X server, Wine, nginx) in a
# network namespace of its own: port 80 is free there, and nothing else on
# the machine can answer or be reached. A mount namespace of its own lets it
# name the host in its own /etc/hosts as 127.0.0.1, so the shipped program
# runs exactly as built: Wine resolves names through the host's resolver,
# which reads that file. Call it first, with the script's arguments: the
# script runs again inside the namespaces (same process id, so $$ marks it as
# entered). Needs root, or user namespaces as the fallback.
e2e_enter_private_network() {
  if [ "${E2E_PRIVATE_NETWORK:-}" != "$$" ]; then
    command -v unshare >/dev/null || e2e_fail "unshare not found (util-linux)"
    local how=(--net --mount)
    unshare --net --mount true 2>/dev/null || how=(--user --map-root-user --net --mount)
    E2E_PRIVATE_NETWORK=$$ exec unshare "${how[@]}" -- bash "$0" "$@"
  fi
  ip link set lo up 2>/dev/null || e2e_fail "cannot bring up the loopback interface (iproute2)"
  E2E_UPDATE_HOST=$(e2e_program_update_host)
  [ -n "$E2E_UPDATE_HOST" ] ||
    e2e_fail "cannot tell which host $QM_EXE aims at (no QUILLMOOR_UPDATE_HOST in its build's CMakeCache.txt)"
  e2e_map_update_host "$E2E_UPDATE_HOST"
}

# The update server host the program under test was built for, from its
# build's settings; empty when they cannot be found.
e2e_program_update_host() {
  sed -n 's/^QUILLMOOR_UPDATE_HOST:[A-Z]*=//p' "$(dirname "$QM_EXE")/../CMakeCache.txt" 2>/dev/null |
    head -n 1
}

# Inside the private namespaces: the host name answers as 127.0.0.1 (an
# address needs nothing). The file is bind-mounted over /etc/hosts of this
# mount namespace only.
e2e_map_update_host() {
  local host=$1 hosts
  [[ "$host" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] && return 0
  hosts=$(mktemp) || e2e_fail "cannot make a hosts file"
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost\n127.0.0.1\t%s\n' "$host" >"$hosts"
  chmod 644 "$hosts"
  mount --bind "$hosts" /etc/hosts || { rm -f "$hosts"; e2e_fail "cannot bind-mount a hosts file over /etc/hosts"; }
  rm -f "$hosts"
  [ "$(getent hosts "$host" | awk '{ print $1; exit }')" = 127.0.0.1 ] ||
    e2e_fail "$host does not resolve to 127.0.0.1 inside the private namespace"
}

# --- Update server ---------------------------------------------------------

# The key the test builds require (QUILLMOOR_UPDATE_KEY of the presets), and
# the serial of every release the tests sign.
E2E_SIGNING_KEY=${E2E_SIGNING_KEY:-$E2E_ROOT/tests/keys/private.pem}
E2E_SERIAL=1000
# The fingerprint that key's updaters record beside the serial they accepted.
E2E_SIGNING_FINGERPRINT=$(python3 "$E2E_ROOT/cmake/embed_update_key.py" --fingerprint "$E2E_ROOT/tests/keys/public.pem")

# The version reply of a release signed as a maker signs it, in the form
# conf/reply.conf takes: these latest versions and the packages given (files
# named as the server names them); a group without a package in this test is
# signed over a placeholder that is never served. Sets E2E_REPLY_BYTES.
e2e_sign_release() {
  local legacy=$1 later=$2 out=$3 package
  shift 3
  local legacy_file="$E2E_TEST_WORK/no-package" later_file="$E2E_TEST_WORK/no-package"
  printf 'no package of this group in this test\n' >"$E2E_TEST_WORK/no-package"
  for package in "$@"; do
    case ${package##*/} in
      DW1006.DL) legacy_file=$package ;;
      DW1007B.DL) later_file=$package ;;
    esac
  done
  # The tool records the last serial a key signed beside the key: sign with a
  # copy in this run's folder, so that the record stays out of the sources.
  local key=$E2E_OUT/signing/private.pem
  [ -f "$key" ] || { mkdir -p "$E2E_OUT/signing" && install -m 600 "$E2E_SIGNING_KEY" "$key"; }
  "$QM_PACK" reply --key "$key" --status 0 --legacy "$legacy=$legacy_file" \
    --later "$later=$later_file" --serial "$E2E_SERIAL" --nginx -o "$out" >>"$E2E_OUT/pack.log" 2>&1 ||
    e2e_fail "quillmoor-pack could not sign the release; see $E2E_OUT/pack.log"
  E2E_REPLY_BYTES=$(printf '%b' "$(sed -n 's/^return 200 "\(.*\)";$/\1/p' "$out")" | wc -c)
}

# nginx with the maker's configuration (deploy/nginx, prepared by its
# prepare-prefix.sh) on 127.0.0.1:80, answering the version check with a
# signed release of these latest versions and serving the packages given
# (files named as the server names them: DW1006.DL, DW1007B.DL). It runs in
# the foreground as one process, so the test owns it by its id.
e2e_start_update_server() {
  local legacy=$1 later=$2 package _
  shift 2
  command -v nginx >/dev/null || e2e_fail "nginx not found (run scripts/setup.sh)"
  E2E_SERVER="$E2E_TEST_WORK/server"
  e2e_sign_release "$legacy" "$later" "$E2E_TEST_WORK/reply.conf" "$@"
  # A test may change the signed reply on its way (a sed script).
  if [ -n "${E2E_REPLY_EDIT:-}" ]; then sed -i -e "$E2E_REPLY_EDIT" "$E2E_TEST_WORK/reply.conf"; fi
  sh "$E2E_ROOT/deploy/nginx/prepare-prefix.sh" "$E2E_SERVER" --listen 127.0.0.1:80 \
    --reply "$E2E_TEST_WORK/reply.conf" >"$E2E_OUT/server-prepare.log" 2>&1 ||
    e2e_fail "prepare-prefix.sh failed; see $E2E_OUT/server-prepare.log"
  for package in "$@"; do
    install -m 644 "$package" "$E2E_SERVER/www/download/c007/" || e2e_fail "cannot publish $package"
  done
  # Loopback delivers a package in a blink; a bounded rate keeps the
  # progress window up for about two seconds, so that it can be seen and
  # photographed (nginx lets the first second's share go at once). Everything
  # else is the maker's configuration as shipped.
  if [ $# -gt 0 ]; then
    local largest
    largest=$(stat -c %s "$@" | sort -n | tail -n 1)
    printf '# Added for the end-to-end runs: a download of about two seconds.\nlimit_rate %s;\n' \
      "$((largest / 3 + 1))" >>"$E2E_SERVER/conf/listen.conf"
  fi
  nginx -p "$E2E_SERVER/" -c conf/nginx.conf -e logs/error.log \
    -g 'daemon off; master_process off;' >"$E2E_OUT/nginx-console.log" 2>&1 &
  E2E_BACKGROUND_PIDS+=("$!")
  local nginx_pid=$!
  for _ in $(seq 1 100); do
    (exec 3<>/dev/tcp/127.0.0.1/80) 2>/dev/null && return 0
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  e2e_fail "nginx does not listen on 127.0.0.1:80; see $E2E_OUT/nginx-console.log"
}

# Requests the server has answered, as "request status bytes" lines.
e2e_server_requests() {
  sed -n 's/^[^"]*"\([^"]*\)" \([0-9]*\) \([0-9]*\).*/\1 \2 \3/p' "$E2E_SERVER/logs/access.log" 2>/dev/null
}

# --- Sandbox installation and packages -------------------------------------

QM_PACK=${QM_PACK:-$E2E_ROOT/build/native/tools/pack/quillmoor-pack}
QM_HOLDER=${QM_HOLDER:-$E2E_ROOT/build/win64/tools/e2e-driver/qmholder.exe}
# Sample product files: <samples>/1.00 is an installation of version 1.00,
# <samples>/newer the content of the update.
E2E_SAMPLES="$E2E_ROOT/scripts/demo_content"
# The executables a later system receives besides durvane.exe; irefr.exe is
# installed into help\.
E2E_COMPANIONS=(durupdate.exe durupd_.exe durPre.exe irefr.exe)

# A copy of the recorder stamped with a version: a program file still runs
# with bytes appended after its image, so every version of every executable
# is a file of its own that still records its runs.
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
  local content=$1 system=$2 version=$3 dir name _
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

# Keeps the installation folder as it was before the update (a copy in
# $E2E_TEST_WORK/before, a listing in install-before.txt) and sets temp_dir.
e2e_record_before() {
  local install_dir=$1
  cp -a "$install_dir" "$E2E_TEST_WORK/before"
  e2e_folder_snapshot "$install_dir" >"$E2E_OUT/install-before.txt"
  temp_dir=$(e2e_temp_dir)
  [ -d "$temp_dir" ] || e2e_fail "TEMP folder $temp_dir does not exist"
}

# The installation folder as e2e_record_before found it; `label` names the
# moment in the report.
e2e_expect_installation_unchanged() {
  local install_dir=$1 label=$2
  e2e_folder_snapshot "$install_dir" >"$E2E_OUT/install-$label.txt"
  e2e_expect_same_listing "$E2E_OUT/install-before.txt" "$E2E_OUT/install-$label.txt" \
    "$E2E_OUT/install-$label.diff" "the installation folder changed ($label)"
}

# Two folder listings that must be equal; their difference goes to diff_file
# and into the report.
e2e_expect_same_listing() {
  local expected=$1 actual=$2 diff_file=$3 what=$4
  diff -u "$expected" "$actual" >"$diff_file" || {
    echo "  $what:"
    sed 's/^/    /' "$diff_file"
    E2E_FAILED=1
  }
}

# The two settings keys an update writes, kept as reg-{machine,user}-<label>.txt.
e2e_save_settings() {
  local label=$1
  e2e_reg_values 'HKLM\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-machine-$label.txt"
  e2e_reg_values 'HKCU\Software\Hobrin\Durvane v1.0' >"$E2E_OUT/reg-user-$label.txt"
}

# Both settings keys as they were when saved as "before".
e2e_expect_settings_unchanged() {
  e2e_save_settings after
  e2e_expect_eq "machine-wide settings" "$(cat "$E2E_OUT/reg-machine-after.txt")" "$(cat "$E2E_OUT/reg-machine-before.txt")"
  e2e_expect_eq "per-user settings" "$(cat "$E2E_OUT/reg-user-after.txt")" "$(cat "$E2E_OUT/reg-user-before.txt")"
}

# After Update: the damaged-package warning, photographed as "damaged".
e2e_expect_damaged_package_box() {
  local box="$E2E_OUT/damaged.box"
  e2e_driver wait-box "警告" 60000 >"$box" || {
    e2e_screenshot no_warning
    e2e_fail "no \"警告\" box within 60 s of Update"
  }
  e2e_screenshot damaged
  e2e_expect_eq "text" "$(e2e_kv "$box" text)" "更新ファイルが破損しています。[終了]"
}

# The update of `version` for a legacy or later system: the release folder
# ($E2E_TEST_WORK/release) from the newer sample content, its package built
# by quillmoor-pack under the server's name, and nginx serving it with the
# latest versions 1.10 (legacy) and 2.10 (later).
e2e_serve_update() {
  local system=$1 version=$2 package=DW1006.DL
  [ "$system" = later ] && package=DW1007B.DL
  e2e_release_folder "$E2E_SAMPLES/newer" "$system" "$version" "$E2E_TEST_WORK/release"
  e2e_build_package "$system" "$E2E_TEST_WORK/release" "$E2E_TEST_WORK/$package"
  e2e_start_update_server 1.10 2.10 "$E2E_TEST_WORK/$package"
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

# Checks the installation folder against the one expected from the folder
# before the update and the release folder of the package (listings and
# their difference in the artifacts).
e2e_expect_installation() {
  local before=$1 release=$2 system=$3 install_dir=$4
  e2e_expected_installation "$before" "$release" "$system" "$E2E_TEST_WORK/expected"
  e2e_folder_snapshot "$E2E_TEST_WORK/expected" >"$E2E_OUT/install-expected.txt"
  e2e_folder_snapshot "$install_dir" >"$E2E_OUT/install-after.txt"
  e2e_expect_same_listing "$E2E_OUT/install-expected.txt" "$E2E_OUT/install-after.txt" "$E2E_OUT/install.diff" \
    "installation folder differs from the expected one"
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

# Host path of the TEMP folder the program sees.
e2e_temp_dir() {
  local windows
  windows=$(timeout --kill-after=5 60 "$WINE64" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
  [ -n "$windows" ] || e2e_fail "cannot read TEMP in the prefix"
  timeout --kill-after=5 60 "$WINE64" winepath -u "$windows" 2>/dev/null | tr -d '\r'
}

# The values of a registry key in the program's view, one "name type data"
# line each, sorted by name; numbers in decimal. Empty when the key does not
# exist.
e2e_reg_values() {
  local key=$1 name type data view=/reg:64
  [ "$QM_ARCH" = i686 ] && view=/reg:32
  timeout --kill-after=5 60 "$WINE64" reg query "$key" "$view" 2>/dev/null | tr -d '\r' |
    sed -n 's/^    \(.*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1\t\2\t\3/p; s/^    \(.*\)    \(REG_[A-Z_]*\)$/\1\t\2\t/p' |
    while IFS=$'\t' read -r name type data; do
      [ "$type" = REG_DWORD ] && data=$((data))
      printf '%s %s %s\n' "$name" "$type" "$data"
    done | LC_ALL=C sort
}

# The cache size an update writes when the product has none: larger when the
# maker's key lies below WOW6432Node. The 32-bit program on this 64-bit
# system finds its key there (its view of the machine's software keys is
# that node), the 64-bit program does not.
e2e_expected_cache_size() {
  if [ "$QM_ARCH" = i686 ]; then echo 80000000; else echo 50000000; fi
}

# --- Which text functions the program calls --------------------------------

# The text calls of windows and files, each of which has an ANSI form (A) and
# a wide form (W). Wine's kernel32 hands most file functions on to
# kernelbase, so both are named.
E2E_TEXT_CALLS=(user32.CreateWindowEx user32.SetWindowText user32.DrawText
  '(kernel32|kernelbase).CreateFile' '(kernel32|kernelbase).MoveFile')

# Has Wine trace, for the program alone, every call of those functions in
# both forms (its relay trace, into program.log). Wine leaves kernel32 and
# kernelbase out of the trace unless its list of exclusions says otherwise.
# Call before the program starts.
e2e_trace_text_calls() {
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

# --- Following an update ---------------------------------------------------

MAIN_CAPTION="Hobrin Quillmoor"
PROGRESS_CAPTION="Now loading"
E2E_WATCH=""

# Follows the main window in the background: every text of its label, its
# visibility and that of the progress window, one line per change, into
# <artifacts>/watch.txt, until the label shows `until` (empty: until the
# window is gone). Returns once the watch has seen the window.
e2e_watch_start() {
  local until=$1 _
  E2E_WATCH="$E2E_OUT/watch.txt"
  : >"$E2E_WATCH"
  timeout --kill-after=5 600 "$WINE64" "$QM_DRIVER" watch "$MAIN_CAPTION" 24 63 540000 "$until" \
    "$PROGRESS_CAPTION" >"$E2E_WATCH" 2>>"$E2E_OUT/driver.log" &
  E2E_BACKGROUND_PIDS+=("$!")
  e2e_watch_wait "text=" 30 prefix || e2e_fail "the watch did not find the main window's label"
}

# Waits at most `seconds` for a line of the watch (`prefix`: a line that
# starts with it).
e2e_watch_wait() {
  local line=$1 seconds=$2 how=${3:-x} _
  for _ in $(seq 1 $((seconds * 20))); do
    if [ "$how" = prefix ]; then
      grep -q -F -- "$line" "$E2E_WATCH" && return 0
    else
      grep -q -x -F -- "$line" "$E2E_WATCH" && return 0
    fi
    sleep 0.05
  done
  return 1
}

# The label's texts in the order they were shown, one per line.
e2e_watch_texts() { sed -n 's/^text=//p' "$E2E_WATCH"; }

# When a line of the watch was first seen, in milliseconds since the watch
# began (empty when it was not seen).
e2e_watch_ms() {
  awk -v line="$1" '/^ms=/ { ms = substr($0, 4) } $0 == line { print ms; exit }' "$E2E_WATCH"
}

# Whether the main window was visible (1) or hidden (0) when a line of the
# watch was first seen.
e2e_watch_visible_at() {
  awk -v line="$1" '/^visible=/ { v = substr($0, 9) } $0 == line { print v; exit }' "$E2E_WATCH"
}

# Checks that `later` was seen at least `ms` milliseconds after `earlier`:
# the program's own pauses lie between them. Only a lower bound, which a slow
# machine cannot break; the watch may see the first line late by a poll or a
# moment without the processor, so 500 ms of that bound are forgiven.
e2e_expect_pause() {
  local earlier=$1 later=$2 ms=$3 from to
  from=$(e2e_watch_ms "$earlier")
  to=$(e2e_watch_ms "$later")
  if [ -z "$from" ] || [ -z "$to" ] || [ $((to - from)) -lt $((ms - 500)) ]; then
    echo "  expected at least $ms ms from \"$earlier\" (${from:-never}) to \"$later\" (${to:-never})"
    E2E_FAILED=1
  fi
}
