#include "context/held_package.h"

std::unique_ptr<HeldPackage> HeldPackage::Open(const AnsiString& path, uint64_t size) {
  uint64_t found = 0;
  HeldFile* file = Files().openPlainFile(path, size, &found);
  if (!file) return nullptr;
  const char* view = nullptr;
  if (found != size || (size > 0 && (view = Files().mapFile(file, size)) == nullptr)) {
    Files().closeFile(file);
    return nullptr;
  }
  return std::unique_ptr<HeldPackage>(new HeldPackage(file, view, size));
}

// The view goes before the file is closed: Windows deletes no file that a
// view still shows.
HeldPackage::~HeldPackage() {
  if (view_) Files().unmapFile(view_, size_);
  Files().closeFile(file_);
}
