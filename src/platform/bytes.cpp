#include "platform/bytes.h"

#include <cmath>
#include <cstring>

#include "texts.h"

int Pos(const AnsiString& sub, const AnsiString& s) {
  if (sub.empty() || s.empty()) return 0;
  size_t at = s.find(sub);
  return at == AnsiString::npos ? 0 : static_cast<int>(at) + 1;
}

AnsiString Copy(const AnsiString& s, int start, int length) {
  if (s.empty() || length < 0) return AnsiString();
  if (start < 1) start = 1;  // the length is not shortened
  if (static_cast<size_t>(start) > s.size()) return AnsiString();
  size_t from = static_cast<size_t>(start) - 1;
  size_t available = s.size() - from;
  size_t take = static_cast<size_t>(length) < available ? static_cast<size_t>(length) : available;
  return s.substr(from, take);
}

AnsiString BlockText(const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
  return AnsiString(bytes, length);
}

AnsiString FormatMessage1(const AnsiString& pattern, const AnsiString& arg) {
  size_t at = pattern.find("%s");
  if (at == AnsiString::npos) return pattern;
  return pattern.substr(0, at) + arg + pattern.substr(at + 2);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool TryStrToInt(const AnsiString& text, int32_t* value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;  // blanks only, not tabs
  if (i == n) return false;

  bool hex = false;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  } else if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    ++i;
  } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) return false;  // a sign or prefix without digits

  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return false;  // anything after the digits, a trailing blank or CR included
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    *value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    return true;
  }
  if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull) return false;
  *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
  return true;
}

int32_t StrToInt(const AnsiString& text) {
  int32_t value = 0;
  if (!TryStrToInt(text, &value)) throw EConvertError(FormatMessage1(kNotAnInteger, text));
  return value;
}

int64_t RoundHalfEven(long double value) {
  // nearbyint rounds in the current mode, which is round-to-nearest-even by default.
  return static_cast<int64_t>(std::nearbyint(value));
}

long double CheckedDivide(long double dividend, long double divisor) {
  if (divisor == 0.0L) {
    if (dividend == 0.0L || std::isnan(dividend)) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  return dividend / divisor;
}
