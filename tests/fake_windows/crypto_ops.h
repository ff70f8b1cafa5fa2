// Digests and signature checks of the fake Windows machine, behind
// Crypto(), from OpenSSL's libcrypto.
#pragma once

namespace fake_windows {

// Puts the default entries back into Crypto() after a test patched them.
void RestoreCryptoOps();

}  // namespace fake_windows
