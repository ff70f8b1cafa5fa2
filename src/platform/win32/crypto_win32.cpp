// Digests and signature checks through CryptoAPI (advapi32), which every
// supported system has. SHA-256 comes from the provider type PROV_RSA_AES;
// where it is missing or has no SHA-256 (the oldest systems), the default
// RSA provider's SHA-1 serves. Contexts are verify-only: no key container is
// opened or created.
#include "platform/win32/windows_headers.h"

#include <wincrypt.h>

#include <algorithm>

#include "platform/crypto.h"

struct DigestContext {
  HCRYPTPROV provider;
  HCRYPTHASH hash;
};

namespace {

DWORD ProviderType(DigestKind kind) { return kind == DigestKind::Sha256 ? PROV_RSA_AES : PROV_RSA_FULL; }
ALG_ID HashAlgorithm(DigestKind kind) { return kind == DigestKind::Sha256 ? CALG_SHA_256 : CALG_SHA1; }

HCRYPTPROV AcquireProvider(DigestKind kind) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, ProviderType(kind), CRYPT_VERIFYCONTEXT)) return 0;
  return provider;
}

DigestContext* BeginDigest(DigestKind kind) {
  HCRYPTPROV provider = AcquireProvider(kind);
  if (!provider) return nullptr;
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(provider, HashAlgorithm(kind), 0, 0, &hash)) {
    CryptReleaseContext(provider, 0);
    return nullptr;
  }
  return new DigestContext{provider, hash};
}

// CryptHashData takes a DWORD length: feed larger pieces in parts.
bool HashBytes(HCRYPTHASH hash, const void* data, size_t size) {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(size, 0x40000000));
    if (!CryptHashData(hash, bytes, part, 0)) return false;
    bytes += part;
    size -= part;
  }
  return true;
}

bool AddToDigest(DigestContext* context, const void* data, size_t size) {
  return HashBytes(context->hash, data, size);
}

void DiscardDigest(DigestContext* context) {
  CryptDestroyHash(context->hash);
  CryptReleaseContext(context->provider, 0);
  delete context;
}

bool FinishDigest(DigestContext* context, uint8_t* out) {
  BYTE value[32];
  DWORD size = sizeof value;
  const bool ok = CryptGetHashParam(context->hash, HP_HASHVAL, value, &size, 0) && size <= sizeof value;
  if (ok) std::copy(value, value + size, out);
  DiscardDigest(context);
  return ok;
}

bool HasSha256() {
  DigestContext* probe = BeginDigest(DigestKind::Sha256);
  if (!probe) return false;
  DiscardDigest(probe);
  return true;
}

// A PUBLICKEYBLOB: BLOBHEADER, RSAPUBKEY, then the modulus little-endian.
std::vector<BYTE> PublicKeyBlob(const RsaPublicKey& key) {
  BLOBHEADER header{};
  header.bType = PUBLICKEYBLOB;
  header.bVersion = CUR_BLOB_VERSION;
  header.aiKeyAlg = CALG_RSA_SIGN;
  RSAPUBKEY rsa{};
  rsa.magic = 0x31415352;  // "RSA1": a public key
  rsa.bitlen = static_cast<DWORD>(key.modulus.size() * 8);
  rsa.pubexp = key.exponent;
  std::vector<BYTE> blob(sizeof header + sizeof rsa);
  std::copy_n(reinterpret_cast<const BYTE*>(&header), sizeof header, blob.begin());
  std::copy_n(reinterpret_cast<const BYTE*>(&rsa), sizeof rsa, blob.begin() + sizeof header);
  blob.insert(blob.end(), key.modulus.rbegin(), key.modulus.rend());
  return blob;
}

bool VerifySignature(const RsaPublicKey& key, DigestKind kind, const void* message, size_t size,
                     const uint8_t* signature, size_t signatureSize) {
  if (key.modulus.empty() || signatureSize != key.modulus.size()) return false;
  DigestContext* digest = BeginDigest(kind);
  if (!digest) return false;
  bool ok = false;
  const std::vector<BYTE> blob = PublicKeyBlob(key);
  HCRYPTKEY imported = 0;
  if (CryptImportKey(digest->provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &imported)) {
    // CryptoAPI takes signatures little-endian.
    std::vector<BYTE> reversed(signature, signature + signatureSize);
    std::reverse(reversed.begin(), reversed.end());
    ok = HashBytes(digest->hash, message, size) &&
         CryptVerifySignatureA(digest->hash, reversed.data(), static_cast<DWORD>(reversed.size()), imported,
                               nullptr, 0);
    CryptDestroyKey(imported);
  }
  DiscardDigest(digest);
  return ok;
}

// The default RSA provider's generator, which every system with CryptoAPI
// has (Windows 95 OSR2 on): seeded by the system, so its bytes cannot be
// foretold from the clock or the process as the C library's rand() can.
bool RandomBytes(void* out, size_t size) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
  BYTE* bytes = static_cast<BYTE*>(out);
  bool ok = true;
  while (ok && size > 0) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(size, 0x40000000));
    ok = CryptGenRandom(provider, part, bytes) != FALSE;
    bytes += part;
    size -= part;
  }
  CryptReleaseContext(provider, 0);
  return ok;
}

}  // namespace

CryptoOps& Crypto() {
  static CryptoOps ops{&HasSha256,     &BeginDigest,     &AddToDigest, &FinishDigest,
                       &DiscardDigest, &VerifySignature, &RandomBytes};
  return ops;
}
