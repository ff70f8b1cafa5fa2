#include "client/reply_head.h"

#include <cstddef>
#include <string>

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

int StatusCode(const AnsiString& text) {
  if (text.compare(0, 5, "HTTP/") != 0) return -1;
  const size_t blank = text.find(' ');
  if (blank == AnsiString::npos || blank + 4 > text.size()) return -1;
  int code = 0;
  for (size_t i = blank + 1; i < blank + 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    code = code * 10 + (text[i] - '0');
  }
  return (blank + 4 == text.size() || text[blank + 4] == ' ' || text[blank + 4] == '\r') ? code : -1;
}

namespace {

// Header names are ASCII; the C library's tolower would follow the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

AnsiString HeaderValue(const AnsiString& head, const char* name) {
  const std::string wanted = name;
  size_t line = head.find("\r\n");
  while (line != AnsiString::npos) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    const size_t stop = end == AnsiString::npos ? head.size() : end;
    const size_t colon = head.find(':', start);
    if (colon != AnsiString::npos && colon < stop && colon - start == wanted.size()) {
      bool same = true;
      for (size_t i = 0; i < wanted.size() && same; ++i) same = AsciiLower(head[start + i]) == AsciiLower(wanted[i]);
      if (same) {
        size_t from = colon + 1;
        size_t to = stop;
        while (from < to && (head[from] == ' ' || head[from] == '\t')) ++from;
        while (to > from && (head[to - 1] == ' ' || head[to - 1] == '\t')) --to;
        return head.substr(from, to - from);
      }
    }
    line = end;
  }
  return AnsiString();
}

namespace {

// Decimal digits alone, no sign, fitting 64 bits.
bool ParseDigits(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = number;
  return true;
}

}  // namespace

bool ParseContentRange(const AnsiString& value, ContentRange* range) {
  const std::string unit = "bytes ";
  if (value.compare(0, unit.size(), unit) != 0) return false;
  const size_t dash = value.find('-', unit.size());
  const size_t slash = value.find('/', unit.size());
  if (dash == AnsiString::npos || slash == AnsiString::npos || dash > slash) return false;
  ContentRange parsed;
  if (!ParseDigits(value.substr(unit.size(), dash - unit.size()), &parsed.first) ||
      !ParseDigits(value.substr(dash + 1, slash - dash - 1), &parsed.last) ||
      !ParseDigits(value.substr(slash + 1), &parsed.total))
    return false;
  if (parsed.last < parsed.first || parsed.last >= parsed.total) return false;
  *range = parsed;
  return true;
}
