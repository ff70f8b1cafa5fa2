#include "platform/memory_stream.h"

#include <cstring>

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  if (position_ == data_.size()) {
    data_.insert(data_.end(), bytes, bytes + count);  // appending: no zero fill first
  } else {
    if (position_ + count > data_.size()) data_.resize(position_ + count);
    std::memcpy(data_.data() + position_, bytes, count);
  }
  position_ += count;
  return count;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= data_.size()) return 0;
  size_t available = data_.size() - position_;
  if (count > available) count = available;
  std::memcpy(buffer, data_.data() + position_, count);
  position_ += count;
  return count;
}
