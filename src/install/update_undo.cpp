#include "install/update_undo.h"

#include "install/install_checks.h"
#include "install/update_record.h"

AnsiString UndoUpdate(const AnsiString& installDir, KeptFolder& kept, const AnsiString& reason) {
  kept.MarkUndo(reason);  // where it cannot be written, a stop has the record tried again instead
  // Staging and probe files of the update's own go first: they hold the
  // names of none of the installation's files.
  RemoveInstallLeftovers(installDir);
  const AnsiString notPutBack = kept.PutBack();
  if (!notPutBack.empty()) return notPutBack;
  // The record goes first: a stop in between leaves the marked folder alone,
  // which the next start puts back again (nothing is left to) and removes;
  // never a record that would install the update again.
  RemoveUpdateRecord(installDir);
  kept.Remove();
  return AnsiString();
}
