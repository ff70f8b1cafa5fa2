// Reads an access log line by line, plain or compressed with gzip (as
// logrotate leaves rotated logs), whatever its name: zlib tells them apart by
// their first bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Calls line(text, lineNumber) for each line, without its LF. A line longer
// than maxLine is handed over cut to its first maxLine bytes, which no line
// of the log format fills. Returns an empty string when the whole file was
// read, else what went wrong (a file that cannot be opened, a damaged or cut
// gzip stream).
std::string ReadLogLines(const std::string& path, size_t maxLine,
                         const std::function<void(std::string_view, uint64_t)>& line);
