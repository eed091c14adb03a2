#pragma once
// Small 24-bit BMP textures for the renderer's tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/platform/gl/gl_scene_test_base.h"


// A side x side BMP whose pixel at column x, row y (from the top) has the
// colour at(x, y).
inline void WriteBmpOf(const std::string& path, int side, const std::function<Rgb(int x, int y)>& at) {
  const int row = (side * 3 + 3) / 4 * 4;
  std::uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(2, static_cast<std::uint32_t>(54 + row * side));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(side));
  put32(22, static_cast<std::uint32_t>(side));
  header[26] = 1;
  header[28] = 24;
  put32(34, static_cast<std::uint32_t>(row * side));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(header, 1, sizeof header, f);
  // Rows are stored from the bottom up, each padded to four bytes.
  for (int y = side - 1; y >= 0; --y) {
    for (int x = 0; x < side; ++x) {
      const Rgb c = at(x, y);
      const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g),
                                   static_cast<std::uint8_t>(c.r)};
      std::fwrite(bgr, 1, 3, f);
    }
    const std::uint8_t pad[3] = {};
    std::fwrite(pad, 1, static_cast<std::size_t>(row - side * 3), f);
  }
  std::fclose(f);
}

// A one-colour 4 x 4 BMP.
inline void WriteBmp(const std::string& path, Rgb c) {
  WriteBmpOf(path, 4, [&](int, int) { return c; });
}
