// quillmoor-pack stats, run as a process with the real gnuplot, on access
// logs written as a sender would make nginx write them (and worse, as no
// nginx writes them): whatever a log holds, no command runs on the maker's
// machine, the figures count what was sent, and memory stays bounded.
// Every text of a log is the sender's; a version no release named never
// gets a line of its own on the chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "unit/pack_access_log_lines.h"
#include "unit/pack_tool_runner.h"

namespace {

// What a command smuggled into a log would leave in the tool's folder.
constexpr char kMarker[] = "hostile-ran";

// A version check of 2026-03-01 10:00 UTC as deploy/nginx logs it; the
// fields stand between quotes as they are given (nginx's \xHH escapes
// included, as text).
void Check(std::ostream& log, const std::string& sid, const std::string& version,
           const std::string& release = "1.10 2.10") {
  log << packlog::CheckLine(1772359200, sid, version, release);
}

// An update report of 2026-03-01 10:00 UTC with this query.
void Reported(std::ostream& log, const std::string& query) { log << packlog::ReportLine(1772359200, query); }

void Checks(std::ostream& log, int count, const std::string& version, const std::string& release = "1.10 2.10") {
  static int sid = 0;
  for (int i = 0; i < count; ++i) Check(log, "HB-" + std::to_string(++sid), version, release);
}

struct HostileLog {
  const char* label;
  std::function<void(std::ostream&)> write;
  std::vector<std::string> rows;  // rows the --tsv table must hold, day 2026-03-01
  long maxResidentMiB;            // the most the tool may hold at once for the table
  std::string chartTitle = "";    // a version's title the chart's data must hold
  std::vector<std::string> outcomeRows = {};  // rows of the outcomes table, day 2026-03-01
  std::string chartTitles = "";   // when given: the chart's data's whole row of titles
};

void PrintTo(const HostileLog& log, std::ostream* os) { *os << log.label; }

class HostileLogs : public PackTool, public ::testing::WithParamInterface<HostileLog> {};

TEST_P(HostileLogs, NoCommandRunsAndTheFiguresCountWhatWasSent) {
  const HostileLog& h = GetParam();
  {
    std::ofstream log(Path("access.log"), std::ios::binary);
    h.write(log);
  }

  const ToolRun table = Pack("stats --tsv access.log");
  ASSERT_EQ(table.status, 0) << table.err;
  for (const std::string& row : h.rows) {
    EXPECT_NE(table.out.find("checks\t2026-03-01\t" + row + "\n"), std::string::npos) << row << "\n" << table.out;
  }
  for (const std::string& row : h.outcomeRows) {
    EXPECT_NE(table.out.find("outcomes\t2026-03-01\t" + row + "\n"), std::string::npos) << row << "\n" << table.out;
  }
  EXPECT_LE(table.maxResidentKiB, h.maxResidentMiB * 1024);
  for (const std::string* text : {&table.out, &table.err}) {
    for (unsigned char byte : *text) {
      ASSERT_TRUE((byte >= 0x20 && byte < 0x7F) || byte == '\n' || byte == '\t') << "byte " << int(byte);
    }
  }

  const ToolRun chart = Pack("stats --chart chart.png access.log");
  ASSERT_EQ(chart.status, 0) << chart.err;
  EXPECT_EQ(qmtest::ReadHostFile(Path("chart.png")).substr(1, 3), "PNG");
  EXPECT_FALSE(std::filesystem::exists(Path(kMarker))) << "a command from the log ran";

  // The script is the tool's own text: no byte of a log is in it.
  const std::string script = qmtest::ReadHostFile(Path("chart.png.gnuplot"));
  for (const char* piece : {"touch", kMarker, "`", "$(", "system", "|"}) {
    EXPECT_EQ(script.find(piece), std::string::npos) << piece << " in\n" << script;
  }
  // Versions reach gnuplot as the data's column titles, of harmless bytes.
  const std::string data = qmtest::ReadHostFile(Path("chart.png.data"));
  const std::string titles = data.substr(0, data.find('\n'));
  for (char c : titles) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string("._+-? ()\t").find(c) != std::string::npos)
        << titles;
  }
  if (!h.chartTitle.empty()) {
    EXPECT_NE(titles.find("\t" + h.chartTitle + "\t"), std::string::npos) << titles;
  }
  if (!h.chartTitles.empty()) {
    EXPECT_EQ(titles, h.chartTitles);
  }
  const std::string curves = qmtest::ReadHostFile(Path("chart.png.adoption.data"));
  for (char c : curves.substr(0, curves.find('\n'))) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string("._+-? ()\t").find(c) != std::string::npos)
        << curves;
  }
  EXPECT_EQ(std::count(titles.begin(), titles.end(), '('), std::count(titles.begin(), titles.end(), ')'));
}

// Each row's first version is reported by the most installations, so that it
// would be charted by name if reporting often were enough.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileLogs,
    ::testing::Values(
        HostileLog{"Backquotes",
                   [](std::ostream& log) {
                     Checks(log, 5, "1.10`touch${IFS}hostile-ran`");
                     Checks(log, 2, "2.10");
                   },
                   {"1.10?touch??IFS?hostile-ran?\t-\t5\t0", "2.10\tlater\t2\t0", "all\t-\t7\t0"}, 24,
                   "2.10 (later)"},
        HostileLog{"CommandSubstitution",
                   [](std::ostream& log) {
                     Checks(log, 3, "$(touch hostile-ran)");
                     Checks(log, 1, "1.10");
                   },
                   {"??touch?hostile-ran?\t-\t3\t0", "1.10\tlegacy\t1\t0", "all\t-\t4\t0"}, 24, "1.10 (legacy)"},
        HostileLog{"QuotesOfBothKinds",
                   [](std::ostream& log) {
                     Checks(log, 3, "1.10\\x22;system(\\x22touch hostile-ran\\x22);\\x22");
                     Checks(log, 2, "1.10';system('touch hostile-ran');'");
                     // A bare quote ends nginx's field: a line no nginx wrote, not counted.
                     Check(log, "HB-Q", "1.10\";system(\"touch hostile-ran\");\"");
                   },
                   {"1.10?x22?system??x22touch?hostile-ran?x22???x22\t-\t3\t0",
                    "1.10??system??touch?hostile-ran????\t-\t2\t0", "all\t-\t5\t0"},
                   24},
        HostileLog{"NewlinesAsEscapes",
                   [](std::ostream& log) {
                     Checks(log, 3, "2.10\\x0Aset output \\x22|touch hostile-ran\\x22\\x0A");
                     Checks(log, 1, "2.10");
                   },
                   {"2.10?x0Aset?output??x22?touch?hostile-ran?x22?x0A\t-\t3\t0", "2.10\tlater\t1\t0",
                    "all\t-\t4\t0"},
                   24, "2.10 (later)"},
        HostileLog{"Nuls",
                   [](std::ostream& log) {
                     Check(log, std::string("HB-N\0one", 8), std::string("1.10\0`touch hostile-ran`", 24));
                     Check(log, std::string("HB-N\0two", 8), std::string("1.10\0`touch hostile-ran`", 24));
                     Check(log, "HB-N", "2.10");
                   },
                   {"1.10??touch?hostile-ran?\t-\t2\t0", "2.10\tlater\t1\t0", "all\t-\t3\t0"}, 24},
        // Fields as long as a line of the log allows, a thousand distinct
        // SIDs and versions: kept, they would take 60 MB (the tool holds
        // about 11 MB reading an empty log).
        HostileLog{"FieldsOf30KiB",
                   [](std::ostream& log) {
                     for (int i = 0; i < 1000; ++i) {
                       const std::string tail = std::to_string(i);
                       Check(log, std::string(30000, 'S') + tail, std::string(30000, '`') + tail);
                     }
                     // Longer than any line of the format: not counted.
                     Check(log, std::string(70000, 'S'), "2.10");
                     Checks(log, 1, "2.10");
                   },
                   {"2.10\tlater\t1\t0", "other\t-\t1000\t0", "all\t-\t1001\t0"}, 24, "2.10 (later)"},
        // A million installations each on a version of its own: about 130 MB
        // (the tool before versions were interned held 230 MB).
        HostileLog{"AMillionDistinctVersions",
                   [](std::ostream& log) {
                     char version[16];
                     for (int i = 0; i < 1000000; ++i) {
                       std::snprintf(version, sizeof version, "9.%07d", i);
                       Check(log, std::string("HB-") + version, version);
                     }
                   },
                   {"9.0000000\t-\t1\t0", "9.0000011\t-\t1\t0", "other\t-\t999988\t0", "all\t-\t1000000\t0"}, 176},
        // Reports name a version of the sender's choice most often, percent-
        // encoded: their failures are charted among the other versions.
        HostileLog{"ReportedCommandsPercentEncoded",
                   [](std::ostream& log) {
                     Checks(log, 1, "2.10");
                     for (int i = 0; i < 5; ++i) {
                       Reported(log, "SID=R" + std::to_string(i) +
                                         "&To=2.10%60touch%20hostile-ran%60%0Aset%20output%20%22%7Ctouch%20hostile-"
                                         "ran%22&Group=later%0A&Outcome=42%3B");
                     }
                     Reported(log, "SID=R9&To=2.10&Group=later&Outcome=45");
                   },
                   {"2.10\tlater\t1\t0", "all\t-\t1\t0"}, 24, "2.10 (later)",
                   {"2.10?touch?hostile-ran??set?output???touch?hostile-ran?\t-\t0\t5\t0\t0\t0\t0\t0\t0\t0\t5",
                    "2.10\tlater\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0"},
                   "day\t2.10 (later)\tother versions\tcame back on another version\tdownloads DW1006.DL (legacy)\t"
                   "downloads DW1007B.DL (later)\t2.10 (later)\tother versions"},
        // Reports as long as a line of the log allows, each of its own SID
        // and version: counted, not kept.
        HostileLog{"ReportFieldsOf30KiB",
                   [](std::ostream& log) {
                     for (int i = 0; i < 1000; ++i) {
                       const std::string tail = std::to_string(i);
                       Reported(log, "SID=" + std::string(30000, 'S') + tail + "&To=" + std::string(30000, '`') +
                                         tail + "&Group=later&Outcome=40");
                     }
                     Checks(log, 1, "2.10");
                   },
                   {"2.10\tlater\t1\t0", "all\t-\t1\t0"}, 24, "2.10 (later)",
                   {"other\tlater\t0\t1000\t0\t1000\t0\t0\t0\t0\t0\t0"}},
        // The release field is the server's, but the log is whoever wrote it.
        HostileLog{"BackquotesInTheReleaseField",
                   [](std::ostream& log) {
                     Checks(log, 4, "1.10`touch${IFS}hostile-ran`", "1.10`touch${IFS}hostile-ran` 2.10");
                   },
                   {"1.10?touch??IFS?hostile-ran?\tlegacy\t4\t0", "all\t-\t4\t0"}, 24,
                   "1.10?touch??IFS?hostile-ran? (legacy)"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
