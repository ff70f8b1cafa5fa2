# The X server the program's windows open on, and pictures of it.

# A private X server on a display number it picks itself (-displayfd), so
# runs never collide with each other or with a desktop.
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

# Saves the whole X screen as <artifacts>/<run>/<state>.png.
e2e_screenshot() {
  local state=$1
  timeout --kill-after=5 20 import -display "$DISPLAY" -window root "$E2E_OUT/$state.png" \
    >>"$E2E_OUT/import.log" 2>&1 || e2e_fail "screenshot $state failed"
  e2e_log "screenshot $E2E_OUT/$state.png"
}
