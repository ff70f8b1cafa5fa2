// Reads the access logs of deploy/nginx for stats and rollout watch: plain
// or compressed with gzip as rotated, given in any order, each once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "access_log_line.h"

struct AccessLogsRead {
  uint64_t unreadable = 0;            // lines of another format, not counted
  std::vector<std::string> examples;  // the first of them, escaped
};

// Hands each line of the log format over, in the order of the files and
// their lines. Throws PackError when a file is given twice (its requests
// would count twice) or cannot be read whole (nothing is to be made of it).
AccessLogsRead ReadAccessLogs(const std::vector<std::filesystem::path>& logs,
                              const std::function<void(const AccessLogLine&)>& line);

// The unreadable lines on stderr, when there were any.
void TellUnreadable(std::ostream& err, const AccessLogsRead& read);
