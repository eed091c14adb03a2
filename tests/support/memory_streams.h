#pragma once
// The engine's file streams over bytes in memory: a reader over a copy of
// the bytes, and a writer that appends to a caller's container and fails
// past an optional limit (a full disk). Bytes is std::string or
// std::vector<std::uint8_t>.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/engine/file_stream.h"

namespace test_streams {

template <class Bytes>
class MemoryIn final : public IVFileInStream {
 public:
  explicit MemoryIn(Bytes bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* buffer, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - pos_);
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  bool SetPos(int64_t p) override {
    if (p < 0 || static_cast<size_t>(p) > bytes_.size()) return false;
    pos_ = static_cast<size_t>(p);
    return true;
  }
  int64_t GetPos() override { return static_cast<int64_t>(pos_); }
  void Close() override { delete this; }
  const char* GetFileName() override { return "memory"; }

 private:
  Bytes bytes_;
  size_t pos_ = 0;
};

template <class Bytes>
class MemoryOut final : public IVFileOutStream {
 public:
  explicit MemoryOut(Bytes& target, size_t limit = SIZE_MAX) : target_(target), limit_(limit) {}
  size_t Write(const void* buffer, size_t size) override {
    const size_t n = std::min(size, limit_ - std::min(limit_, target_.size()));
    const auto* p = static_cast<const typename Bytes::value_type*>(buffer);
    target_.insert(target_.end(), p, p + n);
    return n;
  }
  bool Close() override {
    delete this;
    return true;
  }
  const char* GetFileName() override { return "memory"; }

 private:
  Bytes& target_;
  size_t limit_;
};

}  // namespace test_streams
