#include "windows_file_names.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "package/package_names.h"
#include "platform/cp932.h"

namespace {

// Device names, with or without an extension, open the device.
bool IsReservedDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view device : kDevices) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string WindowsFileNameProblem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (!IsPlainPackageName(name)) return "it is not a plain file name (\\, / or :, or only dots)";
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<uint8_t>(name[i]);
    if (IsCp932LeadByte(byte) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
    if (std::string_view("<>\"|?*").find(static_cast<char>(byte)) != std::string_view::npos) {
      return "it holds one of < > \" | ? *";
    }
  }
  if (name.back() == '.' || name.back() == ' ') return "Windows drops a trailing dot or blank";
  if (IsReservedDeviceName(name)) return "it is a Windows device name";
  return {};
}
