# The program under test: started in the run's prefix, its end awaited, and
# its main window followed from outside while an update runs.

e2e_start_program() {
  # QM_WINEDEBUG: Wine's debug channels for the program alone (a trace of
  # which functions it calls), without the noise of every helper.
  (cd "$E2E_TEST_WORK" && WINEDEBUG=${QM_WINEDEBUG:-$WINEDEBUG} exec "$QM_WINE" "$QM_EXE") \
    >"$E2E_OUT/program.log" 2>&1 &
  QM_PID=$!
  e2e_log "quillmoor.exe started (pid $QM_PID)"
}

# Starts the program and waits for its main window; a window that does not
# come is photographed before the run fails.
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

# --- Following an update ---------------------------------------------------

E2E_WATCH=""

# Follows the main window in the background: every text of its label, its
# visibility and that of the progress window, one line per change, into
# <artifacts>/watch.txt, until the label shows `until` (empty: until the
# window is gone). Returns once the watch has seen the window.
e2e_watch_start() {
  local until=$1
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

# Whether the watch has seen a line, now.
e2e_watch_seen() { grep -q -x -F -- "$1" "$E2E_WATCH"; }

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
