// The state of one run of the updater, split by how long each part lives:
// what start-up reads once, the release the version check accepted, the
// connection to the server, and the group lists each decoding starts from.
// One value, created when the program starts and handed to every step, so
// that no step keeps state of its own and none reaches into another's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "context/held_package.h"
#include "context/package_claim.h"
#include "context/package_layout.h"
#include "platform/bytes.h"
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

// Read from the environment and the registry as the program starts, and not
// changed after.
struct StartupFacts {
  AnsiString TempDir;
  AnsiString InstallDir;
  AnsiString InstallationId;    // the registry's ID, as the version check sends it
  AnsiString QueryString;       // "?SID=<id>&Ver=<version>" of the version check
  AnsiString DownloadPath;      // the package of this system's group, on the server
  AnsiString InstalledVersion;
  // The registry held a version other than the one start-up records for a
  // missing value: the server's refusal then means "installed already".
  bool VersionOnRecord = false;
  bool Win9xFamily = false;
  bool LegacyOs = false;
  bool Wow64Node = false;
};

// The release the version check accepted, or an interrupted update's record
// handed back: what is installed and what the maker signed for it.
struct AcceptedRelease {
  AnsiString LatestVersion;     // of this system's group
  bool UpdateDue = false;       // the version check found an update to download
  // PackageSigned stays false in a build without a key.
  bool PackageSigned = false;
  PackageClaim SignedPackage;
  uint32_t StatementSerial = 0;
  AnsiString AcceptedStatement;
  // An interrupted update's statement has expired since: it may finish an
  // update that had begun, never begin one (installation.h).
  bool StatementExpired = false;
  // An interrupted update's: the folder its record names, where it keeps
  // the files it replaces (install/kept_files.h).
  AnsiString KeptFolderName;
};

// A way to the update server: through a proxy (its address and port), or
// directly.
struct ServerRoute {
  bool direct = true;
  AnsiString proxyAddress;  // dotted, resolved at start
  int port = 80;
};

// How requests sign in to the proxy that asked for it (a 407): only to that
// proxy, never to the update server or to another proxy.
struct ProxySignInState {
  enum class Way : uint8_t { kNone, kLogon, kBasic };
  AnsiString proxy;      // "address:port" of the proxy that asked; empty while none has
  AnsiString challenge;  // the head of its last 407
  Way way = Way::kNone;
  AnsiString package;      // kLogon: the security package, "Negotiate" or "NTLM"
  AnsiString credentials;  // kBasic: base64 of "name:password"
};

// The one connection to the server and the stream of the exchange under way.
struct ServerConnection {
  std::unique_ptr<TClientSocket> ClientSocket;
  // The ways to try, in order, when the one the socket is aimed at fails:
  // those a proxy script named after its first. Empty: the update server
  // directly, once.
  std::vector<ServerRoute> FallbackRoutes;
  std::unique_ptr<TWinSocketStream> SocketStream;
  ProxySignInState SignIn;
  int32_t BytesReceived = 0;
  int32_t ProgressPercent = 0;
};

// The names of each group's files: its list file's name, then what the
// decoder read from that list.
struct GroupLists {
  TGroupList HelpFiles;
  TGroupList SampleFiles;
  TGroupList ImageFiles;

  // As start-up leaves them, each holding its list file's name; every
  // decoding of a package starts from them.
  void Seed();
};

struct UpdateContext {
  StartupFacts startup;
  AcceptedRelease release;
  ServerConnection connection;
  GroupLists groups;
  // The package to install, as the download kept it in TEMP or as an
  // interrupted update kept it beside its record, mapped; the installation
  // lets it go once the record is written.
  std::unique_ptr<HeldPackage> Package;
  // The registry names the new version.
  bool UpdateDone = false;
  int32_t CacheMaxSize = 0;
};

// Name of the machine-wide settings key.
inline constexpr char kSettingsKey[] = "Software\\Hobrin\\Durvane v1.0";
