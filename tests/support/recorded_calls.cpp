#include "support/recorded_calls.h"

#include <map>
#include <regex>

#include "platform/files.h"
#include "platform/system.h"

namespace qmtest {
namespace {

struct Records {
  FileOps files{};       // the entries below the recording ones
  SystemOps system{};
  std::map<HeldFile*, std::string> heldPaths;
  std::map<HeldFolder*, std::string> heldFolders;
  std::vector<std::string> events;
  std::vector<uint32_t> sleeps;
  std::vector<ExecutedCommand> commands;
};

Records& TheRecords() {
  static Records records;
  return records;
}

const FileOps& Real() { return TheRecords().files; }

// Names no one can foretell ("-" and 16 hex digits) are recorded as "-*",
// so that records of two runs compare equal.
std::string WithoutUnforeseeableParts(const std::string& entry) {
  static const std::regex kUnforeseeable("-[0-9a-f]{16}");
  return std::regex_replace(entry, kUnforeseeable, "-*");
}

void Note(const std::string& entry) { TheRecords().events.push_back(WithoutUnforeseeableParts(entry)); }
const char* Outcome(bool ok) { return ok ? "ok" : "fail"; }
const char* Found(bool found) { return found ? "yes" : "no"; }
std::string HeldPath(HeldFile* file) {
  const auto found = TheRecords().heldPaths.find(file);
  return found == TheRecords().heldPaths.end() ? std::string("?") : found->second;
}

bool DeleteFile(const std::string& path) {
  const bool ok = Real().deleteFile(path);
  Note("delete " + path + " " + Outcome(ok));
  return ok;
}

bool FileExists(const std::string& path) {
  const bool exists = Real().fileExists(path);
  Note("exists " + path + " " + Found(exists));
  return exists;
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  Note("setattr " + path + " " + std::to_string(attributes));
  return Real().setAttributes(path, attributes);
}

bool SetCurrentDir(const std::string& path) {
  const bool ok = Real().setCurrentDir(path);
  Note("setcwd " + path + " " + Outcome(ok));
  return ok;
}

bool FileSize(const std::string& path, uint64_t* bytes) {
  const bool ok = Real().fileSize(path, bytes);
  Note("size " + path + " " + Outcome(ok));
  return ok;
}

bool FolderExists(const std::string& path) {
  const bool exists = Real().folderExists(path);
  Note("folder " + path + " " + Found(exists));
  return exists;
}

bool CreateFolder(const std::string& path) {
  const bool ok = Real().createFolder(path);
  Note("mkdir " + path + " " + Outcome(ok));
  return ok;
}

bool FreeBytes(const std::string& path, uint64_t* bytes) {
  const bool ok = Real().freeBytes(path, bytes);
  Note("free " + path + " " + Outcome(ok));
  return ok;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
  const bool ok = Real().moveNoReplace(from, to);
  Note("move " + from + " -> " + to + " " + Outcome(ok));
  return ok;
}

HeldFile* Held(HeldFile* file, const std::string& path, const char* how) {
  Note(how + path + " " + Outcome(file != nullptr));
  if (file) TheRecords().heldPaths[file] = path;
  return file;
}

HeldFile* CreateNew(const std::string& path) { return Held(Real().createNew(path), path, "create new "); }

HeldFile* OpenPlainFile(const std::string& path, uint64_t maxBytes, uint64_t* size) {
  return Held(Real().openPlainFile(path, maxBytes, size), path, "open plain ");
}

HeldFile* OpenForAppending(const std::string& path) {
  return Held(Real().openForAppending(path), path, "open append ");
}

const char* KindName(NameKind kind) {
  switch (kind) {
    case NameKind::kNothing:
      return "nothing";
    case NameKind::kFile:
      return "file";
    case NameKind::kFolder:
      return "folder";
    case NameKind::kLink:
      return "link";
    case NameKind::kLinkedFile:
      return "linked";
    case NameKind::kUnknown:
      break;
  }
  return "unknown";
}

NameKind KindOfName(const std::string& path) {
  const NameKind kind = Real().nameKind(path);
  Note("kind " + path + " " + KindName(kind));
  return kind;
}

bool RemoveName(const std::string& path) {
  const bool ok = Real().removeName(path);
  Note("remove " + path + " " + Outcome(ok));
  return ok;
}

bool ListNames(const std::string& folder, const std::string& prefix, std::vector<std::string>* names) {
  const bool ok = Real().listNames(folder, prefix, names);
  Note("list " + folder + "\\" + prefix + "* " + Outcome(ok));
  return ok;
}

HeldFolder* HeldAs(HeldFolder* folder, const std::string& path, const char* how) {
  Note(how + path + " " + Outcome(folder != nullptr));
  if (folder) TheRecords().heldFolders[folder] = path;
  return folder;
}

HeldFolder* HoldFolder(const std::string& path) { return HeldAs(Real().holdFolder(path), path, "hold "); }

HeldFolder* CreatePrivateFolder(const std::string& path) {
  return HeldAs(Real().createPrivateFolder(path), path, "mkdir private ");
}

bool ReleaseFolder(HeldFolder* folder, bool remove) {
  const std::string path = TheRecords().heldFolders[folder];
  TheRecords().heldFolders.erase(folder);
  const bool ok = Real().releaseFolder(folder, remove);
  Note(std::string(remove ? "release and remove " : "release ") + path + " " + Outcome(ok));
  return ok;
}

bool FlushFile(HeldFile* file) {
  const bool ok = Real().flushFile(file);
  Note("flush " + HeldPath(file) + " " + Outcome(ok));
  return ok;
}

bool NameHeldFile(HeldFile* file, const std::string& newPath) {
  const bool ok = Real().nameHeldFile(file, newPath);
  Note("name " + HeldPath(file) + " -> " + newPath + " " + Outcome(ok));
  if (ok) TheRecords().heldPaths[file] = newPath;
  return ok;
}

bool DeleteHeldFile(HeldFile* file) {
  const std::string path = HeldPath(file);
  TheRecords().heldPaths.erase(file);
  const bool ok = Real().deleteHeldFile(file);
  Note("delete held " + path + " " + Outcome(ok));
  return ok;
}

bool AppendToFile(HeldFile* file, const void* data, size_t size) {
  const bool ok = Real().appendToFile(file, data, size);
  Note("append " + HeldPath(file) + " " + std::to_string(size) + " " + Outcome(ok));
  return ok;
}

bool ReadFromFile(HeldFile* file, uint64_t offset, size_t size, std::string* data) {
  const bool ok = Real().readFromFile(file, offset, size, data);
  Note("read held " + HeldPath(file) + " " + Outcome(ok));
  return ok;
}

bool TruncateFile(HeldFile* file) {
  const bool ok = Real().truncateFile(file);
  Note("truncate " + HeldPath(file) + " " + Outcome(ok));
  return ok;
}

bool CloseFile(HeldFile* file) {
  const std::string path = HeldPath(file);
  TheRecords().heldPaths.erase(file);
  const bool ok = Real().closeFile(file);
  Note("close " + path + " " + Outcome(ok));
  return ok;
}

void PauseRecorded(uint32_t ms) {
  TheRecords().sleeps.push_back(ms);
  Note("sleep " + std::to_string(ms));
  TheRecords().system.sleep(ms);
}

unsigned StartRecorded(const std::string& program, const std::string& commandLine, int show) {
  TheRecords().commands.push_back(ExecutedCommand{program, commandLine, show});
  return kWinExecSuccess;
}

}  // namespace

const std::vector<std::string>& OsEventLog() { return TheRecords().events; }
void ClearOsEventLog() { TheRecords().events.clear(); }
const std::vector<uint32_t>& RecordedSleeps() { return TheRecords().sleeps; }
void ClearRecordedSleeps() { TheRecords().sleeps.clear(); }
const std::vector<ExecutedCommand>& ExecutedCommands() { return TheRecords().commands; }
void ClearExecutedCommands() { TheRecords().commands.clear(); }

void RecordCalls() {
  Records& records = TheRecords();
  records = Records{};
  records.files = Files();
  records.system = System();
  FileOps& f = Files();
  f.deleteFile = DeleteFile;
  f.fileExists = FileExists;
  f.setAttributes = SetAttributes;
  f.setCurrentDir = SetCurrentDir;
  f.fileSize = FileSize;
  f.folderExists = FolderExists;
  f.createFolder = CreateFolder;
  f.freeBytes = FreeBytes;
  f.moveNoReplace = MoveNoReplace;
  f.nameKind = KindOfName;
  f.removeName = RemoveName;
  f.listNames = ListNames;
  f.holdFolder = HoldFolder;
  f.createPrivateFolder = CreatePrivateFolder;
  f.releaseFolder = ReleaseFolder;
  f.createNew = CreateNew;
  f.openPlainFile = OpenPlainFile;
  f.openForAppending = OpenForAppending;
  f.appendToFile = AppendToFile;
  f.readFromFile = ReadFromFile;
  f.truncateFile = TruncateFile;
  f.flushFile = FlushFile;
  f.nameHeldFile = NameHeldFile;
  f.closeFile = CloseFile;
  f.deleteHeldFile = DeleteHeldFile;
  System().sleep = PauseRecorded;
  System().startProgram = StartRecorded;
}

}  // namespace qmtest
