#include "support/machine_reset.h"

#include "fake_windows/crypto_ops.h"
#include "fake_windows/file_ops.h"
#include "fake_windows/headless_ui.h"
#include "fake_windows/host_paths.h"
#include "fake_windows/memory_registry.h"
#include "fake_windows/socket_ops.h"
#include "fake_windows/system_ops.h"
#include "platform/ui_backend.h"
#include "support/call_faults.h"
#include "support/delete_refusals.h"
#include "support/recorded_calls.h"
#include "support/registry_denials.h"

namespace qmtest {

void ResetMachine() {
  RemoveCallFaults();
  fake_windows::TheMemoryRegistry().Reset();
  fake_windows::RestoreRegistryOps();
  fake_windows::ResetHostPaths();
  fake_windows::ResetSystem();
  fake_windows::RestoreFileOps();
  fake_windows::RestoreSocketOps();
  fake_windows::RestoreCryptoOps();
  fake_windows::TheHeadlessUi().Reset();
  SetUi(nullptr);

  EnforceRegistryDenials();
  // Below the records: a refused delete is recorded as one that failed.
  EnforceDeleteRefusals();
  RecordCalls();
}

}  // namespace qmtest
