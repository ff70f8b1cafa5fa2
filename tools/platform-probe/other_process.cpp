#include "other_process.h"

#include "platform/win32/windows_headers.h"
#include "probe_files.h"

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Started with CreateProcessA, which every system has, so that the probe
// can wait for the run to end.
bool RunAndWait(const std::string& arguments) {
  const std::string program = System().moduleFileName();
  std::string commandLine = "\"" + program + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended;
}

}  // namespace

bool RenameFromAnotherProcess(const std::string& from, const std::string& to, std::string* outcome) {
  const std::string result = from + ".rename-outcome";
  const bool ran = RunAndWait("--try-rename \"" + from + "\" \"" + to + "\" \"" + result + "\"");
  outcome->clear();
  const bool read = ran && ReadPlainFile(result, outcome);
  Files().removeName(result);
  return read;
}

int TryRenameMode(int argc, char** argv) {
  if (argc != 5) return 2;
  const bool moved = Files().moveNoReplace(argv[2], argv[3]);
  return WriteNewFile(argv[4], moved ? "moved" : "refused") ? 0 : 1;
}

// The record appears whole under its name: written under another first.
int RecordCommandLineMode(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string record = argv[2];
  const std::string text = "module=" + System().moduleFileName() + "\ncommand=" + System().commandLine() + "\n";
  return WriteNewFile(record + ".part", text) && Files().moveNoReplace(record + ".part", record) ? 0 : 1;
}

bool IsPlantedCopy() {
  const std::string module = System().moduleFileName();
  const size_t slash = module.find_last_of('\\');
  std::string name = module.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name == "dur.exe";
}

int PlantedMode() {
  const std::string marker = FolderOf(System().moduleFileName()) + "\\planted-ran.txt";
  WriteNewFile(marker, System().commandLine());
  return 0;
}

int HoldMode(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string folder = argv[2];
  HeldFolder* held = Files().holdFolder(folder);
  if (!held || !WriteNewFile(folder + ".holding", "holding\n")) return 1;
  for (int tenth = 0; tenth < 600 && Files().nameKind(folder + ".release") == NameKind::kNothing; ++tenth) ::Sleep(100);
  return Files().releaseFolder(held, false) ? 0 : 1;
}
