#include "support/recorded_calls.h"

#include <map>

#include "platform/files.h"
#include "platform/system.h"

namespace qmtest {
namespace {

struct Records {
  FileOps files{};       // the entries below the recording ones
  SystemOps system{};
  std::map<HeldFile*, std::string> heldPaths;
  std::vector<std::string> events;
  std::vector<uint32_t> sleeps;
  std::vector<ExecutedCommand> commands;
};

Records& TheRecords() {
  static Records records;
  return records;
}

const FileOps& Real() { return TheRecords().files; }

void Note(std::string entry) { TheRecords().events.push_back(std::move(entry)); }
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

bool WriteWholeFile(const std::string& path, std::string_view data) {
  const bool ok = Real().writeWholeFile(path, data);
  Note("write " + path + " " + Outcome(ok));
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string* data) {
  const bool ok = Real().readWholeFile(path, data);
  Note("read " + path + " " + Outcome(ok));
  return ok;
}

bool WriteDurably(const std::string& path, std::string_view data) {
  const bool ok = Real().writeDurably(path, data);
  Note("write durably " + path + " " + Outcome(ok));
  return ok;
}

bool ReadPart(const std::string& path, uint64_t offset, size_t size, std::string* data) {
  const bool ok = Real().readPart(path, offset, size, data);
  Note("read " + path + " " + Outcome(ok));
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

HeldFile* CreateForWriting(const std::string& path) { return Held(Real().createForWriting(path), path, "create "); }
HeldFile* CreateNew(const std::string& path) { return Held(Real().createNew(path), path, "create new "); }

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

bool AppendAtEnd(const std::string& path, std::string_view data) {
  const bool ok = Real().appendAtEnd(path, data);
  Note("append at end " + path + " " + std::to_string(data.size()) + " " + Outcome(ok));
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

unsigned StartRecorded(const std::string& commandLine, int show) {
  TheRecords().commands.push_back(ExecutedCommand{commandLine, show});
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
  Files() = FileOps{DeleteFile,     FileExists,    SetAttributes, records.files.getCurrentDir,
                    SetCurrentDir,  WriteWholeFile, ReadWholeFile, WriteDurably,
                    ReadPart,       FileSize,       FolderExists,  CreateFolder,
                    FreeBytes,      MoveNoReplace,  CreateForWriting, CreateNew,
                    AppendToFile,   ReadFromFile,   TruncateFile,  CloseFile,
                    AppendAtEnd};
  System().sleep = PauseRecorded;
  System().winExec = StartRecorded;
}

}  // namespace qmtest
