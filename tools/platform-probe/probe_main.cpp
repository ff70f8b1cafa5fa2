// quillmoor-platform-probe: runs the platform's file, program and random
// calls of this build on real files under a real system (or Wine), in the
// folder given, and prints one line per check; exit code 0 only when every
// check passed. tests/e2e/harness/platform_probe.sh prepares the folder and
// runs it. The probe also serves as the other program its checks need: one
// that tries to rename a held folder, one that records how it was started,
// one planted where it must not be started, and one that holds a folder
// while the host tries to rename it.
#include <cstdio>
#include <string>

#include "other_process.h"
#include "platform/win32/system_family.h"
#include "probe_report.h"
#include "scenario.h"

int main(int argc, char** argv) {
  if (IsPlantedCopy()) return PlantedMode();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--try-rename") return TryRenameMode(argc, argv);
  if (mode == "--record-command-line") return RecordCommandLineMode(argc, argv);
  if (mode == "--hold") return HoldMode(argc, argv);
  if (argc != 2 || mode.empty() || mode[0] == '-') {
    std::fputs("usage: quillmoor-platform-probe FOLDER (prepared by tests/e2e/harness/platform_probe.sh)\n", stderr);
    return 2;
  }
  const Scenario scenario{mode, RunsOnWin9xFamily()};
  std::fputs(scenario.win9x ? "family 9x\n" : "family nt\n", stdout);
  ProbeReport report;
  for (auto check : {&CheckNameKinds, &CheckListing, &CheckNewFiles, &CheckNamingHeldFiles, &CheckPlainFiles,
                     &CheckAppending, &CheckViews, &CheckHeldFolders, &CheckPrivateFolders, &CheckStartingPrograms,
                     &CheckRandomBytes, &CheckRemoval})
    check(scenario, report);
  std::fputs((std::to_string(report.Failures()) + " failed\n").c_str(), stdout);
  return report.Failures() == 0 ? 0 : 1;
}
