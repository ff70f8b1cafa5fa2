#include "adoption_report.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kOther = UINT32_MAX;
constexpr int kGnuplotBoundSeconds = 120;

// The versions to show by name, most installations over all days first.
std::vector<uint32_t> ShownVersions(const AdoptionFigures& figures, size_t count) {
  std::vector<uint64_t> totals(figures.VersionCount(), 0);
  for (const auto& [day, figuresOfDay] : figures.Days())
    for (const auto& [version, counts] : figuresOfDay.versions) totals[version] += counts.installations;
  std::vector<uint32_t> order;
  for (uint32_t version = 0; version < totals.size(); ++version)
    if (totals[version] > 0) order.push_back(version);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return totals[a] != totals[b] ? totals[a] > totals[b] : figures.VersionName(a) < figures.VersionName(b);
  });
  if (order.size() > count) order.resize(count);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return figures.VersionName(a) < figures.VersionName(b); });
  return order;
}

// A day's counts by shown version, the rest under kOther.
std::vector<std::pair<uint32_t, VersionDay>> Rows(const AdoptionFigures& figures, const DayFigures& day,
                                                  const std::vector<uint32_t>& shown) {
  std::vector<std::pair<uint32_t, VersionDay>> rows;
  VersionDay other;
  for (const auto& [version, counts] : day.versions) {
    if (std::find(shown.begin(), shown.end(), version) != shown.end()) {
      rows.emplace_back(version, counts);
    } else {
      other.installations += counts.installations;
      other.cameBack += counts.cameBack;
    }
  }
  std::sort(rows.begin(), rows.end(),
            [&](const auto& a, const auto& b) { return figures.VersionName(a.first) < figures.VersionName(b.first); });
  if (other.installations > 0) rows.emplace_back(kOther, other);
  return rows;
}

std::string Name(const AdoptionFigures& figures, uint32_t version) {
  return version == kOther ? "other" : figures.VersionName(version);
}

std::string Padded(const std::string& text, size_t width, bool right) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

// Text for a gnuplot string in double quotes.
std::string GnuplotQuoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) quoted += c;
  }
  return quoted + "\"";
}

// Runs gnuplot on the script, bounded in time; its messages go to log.
std::string RunGnuplot(const std::string& script, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid < 0) return "cannot start gnuplot";
  if (pid == 0) {
    std::FILE* out = std::freopen(log.c_str(), "w", stderr);
    (void)out;
    ::execlp("gnuplot", "gnuplot", script.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGnuplotBoundSeconds);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "gnuplot did not finish within " + std::to_string(kGnuplotBoundSeconds) + " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return "gnuplot is needed for the chart (apt-get install gnuplot-nox)";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(log);
    std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "gnuplot failed: " + message;
  }
  return "";
}

}  // namespace

void PrintAdoptionTable(std::ostream& out, const AdoptionFigures& figures, const ReportChoice& choice) {
  const std::vector<uint32_t> shown = ShownVersions(figures, choice.versions);
  const char* groupNames[2] = {"legacy", "later"};
  if (choice.tabSeparated) {
    out << "table\tday\tversion\tgroup\tinstallations\tcame_back\n";
    for (const auto& [day, figuresOfDay] : figures.Days()) {
      for (const auto& [version, counts] : Rows(figures, figuresOfDay, shown)) {
        out << "checks\t" << DayText(day) << '\t' << Name(figures, version) << '\t'
            << (version == kOther ? "-" : figures.GroupOf(version)) << '\t' << counts.installations << '\t'
            << counts.cameBack << '\n';
      }
      out << "checks\t" << DayText(day) << "\tall\t-\t" << figuresOfDay.installations << '\t' << figuresOfDay.cameBack
          << '\n';
      for (int group = 0; group < 2; ++group) {
        out << "downloads\t" << DayText(day) << '\t' << groupNames[group] << '\t' << groupNames[group] << '\t'
            << figuresOfDay.downloadsComplete[group] << '\t' << figuresOfDay.downloadsBegun[group] << '\n';
      }
    }
    return;
  }
  out << "Installations (distinct SIDs) that checked, by day (UTC) and the version they reported last that day;\n"
         "\"came back\": those that had reported another version before (they installed an update).\n\n";
  out << "day         " << Padded("version", 12, false) << Padded("group", 8, false) << Padded("installations", 15, true)
      << Padded("came back", 11, true) << "\n";
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    for (const auto& [version, counts] : Rows(figures, figuresOfDay, shown)) {
      out << DayText(day) << "  " << Padded(Name(figures, version), 12, false)
          << Padded(version == kOther ? "-" : figures.GroupOf(version), 8, false)
          << Padded(std::to_string(counts.installations), 15, true) << Padded(std::to_string(counts.cameBack), 11, true)
          << "\n";
    }
    out << DayText(day) << "  " << Padded("all", 20, false) << Padded(std::to_string(figuresOfDay.installations), 15, true)
        << Padded(std::to_string(figuresOfDay.cameBack), 11, true) << "\n";
  }
  out << "\nPackage downloads by day (UTC): complete (begun)\n\n"
      << "day         " << Padded("legacy DW1006.DL", 20, true) << Padded("later DW1007B.DL", 20, true) << "\n";
  for (const auto& [day, figuresOfDay] : figures.Days()) {
    out << DayText(day) << "  ";
    for (int group = 0; group < 2; ++group) {
      out << Padded(std::to_string(figuresOfDay.downloadsComplete[group]) + " (" +
                        std::to_string(figuresOfDay.downloadsBegun[group]) + ")",
                    20, true);
    }
    out << "\n";
  }
  out << "\ndistinct installations in these logs: " << figures.distinctInstallations()
      << "; checks without a SID: " << figures.checksWithoutSid() << "; checks not answered with 200: "
      << figures.failedChecks() << "; other requests: " << figures.otherRequests() << "\n";
}

std::string DrawAdoptionChart(const std::string& path, const AdoptionFigures& figures, const ReportChoice& choice) {
  std::string terminal;
  if (path.size() > 4 && path.substr(path.size() - 4) == ".png") {
    terminal = "pngcairo size 1100,800 font \"sans,10\"";
  } else if (path.size() > 4 && path.substr(path.size() - 4) == ".svg") {
    terminal = "svg size 1100,800 dynamic font \"sans,10\"";
  } else {
    return "the chart's name must end in .png or .svg: " + path;
  }
  if (figures.Days().empty()) return "no day to draw: the logs hold no version check or download";
  const std::vector<uint32_t> shown = ShownVersions(figures, std::min<size_t>(choice.versions, 10));

  // The data beside the chart, one row a day: the installations of each
  // shown version, the rest, those that came back, the complete downloads.
  const std::string data = path + ".data";
  const std::string script = path + ".gnuplot";
  {
    std::ofstream out(data, std::ios::trunc);
    for (const auto& [day, figuresOfDay] : figures.Days()) {
      out << DayText(day);
      uint64_t other = figuresOfDay.installations;
      for (uint32_t version : shown) {
        const auto found = figuresOfDay.versions.find(version);
        const uint64_t count = found == figuresOfDay.versions.end() ? 0 : found->second.installations;
        other -= count;
        out << '\t' << count;
      }
      out << '\t' << other << '\t' << figuresOfDay.cameBack << '\t' << figuresOfDay.downloadsComplete[0] << '\t'
          << figuresOfDay.downloadsComplete[1] << '\n';
    }
    if (!out) return "cannot write " + data;
  }
  const int32_t first = figures.Days().begin()->first, last = figures.Days().rbegin()->first;
  {
    std::ofstream out(script, std::ios::trunc);
    out << "set terminal " << terminal << "\n"
        << "set output " << GnuplotQuoted(path) << "\n"
        << "set datafile separator \"\\t\"\n"
        << "set xdata time\nset timefmt \"%Y-%m-%d\"\nset format x \"%m-%d\"\n"
        << "set xrange [" << GnuplotQuoted(DayText(first - 1)) << ":" << GnuplotQuoted(DayText(last + 1)) << "]\n"
        << "set xtics 86400\n" << (last - first > 14 ? "set xtics 604800\n" : "")
        << "set lmargin at screen 0.07\nset rmargin at screen 0.74\n"
        << "set yrange [0:*]\nset grid\nset key outside right top\nset style data linespoints\n"
        << "set multiplot layout 2,1 title \"Durvane installations by day (UTC)\"\n"
        << "set title \"Installations that checked, by version reported\"\n"
        << "plot ";
    size_t column = 2;
    for (uint32_t version : shown) {
      out << GnuplotQuoted(data) << " using 1:" << column << " title "
          << GnuplotQuoted(figures.VersionName(version) + " (" + figures.GroupOf(version) + ")") << ", ";
      ++column;
    }
    out << GnuplotQuoted(data) << " using 1:" << column << " title \"other versions\"\n";
    out << "set title \"Installations that came back updated, and complete downloads\"\n"
        << "plot " << GnuplotQuoted(data) << " using 1:" << column + 1 << " title \"came back on another version\", "
        << GnuplotQuoted(data) << " using 1:" << column + 2 << " title \"downloads DW1006.DL (legacy)\", "
        << GnuplotQuoted(data) << " using 1:" << column + 3 << " title \"downloads DW1007B.DL (later)\"\n"
        << "unset multiplot\n";
    if (!out) return "cannot write " + script;
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  const std::string failure = RunGnuplot(script, path + ".log");
  if (failure.empty() && !std::filesystem::exists(path)) return "gnuplot wrote no chart";
  if (failure.empty()) {
    std::filesystem::remove(script, ignored);
    std::filesystem::remove(path + ".log", ignored);
  }
  return failure;
}
