// libFuzzer target over the reader of an update's record, which the updater
// reads back from beside the installation, where other programs may write.
// Whatever the bytes, reading never fails but by refusing; what it takes
// writes back to the very same bytes, so that no two texts mean one record
// and no byte of a record is taken without being checked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "install/update_record.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<UpdateRecord> record = ParseUpdateRecord(text);
  if (!record) return 0;
  Check(FormatUpdateRecord(*record) == text);
  Check(!record->tempDir.empty());
  Check(record->packageDigest.size() == DigestSize(record->digestKind));
  // Cut short anywhere, it is no record.
  Check(!ParseUpdateRecord(text.substr(0, size / 2)).has_value());
  return 0;
}
