// stats: the adoption figures from deploy/nginx's access logs, plain or
// compressed with gzip as rotated, given in any order.
#include <iostream>
#include <set>

#include "access_log_line.h"
#include "adoption_figures.h"
#include "adoption_report.h"
#include "byte_escapes.h"
#include "log_file_reader.h"
#include "pack_commands.h"

namespace {

// Longer than any line of the format (nginx's request line of at most 8 KiB,
// each byte escaped to at most four).
constexpr size_t kMaxLine = 64 * 1024;
constexpr int kExamples = 3;

}  // namespace

int RunStats(const StatsOptions& options) {
  std::set<std::filesystem::path> seen;
  for (const std::filesystem::path& log : options.logs) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(log, error);
    if (!seen.insert(error ? log : canonical).second) {
      throw PackError(log.string() + " is given twice; its requests would be counted twice");
    }
  }

  AdoptionFigures figures;
  uint64_t unreadable = 0;
  std::vector<std::string> examples;
  for (const std::filesystem::path& log : options.logs) {
    const std::string failure = ReadLogLines(log.string(), kMaxLine, [&](std::string_view text, uint64_t number) {
      AccessLogLine line;
      if (text.size() < kMaxLine && ParseAccessLogLine(text, &line)) {
        figures.Add(line);
        return;
      }
      if (text.empty()) return;
      ++unreadable;
      // The line is the sender's: shown escaped, so that no byte of it
      // reaches the terminal as a control sequence.
      if (examples.size() < kExamples) {
        examples.push_back(log.string() + ":" + std::to_string(number) + ": " + EscapedBytes(text.substr(0, 120)) +
                           (text.size() > 120 ? "..." : ""));
      }
    });
    if (!failure.empty()) throw PackError(failure + "; no figures were made");
  }
  figures.Finish();

  ReportChoice choice;
  choice.versions = options.versions;
  choice.tabSeparated = options.tabSeparated;
  PrintAdoptionTable(std::cout, figures, choice);
  if (unreadable > 0) {
    std::cerr << "quillmoor-pack: lines not in the log format of deploy/nginx, not counted: " << unreadable
              << "; the first:\n";
    for (const std::string& example : examples) std::cerr << "  " << example << "\n";
  }
  if (!options.chart.empty()) {
    const std::string failure = DrawAdoptionChart(options.chart.string(), figures, choice);
    if (!failure.empty()) throw PackError("the chart: " + failure);
    std::cerr << "chart: " << options.chart.string() << "\n";
  }
  return 0;
}
