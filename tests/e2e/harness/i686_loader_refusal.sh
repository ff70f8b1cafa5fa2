#!/usr/bin/env bash
# The end-to-end runs of the shipped 32-bit program fail, naming the cause
# and the fix, on a machine that cannot run 32-bit programs, unless
# QM_E2E_ALLOW_I686_SKIP=1 says they may be skipped; a 32-bit Wine that is
# there but broken fails them whatever the setting. The loader that cannot
# run is a real one for the kernel: an ELF program of a machine type no
# kernel runs, which execve refuses with "Exec format error" exactly as a
# kernel without 32-bit emulation refuses /usr/lib/wine/wine.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$(cd "$(dirname "$0")/../../.." && pwd)

# A 32-bit little-endian ELF executable header for machine type 0xBEEF.
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xef\xbe\x01\x00\x00\x00' >"$work/foreign-elf"
head -c 32 /dev/zero >>"$work/foreign-elf"
chmod +x "$work/foreign-elf"
printf '#!/bin/sh\necho "wine: could not load ntdll.so" >&2\nexit 1\n' >"$work/broken-wine"
chmod +x "$work/broken-wine"

failures=0
# Runs the harness's choice of loader with the settings given; prints its
# exit code and output as "code|output".
choose() {
  env "$@" QM_ARCH=i686 bash -c '
    source "$0/scripts/lib/sandbox.sh"
    e2e_find_wine
    e2e_choose_program_loader
    echo "loader=$QM_WINE"' "$root" 2>&1
}
expect() {
  local label=$1 want_code=$2 want_text=$3
  shift 3
  local out code
  out=$(choose "$@")
  code=$?
  if [ "$code" != "$want_code" ] || ! grep -qF -- "$want_text" <<<"$out"; then
    echo "FAIL: $label: exit code $code (want $want_code), output: $out (want it to hold '$want_text')"
    failures=$((failures + 1))
  else
    echo "ok: $label: exit code $code: $out"
  fi
}

expect "cannot run, no setting" 1 "this machine cannot run 32-bit programs" QM_WINE32="$work/foreign-elf"
expect "cannot run, the fix named" 1 "run scripts/setup.sh as root" QM_WINE32="$work/foreign-elf"
expect "cannot run, the setting named" 1 "QM_E2E_ALLOW_I686_SKIP=1" QM_WINE32="$work/foreign-elf"
expect "cannot run, skip allowed" 77 "SKIP: " QM_WINE32="$work/foreign-elf" QM_E2E_ALLOW_I686_SKIP=1
expect "broken Wine, skip allowed" 1 "32-bit Wine does not start" QM_WINE32="$work/broken-wine" \
  QM_E2E_ALLOW_I686_SKIP=1
expect "not installed" 1 "not found" QM_WINE32="$work/missing"
# The machine's own 32-bit Wine, which scripts/setup.sh made runnable.
expect "this machine" 0 "loader=/usr/lib/wine/wine"
[ "$failures" = 0 ]
