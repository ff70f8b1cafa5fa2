#include "support/held_packages.h"

#include "fake_windows/host_paths.h"
#include "support/host_files.h"

namespace qmtest {

std::unique_ptr<HeldPackage> HeldPackageOf(const std::string& bytes) {
  static TempFolder drive("drive-p");
  static unsigned made = 0;
  const std::string name = "package-" + std::to_string(++made);
  WriteHostFile(drive.Path() / name, bytes);
  // Mapped again each time: a test may have reset the machine's drives.
  fake_windows::SetDriveRoot('P', drive.Path().string());
  return HeldPackage::Open("P:\\" + name, bytes.size());
}

}  // namespace qmtest
