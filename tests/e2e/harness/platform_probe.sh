#!/usr/bin/env bash
# The win32 platform layer's file, program and random calls on real files
# under Wine: quillmoor-platform-probe (tools/platform-probe) runs each check
# in a folder this script prepares, three times: the x86_64 build under
# wine64, the shipped i686 build under 32-bit Wine, and the i686 build with
# Wine reporting Windows 98, where the platform takes its 9x paths.
#
# The host makes what only it can make under Wine: hard links (ln) and
# symbolic links (ln -s) stand in for NTFS's hard links, symbolic links and
# junctions. Wine 8 cannot show everything the platform does against them on
# Windows; those checks are listed below with the reason, and must fail
# exactly as listed: a listed check that passes means Wine now shows it and
# belongs with the others. Every other check must pass.
#
# Settings: QM_PROBE_WIN64 and QM_PROBE_WIN32 (the probes of the win64 and
# win32 builds), E2E_PREFIX_CACHE, E2E_WORK, E2E_ARTIFACTS as for the
# end-to-end tests; QM_E2E_ALLOW_I686_SKIP=1 lets a machine that cannot run
# 32-bit programs skip the i686 runs (exit code 77 when nothing else ran).
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
QM_ARCH=x86_64
source "$root/scripts/lib/sandbox.sh"
E2E_TEST=platform_probe
QM_PROBE_WIN64=${QM_PROBE_WIN64:-$root/build/win64/tools/platform-probe/quillmoor-platform-probe.exe}
QM_PROBE_WIN32=${QM_PROBE_WIN32:-$root/build/win32/tools/platform-probe/quillmoor-platform-probe.exe}
work="$E2E_WORK/platform_probe"
out="$E2E_ARTIFACTS/platform_probe"

# What Wine 8 cannot show, by family; each line is a check's text as the
# probe prints it, a tab, and why Wine cannot show it.
NT_NOT_SHOWN="nameKind file-link is link	Wine follows a host symbolic link: it reports no reparse point, so the link looks like what it leads to
nameKind folder-link is link	the same: the link to a folder looks like the folder
nameKind dangling-link is link	the same: a link that leads nowhere looks like nothing
openPlainFile refuses a symbolic link to a file	the same: Wine opens the file the link leads to
openForAppending refuses a symbolic link to a file and leaves it as it was	the same: Wine appends to the file the link leads to
holdFolder refuses a symbolic link to a folder	the same: Wine holds the folder the link leads to
removeName removes a link to a file, not the file	Wine opens the file a host link leads to and deletes that file through the handle: on Windows the link itself is opened and deleted
removeName removes a link to a folder, not the folder nor what it holds	the same: Wine opens the folder the link leads to, which holds a file, so nothing is removed
a private folder allows full control, inherited inside, to the system, the administrators and the user not running as one, nothing inherited from above	Wine keeps no rights on files: it turns the descriptor into the folder's Unix mode and reports rights made up from that mode (the host checks the mode instead)"
W9X_NOT_SHOWN=""

failures=0
passes=0
runs=0
note() { printf '%s\n' "$*"; }
fail() { note "FAIL: $*"; failures=$((failures + 1)); }
pass() { note "ok: $*"; passes=$((passes + 1)); }

cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout --kill-after=5 15 "$WINESERVER" -k >/dev/null 2>&1
  fi
}
trap cleanup EXIT

# The scenario the probe expects (tools/platform-probe/scenario.h).
make_scenario() {
  local folder=$1 probe=$2
  rm -rf "$folder"
  mkdir -p "$folder/target-folder" "$folder/Dur app"
  printf 'link target\n' >"$folder/plain-target.txt"
  printf 'inside\n' >"$folder/target-folder/inside.txt"
  ln -s plain-target.txt "$folder/file-link"
  ln -s plain-target.txt "$folder/file-link-2"
  ln -s target-folder "$folder/folder-link"
  ln -s target-folder "$folder/folder-link-2"
  ln -s dangling-target "$folder/dangling-link"
  printf 'hard pair one\n' >"$folder/hard-a"
  ln "$folder/hard-a" "$folder/hard-b"
  printf 'hard pair two\n' >"$folder/hard-c"
  ln "$folder/hard-c" "$folder/hard-d"
  cp "$probe" "$folder/Dur app/child.exe"
  cp "$probe" "$folder/Dur.exe"
}

# Compares the probe's lines with what Wine can show: every check passes but
# those listed as not shown, which fail.
judge() {
  local label=$1 output=$2 code=$3 not_shown=$4 line what
  declare -A unshown=()
  while IFS=$'\t' read -r what _; do
    [ -n "$what" ] && unshown[$what]=1
  done <<<"$not_shown"
  local seen=0
  while IFS= read -r line; do
    line=${line%$'\r'}
    case $line in
      "ok "*)
        what=${line#ok }
        seen=$((seen + 1))
        if [ -n "${unshown[$what]:-}" ]; then
          fail "$label: Wine now shows '$what': move it out of the list of what Wine cannot show"
        else
          pass "$label: $what"
        fi
        ;;
      "FAIL "*)
        what=${line#FAIL }
        seen=$((seen + 1))
        local name=${what%%: *}
        if [ -n "${unshown[$name]:-}" ]; then
          note "not shown by Wine: $label: $what"
          unset "unshown[$name]"
        else
          fail "$label: $what"
        fi
        ;;
      "n/a "*) note "n/a: $label: ${line#n/a }" ;;
    esac
  done <"$output"
  for what in "${!unshown[@]}"; do
    fail "$label: the probe printed no line for '$what'"
  done
  [ "$seen" -gt 0 ] || fail "$label: the probe printed no check (exit code $code)"
  case $code in
    0 | 1) ;;
    *) fail "$label: the probe ended with exit code $code" ;;
  esac
}

# The folder the probe left for the host. Wine keeps of a descriptor only
# what a Unix mode can say: the rights of Everyone become the mode's bits for
# others (those of the administrators, to which Wine's user belongs, the
# group's). A private folder gives Everyone nothing, where a folder made
# without a descriptor gets 0777 less the umask.
judge_private_mode() {
  local label=$1 folder=$2 mode
  mode=$(stat -c %a "$folder/private-kept" 2>/dev/null) || { fail "$label: no private-kept folder"; return; }
  if [ $((8#$mode & 8#007)) = 0 ]; then
    pass "$label: a private folder gives others nothing in its Unix mode ($mode)"
  else
    fail "$label: a private folder's mode is $mode: others may open it"
  fi
}

# A host process ignores Wine's sharing: it renames a folder a Wine program
# holds. Shown, not judged: it is what Wine is, not what the platform does.
show_host_rename() {
  local label=$1 loader=$2 probe=$3 folder=$4 pid outcome
  mkdir -p "$folder/host-held"
  "$loader" "$probe" --hold "$(e2e_wine_path "$folder/host-held")" >/dev/null 2>&1 &
  pid=$!
  if e2e_wait_for_file "$folder/host-held.holding" 60; then
    if mv "$folder/host-held" "$folder/host-held-moved" 2>/dev/null; then
      outcome="renamed it"
    else
      outcome="could not rename it"
    fi
    note "not shown by Wine: $label: a host process $outcome while a Wine program held it (Wine's sharing binds Wine's programs only)"
  else
    fail "$label: the probe did not hold a folder for the host to try"
  fi
  touch "$folder/host-held.release"
  e2e_wait_pid_gone "$pid" 600 || { kill "$pid" 2>/dev/null; fail "$label: the holding probe did not end"; }
}

# One run: the scenario, the probe under the loader, its lines judged.
run_probe() {
  local label=$1 loader=$2 probe=$3 not_shown=$4 family=$5
  local folder="$work/$label" output="$out/$label.txt" code=0
  [ -f "$probe" ] || { fail "$label: no probe at $probe (build the quillmoor-platform-probe target)"; return; }
  make_scenario "$folder" "$probe"
  (cd "$work" && timeout --kill-after=10 300 "$loader" "$probe" "$(e2e_wine_path "$folder")") >"$output" 2>"$out/$label.stderr" ||
    code=$?
  runs=$((runs + 1))
  note "== $label (exit code $code; $output)"
  grep -q "^family $family\$" <(tr -d '\r' <"$output") || fail "$label: the probe did not run as the $family family: $(head -1 "$output")"
  judge "$label" "$output" "$code" "$not_shown"
  if [ "$family" = nt ]; then
    judge_private_mode "$label" "$folder"
    show_host_rename "$label" "$loader" "$probe" "$folder"
  fi
}

e2e_find_wine
rm -rf "$work" "$out"
mkdir -p "$work" "$out"
e2e_copy_cached_prefix "$work/prefix"
export WINEPREFIX="$work/prefix"

run_probe x86_64 "$WINE64" "$QM_PROBE_WIN64" "$NT_NOT_SHOWN" nt

# The shipped program's build: a machine that cannot run 32-bit programs
# fails here, naming the fix, unless QM_E2E_ALLOW_I686_SKIP=1.
i686_skipped=""
QM_ARCH=i686
if (e2e_choose_program_loader) >"$out/i686-loader.txt" 2>&1; then
  e2e_choose_program_loader
  run_probe i686 "$QM_WINE" "$QM_PROBE_WIN32" "$NT_NOT_SHOWN" nt
  # Wine tells the probe it runs on Windows 98 (what winecfg -v win98 sets).
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="win98"\r\n' >"$work/win98.reg"
  E2E_OUT=$out e2e_seed_registry "$work/win98.reg"
  run_probe i686-win98 "$QM_WINE" "$QM_PROBE_WIN32" "$W9X_NOT_SHOWN" 9x
else
  i686_skipped=$(cat "$out/i686-loader.txt")
  case $i686_skipped in
    SKIP:*) note "$i686_skipped" ;;
    *) fail "$i686_skipped" ;;
  esac
fi

echo "probe: $passes passed, $failures failed"
[ "$failures" = 0 ] || exit 1
[ -n "$i686_skipped" ] && [ "$runs" -lt 2 ] && exit 77
exit 0
