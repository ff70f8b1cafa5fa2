// quillmoor-pack stats on access logs written by the test, whose answers
// are known: the update outcomes per day, version and group (each
// installation by its last report that day, a report counted whatever the
// server answered and however the request named the server), and the
// adoption curves with the days to 50 % and 90 %, active installations
// leaving the window as it passes them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "unit/pack_access_log_lines.h"
#include "unit/pack_tool_runner.h"

namespace {

using packlog::CheckLine;
using packlog::kDay;
using packlog::kMarch1;
using packlog::Report;
using packlog::ReportLine;

// The rows of one table of the --tsv output.
std::vector<std::string> Rows(const std::string& tsv, const std::string& table) {
  std::vector<std::string> rows;
  std::istringstream lines(tsv);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(table + "\t", 0) == 0) rows.push_back(line.substr(table.size() + 1));
  return rows;
}

class OutcomeFigures : public PackTool {
 protected:
  ToolRun Stats(const std::string& log, const std::string& options = "--tsv") {
    std::ofstream(Path("access.log"), std::ios::binary) << log;
    return Pack("stats " + options + " access.log");
  }
};

TEST_F(OutcomeFigures, EachInstallationCountsByItsLastReportOfTheDayPerVersionAndGroup) {
  const uint64_t t = kMarch1 + 36000;
  const std::string log =
      Report(t, "A", "2.20", "later", "12") +
      // Failed, then finished at the next start the same day: installed.
      Report(t + 1, "B", "2.20", "later", "42") +
      ReportLine(t + 2, "SID=B&From=2.10&To=2.20&Group=later&Outcome=12&Run=resumed") +
      Report(t + 3, "C", "2.20", "later", "45") +
      // The same failure twice: one installation.
      Report(t + 4, "D", "2.20", "later", "40") + Report(t + 5, "D", "2.20", "later", "40") +
      // Codes outside the table, and none: failed, "other".
      Report(t + 6, "E", "2.20", "later", "99") + ReportLine(t + 7, "SID=F&To=2.20&Group=later") +
      Report(t + 8, "G", "1.20", "legacy", "50", true) +
      // Every byte percent-encoded, as the updater may send it.
      ReportLine(t + 9, "SID=%48&From=2.10&To=2%2E20&Group=lat%65r&Outcome=%34%31&Run=update", 204, true) +
      // A stock server answers 404; the report is the updater's all the same.
      ReportLine(t + 10, "SID=I&From=2.10&To=2.20&Group=later&Outcome=13&Run=update", 404) +
      ReportLine(t + 11, "From=2.10&To=2.20&Group=later&Outcome=42&Run=update") +
      Report(t + 12, "J", "2.20", "window", "11") +
      ReportLine(t + 13, "SID=K&To=%24%28touch%20x%29&Group=later&Outcome=12") +
      // The first of a name counts, as nginx's $arg_ takes it.
      ReportLine(t + 14, "SID=L&To=2.20&To=9.99&Group=later&Group=legacy&Outcome=43&Outcome=11") +
      // The next day is a day of its own.
      Report(t + kDay, "B", "2.20", "later", "42");
  const ToolRun run = Stats(log);
  ASSERT_EQ(run.status, 0) << run.err;
  // installed failed undone, then failed by 40 41 42 43 44 50 other
  EXPECT_EQ(Rows(run.out, "outcomes"), (std::vector<std::string>{
                                           "2026-03-01\t??touch?x?\tlater\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0",
                                           "2026-03-01\t1.20\tlegacy\t0\t1\t0\t0\t0\t0\t0\t0\t1\t0",
                                           "2026-03-01\t2.20\tlater\t3\t5\t1\t1\t1\t0\t1\t0\t0\t2",
                                           "2026-03-01\t2.20\t-\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0",
                                           "2026-03-02\t2.20\tlater\t0\t1\t0\t0\t0\t1\t0\t0\t0\t0",
                                       }))
      << run.out;
  EXPECT_EQ(run.err, "");

  const ToolRun text = Stats(log, "");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("2026-03-01  2.20        later             3        5        1  40:1 41:1 43:1 other:2"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("reports without a SID: 1;"), std::string::npos) << text.out;
}

// Ten installations check every day on the release 1.10 / 2.10 and take
// 1.20 / 2.20 from its first answer on 03-03 (two, then five, nine, all);
// W checks once, on the first day, and V once, on 2.20 on 03-03. With a
// window of three days, W is active up to 03-03 and V up to 03-05.
TEST_F(OutcomeFigures, AdoptionCurvesCountTheInstallationsActiveInTheWindow) {
  std::string log = CheckLine(kMarch1 + 100, "W", "2.10");
  const int onNewFrom[7] = {0, 0, 2, 5, 9, 10, 10};
  for (int day = 0; day < 7; ++day) {
    const std::string release = day < 2 ? "1.10 2.10" : "1.20 2.20";
    for (int i = 0; i < 10; ++i) {
      log += CheckLine(kMarch1 + day * kDay + 200 + i, "S" + std::to_string(i), i < onNewFrom[day] ? "2.20" : "2.10",
                       release);
    }
    if (day == 2) log += CheckLine(kMarch1 + day * kDay + 300, "V", "2.20", release);
  }
  const ToolRun run = Stats(log, "--tsv --window 3");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Rows(run.out, "adoption"),
            (std::vector<std::string>{
                "1.10 2.10\t2026-03-01\t0\t11\t11\t100.0", "1.10 2.10\t2026-03-01\t1\t11\t11\t100.0",
                "1.10 2.10\t2026-03-01\t2\t12\t9\t75.0",   "1.10 2.10\t2026-03-01\t3\t11\t5\t45.5",
                "1.10 2.10\t2026-03-01\t4\t11\t1\t9.1",    "1.10 2.10\t2026-03-01\t5\t10\t0\t0.0",
                "1.10 2.10\t2026-03-01\t6\t10\t0\t0.0",    "1.20 2.20\t2026-03-03\t0\t12\t3\t25.0",
                "1.20 2.20\t2026-03-03\t1\t11\t6\t54.5",   "1.20 2.20\t2026-03-03\t2\t11\t10\t90.9",
                "1.20 2.20\t2026-03-03\t3\t10\t10\t100.0", "1.20 2.20\t2026-03-03\t4\t10\t10\t100.0",
            }))
      << run.out;
  EXPECT_EQ(Rows(run.out, "adoption_reached"),
            (std::vector<std::string>{"1.10 2.10\t2026-03-01\t0\t0", "1.20 2.20\t2026-03-03\t1\t2"}));

  // With the default window of seven days W, still on 2.10, stays active to
  // the end: 90 % comes a day later (11 of 12 on 03-06).
  const ToolRun week = Stats(log, "");
  ASSERT_EQ(week.status, 0) << week.err;
  EXPECT_NE(week.out.find("1.20 2.20, published 2026-03-03: 50 % on day 1 (2026-03-04), 90 % on day 3 (2026-03-06)"),
            std::string::npos)
      << week.out;

  // The chart's curves: one column a release, a row a day since its publish.
  const ToolRun chart = Stats(log, "--window 3 --chart chart.png");
  ASSERT_EQ(chart.status, 0) << chart.err;
  EXPECT_EQ(qmtest::ReadHostFile(Path("chart.png.adoption.data")),
            "days since publish\t1.10 2.10 (2026-03-01)\t1.20 2.20 (2026-03-03)\n"
            "0\t100.0\t25.0\n1\t100.0\t54.5\n2\t75.0\t90.9\n3\t45.5\t100.0\n4\t9.1\t100.0\n5\t0.0\t-\n6\t0.0\t-\n");
}

}  // namespace
