#include "client/reply_head.h"

#include <cstddef>

int HeadEnd(const AnsiString& text) { return Pos("\r\n\r\n", text); }

bool IsSuccessStatus(const AnsiString& text) {
  if (text.compare(0, 5, "HTTP/") != 0) return false;
  size_t blank = text.find(' ');
  if (blank == AnsiString::npos || blank + 4 > text.size()) return false;
  const char* code = text.data() + blank + 1;
  return code[0] == '2' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' && code[2] <= '9' &&
         (blank + 4 == text.size() || text[blank + 4] == ' ' || text[blank + 4] == '\r');
}

bool IsProxySignInRequest(const AnsiString& text) {
  if (text.compare(0, 5, "HTTP/") != 0) return false;
  const size_t lineEnd = text.find_first_of("\r\n");
  const size_t blank = text.find(' ');
  if (blank == AnsiString::npos || blank > lineEnd || blank + 4 > text.size()) return false;
  return text.compare(blank + 1, 3, "407") == 0 &&
         (blank + 4 == text.size() || text[blank + 4] == ' ' || text[blank + 4] == '\r');
}

int32_t AnnouncedLength(const AnsiString& head) {
  const int q = Pos("Content-Length:", head);
  if (q == 0) return -1;
  AnsiString value = Copy(head, q + 15, static_cast<int>(head.size()));
  const int cr = Pos("\r", value);
  if (cr > 0) value = Copy(value, 1, cr - 1);
  int32_t length = 0;
  if (!TryStrToInt(value, &length) || length <= 0) return -1;
  return length;
}

bool WholeBodyArrived(const char* bytes, int size) {
  const AnsiString text = BlockText(bytes, static_cast<size_t>(size));
  const int p = HeadEnd(text);
  if (p == 0) return false;
  const int32_t announced = AnnouncedLength(Copy(text, 1, p + 1));
  if (announced < 0) return false;
  return static_cast<int64_t>(size) - (p + 3) >= announced;
}

bool PackageFirstBlockComplete(const char* bytes, int size) {
  if (HeadEnd(BlockText(bytes, static_cast<size_t>(size))) == 0) return false;
  return size >= kPackageFirstBlockMinimum || WholeBodyArrived(bytes, size);
}
