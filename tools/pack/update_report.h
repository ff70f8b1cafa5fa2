// The report an updater sends to the update server when an update run ends
// (installed, failed, undone, or finished at the next start):
//
//   POST /download/sno/report?SID=<id>&From=<version before>&To=<version after>
//        &Group=<legacy|later>&Outcome=<code>&Run=<update|resumed> HTTP/1.0
//
// every value percent-encoded. The outcome is the unattended mode's exit
// code: 11, 12, 13 installed; 45 undone (the old version intact); 40, 41,
// 42, 43, 44 and 50 failed, each by its code; anything else failed, as
// "other". The figures read SID, To (the version the update brought or
// tried to bring), Group and Outcome; From and Run stay in the log for a
// maker who reads it.
//
// Every value is the sender's: any bytes, any length. They are decoded
// here and bounded by whoever keeps them, as the version check's are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class UpdateOutcome : uint8_t {
  Installed,
  Undone,
  Failed40,
  Failed41,
  Failed42,
  Failed43,
  Failed44,
  Failed50,
  FailedOther
};
constexpr int kUpdateOutcomes = 9;
constexpr int kFirstFailure = static_cast<int>(UpdateOutcome::Failed40);

enum class ReportGroup : uint8_t { Legacy, Later, Unknown };
constexpr int kReportGroups = 3;

struct UpdateReport {
  std::string sid;  // empty when the query had none
  std::string to;
  ReportGroup group = ReportGroup::Unknown;
  UpdateOutcome outcome = UpdateOutcome::FailedOther;
};

// Installations by their last report, indexed by UpdateOutcome.
struct OutcomeCounts {
  uint64_t byOutcome[kUpdateOutcomes] = {};

  uint64_t Installed() const { return byOutcome[static_cast<int>(UpdateOutcome::Installed)]; }
  uint64_t Undone() const { return byOutcome[static_cast<int>(UpdateOutcome::Undone)]; }
  uint64_t Failed() const;
  uint64_t Reporting() const { return Installed() + Undone() + Failed(); }
  void Add(const OutcomeCounts& more);
};

// The report of a request's query (as the log holds it, after "?").
UpdateReport ParseUpdateReport(std::string_view query);

// The failures by exit code, "42:1 50:3"; empty when none.
std::string FailuresByCode(const OutcomeCounts& counts);
// "installed", "undone", "40" ... "50", "other".
const char* OutcomeName(UpdateOutcome outcome);
inline bool IsFailureOrUndo(UpdateOutcome outcome) { return outcome != UpdateOutcome::Installed; }
// "legacy", "later", "-".
const char* ReportGroupName(ReportGroup group);
