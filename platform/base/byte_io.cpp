/*
 * Moves values between memory and little-endian byte buffers. The reader's bounds check and
 * advance both sit in Take; the typed reads decode the bytes it points to. Signed and float values
 * travel as 32-bit patterns, so they share the U32 paths.
 */
#include "platform/base/byte_io.h"

#include <cstring>

namespace byte_io {

std::uint32_t FloatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

float BitsFloat(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

bool ByteReader::Take(std::size_t count, const std::uint8_t** at) {
  // m_Pos never exceeds m_Size, so this subtraction cannot wrap, while m_Pos + count could for a
  // huge count. With 10 bytes and the position at 8, a count of 3 fails and the position stays 8.
  if (m_Failed || count > m_Size - m_Pos) {
    m_Failed = true;
    return false;
  }
  *at = m_Data + m_Pos;
  m_Pos += count;
  return true;
}

bool ByteReader::U8(std::uint8_t& value) {
  const std::uint8_t* p;
  if (!Take(1, &p)) return false;
  value = *p;
  return true;
}

bool ByteReader::U16(std::uint16_t& value) {
  const std::uint8_t* p;
  if (!Take(2, &p)) return false;
  value = LoadU16(p);
  return true;
}

bool ByteReader::U32(std::uint32_t& value) {
  const std::uint8_t* p;
  if (!Take(4, &p)) return false;
  value = LoadU32(p);
  return true;
}

bool ByteReader::I32(std::int32_t& value) {
  std::uint32_t bits;
  if (!U32(bits)) return false;
  value = static_cast<std::int32_t>(bits);
  return true;
}

bool ByteReader::F32(float& value) {
  std::uint32_t bits;
  if (!U32(bits)) return false;
  value = BitsFloat(bits);
  return true;
}

bool ByteReader::Bytes(void* out, std::size_t count) {
  const std::uint8_t* p;
  if (!Take(count, &p)) return false;
  // For an empty read out may be null, which memcpy does not accept even with a count of zero.
  if (count) std::memcpy(out, p, count);
  return true;
}

bool ByteReader::Skip(std::size_t count) {
  const std::uint8_t* p;
  return Take(count, &p);
}

void ByteWriter::U16(std::uint16_t value) {
  std::uint8_t b[2];
  StoreU16(b, value);
  Bytes(b, 2);
}

void ByteWriter::U32(std::uint32_t value) {
  std::uint8_t b[4];
  StoreU32(b, value);
  Bytes(b, 4);
}

void ByteWriter::Bytes(const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  m_Out->insert(m_Out->end(), p, p + count);
}

}  // namespace byte_io
