#pragma once
// A screenshot the game took, read back for checks by region: rectangles
// are given on the 1024 x 768 layout of the screens and scaled to the
// picture's own size.
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace picture {

// A region's mean colour and the spread of its brightness.
struct Stats {
  double r = 0, g = 0, b = 0, spread = 0;
  // The share of clearly green pixels (grass, the HUD's gauges).
  double green = 0;
  double Brightness() const { return (r + g + b) / 3.0; }
};

inline std::string Describe(const char* name, const Stats& s) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: rgb %.0f %.0f %.0f spread %.1f green %.2f", name, s.r, s.g, s.b, s.spread,
                s.green);
  return text;
}

struct Picture {
  int w = 0, h = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels{nullptr, stbi_image_free};

  explicit Picture(const std::filesystem::path& file) {
    int n = 0;
    pixels.reset(stbi_load(file.c_str(), &w, &h, &n, 3));
  }
  const stbi_uc* At(int x, int y) const { return pixels.get() + (static_cast<long>(y) * w + x) * 3; }
  // Calls fn(x, y, pixel) for each pixel of a rectangle of the layout.
  void Each(int x0, int y0, int x1, int y1, const std::function<void(int, int, const stbi_uc*)>& fn) const {
    for (int y = y0 * h / 768; y < y1 * h / 768; ++y)
      for (int x = x0 * w / 1024; x < x1 * w / 1024; ++x) fn(x, y, At(x, y));
  }
  Stats Region(int x0, int y0, int x1, int y1) const { return Regions({{x0, y0, x1, y1}}); }
  // The same over several rectangles (x0, y0, x1, y1) taken together.
  Stats Regions(const std::vector<std::array<int, 4>>& rects) const {
    Stats s;
    double sumSq = 0;
    long n = 0;
    for (const auto& [x0, y0, x1, y1] : rects)
      Each(x0, y0, x1, y1, [&](int, int, const stbi_uc* p) {
        s.r += p[0], s.g += p[1], s.b += p[2];
        const double l = (p[0] + p[1] + p[2]) / 3.0;
        sumSq += l * l;
        if (p[1] > p[0] + 10 && p[1] > p[2] + 10) s.green += 1;
        ++n;
      });
    if (n == 0) return s;
    s.r /= n, s.g /= n, s.b /= n, s.green /= n;
    s.spread = std::sqrt(std::max(0.0, sumSq / n - s.Brightness() * s.Brightness()));
    return s;
  }
};

inline double Distance(const Stats& a, const Stats& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// The share of a rectangle's pixels of the layout that pass a test.
inline double Share(const Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const stbi_uc*)>& is) {
  long n = 0, hits = 0;
  p.Each(x0, y0, x1, y1, [&](int, int, const stbi_uc* px) {
    hits += is(px) ? 1 : 0;
    ++n;
  });
  return n ? static_cast<double>(hits) / n : 0.0;
}

// The pixels of a rectangle of the layout that are darker in one picture
// than in the other (of the same size) by more than `by` in brightness.
inline long CountDarker(const Picture& darker, const Picture& than, int x0, int y0, int x1, int y1, double by) {
  long n = 0;
  if (darker.w != than.w || darker.h != than.h) return -1;
  darker.Each(x0, y0, x1, y1, [&](int x, int y, const stbi_uc* p) {
    const stbi_uc* q = than.At(x, y);
    if ((p[0] + p[1] + p[2]) / 3.0 < (q[0] + q[1] + q[2]) / 3.0 - by) ++n;
  });
  return n;
}

// The game's screenshots in the pictures folder, oldest first (their names
// sort by the time they were taken).
inline std::vector<std::filesystem::path> Shots(const std::filesystem::path& imagesFolder) {
  std::vector<std::filesystem::path> shots;
  if (!std::filesystem::is_directory(imagesFolder / "Shots")) return shots;
  for (const auto& e : std::filesystem::directory_iterator(imagesFolder / "Shots"))
    if (e.path().extension() == ".bmp") shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  return shots;
}

}  // namespace picture
