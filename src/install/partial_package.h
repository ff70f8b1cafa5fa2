// The package as it arrives, kept in memory for the decoder and, on builds
// that carry the maker's key, in a folder of the updater's own in TEMP as
// well, so that a download the network, the low-speed bound or a stopped
// process broke off is resumed by the next attempt instead of begun again.
//
// The folder (`quillmoor-partial-` and 16 hex digits) is made new and
// private; it holds the package's first bytes and what they are: the
// package the accepted statement signed (its size and digests) and the
// server's validator for them. Kept bytes are believed no more than bytes
// from the network: the whole package is judged by the signed size and
// digest as always, and a whole that fails is downloaded once more from its
// first byte. Bytes kept for another statement (a new release) go.
#pragma once

#include <string_view>

#include "client/package_sink.h"
#include "context/package_claim.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memory_stream.h"

inline constexpr char kPartialFolderPrefix[] = "quillmoor-partial";

class PartialPackage : public PackageSink {
 public:
  // Reads back into memory what an earlier run kept in tempDir for this
  // package; whatever was kept for another goes.
  PartialPackage(const AnsiString& tempDir, const PackageClaim& claim, TMemoryStream& memory);
  ~PartialPackage() override;
  PartialPackage(const PartialPackage&) = delete;
  PartialPackage& operator=(const PartialPackage&) = delete;

  PackageStart Start() const override { return start_; }
  void Reserve(uint64_t bytes) override { memory_.Reserve(static_cast<size_t>(bytes)); }
  void Write(const char* data, size_t size) override;
  uint64_t Size() const override { return memory_.Size(); }
  std::string_view Bytes() const override {
    return std::string_view(reinterpret_cast<const char*>(memory_.Memory()), memory_.Size());
  }
  void StartOver() override;
  void Validator(const AnsiString& validator) override;

  // The download is over: keep is true where it broke off, and what arrived
  // stays for the next attempt; otherwise (the package arrived, or it is not
  // the package) the folder goes.
  void Finish(bool keep);

 private:
  void Adopt(const AnsiString& name);
  void Forget();
  AnsiString AboutText(const AnsiString& validator) const;

  AnsiString tempDir_;
  PackageClaim claim_;
  TMemoryStream& memory_;
  PackageStart start_;
  AnsiString folder_;          // empty while nothing is kept on the disk
  HeldFolder* held_ = nullptr;
  HeldFile* file_ = nullptr;   // the package's bytes, appended as they arrive
};
