// The state of one run of the updater: what start-up finds and what each step
// hands on to the next. One value, created when the program starts and handed
// to every step, so that no step keeps state of its own and none reaches into
// another's. The fields keep the names the steps have always used for them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "context/package_claim.h"
#include "platform/bytes.h"
#include "platform/memory_stream.h"
#include "platform/socket.h"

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

struct UpdateContext {
  AnsiString TempDir;
  AnsiString InstallDir;
  AnsiString QueryString;       // "?SID=<id>&Ver=<version>" of the version check
  AnsiString DownloadPath;      // the package of this system's group, on the server
  AnsiString InstalledVersion;
  AnsiString LatestVersion;     // of this system's group, from the last version check
  int32_t VersionRegistered = 0;
  bool Win9xFamily = false;
  bool LegacyOs = false;
  bool Wow64Node = false;
  bool UpdateDone = false;
  AnsiString ProductCode;
  int32_t Phase = 0;            // 1: the version check; 2: the download is due
  bool DownloadOk = false;
  int32_t BytesReceived = 0;
  int32_t ProgressPercent = 0;
  int32_t CacheMaxSize = 0;
  // What the maker signed for this update, set by an accepted statement: the
  // package of this system's group, the statement's serial and its text.
  // PackageSigned stays false in a build without a key.
  bool PackageSigned = false;
  PackageClaim SignedPackage;
  uint32_t StatementSerial = 0;
  AnsiString AcceptedStatement;
  TGroupList HelpFiles;
  TGroupList SampleFiles;
  TGroupList ImageFiles;
  // The one connection to the server, the stream of the exchange under way,
  // and the package as it is downloaded or read back.
  std::unique_ptr<TClientSocket> ClientSocket;
  std::unique_ptr<TWinSocketStream> SocketStream;
  std::unique_ptr<TMemoryStream> PackageStream;

  // The group lists as start-up leaves them, each holding its list file's
  // name; every decoding of a package starts from them.
  void SeedGroupLists();
};

// Names of the machine-wide settings key and the group list files.
inline constexpr char kSettingsKey[] = "Software\\Hobrin\\Durvane v1.0";
inline constexpr char kHelpListName[] = "help.txt";
inline constexpr char kSamplesListName[] = "samples.txt";
inline constexpr char kImagesListName[] = "images.txt";
