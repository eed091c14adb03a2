#pragma once
// Little-endian values in byte buffers, the layout of every binary file the
// game reads or writes. Load/Store work at fixed offsets the caller has
// already checked; ByteReader walks a buffer and reports a short read;
// ByteWriter appends to a byte vector.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace byte_io {

inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void StoreU16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// The bits of an IEEE single, as stored in files.
std::uint32_t FloatBits(float value);
float BitsFloat(std::uint32_t bits);

// Reads values in order from a buffer it does not own. A read that would go
// past the end takes nothing, returns false and leaves the reader failed:
// every later read fails too, so a parser may check once at the end.
class ByteReader {
 public:
  ByteReader(const void* data, std::size_t size) : m_Data(static_cast<const std::uint8_t*>(data)), m_Size(size) {}
  explicit ByteReader(const std::vector<std::uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool U8(std::uint8_t& value);
  bool U16(std::uint16_t& value);
  bool U32(std::uint32_t& value);
  bool I32(std::int32_t& value);
  bool F32(float& value);
  // count bytes into out.
  bool Bytes(void* out, std::size_t count);
  bool Skip(std::size_t count);

  std::size_t Position() const { return m_Pos; }
  std::size_t Remaining() const { return m_Size - m_Pos; }
  bool Failed() const { return m_Failed; }

 private:
  // *at: the next count bytes; false (and failed) when fewer are left.
  bool Take(std::size_t count, const std::uint8_t** at);

  const std::uint8_t* m_Data;
  std::size_t m_Size;
  std::size_t m_Pos = 0;
  bool m_Failed = false;
};

// Appends values to a byte vector, its own or one given.
class ByteWriter {
 public:
  ByteWriter() : m_Out(&m_Own) {}
  explicit ByteWriter(std::vector<std::uint8_t>& out) : m_Out(&out) {}
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void U8(std::uint8_t value) { m_Out->push_back(value); }
  void U16(std::uint16_t value);
  void U32(std::uint32_t value);
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void F32(float value) { U32(FloatBits(value)); }
  void Bytes(const void* data, std::size_t count);
  // The characters of text, without a terminator (chunk tags, magic words).
  void Text(std::string_view text) { Bytes(text.data(), text.size()); }

  const std::vector<std::uint8_t>& Written() const { return *m_Out; }

 private:
  std::vector<std::uint8_t> m_Own;
  std::vector<std::uint8_t>* m_Out;
};

}  // namespace byte_io
