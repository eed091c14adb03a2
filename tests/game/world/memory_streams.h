#pragma once
// In-memory engine streams for the terrain tests: bytes in, bytes out.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/engine/file_stream.h"

namespace world_test {

class MemIn : public IVFileInStream {
 public:
  explicit MemIn(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
  size_t Read(void* buffer, size_t size) override {
    size_t n = std::min(size, m_Bytes.size() - m_Pos);
    if (n) std::memcpy(buffer, m_Bytes.data() + m_Pos, n);
    m_Pos += n;
    return n;
  }
  int64_t GetSize() override { return static_cast<int64_t>(m_Bytes.size()); }
  bool SetPos(int64_t p) override {
    if (p < 0 || static_cast<size_t>(p) > m_Bytes.size()) return false;
    m_Pos = static_cast<size_t>(p);
    return true;
  }
  int64_t GetPos() override { return static_cast<int64_t>(m_Pos); }
  void Close() override { delete this; }
  const char* GetFileName() override { return "memory"; }

 private:
  std::vector<std::uint8_t> m_Bytes;
  size_t m_Pos = 0;
};

class MemOut : public IVFileOutStream {
 public:
  explicit MemOut(std::vector<std::uint8_t>& target) : m_Target(target) {}
  size_t Write(const void* buffer, size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    m_Target.insert(m_Target.end(), p, p + size);
    return size;
  }
  bool Close() override {
    delete this;
    return true;
  }
  const char* GetFileName() override { return "memory"; }

 private:
  std::vector<std::uint8_t>& m_Target;
};

}  // namespace world_test
