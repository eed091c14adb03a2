#pragma once
// An integer kept in a form that differs from its value, so that a memory
// scanner does not find the mission's equipment numbers by value. It is read
// and written only through Get and Set; copying the object copies the
// stored form. A default object reads 0.
#include <cstdint>

class cEncodedValue {
 public:
  cEncodedValue() { Set(0); }
  explicit cEncodedValue(std::int32_t value) { Set(value); }

  void Set(std::int32_t value) {
    const std::uint32_t bits = static_cast<std::uint32_t>(value) ^ kKey;
    m_Stored = (bits << 13) | (bits >> 19);
  }
  std::int32_t Get() const {
    const std::uint32_t bits = (m_Stored >> 13) | (m_Stored << 19);
    return static_cast<std::int32_t>(bits ^ kKey);
  }

 private:
  static constexpr std::uint32_t kKey = 0x6D2B79F5u;
  std::uint32_t m_Stored = 0;
};
