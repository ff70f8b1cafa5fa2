#include "fake_windows/user_secrets.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/user_secrets.h"

namespace fake_windows {
namespace {

constexpr int kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

bool& Present() {
  static bool present = true;
  return present;
}

const unsigned char* Key() {
  static unsigned char key[kKeyBytes];
  static const bool made = RAND_bytes(key, sizeof key) == 1;
  return made ? key : nullptr;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool Seal(const std::string& secret, const std::string& purpose, std::string* sealed) {
  const unsigned char* key = Key();
  if (!Present() || !key) return false;
  unsigned char nonce[kNonceBytes];
  if (RAND_bytes(nonce, sizeof nonce) != 1) return false;
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  std::string out(kNonceBytes + secret.size() + kTagBytes, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  std::copy(nonce, nonce + kNonceBytes, bytes);
  int length = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(purpose.data()),
                        static_cast<int>(purpose.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes + kNonceBytes, &length,
                        reinterpret_cast<const unsigned char*>(secret.data()), static_cast<int>(secret.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes + kNonceBytes + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kNonceBytes + secret.size()) != 1)
    return false;
  *sealed = std::move(out);
  return true;
}

bool Open(const std::string& sealed, const std::string& purpose, std::string* secret) {
  const unsigned char* key = Key();
  if (!Present() || !key || sealed.size() < kNonceBytes + kTagBytes) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const size_t size = sealed.size() - kNonceBytes - kTagBytes;
  std::string out(size, '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int length = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, bytes) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(purpose.data()),
                        static_cast<int>(purpose.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, bytes + kNonceBytes,
                        static_cast<int>(size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                          const_cast<unsigned char*>(bytes + kNonceBytes + size)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + length, &length) != 1)
    return false;
  *secret = std::move(out);
  return true;
}

constexpr UserSecretsOps kDefaults{&Seal, &Open};

}  // namespace

void SetDataProtectionPresent(bool present) { Present() = present; }
void RestoreUserSecretsOps() {
  UserSecrets() = kDefaults;
  Present() = true;
}

}  // namespace fake_windows

UserSecretsOps& UserSecrets() {
  static UserSecretsOps ops = fake_windows::kDefaults;
  return ops;
}
