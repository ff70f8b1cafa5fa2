#include "client/statement_check.h"

#include "client/update_paths.h"
#include "config/update_key.h"
#include "platform/crypto.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace {

bool SignedByTheMaker(const UpdateStatement& statement, std::string_view signedPart) {
  const DigestKind kind = StrongestDigest();
  const std::vector<uint8_t>& signature =
      kind == DigestKind::Sha256 ? statement.sha256Signature : statement.sha1Signature;
  return Crypto().verifySignature(CurrentUpdateKey().key, kind, signedPart.data(), signedPart.size(),
                                  signature.data(), signature.size());
}

// The statement as it stands in the reply, from its first line through "end":
// the bytes its signatures cover exactly as received, then its signatures.
AnsiString StatementText(const UpdateStatement& statement, std::string_view signedPart) {
  const AnsiString whole = FormatStatement(statement);
  return AnsiString(signedPart) + whole.substr(SignedStatementPart(statement).size());
}

// Signed by the built-in key, for this product and this system's package.
bool SignedForThisInstallation(const UpdateContext& context, const UpdateStatement& statement,
                               std::string_view signedPart) {
  return SignedByTheMaker(statement, signedPart) && statement.product == kProductCode &&
         statement.ClaimFor(context.startup.LegacyOs).path == context.startup.DownloadPath;
}

}  // namespace

std::optional<uint32_t> InstalledUpdateSerial() {
  TRegistry registry(RegAccess::Read);
  registry.SetRootKey(RegRoot::LocalMachine);
  registry.OpenKeyReadOnly(kSettingsKey);
  std::optional<uint32_t> serial;
  try {
    if (registry.ValueExists(kAcceptedSerialValue))
      serial = static_cast<uint32_t>(registry.ReadInteger(kAcceptedSerialValue));
    if (registry.ValueExists(kAcceptedSerialKeyValue) &&
        registry.ReadString(kAcceptedSerialKeyValue) != CurrentUpdateKey().fingerprint)
      serial.reset();  // another key's serial: this key counts afresh
  } catch (const Exception&) {
    serial.reset();
  }
  registry.CloseKey();
  return serial;
}

bool AcceptStatement(UpdateContext& context, const AnsiString& text, const MarkedPieces& pieces) {
  UpdateStatement statement;
  std::string_view signedPart;
  if (pieces.afterBangs == 0) return false;
  if (ReadStatementAfter(text, pieces.afterBangs, &statement, &signedPart) != StatementRead::Complete) return false;
  // The statement speaks for this product and this group's package, and the
  // reply's pieces that the updater acts on are the ones it signed.
  if (!SignedForThisInstallation(context, statement, signedPart)) return false;
  const PackageClaim& claim = statement.ClaimFor(context.startup.LegacyOs);
  if (statement.status != pieces.status || statement.legacy.version != pieces.legacyLatest ||
      statement.later.version != pieces.laterLatest)
    return false;

  // An old statement replayed must not hold the installation back, nor lead
  // it back to a version it has left.
  if (System().unixTimeSeconds() >= statement.expires) return false;
  if (statement.serial < InstalledUpdateSerial().value_or(0)) return false;

  context.release.PackageSigned = true;
  context.release.SignedPackage = claim;
  context.release.StatementSerial = statement.serial;
  context.release.AcceptedStatement = StatementText(statement, signedPart);
  return true;
}

bool StatementStillHolds(const UpdateContext& context, std::string_view text, UpdateStatement* statement) {
  std::string_view signedPart;
  return ReadStatement(text, statement, &signedPart) == StatementRead::Complete &&
         SignedForThisInstallation(context, *statement, signedPart);
}
