#include "frontends/unattended/run_log.h"

#include <cstdio>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

// The calendar date of a day counted from 1970-01-01 (proleptic Gregorian).
void CivilDate(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
  *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

std::string UtcTimestamp(uint64_t unixSeconds) {
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilDate(static_cast<int64_t>(unixSeconds / 86400), &year, &month, &day);
  const unsigned secondOfDay = static_cast<unsigned>(unixSeconds % 86400);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(year), month, day,
                secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  return stamp;
}

// Line breaks and tabs would split the line or its fields. No byte of a
// double-byte character is one of them.
AnsiString OneLine(const AnsiString& text) {
  AnsiString line;
  for (char c : text) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

AnsiString FormatLogLine(uint64_t unixSeconds, const std::string& event, const AnsiString& text) {
  return UtcTimestamp(unixSeconds) + "\t" + event + "\t" + OneLine(text) + "\r\n";
}

AnsiString AbsoluteLogPath(const AnsiString& path, const AnsiString& currentDir) {
  const bool fromDrive = path.size() >= 2 && path[1] == ':';
  const bool fromRoot = !path.empty() && (path[0] == '\\' || path[0] == '/');
  if (fromDrive || path.empty()) return path;
  if (fromRoot) {
    // "\\server\share\..." names its own place; "\folder\..." the current drive's.
    const bool network = path.size() >= 2 && (path[1] == '\\' || path[1] == '/');
    return network || currentDir.size() < 2 || currentDir[1] != ':' ? path : currentDir.substr(0, 2) + path;
  }
  const size_t last = FindLastCp932Backslash(currentDir);
  const bool endsInSeparator = last != std::string::npos && last + 1 == currentDir.size();
  return currentDir + (endsInSeparator ? "" : "\\") + path;
}

RunLog::RunLog(AnsiString path) : path_(std::move(path)) {
  if (!path_.empty()) file_ = Files().openForAppending(path_);
}

RunLog::~RunLog() {
  if (file_) Files().closeFile(file_);
}

bool RunLog::Write(const std::string& event, const AnsiString& text) {
  if (!file_) return false;
  const AnsiString line = FormatLogLine(System().unixTimeSeconds(), event, text);
  return Files().appendToFile(file_, line.data(), line.size());
}
