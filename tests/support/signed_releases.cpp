#include "support/signed_releases.h"

#include "client/update_paths.h"
#include "support/host_files.h"
#include "platform/system.h"
#include "release_signing.h"

namespace qmtest {

std::string TestKeyPath(const std::string& fileName) { return std::string(QM_TEST_KEYS_DIR) + "/" + fileName; }

uint32_t NowSeconds() { return static_cast<uint32_t>(System().unixTimeSeconds()); }

UpdateStatement TestRelease::Statement() const {
  UpdateStatement statement;
  statement.product = kProductCode;
  statement.status = status;
  statement.legacy = ClaimForPackage(legacyPackage, legacyVersion, kLegacyPackagePath);
  statement.later = ClaimForPackage(laterPackage, laterVersion, kLaterPackagePath);
  statement.serial = serial;
  statement.expires = expires != 0 ? expires : NowSeconds() + 30 * 86400;
  if (tweak) tweak(statement);
  SignStatement(&statement, ReadHostFile(privateKey));
  return statement;
}

std::string TestRelease::Body() const { return VersionReplyBody(Statement()); }

}  // namespace qmtest
