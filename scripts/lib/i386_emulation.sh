# 32-bit Wine on a machine whose kernel runs no 32-bit programs.
#
# The shipped program is 32-bit, and its end-to-end tests run it under
# Debian's 32-bit Wine. Some virtual machines boot their kernel with 32-bit
# emulation switched off ("32-bit emulation disabled" in the kernel log);
# there every i386 ELF program, /usr/lib/wine/wine among them, ends with
# "Exec format error", and nothing inside the machine can switch it on.
# What can: the kernel hands i386 programs to qemu's user-mode emulator
# through binfmt_misc. Wine starts its 32-bit processes by executing its own
# 32-bit loader, so a wrapper around the first one would not do: the
# registration has to be the kernel's.
#
# Sourced by scripts/setup.sh (as root). A machine that runs 32-bit programs
# by itself is left untouched. Everything done here is undone by:
#   echo -1 >/proc/sys/fs/binfmt_misc/qemu-i386
#   apt-get remove qemu-user
#   rm /etc/apt/sources.list.d/quillmoor-backports.sources && apt-get update

QM_WINE32=/usr/lib/wine/wine
QM_QEMU_I386=/usr/bin/qemu-i386
QM_BINFMT=/proc/sys/fs/binfmt_misc
QM_BACKPORTS_SOURCES=/etc/apt/sources.list.d/quillmoor-backports.sources
# The first qemu able to start Wine in a second or two; bookworm's own 7.2
# takes 80 to 100 s for each start of a Wine process.
QM_QEMU_MINIMUM=8

qm_wine32_runs() { "$QM_WINE32" --version >/dev/null 2>&1; }

# The major version of an installed or candidate package version
# ("1:10.0.2+ds-2~bpo12+1" gives 10); 0 when there is none.
qm_major_version() {
  local version=${1#*:}
  version=${version%%.*}
  case $version in '' | *[!0-9]*) echo 0 ;; *) echo "$version" ;; esac
}

qm_installed_qemu_major() {
  qm_major_version "$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null)"
}

# qemu-user of version QM_QEMU_MINIMUM or later: from the release's own
# suites where they have it, else from its backports suite, added with
# Debian's archive keyring.
qm_install_qemu_user() {
  [ "$(qm_installed_qemu_major)" -ge "$QM_QEMU_MINIMUM" ] && return 0
  export DEBIAN_FRONTEND=noninteractive
  local candidate codename
  candidate=$(apt-cache policy qemu-user 2>/dev/null | sed -n 's/^ *Candidate: //p')
  if [ "$(qm_major_version "$candidate")" -ge "$QM_QEMU_MINIMUM" ]; then
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends qemu-user >/dev/null
  else
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { echo "setup: cannot tell this Debian release's name" >&2; return 1; }
    echo "setup: adding ${codename}-backports for qemu-user"
    cat >"$QM_BACKPORTS_SOURCES" <<EOF
# Added by Quillmoor's scripts/setup.sh for qemu-user, which runs 32-bit Wine
# on a kernel without 32-bit emulation; see scripts/lib/i386_emulation.sh.
Types: deb
URIs: http://deb.debian.org/debian
Suites: ${codename}-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends -t "${codename}-backports" \
      qemu-user >/dev/null
  fi
  [ "$(qm_installed_qemu_major)" -ge "$QM_QEMU_MINIMUM" ] || {
    echo "setup: qemu-user $QM_QEMU_MINIMUM or later could not be installed" >&2
    return 1
  }
}

# Hands i386 ELF executables (e_machine 3, executables and shared objects)
# to qemu-i386. The F flag opens the interpreter at registration, so that it
# is found from inside other mount namespaces (the tests' private networks)
# too. A registration lost at boot, or one naming another interpreter, is
# made again.
qm_register_qemu_i386() {
  if [ ! -w "$QM_BINFMT/register" ]; then
    mount -t binfmt_misc binfmt_misc "$QM_BINFMT" || {
      echo "setup: cannot mount binfmt_misc on $QM_BINFMT" >&2
      return 1
    }
  fi
  echo 1 >"$QM_BINFMT/status"
  local entry="$QM_BINFMT/qemu-i386"
  if [ -e "$entry" ]; then
    if grep -qx "interpreter $QM_QEMU_I386" "$entry" && grep -qx 'flags: F' "$entry"; then
      echo 1 >"$entry"
      return 0
    fi
    echo -1 >"$entry"
  fi
  echo "setup: registering $QM_QEMU_I386 for 32-bit programs in binfmt_misc"
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$QM_QEMU_I386"':F' \
    >"$QM_BINFMT/register"
}

# 32-bit Wine must start when this returns true; false, with the reason on
# stderr, when it cannot be made to.
qm_ensure_32bit_wine() {
  qm_wine32_runs && return 0
  [ -x "$QM_WINE32" ] || { echo "setup: $QM_WINE32 is missing (wine32:i386)" >&2; return 1; }
  echo "setup: this kernel runs no 32-bit programs; running them through qemu-i386"
  qm_install_qemu_user && qm_register_qemu_i386 || return 1
  local out
  out=$("$QM_WINE32" --version 2>&1) || {
    echo "setup: 32-bit Wine still does not start through $QM_QEMU_I386: $out" >&2
    return 1
  }
  echo "setup: 32-bit Wine runs: $out (through $("$QM_QEMU_I386" --version | head -1))"
}
