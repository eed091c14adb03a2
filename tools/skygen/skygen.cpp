// Draws the sky cube pictures of the time of day from a description:
//   layer <prefix> <zenith r g b> <horizon r g b> <stars>
// Each layer gives five 64 x 64 24-bit BMP faces, <prefix>_nos3tc_<face>.bmp:
// the four sides fade from the zenith colour at the top to the horizon
// colour at the bottom, the top face is the zenith colour; stars are
// scattered over the upper half of the sides and the top.
// The missions' sky backdrops and scrolling layers come from three more
// line kinds, each one PNG picture:
//   backdrop <file> <w> <h> <top r g b> <bottom r g b> <stars>   opaque gradient
//   clouds <file> <w> <h> <r g b> <count> <seed>                 soft clouds on clear
//   ridge <file> <w> <h> <r g b> <seed>                          a mountain line on clear
// Usage: skygen <description> <output root>
#include <cmath>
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
bool SafeRelative(const std::string& path) {
  return !path.empty() && path[0] != '/' && path.find("..") == std::string::npos;
}

bool WritePng(const std::filesystem::path& out, int w, int h, int channels, const std::vector<uint8_t>& px) {
  std::filesystem::create_directories(out.parent_path());
  const std::filesystem::path temp = out.string() + ".tmp";
  if (!stbi_write_png(temp.string().c_str(), w, h, channels, px.data(), w * channels)) {
    std::fprintf(stderr, "skygen: cannot write %s\n", out.string().c_str());
    return false;
  }
  std::filesystem::rename(temp, out);
  return true;
}

bool Backdrop(const std::filesystem::path& out, int w, int h, const int top[3], const int bottom[3], int stars) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const float t = static_cast<float>(y) / static_cast<float>(h - 1);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        px[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(top[c] + (bottom[c] - top[c]) * t);
  }
  for (int s = 0; s < stars; ++s) {
    const int x = Next() % w, y = Next() % (h * 2 / 3);
    const uint8_t v = static_cast<uint8_t>(150 + Next() % 106);
    for (int c = 0; c < 3; ++c) px[(static_cast<size_t>(y) * w + x) * 3 + c] = v;
  }
  return WritePng(out, w, h, 3, px);
}

// Overlapping soft ellipses; alpha falls off towards each edge.
bool Clouds(const std::filesystem::path& out, int w, int h, const int rgb[3], int count, int seed) {
  g_seed = static_cast<uint32_t>(seed);
  std::vector<float> alpha(static_cast<size_t>(w) * h, 0.0f);
  for (int i = 0; i < count; ++i) {
    const float cx = static_cast<float>(Next() % w), cy = h * (0.3f + 0.4f * static_cast<float>(Next() % 1000) / 1000.0f);
    const float rx = w * (0.05f + 0.08f * static_cast<float>(Next() % 1000) / 1000.0f), ry = rx * 0.35f;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Wraps around horizontally, so the layer tiles without a seam.
        float dx = std::fabs(static_cast<float>(x) - cx);
        dx = std::fmin(dx, static_cast<float>(w) - dx);
        const float d = (dx * dx) / (rx * rx) + ((y - cy) * (y - cy)) / (ry * ry);
        if (d < 1.0f) alpha[static_cast<size_t>(y) * w + x] += (1.0f - d) * 0.9f;
      }
  }
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < alpha.size(); ++i) {
    for (int c = 0; c < 3; ++c) px[i * 4 + c] = static_cast<uint8_t>(rgb[c]);
    px[i * 4 + 3] = static_cast<uint8_t>(255.0f * std::fmin(alpha[i], 1.0f));
  }
  return WritePng(out, w, h, 4, px);
}

// A jagged mountain line whose ends meet, filled below.
bool Ridge(const std::filesystem::path& out, int w, int h, const int rgb[3], int seed) {
  g_seed = static_cast<uint32_t>(seed);
  const int peaks = 5 + Next() % 4;
  std::vector<float> phase(static_cast<size_t>(peaks));
  for (float& p : phase) p = static_cast<float>(Next() % 6283) / 1000.0f;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
  for (int x = 0; x < w; ++x) {
    const float u = 6.2831853f * static_cast<float>(x) / static_cast<float>(w);
    float top = 0.55f;
    for (int k = 0; k < peaks; ++k) top += 0.25f / (k + 1) * std::sin(u * (k + 1) + phase[static_cast<size_t>(k)]);
    const int y0 = static_cast<int>(std::fmax(0.05f, std::fmin(top, 0.95f)) * h);
    for (int y = y0; y < h; ++y) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Snow on the highest parts of the line.
      const bool snow = y < y0 + 3 && y0 < h / 2;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(snow ? 235 : rgb[c]);
      p[3] = 255;
    }
  }
  return WritePng(out, w, h, 4, px);
}

bool InColour(const int rgb[3]) {
  for (int c = 0; c < 3; ++c)
    if (rgb[c] < 0 || rgb[c] > 255) return false;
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
    words >> kind;
    if (kind == "backdrop" || kind == "clouds" || kind == "ridge") {
      std::string file;
      int w = 0, h = 0, a[3] = {}, b[3] = {}, n = 0, seed = 0;
      words >> file >> w >> h >> a[0] >> a[1] >> a[2];
      if (kind == "backdrop") words >> b[0] >> b[1] >> b[2] >> n;
      if (kind == "clouds") words >> n >> seed;
      if (kind == "ridge") words >> seed;
      const bool ok = !words.fail() && SafeRelative(file) && w >= 2 && w <= 1024 && h >= 2 && h <= 1024 &&
                      InColour(a) && (kind != "backdrop" || InColour(b)) && n >= 0 && n <= 4096;
      if (!ok) {
        std::fprintf(stderr, "skygen: %s:%d: cannot read \"%s\"\n", argv[1], number, line.c_str());
        return 1;
      }
      const std::filesystem::path out = std::filesystem::path(argv[2]) / file;
      const bool written = kind == "backdrop" ? Backdrop(out, w, h, a, b, n)
                           : kind == "clouds" ? Clouds(out, w, h, a, n, seed)
                                              : Ridge(out, w, h, a, seed);
      if (!written) return 1;
      ++layers;
      continue;
    }
    Layer l{};
    words.clear();
    words.str(line);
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
