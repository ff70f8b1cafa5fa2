// Lines of deploy/nginx's access log (log_format quillmoor) as the tests of
// quillmoor-pack stats and rollout watch write them: the fields stand as
// they are given, nginx's \xHH escapes included, as text.
#pragma once

#include <cstdint>
#include <string>

namespace packlog {

// 2026-03-01 00:00:00 UTC, and a day in seconds.
constexpr uint64_t kMarch1 = 1772323200;
constexpr uint64_t kDay = 86400;

inline std::string Line(uint64_t seconds, const std::string& request, int status, const std::string& sid,
                        const std::string& version, const std::string& release) {
  return "[2026-03-01T10:00:00+00:00] " + std::to_string(seconds) + ".123 \"" + request + "\" " +
         std::to_string(status) + " 0 \"" + sid + "\" \"" + version + "\" \"" + release + "\" OK\n";
}

// A version check answered with the release "<legacy> <later>".
inline std::string CheckLine(uint64_t seconds, const std::string& sid, const std::string& version,
                             const std::string& release = "1.10 2.10") {
  return Line(seconds, "POST /download/sno/?SID=x HTTP/1.0", 200, sid, version, release);
}

// An update report with this query; through a proxy, the request line names the server.
inline std::string ReportLine(uint64_t seconds, const std::string& query, int status = 204, bool throughProxy = false) {
  return Line(seconds, std::string("POST ") + (throughProxy ? "http://updates.example" : "") +
                           "/download/sno/report?" + query + " HTTP/1.0",
              status, "-", "-", "");
}

// The report of an update of an installation to a version, as the updater sends it.
inline std::string Report(uint64_t seconds, const std::string& sid, const std::string& to, const std::string& group,
                          const std::string& outcome, bool throughProxy = false) {
  return ReportLine(seconds, "SID=" + sid + "&From=old&To=" + to + "&Group=" + group + "&Outcome=" + outcome +
                                 "&Run=update",
                    204, throughProxy);
}

}  // namespace packlog
