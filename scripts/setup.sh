#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need (Debian, as root).
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 util-linux fontconfig
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  wine wine64 wine32:i386
  xvfb xauth x11-utils imagemagick fonts-ipafont-gothic
  locales
  nginx-light tinyproxy squid iproute2 curl apache2-utils
  # ntlm_auth: the NTLM client of the fake Windows' logon, and of Wine's.
  winbind
  # A Kerberos realm of a test's own, for proxies that sign in with it.
  krb5-kdc krb5-admin-server krb5-user
  haproxy gnuplot-nox faketime logrotate zlib1g-dev
  libssl-dev openssl
  unicode-data
)

# The shipped program is 32-bit: its tests run it under 32-bit Wine, which
# Debian packages for the i386 architecture beside the 64-bit one.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another run may hold the package lock; wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The shipped program is tested under 32-bit Wine, which must start here;
# a kernel without 32-bit emulation gets qemu-i386 to run it.
source "$(dirname "$0")/lib/i386_emulation.sh"
qm_ensure_32bit_wine || {
  echo "setup: 32-bit Wine cannot run on this machine; the shipped program's end-to-end tests would fail" >&2
  exit 1
}

# Wine shows ANSI texts in code page 932 only under a Japanese locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "setup: generating ja_JP.UTF-8"
  sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

# The stock services must not hold port 80, 3128 or 8888 outside the tests'
# namespaces; the tests start their own nginx, tinyproxy, Squid and KDC
# (winbind is not needed: ntlm_auth signs in with the name and password it
# is given).
for svc in nginx tinyproxy squid haproxy winbind krb5-kdc krb5-admin-server; do
  if command -v systemctl >/dev/null 2>&1; then systemctl disable --now "$svc" >/dev/null 2>&1 || true; fi
  service "$svc" stop >/dev/null 2>&1 || true
done
exit 0
