#include "package/package_names.h"

#include <cstdint>

#include "platform/cp932.h"

namespace {

// Only a byte that can follow a lead byte is taken as its trail byte; after
// an invalid pair the second byte is read on its own, so "\x81/" still holds
// a separator however the host maps the broken character.
bool IsCp932TrailByte(uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool IsOnlyDotsAndBlanks(std::string_view name) {
  return name.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

bool IsGroupListName(std::string_view name) { return name.find(".txt") != std::string_view::npos; }

bool IsPlainPackageName(std::string_view name) {
  if (name.empty()) return true;
  if (IsOnlyDotsAndBlanks(name)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<uint8_t>(name[i]);
    if (IsCp932LeadByte(byte) && i + 1 < name.size() &&
        IsCp932TrailByte(static_cast<uint8_t>(name[i + 1]))) {
      ++i;  // a 0x5C trail byte belongs to the character
      continue;
    }
    if (byte == '\\' || byte == '/' || byte == ':') return false;
  }
  return true;
}
