// stats: the adoption figures from deploy/nginx's access logs, plain or
// compressed with gzip as rotated, given in any order.
#include <iostream>

#include "access_logs.h"
#include "adoption_figures.h"
#include "adoption_report.h"
#include "pack_commands.h"

int RunStats(const StatsOptions& options) {
  AdoptionFigures figures(options.activeDays);
  const AccessLogsRead read = ReadAccessLogs(options.logs, [&](const AccessLogLine& line) { figures.Add(line); });
  figures.Finish();

  ReportChoice choice;
  choice.versions = options.versions;
  choice.tabSeparated = options.tabSeparated;
  PrintAdoptionTable(std::cout, figures, choice);
  TellUnreadable(std::cerr, read);
  if (!options.chart.empty()) {
    const std::string failure = DrawAdoptionChart(options.chart.string(), figures, choice);
    if (!failure.empty()) throw PackError("the chart: " + failure);
    std::cerr << "chart: " << options.chart.string() << "\n";
  }
  return 0;
}
