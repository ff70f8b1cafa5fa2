// Where a download's body goes: into memory, where the decoder reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory_stream.h"

class PackageSink {
 public:
  virtual ~PackageSink() = default;
  // Room for the whole body, from its announced length, so that it is not
  // copied again as it grows.
  virtual void Reserve(uint64_t bytes) = 0;
  virtual void Write(const char* data, size_t size) = 0;
  // The bytes written so far.
  virtual uint64_t Size() const = 0;
};

// The body in a memory stream, where the decoder reads it.
class MemoryPackageSink : public PackageSink {
 public:
  explicit MemoryPackageSink(TMemoryStream& stream) : stream_(stream) {}
  void Reserve(uint64_t bytes) override { stream_.Reserve(static_cast<size_t>(bytes)); }
  void Write(const char* data, size_t size) override { stream_.Write(data, size); }
  uint64_t Size() const override { return stream_.Size(); }

 private:
  TMemoryStream& stream_;
};
