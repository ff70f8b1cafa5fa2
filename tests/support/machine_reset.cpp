#include "support/machine_reset.h"

#include "platform/posix/crypto_ops.h"
#include "platform/posix/file_ops.h"
#include "platform/posix/headless_ui.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/memory_registry.h"
#include "platform/posix/socket_ops.h"
#include "platform/posix/system_ops.h"
#include "platform/ui_backend.h"
#include "support/call_faults.h"
#include "support/delete_refusals.h"
#include "support/recorded_calls.h"
#include "support/registry_denials.h"

namespace qmtest {

void ResetMachine() {
  RemoveCallFaults();
  posix::TheMemoryRegistry().Reset();
  posix::RestoreRegistryOps();
  posix::ResetHostPaths();
  posix::ResetSystem();
  posix::RestoreFileOps();
  posix::RestoreSocketOps();
  posix::RestoreCryptoOps();
  posix::TheHeadlessUi().Reset();
  SetUi(nullptr);

  EnforceRegistryDenials();
  // Below the records: a refused delete is recorded as one that failed.
  EnforceDeleteRefusals();
  RecordCalls();
}

}  // namespace qmtest
