#include "package/group_list_text.h"

namespace {
constexpr std::string_view kNamesNothing = "*****";
}  // namespace

std::string_view GroupListText(std::string_view fileBytes) {
  const size_t zero = fileBytes.find('\0');
  return zero == std::string_view::npos ? fileBytes : fileBytes.substr(0, zero);
}

size_t ForEachGroupListName(std::string_view fileBytes,
                            const std::function<bool(std::string_view name)>& onName) {
  std::string_view text = GroupListText(fileBytes);
  if (text.empty() || text == kNamesNothing) return 0;
  size_t names = 0;
  for (;;) {
    const size_t comma = text.find(',');
    std::string_view item;
    std::string_view rest = text;
    if (comma != std::string_view::npos) {
      item = text.substr(0, comma);
      rest = text.substr(comma + 1);
    }
    // No comma, or nothing before it: the rest of the text is the last name.
    const bool last = item.empty();
    if (last) item = rest;
    ++names;
    if (!onName(item) || last) return names;
    text = rest;
  }
}

std::vector<std::string> SplitGroupListText(std::string_view fileBytes) {
  std::vector<std::string> names;
  ForEachGroupListName(fileBytes, [&](std::string_view name) {
    names.emplace_back(name);
    return true;
  });
  return names;
}
