#include "install/private_names.h"

#include <cstdint>

#include "platform/crypto.h"
#include "platform/hex_and_decimal.h"

AnsiString UnforeseeableName(const char* prefix, const char* suffix) {
  uint8_t bytes[8];
  if (!Crypto().randomBytes(bytes, sizeof bytes)) return AnsiString();
  AnsiString name = prefix;
  name += '-';
  name += LowerHex(bytes, sizeof bytes);
  name += suffix;
  return name;
}

bool IsUnforeseeableName(const AnsiString& name, const char* prefix, const char* suffix) {
  const AnsiString head = prefix + std::string("-");
  const AnsiString tail = suffix;
  constexpr size_t kDigits = 16;
  if (name.size() != head.size() + kDigits + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(head.size() + kDigits, tail.size(), tail) != 0)
    return false;
  for (size_t i = head.size(); i < head.size() + kDigits; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  return true;
}
