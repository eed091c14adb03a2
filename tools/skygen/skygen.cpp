// Draws the sky cube pictures of the time of day from a description:
//   layer <prefix> <zenith r g b> <horizon r g b> <stars>
// Each layer gives five 64 x 64 24-bit BMP faces, <prefix>_nos3tc_<face>.bmp:
// the four sides fade from the zenith colour at the top to the horizon
// colour at the bottom, the top face is the zenith colour; stars are
// scattered over the upper half of the sides and the top.
// Usage: skygen <description> <output root>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {
constexpr int kSize = 64;
const char* const kFaces[5] = {"right", "left", "front", "back", "top"};

struct Layer {
  std::string prefix;
  int zenith[3], horizon[3];
  int stars;
};

uint32_t g_seed = 1;
int Next() {
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

bool Draw(const Layer& l, const std::filesystem::path& root) {
  for (int f = 0; f < 5; ++f) {
    const bool top = f == 4;
    std::vector<uint8_t> rgb(kSize * kSize * 3);
    for (int y = 0; y < kSize; ++y) {
      const float t = top ? 0.0f : static_cast<float>(y) / (kSize - 1);
      for (int x = 0; x < kSize; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[(y * kSize + x) * 3 + c] = static_cast<uint8_t>(l.zenith[c] + (l.horizon[c] - l.zenith[c]) * t);
    }
    for (int s = 0; s < l.stars; ++s) {
      const int x = Next() % kSize, y = Next() % (top ? kSize : kSize / 2);
      const uint8_t v = static_cast<uint8_t>(160 + Next() % 96);
      for (int c = 0; c < 3; ++c) rgb[(y * kSize + x) * 3 + c] = v;
    }
    const std::filesystem::path out = root / (l.prefix + "_nos3tc_" + kFaces[f] + ".bmp");
    std::filesystem::create_directories(out.parent_path());
    if (!stbi_write_bmp(out.string().c_str(), kSize, kSize, 3, rgb.data())) {
      std::fprintf(stderr, "skygen: cannot write %s\n", out.string().c_str());
      return false;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skygen <description> <output root>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "skygen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string line;
  int number = 0, layers = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string kind;
    Layer l{};
    words >> kind >> l.prefix >> l.zenith[0] >> l.zenith[1] >> l.zenith[2] >> l.horizon[0] >> l.horizon[1] >>
        l.horizon[2] >> l.stars;
    bool ok = kind == "layer" && !words.fail() && l.stars >= 0 && l.stars <= kSize * kSize &&
              l.prefix.find("..") == std::string::npos && !l.prefix.empty() && l.prefix[0] != '/';
    for (int c = 0; c < 3; ++c)
      ok = ok && l.zenith[c] >= 0 && l.zenith[c] <= 255 && l.horizon[c] >= 0 && l.horizon[c] <= 255;
    if (!ok) {
      std::fprintf(stderr, "skygen: %s:%d: cannot read \"%s\"\n", argv[1], number, line.c_str());
      return 1;
    }
    if (!Draw(l, argv[2])) return 1;
    ++layers;
  }
  return layers > 0 ? 0 : 1;
}
