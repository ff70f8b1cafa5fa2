#include "access_logs.h"

#include <set>

#include "byte_escapes.h"
#include "log_file_reader.h"
#include "pack_commands.h"

namespace {

// Longer than any line of the format (nginx's request line of at most 8 KiB,
// each byte escaped to at most four).
constexpr size_t kMaxLine = 64 * 1024;
constexpr size_t kExamples = 3;

}  // namespace

AccessLogsRead ReadAccessLogs(const std::vector<std::filesystem::path>& logs,
                              const std::function<void(const AccessLogLine&)>& line) {
  std::set<std::filesystem::path> seen;
  for (const std::filesystem::path& log : logs) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(log, error);
    if (!seen.insert(error ? log : canonical).second) {
      throw PackError(log.string() + " is given twice; its requests would be counted twice");
    }
  }
  AccessLogsRead read;
  for (const std::filesystem::path& log : logs) {
    const std::string failure = ReadLogLines(log.string(), kMaxLine, [&](std::string_view text, uint64_t number) {
      AccessLogLine parsed;
      if (text.size() < kMaxLine && ParseAccessLogLine(text, &parsed)) {
        line(parsed);
        return;
      }
      if (text.empty()) return;
      ++read.unreadable;
      // The line is the sender's: shown escaped, so that no byte of it
      // reaches the terminal as a control sequence.
      if (read.examples.size() < kExamples) {
        read.examples.push_back(log.string() + ":" + std::to_string(number) + ": " + EscapedBytes(text.substr(0, 120)) +
                                (text.size() > 120 ? "..." : ""));
      }
    });
    if (!failure.empty()) throw PackError(failure + "; no figures were made");
  }
  return read;
}

void TellUnreadable(std::ostream& err, const AccessLogsRead& read) {
  if (read.unreadable == 0) return;
  err << "quillmoor-pack: lines not in the log format of deploy/nginx, not counted: " << read.unreadable
      << "; the first:\n";
  for (const std::string& example : read.examples) err << "  " << example << "\n";
}
