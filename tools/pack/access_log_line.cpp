#include "access_log_line.h"

namespace {

// Reads "text" up to the next '"' at *at (which is just past an opening quote).
bool QuotedField(std::string_view line, size_t* at, std::string_view* field) {
  if (*at >= line.size() || line[*at] != '"') return false;
  const size_t close = line.find('"', *at + 1);
  if (close == std::string_view::npos) return false;
  *field = line.substr(*at + 1, close - *at - 1);
  *at = close + 1;
  return true;
}

bool Space(std::string_view line, size_t* at) {
  if (*at >= line.size() || line[*at] != ' ') return false;
  ++*at;
  return true;
}

// Decimal digits, at least one and at most maxDigits.
bool Number(std::string_view line, size_t* at, int maxDigits, uint64_t* value) {
  *value = 0;
  int digits = 0;
  while (*at < line.size() && line[*at] >= '0' && line[*at] <= '9') {
    if (++digits > maxDigits) return false;
    *value = *value * 10 + static_cast<uint64_t>(line[*at] - '0');
    ++*at;
  }
  return digits > 0;
}

LogRequest Classify(std::string_view request) {
  constexpr std::string_view kCheck = "POST /download/sno/";
  constexpr std::string_view kLegacy = "GET /download/c007/DW1006.DL ";
  constexpr std::string_view kLater = "GET /download/c007/DW1007B.DL ";
  if (request.substr(0, kCheck.size()) == kCheck) {
    const char next = request.size() > kCheck.size() ? request[kCheck.size()] : '\0';
    return next == '?' || next == ' ' ? LogRequest::Check : LogRequest::Other;
  }
  if (request.substr(0, kLegacy.size()) == kLegacy) return LogRequest::LegacyDownload;
  if (request.substr(0, kLater.size()) == kLater) return LogRequest::LaterDownload;
  return LogRequest::Other;
}

}  // namespace

bool ParseAccessLogLine(std::string_view line, AccessLogLine* out) {
  if (line.empty() || line[0] != '[') return false;
  size_t at = line.find("] ");
  if (at == std::string_view::npos || at > 64) return false;
  at += 2;
  uint64_t seconds = 0, millis = 0, status = 0, bytes = 0;
  const size_t fraction = at;
  if (!Number(line, &at, 11, &seconds) || at >= line.size() || line[at] != '.') return false;
  ++at;
  const size_t millisStart = at;
  if (!Number(line, &at, 3, &millis) || at - millisStart != 3) return false;
  (void)fraction;
  std::string_view request;
  if (!Space(line, &at) || !QuotedField(line, &at, &request) || !Space(line, &at)) return false;
  if (!Number(line, &at, 3, &status) || !Space(line, &at) || !Number(line, &at, 20, &bytes)) return false;
  if (!Space(line, &at) || !QuotedField(line, &at, &out->sid) || !Space(line, &at) ||
      !QuotedField(line, &at, &out->version) || !Space(line, &at) || !QuotedField(line, &at, &out->release) ||
      !Space(line, &at))
    return false;
  const std::string_view completion = line.substr(at);
  if (completion != "OK" && !completion.empty()) return false;
  out->milliseconds = seconds * 1000 + millis;
  out->request = Classify(request);
  out->status = static_cast<int>(status);
  out->complete = completion == "OK";
  return true;
}
