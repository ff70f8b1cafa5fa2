// The data protection of the fake Windows machine: sealed with AES-256-GCM
// (OpenSSL) under a key of the test process, the purpose as the associated
// data, so that a seal opens only in the process that made it, for the
// purpose it was made for. A test can take the protection away, as on a
// system that has none.
#pragma once

namespace fake_windows {

void SetDataProtectionPresent(bool present);
void RestoreUserSecretsOps();

}  // namespace fake_windows
