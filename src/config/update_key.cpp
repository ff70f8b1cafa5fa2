#include "config/update_key.h"

#include <iterator>

#include "update_key_data.h"

UpdateKey& CurrentUpdateKey() {
  static UpdateKey key{kUpdateKeyBuiltIn,
                       RsaPublicKey{kUpdateKeyBuiltIn ? std::vector<uint8_t>(std::begin(kUpdateKeyModulus),
                                                                             std::end(kUpdateKeyModulus))
                                                      : std::vector<uint8_t>{},
                                    kUpdateKeyExponent},
                       kUpdateKeyFingerprint};
  return key;
}
