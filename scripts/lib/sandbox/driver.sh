# qmdriver.exe, which works the program's windows from outside as a user
# would, one action per call (tests/e2e/README.md lists its commands), and
# the reading of its key=value output.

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

# Captions of the visible dialog boxes (class #32770), one per line.
e2e_visible_boxes() {
  local list
  list=$(e2e_driver list) || e2e_fail "the driver cannot list windows"
  printf '%s\n' "$list" | awk '
    { split(substr($0, 1, index($0, "=") - 1), k, "."); v = substr($0, index($0, "=") + 1) }
    k[1] == "window" && k[3] == "class" { cls[k[2]] = v }
    k[1] == "window" && k[3] == "caption" && cls[k[2]] == "#32770" { print v }'
}

# Clicks a button as a user would, once it can be clicked: visible and
# enabled in a visible, enabled window with this caption (the driver waits
# up to `timeout` ms, default 10000, and logs what it saw when none came).
e2e_click() {
  local caption=$1 text=$2 timeout=${3:-10000} rc=0
  e2e_driver click "$caption" "$text" "$timeout" >/dev/null || rc=$?
  [ "$rc" = 0 ] ||
    e2e_fail "cannot click \"$text\" in \"$caption\": $(e2e_driver_outcome "$rc") (see $E2E_OUT/driver.log)"
}

# Waits until a button can be clicked, without clicking it.
e2e_wait_button() {
  local caption=$1 text=$2 timeout=${3:-10000} rc=0
  e2e_driver wait-button "$caption" "$text" "$timeout" >/dev/null || rc=$?
  [ "$rc" = 0 ] ||
    e2e_fail "no clickable \"$text\" in \"$caption\" within $((timeout / 1000)) s: $(e2e_driver_outcome "$rc") (see $E2E_OUT/driver.log)"
}

# What a driver call's exit code says: 3 is the driver's own "none found"
# after its wait, 2 its refusal of the arguments; anything else means it did
# not run to the end (Wine could not start it and ended with 1, the outer
# bound killed it), which a test must never read as a missing window.
e2e_driver_outcome() {
  case $1 in
    3) echo "the driver found none" ;;
    2) echo "the driver refused its arguments" ;;
    124 | 137) echo "the driver was killed by the outer bound" ;;
    *) echo "the driver did not run to the end (exit code $1)" ;;
  esac
}
