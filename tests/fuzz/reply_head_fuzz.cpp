// libFuzzer target over what the exchanges read from the head of a reply:
// where the head ends, the status class, the announced length, and whether
// the body it announces has arrived. The first input byte picks where a
// prefix is cut; any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/reply_head.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The head ends at the first empty line, and nowhere else.
void CheckHeadEnd(const AnsiString& text) {
  const int p = HeadEnd(text);
  const size_t first = text.find("\r\n\r\n");
  Check(p == (first == AnsiString::npos ? 0 : static_cast<int>(first) + 1));
}

// A success status is "HTTP/", a version, one blank and a 2nn code that the
// line's reason, its CR or the text's end follows.
void CheckStatus(const AnsiString& text) {
  if (!IsSuccessStatus(text)) return;
  Check(text.rfind("HTTP/", 0) == 0);
  const size_t blank = text.find(' ');
  Check(blank != AnsiString::npos && text.size() >= blank + 4);
  Check(text[blank + 1] == '2');
}

// An announced length is positive and needs a "Content-Length:"; the
// canonical line reads back, and a blank before its CR spoils it.
void CheckAnnouncedLength(const AnsiString& head, uint32_t value) {
  const int32_t announced = AnnouncedLength(head);
  Check(announced == -1 || announced > 0);
  if (announced > 0) Check(head.find("Content-Length:") != AnsiString::npos);
  const auto length = static_cast<int32_t>(value);
  const int32_t read = AnnouncedLength("Content-Length: " + std::to_string(length) + "\r\n");
  Check(read == (length > 0 ? length : -1));
  Check(AnnouncedLength("Content-Length: " + std::to_string(length) + " \r\n") == -1);
}

// Once the whole body has arrived it stays so as more bytes come, and it
// means a head with a usable length and at least that many bytes behind it.
void CheckWholeBody(std::string_view bytes, size_t cut) {
  const int size = static_cast<int>(bytes.size());
  const bool whole = WholeBodyArrived(bytes.data(), size);
  if (WholeBodyArrived(bytes.data(), static_cast<int>(cut))) Check(whole);
  if (whole) {
    const AnsiString text = BlockText(bytes.data(), bytes.size());
    const int p = HeadEnd(text);
    Check(p > 0);
    const int32_t announced = AnnouncedLength(text.substr(0, static_cast<size_t>(p) + 1));
    Check(announced > 0 && size - (p + 3) >= announced);
    Check(PackageFirstBlockComplete(bytes.data(), size));
  }
  if (PackageFirstBlockComplete(bytes.data(), static_cast<int>(cut))) Check(PackageFirstBlockComplete(bytes.data(), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | data[1 + i];
  const std::string_view input(reinterpret_cast<const char*>(data) + 5, size - 5);
  const size_t cut = data[0] * input.size() / 256;
  const AnsiString text = BlockText(input.data(), input.size());
  CheckHeadEnd(text);
  CheckStatus(text);
  CheckAnnouncedLength(text, value);
  CheckWholeBody(input, cut);
  return 0;
}
