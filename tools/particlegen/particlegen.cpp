// Draws the particle textures of the effect pools from a text description
// (data/particledesc/particles.txt): each line names an RGBA PNG, its cell
// size, its atlas layout, a shape and a colour. Atlas cells show the shape
// at successive stages, so an animated particle walks through them.
// Usage: particlegen <description> <output folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace {

struct Texture {
  std::string path, shape;
  int cell = 0, columns = 0, rows = 0;
  float r = 0, g = 0, b = 0;
};

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A small deterministic value noise, so the images are the same on every
// build.
float Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}
float Noise(float x, float y, int seed) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
  const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Brightness and alpha of one pixel: u, v in -1..1 across the cell, t the
// stage 0..1 along the atlas, k the cell number.
void Shade(const std::string& shape, float u, float v, float t, int k, float& light, float& alpha) {
  const float d = std::sqrt(u * u + v * v);
  const float n = Noise((u + 1) * 4, (v + 1) * 4, k + 1);
  if (shape == "blob") {
    alpha = Clamp01(1 - d) * (0.6f + 0.4f * n);
    light = 0.8f + 0.2f * n;
  } else if (shape == "fog") {
    alpha = Clamp01(1 - d) * 0.5f * (0.5f + 0.5f * Noise((u + 1) * 2, (v + 1) * 2, 7));
    light = 1;
  } else if (shape == "burst") {
    const float radius = 0.3f + 0.65f * t;
    alpha = Clamp01((radius - d) / radius * 2) * (1 - 0.7f * t) * (0.7f + 0.3f * n);
    light = Clamp01(1.2f - t - 0.5f * d);
  } else if (shape == "flame") {
    const float w = 0.5f * (1 - (v + 1) / 2) + 0.1f + 0.15f * std::sin(t * 6.283f + v * 3);
    alpha = Clamp01((w - std::fabs(u)) / w) * Clamp01((v + 1) * 2) * (0.7f + 0.3f * n);
    light = Clamp01(1 - 0.6f * (v + 1) / 2);
  } else if (shape == "spark") {
    const float rays = Clamp01(1 - std::fabs(u) * 8) * Clamp01(1 - std::fabs(v)) +
                       Clamp01(1 - std::fabs(v) * 8) * Clamp01(1 - std::fabs(u));
    alpha = Clamp01(Clamp01(1 - d * 2.5f) + rays);
    light = 1;
  } else if (shape == "streak") {
    // A stretched particle runs down the cell's rows (its head on the top
    // row, its tail on the bottom one) and spans the columns across: the
    // glow is long down the cell and thin across it.
    // A solid core half the cell wide (narrower in the later cells),
    // softening to the edges, and solid along most of its length.
    const float across = 1.5f + 0.5f * static_cast<float>(k);
    alpha = Clamp01(across * (1 - std::fabs(u)) - 0.25f * across) * Clamp01(3 * (1 - std::fabs(v)));
    light = 1;
  } else {  // flash
    const float angle = std::atan2(v, u);
    const float star = 0.4f + 0.6f * std::fabs(std::cos(angle * (2 + static_cast<float>(k))));
    alpha = Clamp01((star - d) / star) * (0.8f + 0.2f * n);
    light = Clamp01(1.2f - d);
  }
}

bool Draw(const Texture& tex, const std::filesystem::path& outDir) {
  const int w = tex.cell * tex.columns, h = tex.cell * tex.rows;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // A 10 x 10 atlas holds four 5 x 5 sequences; anything else is one.
  const int block = (tex.columns == 10 && tex.rows == 10) ? 5 : tex.columns;
  const int stages = block * (tex.columns == 10 ? 5 : tex.rows);
  for (int cy = 0; cy < tex.rows; ++cy)
    for (int cx = 0; cx < tex.columns; ++cx) {
      const int k = cy * tex.columns + cx;
      const int stage = (cy % (tex.columns == 10 ? 5 : tex.rows)) * block + cx % block;
      const float t = stages > 1 ? static_cast<float>(stage) / static_cast<float>(stages - 1) : 0.0f;
      for (int y = 0; y < tex.cell; ++y)
        for (int x = 0; x < tex.cell; ++x) {
          const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(tex.cell) * 2 - 1;
          const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(tex.cell) * 2 - 1;
          float light = 0, alpha = 0;
          Shade(tex.shape, u, v, t, k, light, alpha);
          uint8_t* p = &rgba[(static_cast<size_t>(cy * tex.cell + y) * static_cast<size_t>(w) +
                              static_cast<size_t>(cx * tex.cell + x)) * 4];
          p[0] = static_cast<uint8_t>(Clamp01(tex.r / 255 * light) * 255);
          p[1] = static_cast<uint8_t>(Clamp01(tex.g / 255 * light) * 255);
          p[2] = static_cast<uint8_t>(Clamp01(tex.b / 255 * light) * 255);
          p[3] = static_cast<uint8_t>(Clamp01(alpha) * 255);
        }
    }
  const std::filesystem::path file = outDir / (tex.path + ".png");
  std::filesystem::create_directories(file.parent_path());
  return stbi_write_png(file.string().c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: particlegen <description> <output folder>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "particlegen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string keyword;
    Texture tex;
    words >> keyword >> tex.path >> tex.cell >> tex.columns >> tex.rows >> tex.shape >> tex.r >> tex.g >> tex.b;
    const bool shapeKnown = tex.shape == "blob" || tex.shape == "fog" || tex.shape == "burst" ||
                            tex.shape == "flame" || tex.shape == "spark" || tex.shape == "streak" ||
                            tex.shape == "flash";
    if (keyword != "texture" || !words || tex.cell < 1 || tex.cell > 256 || tex.columns < 1 || tex.columns > 16 ||
        tex.rows < 1 || tex.rows > 16 || !shapeKnown || tex.path.find("..") != std::string::npos) {
      std::fprintf(stderr, "%s:%d: cannot read \"%s\"\n", argv[1], number, line.c_str());
      return 1;
    }
    if (!Draw(tex, argv[2])) {
      std::fprintf(stderr, "particlegen: cannot write %s\n", tex.path.c_str());
      return 1;
    }
  }
  return 0;
}
