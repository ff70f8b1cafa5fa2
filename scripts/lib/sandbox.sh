# The sandbox in which the end-to-end tests and the demo run the updater:
# a Wine prefix of its own, a private X server, the driver that works the
# windows from outside, an installation of the product, and the update
# server. Sourced by tests/e2e/lib.sh (which adds the tests' assertions) and
# by scripts/demo.sh. Every wait here has a bound, so a run ends even when
# the program hangs, and the exit trap stops whatever the run started.
#
# Settings (environment), with their defaults:
#   QM_ARCH           x86_64, or i686 for the shipped 32-bit program, which
#                     runs under 32-bit Wine in the same 64-bit prefix
#   QM_EXE            build/win64/src/quillmoor.exe (i686: build/win32/...)
#   QM_DRIVER         build/win64/tools/e2e-driver/qmdriver.exe
#   QM_RECORDER       build/win64/tools/e2e-driver/qmrecorder.exe
#   QM_HOLDER         build/win64/tools/e2e-driver/qmholder.exe
#   QM_PACK           build/native/tools/pack/quillmoor-pack
#   E2E_PREFIX_CACHE  build/wine-prefix        (prepared once, then copied)
#   E2E_ARTIFACTS     build/e2e-artifacts      (screenshots and logs per run)
#   E2E_WORK          build/e2e-work           (per-run prefix copies)
#   E2E_KEEP_WORK     1 keeps a run's prefix copy after it passed
#   E2E_HOST_DISPLAY  1 shows the windows on $DISPLAY instead of a private Xvfb
#   E2E_FULL_SPEED_DOWNLOAD  1 serves packages at loopback speed, without the
#                     rate that keeps the progress window up for photographs

set -u -o pipefail

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_DIR="$E2E_ROOT/tests/e2e"
QM_ARCH=${QM_ARCH:-x86_64}
case "$QM_ARCH" in
  x86_64) QM_EXE=${QM_EXE:-$E2E_ROOT/build/win64/src/quillmoor.exe} ;;
  i686) QM_EXE=${QM_EXE:-$E2E_ROOT/build/win32/src/quillmoor.exe} ;;
  *) echo "FAIL: QM_ARCH must be x86_64 or i686, not '$QM_ARCH'"; exit 1 ;;
esac
QM_DRIVER=${QM_DRIVER:-$E2E_ROOT/build/win64/tools/e2e-driver/qmdriver.exe}
QM_RECORDER=${QM_RECORDER:-$E2E_ROOT/build/win64/tools/e2e-driver/qmrecorder.exe}
QM_HOLDER=${QM_HOLDER:-$E2E_ROOT/build/win64/tools/e2e-driver/qmholder.exe}
QM_PACK=${QM_PACK:-$E2E_ROOT/build/native/tools/pack/quillmoor-pack}
E2E_PREFIX_CACHE=${E2E_PREFIX_CACHE:-$E2E_ROOT/build/wine-prefix}
E2E_ARTIFACTS=${E2E_ARTIFACTS:-$E2E_ROOT/build/e2e-artifacts}
E2E_WORK=${E2E_WORK:-$E2E_ROOT/build/e2e-work}

for sandbox_part in texts run wine_prefix x_server driver program installation update_server; do
  source "$E2E_ROOT/scripts/lib/sandbox/$sandbox_part.sh"
done
unset sandbox_part
