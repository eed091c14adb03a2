// Draws sprite sheets from a small text description and writes their
// textures (PNG) and sprite definitions (.def) for the game:
//   texture <name> <width> <height>     start a texture (written as <name>.png)
//   draw <style> <x> <y> <w> <h> <r> <g> <b> <a>
//        styles: fill, border (2 px frame over a faint fill), disc, check,
//        blob (an irregular closed shape), glow (soft edge falling to 0),
//        arrow (a mouse pointer), cross (a cross-hair)
//   def <name>                          start <name>.def over the texture
//   frame <w> <h> <srcX> <srcY> <srcW> <srcH> <offsetX> <offsetY>
// Lines starting with '#' are comments.
// Usage: spritegen <description> <output folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace {

struct Frame {
  std::int32_t v[8];
};

struct Def {
  std::string name;
  std::string texture;
  std::vector<Frame> frames;
};

struct Texture {
  std::string name;
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  void Put(int x, int y, int r, int g, int b, int a) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
    p[3] = static_cast<std::uint8_t>(a);
  }
};

bool Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "spritegen: %s: %s\n", where.c_str(), what.c_str());
  return false;
}

void Draw(Texture& t, const std::string& style, int x, int y, int w, int h, int r, int g, int b, int a) {
  const float cx = x + w * 0.5f, cy = y + h * 0.5f;
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      const float dx = (i + 0.5f - cx) / (w * 0.5f), dy = (j + 0.5f - cy) / (h * 0.5f);
      const float d = std::sqrt(dx * dx + dy * dy);
      if (style == "fill") {
        t.Put(i, j, r, g, b, a);
      } else if (style == "border") {
        bool edge = i < x + 2 || j < y + 2 || i >= x + w - 2 || j >= y + h - 2;
        t.Put(i, j, r, g, b, edge ? a : a / 4);
      } else if (style == "disc") {
        if (d <= 1) t.Put(i, j, r, g, b, a);
      } else if (style == "glow") {
        float k = std::clamp(1.0f - d, 0.0f, 1.0f);
        t.Put(i, j, r, g, b, static_cast<int>(a * k));
      } else if (style == "check") {
        // Two strokes: down-right from the left third, then up to the top right.
        float u = (i - x) / static_cast<float>(w), v = (j - y) / static_cast<float>(h);
        float d1 = std::fabs((v - 0.55f) - (u - 0.15f));
        float d2 = std::fabs((v - 0.80f) + (u - 0.40f) * 1.6f);
        bool s1 = u >= 0.1f && u <= 0.42f && d1 < 0.09f;
        bool s2 = u >= 0.38f && u <= 0.92f && d2 < 0.11f;
        if (s1 || s2) t.Put(i, j, r, g, b, a);
      } else if (style == "arrow") {
        // A pointer: the left edge straight down, the tip at the top left.
        float u = (i - x + 0.5f) / static_cast<float>(w), v = (j - y + 0.5f) / static_cast<float>(h);
        bool head = v <= 0.75f && u <= v * 0.85f;
        bool tail = v > 0.5f && u > 0.25f && u < 0.5f && std::fabs((v - 0.5f) - (u - 0.25f) * 1.6f) < 0.18f;
        if (head || tail) {
          bool rim = head && (u < 0.08f || u > v * 0.85f - 0.1f || v > 0.68f);
          t.Put(i, j, rim ? 0 : r, rim ? 0 : g, rim ? 0 : b, a);
        }
      } else if (style == "cross") {
        // A cross-hair: a ring and four ticks.
        bool ring = d > 0.72f && d < 0.86f;
        bool tick = (std::fabs(dx) < 0.06f && std::fabs(dy) > 0.35f) || (std::fabs(dy) < 0.06f && std::fabs(dx) > 0.35f);
        if (ring || tick) t.Put(i, j, r, g, b, a);
      } else if (style == "blob") {
        float angle = std::atan2(dy, dx);
        float radius = 0.78f + 0.14f * std::sin(3 * angle) + 0.07f * std::cos(5 * angle + 1.0f);
        if (d <= radius) t.Put(i, j, r, g, b, a);
      }
    }
  }
}

bool WriteTexture(const Texture& t, const std::string& folder) {
  if (t.name.empty()) return true;
  std::string path = folder + "/" + t.name + ".png";
  if (!stbi_write_png(path.c_str(), t.w, t.h, 4, t.px.data(), t.w * 4)) return Fail(path, "cannot write");
  return true;
}

bool WriteDef(const Def& d, const std::string& folder) {
  if (d.name.empty()) return true;
  std::string path = folder + "/" + d.name + ".def";
  std::vector<std::uint8_t> b;
  b.reserve(8 + d.texture.size() + d.frames.size() * sizeof(Frame::v));
  auto u32 = [&b](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  u32(static_cast<std::uint32_t>(d.texture.size()));
  b.insert(b.end(), d.texture.begin(), d.texture.end());
  u32(static_cast<std::uint32_t>(d.frames.size()));
  for (const Frame& f : d.frames)
    for (std::int32_t v : f.v) u32(static_cast<std::uint32_t>(v));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!out) return Fail(path, "cannot write");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: spritegen <description> <output folder>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return Fail(argv[1], "cannot read") ? 0 : 1;
  const std::string folder = argv[2];
  Texture tex;
  Def def;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream s(line);
    std::string cmd;
    if (!(s >> cmd) || cmd[0] == '#') continue;
    const std::string where = std::string(argv[1]) + ":" + std::to_string(number);
    if (cmd == "texture") {
      if (!WriteTexture(tex, folder)) return 1;
      tex = Texture{};
      if (!(s >> tex.name >> tex.w >> tex.h) || tex.w <= 0 || tex.h <= 0 || tex.w > 4096 || tex.h > 4096)
        return Fail(where, "texture <name> <width> <height>") ? 0 : 1;
      tex.px.assign(static_cast<std::size_t>(tex.w) * tex.h * 4, 0);
    } else if (cmd == "draw") {
      std::string style;
      int x, y, w, h, r, g, b, a;
      if (tex.name.empty() || !(s >> style >> x >> y >> w >> h >> r >> g >> b >> a))
        return Fail(where, "draw <style> <x> <y> <w> <h> <r> <g> <b> <a> after a texture") ? 0 : 1;
      Draw(tex, style, x, y, w, h, r, g, b, a);
    } else if (cmd == "def") {
      if (!WriteDef(def, folder)) return 1;
      def = Def{};
      if (tex.name.empty() || !(s >> def.name)) return Fail(where, "def <name> after a texture") ? 0 : 1;
      def.texture = tex.name;
    } else if (cmd == "frame") {
      Frame f;
      for (std::int32_t& v : f.v)
        if (!(s >> v)) return Fail(where, "frame needs eight integers") ? 0 : 1;
      if (def.name.empty()) return Fail(where, "frame before def") ? 0 : 1;
      def.frames.push_back(f);
    } else {
      return Fail(where, "unknown command " + cmd) ? 0 : 1;
    }
  }
  return WriteTexture(tex, folder) && WriteDef(def, folder) ? 0 : 1;
}
