#!/usr/bin/env bash
# The demo: a real update of a sample Durvane 1.00 installation, in a real
# window, against a real server.
#
#   scripts/demo.sh [--later]        (usually through ./run demo)
#
# It creates a sandbox (scripts/lib/sandbox.sh: a Wine prefix with the
# product's registry values and C:\durvane holding the files of version
# 1.00), builds the newer package with quillmoor-pack from
# scripts/demo_content/newer, serves it with the maker's nginx configuration
# on 127.0.0.1:80 inside a private network namespace, and starts the shipped
# quillmoor.exe. With a usable $DISPLAY the window opens there and you click
# Update yourself (the demo waits up to DEMO_WAIT_SECONDS, default 600);
# without one it runs on a private Xvfb and the demo clicks for you. At the
# end it prints what changed and checks it (scripts/lib/demo_report.sh): the
# exit code is 0 only when the new version is recorded and every file of the
# package is installed.
#
# --later shows the update of a later Windows (version 2.10, hand-off to
# durupdate.exe) instead of Windows XP (version 1.10, Launch offered).
#
# The program is the shipped one: the i686 build, as built for the maker's
# host, under 32-bit Wine (the sandbox names that host as 127.0.0.1).
# QM_ARCH=x86_64 runs the x86_64 build instead.
#
# Environment: DISPLAY; DEMO_HEADLESS=1 ignores DISPLAY; DEMO_WAIT_SECONDS;
# QM_ARCH; DEMO_ARTIFACTS (screenshots and logs go to
# $DEMO_ARTIFACTS/demo.<arch>, default build/demo.i686) and DEMO_WORK (the
# sandbox, default build/demo-work).
root=$(cd "$(dirname "$0")/.." && pwd)
export QM_ARCH=${QM_ARCH:-i686}
export E2E_ARTIFACTS=${DEMO_ARTIFACTS:-$root/build}
export E2E_WORK=${DEMO_WORK:-$root/build/demo-work}
# The sandbox stays after the demo, to be looked at; the next run replaces it.
export E2E_KEEP_WORK=1
source "$root/scripts/lib/sandbox.sh"
source "$root/scripts/lib/demo_report.sh"
e2e_enter_private_network "$@"

system=legacy
case "${1:-}" in
  "") ;;
  --later) system=later ;;
  *) echo "usage: scripts/demo.sh [--later]" >&2; exit 2 ;;
esac
if [ "$system" = legacy ]; then
  windows="Microsoft Windows XP" latest=1.10 package=DW1006.DL
else
  windows="Windows 10 Pro" latest=2.10 package=DW1007B.DL
fi
e2e_texts UPDATE=kUpdateCaption LAUNCH=kLaunchCaption CLOSE=kCloseCaption PLEASE_WAIT=kPleaseWait \
  PREPARING=kPreparing INSTALLING=kUpdating FINISHED=kFinished

# The user's display, when there is one the sandbox can reach: the demo runs
# in its own network namespace, so a display reached over TCP (ssh -X) is
# out of reach there, while a local one (its socket under /tmp/.X11-unix) is.
E2E_HOST_DISPLAY=0
if [ "${DEMO_HEADLESS:-0}" != 1 ] && [ -n "${DISPLAY:-}" ]; then
  if timeout 10 xdpyinfo >/dev/null 2>&1; then
    E2E_HOST_DISPLAY=1
  else
    say "demo: the display $DISPLAY cannot be reached from the demo's private network; using Xvfb"
  fi
fi
[ "$E2E_HOST_DISPLAY" = 1 ] || unset DISPLAY
export E2E_HOST_DISPLAY

e2e_begin demo
work="$E2E_TEST_WORK"
shots=()

# A picture of one window (by its caption) or, on the private X server, of
# the whole screen when the window is not found. On the user's own display
# the demo never photographs anything but the program's windows.
demo_shot() {
  local name=$1 caption=$2 id
  id=$(timeout 10 xwininfo -root -tree 2>/dev/null |
    awk -v name=" \"$caption\": " 'index($0, name) { print $1; exit }')
  if [ -n "$id" ] &&
    timeout --kill-after=5 20 import -display "$DISPLAY" -window "$id" "$E2E_OUT/$name.png" \
      >>"$E2E_OUT/import.log" 2>&1; then
    shots+=("$name.png")
  elif [ "$E2E_HOST_DISPLAY" = 0 ]; then
    e2e_screenshot "$name"
    shots+=("$name.png")
  fi
}

# --- The sandbox -----------------------------------------------------------

say "demo: preparing the sandbox ($([ "$E2E_HOST_DISPLAY" = 1 ] && echo "display $DISPLAY" || echo "private Xvfb"), $windows)"
e2e_install_product "$E2E_SAMPLES/1.00" "$system" 1.00
install_dir=$(e2e_drive_c "$E2E_INSTALL_SUBDIR")
e2e_seed_registry "$E2E_SAMPLES/durvane-1.00.reg"
# The kind of system the updater finds: the product name of Windows NT, and
# none in the key where the 9x family keeps it.
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"ProductName"="%s"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"ProductName"=-\r\n' \
  "$windows" >"$work/system.reg"
e2e_seed_registry "$work/system.reg"
[ "$E2E_HOST_DISPLAY" = 1 ] || e2e_unmanaged_windows
cp -a "$install_dir" "$work/before"
keys=('HKLM\Software\Hobrin\Durvane v1.0' 'HKCU\Software\Hobrin\Durvane v1.0'
  'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Durvane v1.0')
for i in 0 1 2; do e2e_reg_values "${keys[$i]}" >"$work/reg-before-$i.txt"; done
version_before=$(sed -n 's/^Version REG_SZ //p' "$work/reg-before-0.txt")

say "demo: building $package ($latest) with quillmoor-pack, signing the release with the demo's key"
say "      ($E2E_SIGNING_FINGERPRINT, which the updater carries),"
say "      and serving it with nginx on 127.0.0.1:80"
e2e_release_folder "$E2E_SAMPLES/newer" "$system" "$latest" "$work/release"
e2e_build_package "$system" "$work/release" "$work/$package"
e2e_start_update_server 1.10 2.10 "$work/$package"

# --- The update ------------------------------------------------------------

e2e_start_main_window
demo_shot 1-ready "$MAIN_CAPTION"
e2e_watch_start ""

if [ "$E2E_HOST_DISPLAY" = 1 ]; then
  wait_seconds=${DEMO_WAIT_SECONDS:-600}
  say "demo: the updater's window is open on $DISPLAY. Click 「$UPDATE」; when it is done, click 「$LAUNCH」 or 「$CLOSE」."
  say "demo: waiting up to $wait_seconds s for the updater to end"
else
  wait_seconds=180
  say "demo: clicking 「$UPDATE」"
  e2e_click "$MAIN_CAPTION" "$UPDATE"
fi

# Follows the update to its end: a picture of each state as it shows, and,
# without a display, the user's part: any message box answered with OK, and
# Launch once the update has finished.
taken=" "
take_once() {  # key picture caption
  [[ $taken == *" $1 "* ]] && return 1
  taken+="$1 "
  demo_shot "$2" "$3"
}
boxes=0
last_box_check=0
deadline=$((SECONDS + wait_seconds))
while kill -0 "$QM_PID" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the updater still runs after $wait_seconds s"
  e2e_watch_seen "shown=$PROGRESS_CAPTION" && take_once progress 2-progress "$PROGRESS_CAPTION"
  if [ "$system" = legacy ]; then
    e2e_watch_seen "text=$INSTALLING" && take_once installing 3-installing "$MAIN_CAPTION"
  else
    # On a later system the window hides after this text and then closes.
    e2e_watch_seen "text=$PREPARING" && take_once preparing 3-preparing "$MAIN_CAPTION"
  fi
  if e2e_watch_seen "text=$FINISHED" && [[ $taken != *" finished "* ]]; then
    # Launch and Close appear just after the final text.
    e2e_wait_button "$MAIN_CAPTION" "$LAUNCH"
    take_once finished 4-finished "$MAIN_CAPTION"
    if [ "$E2E_HOST_DISPLAY" = 0 ]; then
      say "demo: clicking 「$LAUNCH」"
      e2e_click "$MAIN_CAPTION" "$LAUNCH"
    fi
  fi
  # A message box is answered as a user would, with its only button; the
  # list of windows is read every two seconds, as it costs a Wine process.
  if [ "$E2E_HOST_DISPLAY" = 0 ] && [ $((SECONDS - last_box_check)) -ge 2 ]; then
    last_box_check=$SECONDS
    while IFS= read -r caption; do
      [ -n "$caption" ] || continue
      boxes=$((boxes + 1))
      e2e_driver wait-box "$caption" 0 >"$E2E_OUT/box-$boxes.txt"
      say "demo: message box 「$caption」: $(e2e_kv "$E2E_OUT/box-$boxes.txt" text); pressing OK"
      demo_shot "box-$boxes" "$caption"
      e2e_driver press-box "$caption" >/dev/null
      # A box before the installation began (the version check's answer)
      # leaves the window with Update and Close: the user closes it.
      if ! e2e_watch_seen "text=$PLEASE_WAIT"; then
        e2e_driver click "$MAIN_CAPTION" "$CLOSE" 2000 >/dev/null 2>&1
      fi
    done < <(e2e_visible_boxes 2>/dev/null)
  fi
  sleep 0.2
done
e2e_wait_program_exit 10 || e2e_fail "the updater did not end"
# The program the updater started as it ended writes its mark once it runs,
# which may be after the updater has gone.
e2e_wait_for_file "$install_dir/$(demo_expected_run | sed 's/^C:\\durvane\\//; s/ .*//').ran" 10

demo_report
