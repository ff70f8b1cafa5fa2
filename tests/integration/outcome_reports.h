// The outcome reports the update server received, as the tests read them
// back: from nginx's access log, or from the requests our fault server
// recorded. Each is the target of its request line in origin form
// ("/download/sno/report?SID=...&Run=..."), in the order received.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace qmtest {

inline constexpr char kReportPath[] = "/download/sno/report?";

inline std::vector<std::string> ReportsInAccessLog(const std::string& log) {
  static const std::regex report("\"POST (/download/sno/report\\?[^ \"]*) HTTP/1\\.0\" ");
  std::vector<std::string> targets;
  for (std::sregex_iterator at(log.begin(), log.end(), report), end; at != end; ++at) targets.push_back((*at)[1].str());
  return targets;
}

// Requests as the fault server recorded them (FaultServer::Reports()), each whole.
inline std::vector<std::string> ReportsInRequests(const std::vector<std::string>& requests) {
  std::vector<std::string> targets;
  for (const std::string& request : requests) {
    const std::string start = std::string("POST ") + kReportPath;
    if (!request.starts_with(start)) continue;
    const size_t end = request.find(" HTTP/1.0\r\n");
    targets.push_back(request.substr(5, end == std::string::npos ? std::string::npos : end - 5));
  }
  return targets;
}

// The target an update run reports.
inline std::string ReportTarget(const std::string& sid, const std::string& from, const std::string& to, bool legacy,
                                int outcome, bool resumed) {
  return std::string(kReportPath) + "SID=" + sid + "&From=" + from + "&To=" + to +
         "&Group=" + (legacy ? "legacy" : "later") + "&Outcome=" + std::to_string(outcome) +
         "&Run=" + (resumed ? "resumed" : "update");
}

}  // namespace qmtest
