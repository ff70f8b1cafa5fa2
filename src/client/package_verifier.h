// What makes a downloaded body the package. An updater that carries the
// maker's key takes only the package its accepted statement signed: exactly
// that many bytes, nothing after them, and that digest, made over the body
// as it is kept in TEMP and read back, the very bytes the installation
// decodes. One built without a key takes a whole body of the length
// announced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "context/package_claim.h"

enum class Download : uint8_t {
  kPackage,              // the whole package has arrived
  kNetworkFailure,       // no usable reply, silence, a body too slow or cut short
  kNotTheSignedPackage,  // a body that is not exactly what the maker signed
  kNotKept,              // TEMP did not take the body, or it cannot be read back whole
};

class PackageVerifier {
 public:
  virtual ~PackageVerifier() = default;
  // Before a byte of the body is read: false when a body of this length
  // cannot be the package, so that no memory is taken for it.
  virtual bool LengthCanBeThePackage(int32_t announced) const = 0;
  // True: reading stops once the package's length has arrived, and a byte
  // after it tells the body is not the package.
  virtual bool ReadsExactLength() const = 0;
  // Each piece of the whole body, in order, as it is kept and read back.
  virtual void Add(const char* data, size_t size) = 0;
  // The verdict on the body: whole (of the announced length), longer than
  // announced, followed by more bytes than the package's.
  virtual Download Verdict(bool whole, bool longer, bool moreAfter) = 0;
};

// The package an accepted statement signed.
std::unique_ptr<PackageVerifier> SignedPackageVerifier(const PackageClaim& claim);
// Any whole body, for an updater built without a key.
std::unique_ptr<PackageVerifier> UnsignedPackageVerifier();
