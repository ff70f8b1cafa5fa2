// Start-up discovery: the context filled from the environment and the
// registry, and the socket prepared, as the main window is created.
#include <memory>

#include "build_settings.h"
#include "client/proxy_settings.h"
#include "client/server_connection.h"
#include "client/update_paths.h"
#include "platform/proxy_lookup.h"
#include "platform/registry.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "shell/update_engine.h"
#include "texts.h"

namespace {

constexpr char kInternetSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char kWindowsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kWindowsNtKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kWow64MarkerKey[] = "Software\\WOW6432Node\\Hobrin";

// The group lists start with their list files' names. Seeding happens on every
// way out of start-up, so an early error can never leave them empty for the
// decoder.
struct GroupListSeeder {
  UpdateContext& context;
  ~GroupListSeeder() { context.groups.Seed(); }
};

// The address of a host by name, or, for a dotted address, by the name it
// has; empty when neither resolves.
AnsiString ResolveHost(const AnsiString& name) {
  uint32_t address = 0;
  if (Sockets().hostByName(name, &address)) return Sockets().inetNtoa(address);
  uint32_t numeric = Sockets().inetAddr(name);
  uint32_t first = 0;
  if (Sockets().hostByAddr(numeric, &first)) return Sockets().inetNtoa(first);
  return AnsiString();
}

// The hosts the user's requests go to without the proxy. Windows keeps the
// list as text; a value of another kind lists nothing, and the proxy setting
// stands as it does without a list.
AnsiString ReadBypassList(TRegistry& registry) {
  try {
    return registry.ReadString("ProxyOverride");
  } catch (const ERegistryException&) {
    return AnsiString();
  }
}

// Aims the socket at the user's proxy for HTTP, or at the update server when
// the proxy is off, its value names none for HTTP (nothing, another
// protocol's proxy only, a name or port that makes no sense) or the bypass
// list names the update server. A plain "host:port" is taken as it always
// has been, its port by the conversion that reports a port that is no number
// as a value read at start in the wrong form.
void AimSocket(TClientSocket& socket, bool proxyFlag, const AnsiString& proxyText, const AnsiString& bypassList) {
  if (proxyFlag && !proxy::BypassesProxy(bypassList, kUpdateServerHost)) {
    const proxy::ServerValue server = proxy::ParseProxyServer(proxyText);
    if (server.form == proxy::ServerValue::Form::kPlain && server.hasPortText) {
      socket.Address = ResolveHost(server.hostText);
      socket.Port = StrToInt(server.portText);
      return;
    }
    if (server.http) {
      socket.Address = ResolveHost(server.http->host);
      socket.Port = server.http->port;
      return;
    }
  }
  socket.Host = kUpdateServerHost;
  socket.Port = proxy::kDirectPort;
}

// A text value where there is one; a missing value or one of another kind
// is none.
AnsiString ReadTextOrNothing(TRegistry& registry, const char* name) {
  try {
    return registry.ValueExists(name) ? registry.ReadString(name) : AnsiString();
  } catch (const ERegistryException&) {
    return AnsiString();
  }
}

ServerRoute RouteOf(const proxy::Attempt& attempt) {
  if (attempt.kind == proxy::Attempt::Kind::kDirect) return ServerRoute{true, AnsiString(), proxy::kDirectPort};
  return ServerRoute{false, ResolveHost(attempt.proxy.host), attempt.proxy.port};
}

// Where the system names the way for the version check's URL, by the user's
// proxy script or by automatic detection, as Windows would for a plain HTTP
// request: the socket is aimed at the first way it names, and the others
// are tried in their order, then the update server directly where none of
// them was. False where the system names none: the manual setting decides,
// as it always has.
bool AimByProxyScript(ServerConnection& connection, const AnsiString& autoConfigUrl) {
  std::string answer;
  const std::string url = std::string("http://") + kUpdateServerHost + "/download/" + kProductCode + "/";
  if (!ProxyLookup().proxyForUrl(url, autoConfigUrl, &answer)) return false;
  const std::vector<proxy::Attempt> attempts = proxy::ParseAutoProxyResult(answer);
  if (attempts.empty()) return false;
  const ServerRoute first = RouteOf(attempts.front());
  AimAtRoute(*connection.ClientSocket, first);
  connection.FallbackRoutes.clear();
  bool direct = first.direct;
  for (size_t i = 1; i < attempts.size(); ++i) {
    connection.FallbackRoutes.push_back(RouteOf(attempts[i]));
    direct = direct || connection.FallbackRoutes.back().direct;
  }
  // Where none of the ways it names gets through, the update server is
  // tried directly once, as after the manual setting's proxy.
  if (!direct) connection.FallbackRoutes.push_back(ServerRoute{});
  return true;
}

}  // namespace

void UpdateEngine::ReadInstallDirAtEntry() {
  // Read-only: the key is never created here. Start-up reads it again.
  TRegistry registry(RegAccess::Read);
  registry.SetRootKey(RegRoot::LocalMachine);
  registry.OpenKeyReadOnly("SOFTWARE\\Hobrin\\Durvane v1.0");
  context_.startup.InstallDir = registry.ReadString("InstallDir");
  registry.CloseKey();
}

void UpdateEngine::Discover() {
  UpdateContext& c = context_;
  GroupListSeeder seedGroupListsOnExit{c};

  // The environment and the start values.
  std::string temp;
  c.startup.TempDir = System().getEnv("TEMP", &temp) ? temp : AnsiString();
  c.connection.BytesReceived = 0;
  c.startup.InstallDir.clear();
  c.UpdateDone = false;
  c.startup.Wow64Node = false;
  if (c.release.LatestVersion.empty()) c.release.LatestVersion = "default";

  auto registry = std::make_unique<TRegistry>();
  bool proxyFlag = false;
  AnsiString proxyText;
  AnsiString bypassList;
  AnsiString autoConfigUrl;

  // The user's proxy, from the Internet settings.
  registry->SetRootKey(RegRoot::CurrentUser);
  {
    KeyCloser closer{*registry};
    registry->OpenKey(kInternetSettingsKey, true);
    try {
      proxyFlag = registry->ReadInteger("ProxyEnable") != 0;
    } catch (const Exception&) {
      // Not a REG_DWORD: the first byte of raw data decides.
      uint8_t buffer[4] = {0, 0, 0, 0};
      registry->ReadBinaryData("ProxyEnable", buffer, sizeof buffer);
      proxyFlag = buffer[0] != 0;
    }
    if (proxyFlag) {
      proxyText = registry->ReadString("ProxyServer");
      bypassList = ReadBypassList(*registry);
    }
    autoConfigUrl = ReadTextOrNothing(*registry, "AutoConfigURL");
  }

  c.startup.VersionOnRecord = true;

  // The installation: its folder, its identifier and its version, which is
  // recorded when it is missing.
  registry->SetRootKey(RegRoot::LocalMachine);
  {
    KeyCloser closer{*registry};
    registry->OpenKey(kSettingsKey, true);
    c.startup.InstallDir = registry->ReadString("InstallDir");
    c.startup.InstallationId = registry->ReadString("ID");
    c.startup.QueryString = "?SID=" + c.startup.InstallationId;
    if (registry->ValueExists("Version")) {
      c.startup.InstalledVersion = registry->ReadString("Version");
      c.startup.QueryString = c.startup.QueryString + "&Ver=" + c.startup.InstalledVersion;
      if (c.startup.InstalledVersion == c.release.LatestVersion) c.startup.VersionOnRecord = false;
    } else {
      registry->WriteString("Version", c.release.LatestVersion);
      c.startup.VersionOnRecord = false;
    }
  }

  // A legacy or a later system, and the 64-bit marker.
  c.startup.LegacyOs = true;
  c.startup.Win9xFamily = true;
  registry->OpenKey(kWindowsKey, true);
  if (!registry->ValueExists("ProductName")) c.startup.Win9xFamily = false;
  registry->CloseKey();
  if (!c.startup.Win9xFamily) {
    registry->OpenKey(kWindowsNtKey, true);
    AnsiString productName = registry->ReadString("ProductName");
    if (productName != "Microsoft Windows 2000" && productName != "Microsoft Windows XP") c.startup.LegacyOs = false;
    registry->CloseKey();
  }
  if (registry->KeyExists(kWow64MarkerKey)) c.startup.Wow64Node = true;
  registry.reset();

  // The package of this system's group.
  c.startup.DownloadPath = c.startup.LegacyOs ? kLegacyPackagePath : kLaterPackagePath;

  // The one socket, aimed at the proxy or the update server.
  c.connection.ClientSocket = std::make_unique<TClientSocket>(nullptr);
  TClientSocket& socket = *c.connection.ClientSocket;
  socket.ClientType = TClientType::Blocking;
  if (!AimByProxyScript(c.connection, autoConfigUrl)) AimSocket(socket, proxyFlag, proxyText, bypassList);

  // Not installed: warn; the program ends as soon as it takes its messages.
  if (c.startup.InstallDir.empty()) Follow(ShowNotInstalled(frontEnd_));
}
