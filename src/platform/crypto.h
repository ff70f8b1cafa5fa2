// The platform's cryptography, for checking what the maker signed: digests
// and RSA signature checks (PKCS #1 v1.5). Windows has them in CryptoAPI,
// other hosts in OpenSSL's libcrypto; nothing here computes them itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class DigestKind : uint8_t { Sha1, Sha256 };

inline constexpr size_t DigestSize(DigestKind kind) { return kind == DigestKind::Sha256 ? 32 : 20; }

struct RsaPublicKey {
  std::vector<uint8_t> modulus;  // big-endian, without leading zero bytes
  uint32_t exponent = 0;
};

struct DigestContext;  // opaque, owned by the backend

struct CryptoOps {
  // True when this system makes SHA-256 digests and checks signatures over
  // them; the oldest systems' providers have SHA-1 only.
  bool (*hasSha256)();
  // A running digest; nullptr when the system cannot make one of this kind.
  DigestContext* (*beginDigest)(DigestKind kind);
  bool (*addToDigest)(DigestContext* context, const void* data, size_t size);
  // Writes the digest (DigestSize bytes) and frees the context, also on failure.
  bool (*finishDigest)(DigestContext* context, uint8_t* out);
  void (*discardDigest)(DigestContext* context);
  // True when signature (big-endian, as long as the modulus) is key's
  // PKCS #1 v1.5 signature over the digest of this kind of message.
  bool (*verifySignature)(const RsaPublicKey& key, DigestKind kind, const void* message, size_t size,
                          const uint8_t* signature, size_t signatureSize);
  // size bytes no one can foretell, from the system's generator of keys;
  // false when it has none.
  bool (*randomBytes)(void* out, size_t size);
};

CryptoOps& Crypto();

// The kind of digest this system checks signatures with: the strongest it has.
DigestKind StrongestDigest();

// A running digest over bytes handed in piece by piece. A failure of the
// platform at any step makes Finish return false.
class TDigest {
 public:
  explicit TDigest(DigestKind kind);
  ~TDigest();
  TDigest(const TDigest&) = delete;
  TDigest& operator=(const TDigest&) = delete;

  DigestKind Kind() const { return kind_; }
  void Add(const void* data, size_t size);
  // The digest of everything added; false when the platform failed.
  bool Finish(std::vector<uint8_t>* digest);

 private:
  DigestKind kind_;
  DigestContext* context_;
  bool failed_ = false;
};
