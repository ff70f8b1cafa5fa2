#include "install/settings_writer.h"

#include <memory>

#include "build_settings.h"
#include "client/statement_check.h"
#include "config/update_key.h"
#include "platform/registry.h"
#include "texts.h"

namespace {

constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Durvane v1.0";

struct NamedNumber {
  const char* name;
  int32_t value;
};

// The product's print and layout settings for the current user.
constexpr NamedNumber kUserAlways[] = {
    {"AX", 3271},   {"AY", 2243},   {"BX", 2798},      {"BY", 1913},
    {"A3NX", 5504}, {"A3NY", 3768}, {"HagakiX", 1512}, {"HagakiY", 945},
};
constexpr NamedNumber kUserWhenMissing[] = {
    {"A3X", 4724}, {"A3Y", 3272}, {"B4X", 4063},     {"B4Y", 2800},
    {"A5X", 2243}, {"A5Y", 1510}, {"modInit1", 40}, {"modInit2", 10},
};

void WriteRegistryValues(UpdateContext& context) {
  auto registry = std::make_unique<TRegistry>();

  registry->SetRootKey(RegRoot::CurrentUser);
  {
    KeyCloser closer{*registry};
    registry->OpenKey(kSettingsKey, true);
    for (const NamedNumber& value : kUserAlways) registry->WriteInteger(value.name, value.value);
    for (const NamedNumber& value : kUserWhenMissing)
      if (!registry->ValueExists(value.name)) registry->WriteInteger(value.name, value.value);
  }

  registry->SetRootKey(RegRoot::LocalMachine);
  {
    KeyCloser closer{*registry};
    registry->OpenKey(kSettingsKey, true);
    if (!registry->ValueExists("mshrink")) registry->WriteBool("mshrink", true);
    context.CacheMaxSize = context.startup.Wow64Node ? 80000000 : 50000000;
    if (!registry->ValueExists("cmaxsize")) registry->WriteInteger("cmaxsize", context.CacheMaxSize);
    registry->WriteString("Version", context.release.LatestVersion);
    registry->WriteString("VersionPr", context.release.LatestVersion);
    registry->WriteString("VersionXr", context.release.LatestVersion);
    registry->WriteString("Vcheck", "1010");
    registry->CloseKey();

    registry->OpenKey(kUninstallKey, true);
    if (!registry->ValueExists("publisher")) {
      // The address first: a stop between the two writes leaves publisher
      // missing, so the next start writes both again.
      registry->WriteString("URLInfoAbout", kMakerInfoUrl);
      registry->WriteString("publisher", "Hobrin Inc.");
    }
    registry->CloseKey();

    // Last of all: from now on a statement older than this update's is
    // refused, and a record of this update is done, since everything it
    // would write is written.
    if (context.release.PackageSigned) {
      registry->OpenKey(kSettingsKey, true);
      registry->WriteString(kAcceptedSerialKeyValue, CurrentUpdateKey().fingerprint);
      registry->WriteInteger(kAcceptedSerialValue, static_cast<int32_t>(context.release.StatementSerial));
    }
  }
}

}  // namespace

AnsiString WriteUpdateSettings(UpdateContext& context) {
  try {
    WriteRegistryValues(context);
  } catch (const Exception& error) {
    return error.Message;
  }
  return AnsiString();
}
