// The maker's public key built into the updater. With one, every version
// reply must carry a statement the key signed, and every package must be the
// one the statement names; without one (a build made --unsigned), replies
// and packages are taken as they come.
#pragma once

#include "platform/bytes.h"
#include "platform/crypto.h"

struct UpdateKey {
  bool required = false;
  RsaPublicKey key;
  // "sha256:" and the hex digest of the key's DER form, as the maker's tool
  // shows it; empty without a key.
  AnsiString fingerprint;
};

// The built-in key; tests replace it here, and only here.
UpdateKey& CurrentUpdateKey();
