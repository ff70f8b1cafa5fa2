// Where a download's body goes: into memory, where the decoder reads it, and
// where the updater keeps what arrived for the next attempt, into a file too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bytes.h"
#include "platform/memory_stream.h"

// What an earlier attempt kept of the package, offered to the next one.
struct PackageStart {
  uint64_t offset = 0;   // the package's first bytes kept
  AnsiString validator;  // the server's ETag or Last-Modified for them
};

class PackageSink {
 public:
  virtual ~PackageSink() = default;
  // What an earlier attempt kept, already written; nothing by default.
  virtual PackageStart Start() const { return PackageStart(); }
  // Room for the whole body, from its announced length, so that it is not
  // copied again as it grows.
  virtual void Reserve(uint64_t bytes) = 0;
  virtual void Write(const char* data, size_t size) = 0;
  // The bytes written so far.
  virtual uint64_t Size() const = 0;
  virtual std::string_view Bytes() const = 0;
  // The reply is the package from its first byte: what was kept goes.
  virtual void StartOver() = 0;
  // The server's validator for the body that is arriving; empty when it
  // gave none, and then nothing of it can be resumed.
  virtual void Validator(const AnsiString&) {}
};

// The body in a memory stream, where the decoder reads it.
class MemoryPackageSink : public PackageSink {
 public:
  explicit MemoryPackageSink(TMemoryStream& stream) : stream_(stream) {}
  void Reserve(uint64_t bytes) override { stream_.Reserve(static_cast<size_t>(bytes)); }
  void Write(const char* data, size_t size) override { stream_.Write(data, size); }
  uint64_t Size() const override { return stream_.Size(); }
  std::string_view Bytes() const override {
    return std::string_view(reinterpret_cast<const char*>(stream_.Memory()), stream_.Size());
  }
  void StartOver() override { stream_.Clear(); }

 private:
  TMemoryStream& stream_;
};
