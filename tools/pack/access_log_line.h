// One line of the access log that deploy/nginx writes (log_format quillmoor):
//
//   [2026-03-01T10:00:00+00:00] 1772359200.123 "POST /download/sno/?SID=HB-1&Ver=2.10 HTTP/1.0" 200 1974 "HB-1" "2.10" "1.10 2.10" OK
//
// the local time, the seconds since 1970 with milliseconds, the request line,
// the status, the body's bytes, SID and Ver of the query ("-" when absent),
// the release the check was answered with, and "OK" when the whole reply
// left. nginx writes '"', '\' and bytes outside printable ASCII as \xHH, so a
// quoted field never holds a quote.
//
// A request that came through a proxy may name the server in its request
// line ("POST http://host/download/sno/?... HTTP/1.0"), which nginx answers
// as the same request: the request is told by its path either way.
#pragma once

#include <cstdint>
#include <string_view>

enum class LogRequest { Check, Report, LegacyDownload, LaterDownload, Other };

struct AccessLogLine {
  uint64_t milliseconds = 0;  // since 1970, UTC
  LogRequest request = LogRequest::Other;
  int status = 0;
  std::string_view sid;      // "-" when the query had none
  std::string_view version;  // "-" when the query had none
  std::string_view release;  // "<legacy> <later>", or empty
  std::string_view query;    // the request line's query, after "?", as logged; empty when none
  bool complete = false;     // the whole reply left the server
};

// False when the line is not in that form (a line of another format, cut
// short, or damaged); views point into the line.
bool ParseAccessLogLine(std::string_view line, AccessLogLine* out);
