#include "client/package_verifier.h"

#include <algorithm>
#include <vector>

#include "platform/crypto.h"

namespace {

class Signed : public PackageVerifier {
 public:
  explicit Signed(const PackageClaim& claim) : claim_(claim), digest_(StrongestDigest()) {}

  bool LengthCanBeThePackage(int32_t announced) const override {
    return announced >= 0 && static_cast<uint32_t>(announced) == claim_.size;
  }
  bool ReadsExactLength() const override { return true; }
  void Add(const char* data, size_t size) override { digest_.Add(data, size); }

  Download Verdict(bool whole, bool longer, bool moreAfter) override {
    // A body that ended before its announced length was cut by the line,
    // not made wrong by the maker: the network failed. Only bytes that all
    // arrived and are not the signed ones are another package.
    if (!whole) return Download::kNetworkFailure;
    if (longer || moreAfter || !DigestMatches()) return Download::kNotTheSignedPackage;
    return Download::kPackage;
  }

 private:
  // The digest of the body against the one the maker signed for its kind; a
  // digest the platform cannot make counts as another.
  bool DigestMatches() {
    std::vector<uint8_t> got;
    if (!digest_.Finish(&got)) return false;
    if (digest_.Kind() == DigestKind::Sha256)
      return std::equal(got.begin(), got.end(), claim_.sha256.begin(), claim_.sha256.end());
    return std::equal(got.begin(), got.end(), claim_.sha1.begin(), claim_.sha1.end());
  }

  PackageClaim claim_;
  TDigest digest_;
};

class Unsigned : public PackageVerifier {
 public:
  bool LengthCanBeThePackage(int32_t) const override { return true; }
  bool ReadsExactLength() const override { return false; }
  void Add(const char*, size_t) override {}
  Download Verdict(bool whole, bool, bool) override { return whole ? Download::kPackage : Download::kNetworkFailure; }
};

}  // namespace

std::unique_ptr<PackageVerifier> SignedPackageVerifier(const PackageClaim& claim) {
  return std::make_unique<Signed>(claim);
}

std::unique_ptr<PackageVerifier> UnsignedPackageVerifier() { return std::make_unique<Unsigned>(); }
