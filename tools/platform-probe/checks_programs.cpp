// Programs started by their file, and the system's random bytes.
#include <vector>

#include "platform/crypto.h"
#include "platform/win32/windows_headers.h"
#include "probe_files.h"
#include "scenario.h"

namespace {

// The started program runs on its own; its record appears whole when it is
// done. A bounded wait for it, as for any program started.
bool AwaitRecord(const std::string& path, std::string* record) {
  for (int tenth = 0; tenth < 600; ++tenth) {
    if (Files().nameKind(path) == NameKind::kFile) return ReadPlainFile(path, record);
    ::Sleep(100);
  }
  return false;
}

}  // namespace

void CheckStartingPrograms(const Scenario& scenario, ProbeReport& report) {
  const std::string program = scenario.At("Dur app\\child.exe");
  const std::string record = scenario.At("command-line.txt");
  const std::string arguments = "--record-command-line \"" + record + "\" \"two words\"";
  const unsigned started = StartProgram(program, arguments, SW_SHOWNORMAL);
  std::string seen;
  const bool recorded = started > 31 && AwaitRecord(record, &seen);
  const std::string expected =
      "module=" + program + "\ncommand=\"" + program + "\" " + arguments + "\n";
  report.Check(recorded && seen == expected,
               "startProgram runs the file named, whose path holds a blank, with the command line as given",
               "result " + std::to_string(started) + ", record '" + seen + "', wanted '" + expected + "'");
  report.Check(Files().nameKind(scenario.At("planted-ran.txt")) == NameKind::kNothing,
               "startProgram never runs a program planted where the path's first blank could cut it",
               "the planted Dur.exe ran");

  const unsigned missing = StartProgram(scenario.At("Dur app\\missing.exe"), "", SW_SHOWNORMAL);
  report.Check(missing <= 31, "startProgram reports a missing program as WinExec does (31 or less)",
               "result " + std::to_string(missing));
}

void CheckRandomBytes(const Scenario&, ProbeReport& report) {
  std::vector<uint8_t> first(32), second(32);
  const bool drawn = Crypto().randomBytes(first.data(), first.size()) &&
                     Crypto().randomBytes(second.data(), second.size());
  report.Check(drawn && first != second && first != std::vector<uint8_t>(32, 0),
               "randomBytes gives bytes that differ from draw to draw", drawn ? "two draws alike" : "it failed");
}
