// A growable in-memory byte stream with a read/write position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/object.h"

class TMemoryStream : public TObject {
 public:
  // Reserves room up front so that growth does not copy the content again.
  void Reserve(size_t bytes) { data_.reserve(bytes); }
  // Empties the stream; the room reserved stays.
  void Clear() {
    data_.clear();
    position_ = 0;
  }
  // Writes at the position, growing the stream; returns the bytes written.
  size_t Write(const void* buffer, size_t count);
  // Reads at most count bytes from the position; returns the bytes read.
  size_t Read(void* buffer, size_t count);
  size_t Position() const { return position_; }
  void SetPosition(size_t position) { position_ = position; }
  size_t Size() const { return data_.size(); }
  size_t Capacity() const { return data_.capacity(); }
  const uint8_t* Memory() const { return data_.data(); }

 private:
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};
