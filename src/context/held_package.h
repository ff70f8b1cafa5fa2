// The package an installation decodes, judges and keeps: a read-only view of
// its file, never a copy in the program's memory, so that what an update
// holds of its own does not grow with the package. The file stays open
// throughout, shared for reading alone: as long as the view exists no other
// program can write, shorten or delete it, and the bytes whose digest was
// checked are the very bytes the decoder reads and the record keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/bytes.h"
#include "platform/files.h"

class HeldPackage {
 public:
  // The plain file at path, of exactly size bytes, opened and mapped whole;
  // nullptr when it cannot be opened, is of another size, or no view of it
  // can be made (no room in the address space).
  static std::unique_ptr<HeldPackage> Open(const AnsiString& path, uint64_t size);
  ~HeldPackage();
  HeldPackage(const HeldPackage&) = delete;
  HeldPackage& operator=(const HeldPackage&) = delete;

  std::string_view Bytes() const { return std::string_view(view_, static_cast<size_t>(size_)); }
  uint64_t Size() const { return size_; }

 private:
  HeldPackage(HeldFile* file, const char* view, uint64_t size) : file_(file), view_(view), size_(size) {}

  HeldFile* file_;
  const char* view_;  // nullptr for a package of no bytes, which has no view
  uint64_t size_;
};
