# The end-to-end tests' library: the sandbox they share with the demo
# (scripts/lib/sandbox.sh: Wine prefix, X server, driver, installation,
# update server) and, here, what only tests do: their checks, which record
# every difference of a state before the test fails, and the set-ups only
# tests need (tests/e2e/lib/). Sourced by tests/e2e/*.sh.

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/lib/sandbox.sh"
source "$E2E_DIR/lib/machine_state.sh"
source "$E2E_DIR/lib/text_calls.sh"
source "$E2E_DIR/lib/squid.sh"
source "$E2E_DIR/lib/kdc.sh"

# Set by a failed expectation; e2e_end_checks then fails the test.
E2E_FAILED=0

e2e_pass() {
  echo "PASS: $E2E_TEST"
  exit 0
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

# The installation folder as e2e_record_before found it; `label` names the
# moment in the report.
e2e_expect_installation_unchanged() {
  local install_dir=$1 label=$2
  e2e_folder_snapshot "$install_dir" >"$E2E_OUT/install-$label.txt"
  e2e_expect_same_listing "$E2E_OUT/install-before.txt" "$E2E_OUT/install-$label.txt" \
    "$E2E_OUT/install-$label.diff" "the installation folder changed ($label)"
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

# Both settings keys as they were when saved as "before".
e2e_expect_settings_unchanged() {
  e2e_save_settings after
  e2e_expect_eq "machine-wide settings" "$(cat "$E2E_OUT/reg-machine-after.txt")" "$(cat "$E2E_OUT/reg-machine-before.txt")"
  e2e_expect_eq "per-user settings" "$(cat "$E2E_OUT/reg-user-after.txt")" "$(cat "$E2E_OUT/reg-user-before.txt")"
}

# After Update: the damaged-package warning, photographed as "damaged".
e2e_expect_damaged_package_box() {
  local box="$E2E_OUT/damaged.box" warning damaged
  e2e_texts warning=kCaptionWarning damaged=kPackageDamaged
  e2e_driver wait-box "$warning" 60000 >"$box" || {
    e2e_screenshot no_warning
    e2e_fail "no \"$warning\" box within 60 s of Update"
  }
  e2e_screenshot damaged
  e2e_expect_eq "text" "$(e2e_kv "$box" text)" "$damaged"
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
