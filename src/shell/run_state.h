// The run state: the unit-level variables through which every step of the
// updater hands its results to the next. All zero at program start.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/update_statement.h"
#include "platform/bytes.h"

class TClientSocket;
class TWinSocketStream;
class TMemoryStream;
class TForm1;
class TForm2;

// A growable list of file names whose count always equals its length.
class TGroupList {
 public:
  int Count() const { return static_cast<int>(names_.size()); }
  const AnsiString& operator[](int index) const { return names_[static_cast<size_t>(index)]; }
  void Append(const AnsiString& name) { names_.push_back(name); }
  // Count 1 with the single name given.
  void Seed(const AnsiString& name) { names_.assign(1, name); }
  void Clear() { names_.clear(); }
  const std::vector<AnsiString>& Names() const { return names_; }
  // The storage itself, for the decoder, which only ever appends to it.
  std::vector<AnsiString>& AppendableNames() { return names_; }

 private:
  std::vector<AnsiString> names_;
};

extern AnsiString TempDir;
extern AnsiString InstallDir;
extern AnsiString QueryString;
extern AnsiString DownloadPath;
extern AnsiString InstalledVersion;
extern AnsiString LatestVersion;
extern int32_t VersionRegistered;
extern bool Win9xFamily;
extern bool LegacyOs;
extern bool Wow64Node;
extern bool UpdateDone;
extern AnsiString ProductCode;
extern int32_t Phase;
extern bool DownloadOk;
extern int32_t BytesReceived;
extern int32_t ProgressPercent;
extern int32_t CacheMaxSize;
// What the maker signed for this update, set by an accepted statement: the
// package of this system's group and the statement's serial. PackageSigned
// stays false in a build without a key.
extern bool PackageSigned;
extern PackageClaim SignedPackage;
extern uint32_t StatementSerial;
// The accepted statement itself, from its first line through "end", kept
// with an update's record so that the next start can check it again.
extern AnsiString AcceptedStatement;
extern TGroupList HelpFiles;
extern TGroupList SampleFiles;
extern TGroupList ImageFiles;
extern TClientSocket* ClientSocket;
extern TWinSocketStream* SocketStream;
extern TMemoryStream* PackageStream;
extern TForm1* Form1;
extern TForm2* Form2;

// Program start and program end: every field back to zero, buffers released.
void ResetRunState();

// The group lists as start-up leaves them, each holding its list file's
// name; every decoding of a package starts from them.
void SeedGroupLists();

// Names of the machine-wide settings key and its group list files.
inline constexpr char kSettingsKey[] = "Software\\Hobrin\\Durvane v1.0";
inline constexpr char kHelpListName[] = "help.txt";
inline constexpr char kSamplesListName[] = "samples.txt";
inline constexpr char kImagesListName[] = "images.txt";
