#include "release_statements.h"

#include <ctime>

#include "client/update_paths.h"
#include "pack_commands.h"
#include "platform/hex_and_decimal.h"
#include "release_signing.h"
#include "serial_choice.h"
#include "whole_files.h"

namespace {

constexpr uint32_t kDefaultExpiryDays = 30;

// The status as the updater converts it: an optional "-", then digits, within 32 bits.
bool IsStatusText(const std::string& text) {
  const std::string digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
  uint64_t value = 0;
  return ParseDecimal(digits, uint64_t{0x80000000}, &value) && (text[0] == '-' || value <= 0x7FFFFFFF);
}

PackageClaim ClaimFromOption(const std::string& value, const std::string& option, const char* path,
                             std::string* bytes) {
  const size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
    throw PackError(option + " takes VERSION=PACKAGE");
  }
  const std::string version = value.substr(0, equals);
  if (!IsStatementField(version)) {
    throw PackError("the version \"" + version + "\" of " + option +
                    " may hold only printable ASCII without blanks, quotes, \\ or $, and none of the reply's markers");
  }
  *bytes = ReadFileOrFail(std::filesystem::path(value.substr(equals + 1)), "the package");
  return ClaimForPackage(*bytes, version, path);
}

}  // namespace

std::string ReadFileOrFail(const std::filesystem::path& path, const char* what) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) throw PackError(std::string("cannot read ") + what + " " + path.string());
  return bytes;
}

SignedReleases SignReleases(const SigningChoice& signing, const std::vector<ReleaseChoice>& releases) {
  if (!IsStatusText(signing.status)) throw PackError("--status takes a whole number, such as 0 or -1");
  SignedReleases out;
  for (const ReleaseChoice& release : releases) {
    UpdateStatement statement;
    statement.product = kProductCode;
    statement.status = signing.status;
    std::string legacyBytes, laterBytes;
    statement.legacy = ClaimFromOption(release.legacy, release.legacyOption, kLegacyPackagePath, &legacyBytes);
    statement.later = ClaimFromOption(release.later, release.laterOption, kLaterPackagePath, &laterBytes);
    out.statements.push_back(statement);
    out.legacyPackages.push_back(std::move(legacyBytes));
    out.laterPackages.push_back(std::move(laterBytes));
  }

  const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  out.serial = ChooseSerial(signing.serial, signing.serialAhead, now, signing.key, &out.serialNote);
  out.days = kDefaultExpiryDays;
  if (!signing.expires.empty() && (!ParseDecimal(signing.expires, 36500, &out.days) || out.days == 0)) {
    throw PackError("--expires takes a number of days from 1 to 36500");
  }
  const uint64_t expires = now + out.days * 86400;
  if (expires > 0xFFFFFFFFu) throw PackError("the expiry lies beyond 2106");
  out.expires = static_cast<uint32_t>(expires);

  const std::string key = ReadFileOrFail(signing.key, "the private key");
  for (UpdateStatement& statement : out.statements) {
    statement.serial = out.serial;
    statement.expires = out.expires;
    SignStatement(&statement, key);
  }
  // Recorded before any reply leaves the tool: a reply is never published
  // with a serial the next run does not know of.
  RecordSerial(signing.key, out.serial);
  return out;
}
