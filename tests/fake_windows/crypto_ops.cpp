#include "fake_windows/crypto_ops.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "openssl_handles.h"

#include "platform/crypto.h"

struct DigestContext {
  EVP_MD_CTX* md;
};

namespace {

const EVP_MD* Algorithm(DigestKind kind) { return kind == DigestKind::Sha256 ? EVP_sha256() : EVP_sha1(); }

bool HasSha256() { return true; }

DigestContext* BeginDigest(DigestKind kind) {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  if (!md) return nullptr;
  if (EVP_DigestInit_ex(md, Algorithm(kind), nullptr) != 1) {
    EVP_MD_CTX_free(md);
    return nullptr;
  }
  return new DigestContext{md};
}

bool AddToDigest(DigestContext* context, const void* data, size_t size) {
  return EVP_DigestUpdate(context->md, data, size) == 1;
}

void DiscardDigest(DigestContext* context) {
  EVP_MD_CTX_free(context->md);
  delete context;
}

bool FinishDigest(DigestContext* context, uint8_t* out) {
  unsigned int size = 0;
  const bool ok = EVP_DigestFinal_ex(context->md, out, &size) == 1;
  DiscardDigest(context);
  return ok;
}

using openssl::Bignum;
using openssl::Key;
using openssl::KeyContext;
using openssl::MdContext;
using openssl::ParamBuilder;
using openssl::Params;

Key ImportKey(const RsaPublicKey& key) {
  Bignum n(BN_bin2bn(key.modulus.data(), static_cast<int>(key.modulus.size()), nullptr));
  Bignum e(BN_new());
  ParamBuilder builder(OSSL_PARAM_BLD_new());
  if (!n || !e || !builder || BN_set_word(e.get(), key.exponent) != 1) return nullptr;
  if (OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
    return nullptr;
  Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  EVP_PKEY* imported = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &imported, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
  return Key(imported);
}

bool VerifySignature(const RsaPublicKey& key, DigestKind kind, const void* message, size_t size,
                     const uint8_t* signature, size_t signatureSize) {
  if (key.modulus.empty() || signatureSize != key.modulus.size()) return false;
  Key imported = ImportKey(key);
  MdContext md(EVP_MD_CTX_new());
  if (!imported || !md) return false;
  // PKCS #1 v1.5 is the default padding of an RSA key.
  if (EVP_DigestVerifyInit(md.get(), nullptr, Algorithm(kind), nullptr, imported.get()) != 1) return false;
  return EVP_DigestVerify(md.get(), signature, signatureSize, static_cast<const unsigned char*>(message), size) == 1;
}

bool RandomBytes(void* out, size_t size) {
  return size <= INT_MAX && RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) == 1;
}

CryptoOps DefaultOps() {
  return CryptoOps{HasSha256, BeginDigest, AddToDigest, FinishDigest, DiscardDigest, VerifySignature, RandomBytes};
}

}  // namespace

namespace fake_windows {
void RestoreCryptoOps() { Crypto() = DefaultOps(); }
}  // namespace fake_windows

CryptoOps& Crypto() {
  static CryptoOps ops = DefaultOps();
  return ops;
}
