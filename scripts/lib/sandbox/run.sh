# One run in the sandbox: its name, its folders, its lock, and the exit trap
# that stops everything it started.

# Per-run state, set by e2e_begin and the helpers.
E2E_TEST=""
E2E_OUT=""
E2E_TEST_WORK=""
E2E_XVFB_PID=""
E2E_LOCK_HELD=0
QM_PID=""
QM_EXIT_CODE=""
# What a run starts next to the program (the watch, the holder, a proxy);
# e2e_cleanup stops each of them by its process id. nginx is stopped
# through its own helper.
E2E_BACKGROUND_PIDS=()

# --- Reporting -------------------------------------------------------------

e2e_log() { printf '[%s] %s\n' "${E2E_TEST:-e2e}" "$*" >&2; }

# Ends the run as failed; the exit trap cleans up.
e2e_fail() {
  echo "FAIL: ${E2E_TEST:-e2e}: $*"
  exit 1
}

# Ends the run as skipped (ctest's SKIP_RETURN_CODE), saying why. Only for
# a machine that cannot do what the run needs at all, never for a missing
# install step.
E2E_SKIP_CODE=77
e2e_skip() {
  echo "SKIP: ${E2E_TEST:-e2e}: $*"
  exit "$E2E_SKIP_CODE"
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

# Waits at most `seconds` for a file to appear; true when it is there.
e2e_wait_for_file() {
  local file=$1 seconds=$2 _
  for _ in $(seq 1 $((seconds * 10))); do
    [ -e "$file" ] && return 0
    sleep 0.1
  done
  [ -e "$file" ]
}

# TERM, and KILL when it has not ended 5 s later.
e2e_stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null
  e2e_wait_pid_gone "$pid" 50 || kill -9 "$pid" 2>/dev/null
}

# --- One run at a time -----------------------------------------------------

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

# One run of a test (or of the demo) at a time, also across separate
# invocations (ctest's RESOURCE_LOCK covers one ctest run only): runs share
# the work and artifact folders. The lock is a folder holding the owner's
# process id; a lock whose owner has died is taken over once that run's
# leftovers are stopped. A plain flock would not do: Xvfb and Wine inherit
# its descriptor and would keep it after a killed run.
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

# --- Begin and end ---------------------------------------------------------

# Starts a run: checks the programs exist (a missing program fails the run,
# it is never skipped), prepares a fresh prefix and an X server, and keeps
# the Wine server up for the whole run. `name` names the run's folders.
e2e_begin() {
  # The script's name, and the run's: the same script runs once per program.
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

e2e_stop_background() {
  local pid
  for pid in "${E2E_BACKGROUND_PIDS[@]}"; do e2e_stop_pid "$pid"; done
  E2E_BACKGROUND_PIDS=()
  e2e_stop_update_server
}

# Stops everything the run started: what runs beside the program, the
# program, the Wine server with all processes of the prefix, and the X
# server. Runs on every exit.
e2e_cleanup() {
  local rc=$?
  trap - EXIT
  e2e_stop_background
  [ -n "$QM_PID" ] && e2e_stop_pid "$QM_PID"
  # Only the run's own prefix: WINEPREFIX may come from the caller.
  if [ "$E2E_LOCK_HELD" = 1 ] && [ "${WINEPREFIX:-}" = "$E2E_TEST_WORK/prefix" ]; then
    e2e_end_wineserver
  fi
  [ -n "$E2E_XVFB_PID" ] && e2e_stop_pid "$E2E_XVFB_PID"
  # A kept work folder must not name an X server that is gone: its number
  # may belong to another process later.
  [ -n "$E2E_XVFB_PID" ] && rm -f "$E2E_TEST_WORK/xvfb.pid"
  if [ "$E2E_LOCK_HELD" = 1 ]; then
    [ "$rc" = 0 ] && [ "${E2E_KEEP_WORK:-0}" != 1 ] && rm -rf "$E2E_TEST_WORK"
    rm -rf "$E2E_WORK/$E2E_TEST.lock"
  fi
  exit "$rc"
}
