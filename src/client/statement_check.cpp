#include "client/statement_check.h"

#include "config/update_key.h"
#include "platform/crypto.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "shell/run_state.h"

namespace {

// The serial of the statement the installed version came with, when this
// updater's key signed it; 0 before the first signed update and for a serial
// of another key. A value of another type reads as none: it was not written
// by an update.
uint32_t AcceptedSerial() {
  TRegistry registry(RegAccess::Read);
  registry.SetRootKey(RegRoot::LocalMachine);
  registry.OpenKeyReadOnly(kSettingsKey);
  uint32_t serial = 0;
  try {
    if (registry.ValueExists(kAcceptedSerialValue))
      serial = static_cast<uint32_t>(registry.ReadInteger(kAcceptedSerialValue));
    if (registry.ValueExists(kAcceptedSerialKeyValue) &&
        registry.ReadString(kAcceptedSerialKeyValue) != CurrentUpdateKey().fingerprint)
      serial = 0;
  } catch (const Exception&) {
    serial = 0;
  }
  registry.CloseKey();
  return serial;
}

bool SignedByTheMaker(const UpdateStatement& statement, std::string_view signedPart) {
  const DigestKind kind = StrongestDigest();
  const std::vector<uint8_t>& signature =
      kind == DigestKind::Sha256 ? statement.sha256Signature : statement.sha1Signature;
  return Crypto().verifySignature(CurrentUpdateKey().key, kind, signedPart.data(), signedPart.size(),
                                  signature.data(), signature.size());
}

}  // namespace

bool AcceptStatement(const AnsiString& text, const MarkedPieces& pieces) {
  UpdateStatement statement;
  std::string_view signedPart;
  if (pieces.afterBangs == 0) return false;
  if (ReadStatementAfter(text, pieces.afterBangs, &statement, &signedPart) != StatementRead::Complete) return false;
  if (!SignedByTheMaker(statement, signedPart)) return false;

  // The statement speaks for this product and this group's package, and the
  // reply's pieces that the updater acts on are the ones it signed.
  const PackageClaim& claim = statement.ClaimFor(LegacyOs);
  if (statement.product != ProductCode || claim.path != DownloadPath) return false;
  if (statement.status != pieces.status || statement.legacy.version != pieces.legacyLatest ||
      statement.later.version != pieces.laterLatest)
    return false;

  // An old statement replayed must not hold the installation back, nor lead
  // it back to a version it has left.
  if (System().unixTimeSeconds() >= statement.expires) return false;
  if (statement.serial < AcceptedSerial()) return false;

  PackageSigned = true;
  SignedPackage = claim;
  StatementSerial = statement.serial;
  return true;
}
