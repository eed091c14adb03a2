#pragma once
// The engine's colour value: four bytes red, green, blue, alpha. Packed
// 32-bit constants carry alpha in the top byte, then red, green, blue
// (0xAARRGGBB), so 0x55FFFFFF is white at alpha 85.
#include <cstdint>

struct VColorRef {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;

  constexpr VColorRef() = default;
  constexpr VColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
      : r(red), g(green), b(blue), a(alpha) {}

  static constexpr VColorRef FromPacked(std::uint32_t argb) {
    return VColorRef(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                     static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24));
  }
  constexpr std::uint32_t ToPacked() const {
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
  }
  constexpr void SetRGBA(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    r = red; g = green; b = blue; a = alpha;
  }
  constexpr bool operator==(const VColorRef&) const = default;
};

constexpr VColorRef V_RGBA_WHITE{255, 255, 255, 255};
constexpr VColorRef V_RGBA_BLACK{0, 0, 0, 255};
