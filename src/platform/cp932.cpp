#include "platform/cp932.h"

bool IsCp932LeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::vector<std::string> SplitCp932Path(const std::string& path) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(path[i]);
    if (IsCp932LeadByte(byte) && i + 1 < path.size()) {
      parts.back() += path[i];
      parts.back() += path[++i];  // the trail byte belongs to the character, even 0x5C
    } else if (byte == '\\' || byte == '/') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  return parts;
}

size_t FindLastCp932Backslash(const std::string& text) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(text[i]);
    if (IsCp932LeadByte(byte) && i + 1 < text.size()) {
      ++i;
    } else if (byte == '\\') {
      last = i;
    }
  }
  return last;
}
