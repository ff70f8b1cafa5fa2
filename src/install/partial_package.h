// The package as it arrives, written to a folder of the updater's own in
// TEMP and never held in memory: once whole it is read back through a view
// of its file (held_package.h), which the verdict judges and the
// installation decodes and keeps. A build that carries the maker's key also
// keeps what arrived where the network, the low-speed bound or a stopped
// process broke the download off, so that the next attempt resumes it
// instead of beginning again.
//
// The folder (`quillmoor-partial-` and 16 hex digits) is made new and
// private; it holds the package's bytes and, where they can be resumed,
// what they are: the package the accepted statement signed (its size and
// digests) and the server's validator for them. Kept bytes are believed no
// more than bytes from the network: the whole package is judged by the
// signed size and digest as always, and a whole that fails is downloaded
// once more from its first byte. Bytes kept for another statement (a new
// release) go, and so does a folder that cannot be resumed.
#pragma once

#include <memory>

#include "client/package_sink.h"
#include "context/held_package.h"
#include "context/package_claim.h"
#include "platform/bytes.h"
#include "platform/files.h"

inline constexpr char kPartialFolderPrefix[] = "quillmoor-partial";

class PartialPackage : public PackageSink {
 public:
  // claim: the package the accepted statement signed, whose first bytes an
  // earlier run may have kept in tempDir and which this run keeps where the
  // download breaks off; nullptr for a build without a key, which has
  // nothing to judge kept bytes by and keeps the package only until it is
  // installed. Whatever was kept for another package goes.
  PartialPackage(const AnsiString& tempDir, const PackageClaim* claim);

  // At start, before any download: the folders in tempDir that hold no
  // package's first bytes that a later download could resume (the package
  // whole, or bytes that say nothing of what they are), as a run stopped
  // after its download, or one whose removal failed, leaves them.
  static void RemoveUnresumable(const AnsiString& tempDir);
  ~PartialPackage() override;
  PartialPackage(const PartialPackage&) = delete;
  PartialPackage& operator=(const PartialPackage&) = delete;

  PackageStart Start() const override { return start_; }
  bool Write(const char* data, size_t size) override;
  uint64_t Size() const override { return size_; }
  const HeldPackage* Hold() override;
  void StartOver() override;
  void Validator(const AnsiString& validator) override;

  // The package Hold made, for the installation, which lets it go before
  // Finish.
  std::unique_ptr<HeldPackage> TakePackage() { return std::move(package_); }

  // The download, and the installation of what it brought, are over: keep
  // is true where the download broke off, and what arrived stays for the
  // next attempt where it can be resumed (a part of the package, with a
  // validator); otherwise the folder goes.
  void Finish(bool keep);

 private:
  void Adopt(const AnsiString& name);
  // A new folder and an empty package file in it; false when TEMP will not
  // take them.
  bool MakeFolder();
  void Forget();
  AnsiString AboutText(const AnsiString& validator) const;

  AnsiString tempDir_;
  bool resumes_;  // a build with the maker's key: claim_ is what was signed
  PackageClaim claim_;
  PackageStart start_;
  uint64_t size_ = 0;          // the bytes in the package file
  AnsiString folder_;          // empty while nothing is on the disk
  HeldFolder* held_ = nullptr;
  HeldFile* file_ = nullptr;   // the package's bytes, appended as they arrive
  bool resumable_ = false;     // the folder says what its bytes are
  std::unique_ptr<HeldPackage> package_;  // the whole package, read back
};
