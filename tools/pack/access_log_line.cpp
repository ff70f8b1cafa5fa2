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

// The request line's method, path and query: "POST /download/sno/?SID=1
// HTTP/1.0", or with the server named, as a proxy's request line names it
// ("POST http://host/download/sno/?SID=1 HTTP/1.0").
struct RequestTarget {
  std::string_view method, path, query;
};

RequestTarget SplitRequest(std::string_view request) {
  RequestTarget target;
  const size_t blank = request.find(' ');
  if (blank == std::string_view::npos) return target;
  target.method = request.substr(0, blank);
  std::string_view rest = request.substr(blank + 1);
  rest = rest.substr(0, rest.rfind(' '));  // the protocol
  constexpr std::string_view kScheme = "http://";
  if (rest.size() > kScheme.size() && rest.substr(0, kScheme.size()) == kScheme) {
    const size_t slash = rest.find('/', kScheme.size());
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  const size_t question = rest.find('?');
  target.path = rest.substr(0, question);
  if (question != std::string_view::npos) target.query = rest.substr(question + 1);
  return target;
}

LogRequest Classify(const RequestTarget& target) {
  if (target.method == "POST" && target.path == "/download/sno/") return LogRequest::Check;
  if (target.method == "POST" && target.path == "/download/sno/report") return LogRequest::Report;
  if (target.method == "GET" && target.path == "/download/c007/DW1006.DL") return LogRequest::LegacyDownload;
  if (target.method == "GET" && target.path == "/download/c007/DW1007B.DL") return LogRequest::LaterDownload;
  return LogRequest::Other;
}

}  // namespace

bool ParseAccessLogLine(std::string_view line, AccessLogLine* out) {
  if (line.empty() || line[0] != '[') return false;
  size_t at = line.find("] ");
  if (at == std::string_view::npos || at > 64) return false;
  at += 2;
  uint64_t seconds = 0, millis = 0, status = 0, bytes = 0;
  if (!Number(line, &at, 11, &seconds) || at >= line.size() || line[at] != '.') return false;
  ++at;
  const size_t millisStart = at;
  if (!Number(line, &at, 3, &millis) || at - millisStart != 3) return false;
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
  const RequestTarget target = SplitRequest(request);
  out->request = Classify(target);
  out->query = target.query;
  out->status = static_cast<int>(status);
  out->complete = completion == "OK";
  return true;
}
