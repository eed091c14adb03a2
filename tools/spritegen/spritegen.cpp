// Draws sprite sheets from a small text description and writes their
// textures (PNG) and sprite definitions (.def) for the game:
//   texture <name> <width> <height>     start a texture (written as <name>.png)
//   draw <style> <x> <y> <w> <h> <r> <g> <b> <a>
//        styles: fill, border (2 px frame over a faint fill), disc, check,
//        blob (an irregular closed shape), glow (soft edge falling to 0, laid over what is there),
//        arrow (a mouse pointer), cross (a cross-hair)
//   shape <r> <g> <b> <a> <x1> <y1> <x2> <y2> <x3> <y3> [...]
//        a filled polygon over the pixel centres it covers
//   text <x> <y> <w> <h> <pixel height> <r> <g> <b> <a> <left|center> <words>
//        UTF-8 words drawn with the font file, wrapped to lines of width w
//        from the top of the box; words that do not fit its height are an
//        error (a briefing cut short would hide what it asks for)
//   def <name>                          start <name>.def over the texture
//   frame <w> <h> <srcX> <srcY> <srcW> <srcH> <offsetX> <offsetY>
// Lines starting with '#' are comments.
// Usage: spritegen <description> <output folder> [<font file>]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <stb_truetype.h>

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
  // Lays colour over what is there with coverage a (0..255).
  void Blend(int x, int y, int r, int g, int b, int a) {
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
    const float sa = a / 255.0f, da = p[3] / 255.0f, oa = sa + da * (1 - sa);
    if (oa <= 0) return;
    const int c[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround((c[k] * sa + p[k] * da * (1 - sa)) / oa));
    p[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
  }
};

struct Font {
  std::vector<unsigned char> ttf;
  stbtt_fontinfo info{};
  bool loaded = false;
};

std::vector<int> CodePoints(const std::string& text) {
  std::vector<int> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + n >= text.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    int cp = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += n + 1;
  }
  return out;
}

float Width(const Font& f, float scale, const std::vector<int>& cps) {
  float w = 0;
  for (int cp : cps) {
    int advance, lsb;
    stbtt_GetCodepointHMetrics(&f.info, cp, &advance, &lsb);
    w += advance * scale;
  }
  return w;
}

void DrawLine(Texture& t, const Font& f, float scale, float x, int baseline, const std::vector<int>& cps, int r, int g,
              int b, int a) {
  for (int cp : cps) {
    int advance, lsb, x0, y0, x1, y1;
    stbtt_GetCodepointHMetrics(&f.info, cp, &advance, &lsb);
    stbtt_GetCodepointBitmapBox(&f.info, cp, scale, scale, &x0, &y0, &x1, &y1);
    const int gw = x1 - x0, gh = y1 - y0;
    if (gw > 0 && gh > 0) {
      std::vector<unsigned char> cov(static_cast<std::size_t>(gw) * gh);
      stbtt_MakeCodepointBitmap(&f.info, cov.data(), gw, gh, gw, scale, scale, cp);
      const int left = static_cast<int>(std::lround(x)) + x0;
      for (int j = 0; j < gh; ++j)
        for (int i = 0; i < gw; ++i)
          t.Blend(left + i, baseline + y0 + j, r, g, b, cov[static_cast<std::size_t>(j) * gw + i] * a / 255);
    }
    x += advance * scale;
  }
}

// Word-wraps the words into the box, one line below the other from its top;
// false when the lines do not all fit its height (nothing is drawn then).
bool DrawText(Texture& t, const Font& f, int x, int y, int w, int h, float pixels, bool center,
              const std::vector<std::string>& words, int r, int g, int b, int a) {
  const float scale = stbtt_ScaleForPixelHeight(&f.info, pixels);
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
  const int lineHeight = static_cast<int>(std::lround((ascent - descent + gap) * scale));
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& word : words) {
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && Width(f, scale, CodePoints(longer)) > w) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (static_cast<long>(lines.size()) * lineHeight > h) return false;
  int top = y;
  for (const std::string& l : lines) {
    const std::vector<int> cps = CodePoints(l);
    const float lw = Width(f, scale, cps);
    const float left = center ? x + (w - lw) * 0.5f : static_cast<float>(x);
    DrawLine(t, f, scale, left, top + static_cast<int>(std::lround(ascent * scale)), cps, r, g, b, a);
    top += lineHeight;
  }
  return true;
}

// Fills the polygon (even-odd) over the pixel centres inside it.
void DrawShape(Texture& t, const std::vector<float>& xy, int r, int g, int b, int a) {
  const std::size_t n = xy.size() / 2;
  float minY = xy[1], maxY = xy[1], minX = xy[0], maxX = xy[0];
  for (std::size_t k = 0; k < n; ++k) {
    minX = std::min(minX, xy[2 * k]);
    maxX = std::max(maxX, xy[2 * k]);
    minY = std::min(minY, xy[2 * k + 1]);
    maxY = std::max(maxY, xy[2 * k + 1]);
  }
  for (int j = static_cast<int>(std::floor(minY)); j <= static_cast<int>(std::ceil(maxY)); ++j) {
    for (int i = static_cast<int>(std::floor(minX)); i <= static_cast<int>(std::ceil(maxX)); ++i) {
      const float px = i + 0.5f, py = j + 0.5f;
      bool inside = false;
      for (std::size_t k = 0, prev = n - 1; k < n; prev = k++) {
        const float xi = xy[2 * k], yi = xy[2 * k + 1], xj = xy[2 * prev], yj = xy[2 * prev + 1];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
      }
      if (inside) t.Put(i, j, r, g, b, a);
    }
  }
}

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
        t.Blend(i, j, r, g, b, static_cast<int>(a * k));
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
        bool tick =
            (std::fabs(dx) < 0.06f && std::fabs(dy) > 0.35f) || (std::fabs(dy) < 0.06f && std::fabs(dx) > 0.35f);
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
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: spritegen <description> <output folder> [<font file>]\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return Fail(argv[1], "cannot read") ? 0 : 1;
  Font font;
  if (argc == 4) {
    std::ifstream file(argv[3], std::ios::binary);
    font.ttf.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file || font.ttf.empty() ||
        !stbtt_InitFont(&font.info, font.ttf.data(), stbtt_GetFontOffsetForIndex(font.ttf.data(), 0)))
      return Fail(argv[3], "not a usable TrueType font") ? 0 : 1;
    font.loaded = true;
  }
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
    } else if (cmd == "shape") {
      int r, g, b, a;
      std::vector<float> xy;
      float v;
      if (!(s >> r >> g >> b >> a)) return Fail(where, "shape <r> <g> <b> <a> <x1> <y1> ...") ? 0 : 1;
      while (s >> v) xy.push_back(v);
      if (tex.name.empty() || xy.size() < 6 || xy.size() % 2)
        return Fail(where, "shape needs three or more points after a texture") ? 0 : 1;
      DrawShape(tex, xy, r, g, b, a);
    } else if (cmd == "text") {
      int x, y, w, h, r, g, b, a;
      float pixels;
      std::string align, word;
      if (tex.name.empty() || !(s >> x >> y >> w >> h >> pixels >> r >> g >> b >> a >> align) ||
          (align != "left" && align != "center") || !(pixels >= 4 && pixels <= 200))
        return Fail(where, "text <x> <y> <w> <h> <pixel height> <r> <g> <b> <a> <left|center> <words>") ? 0 : 1;
      if (!font.loaded) return Fail(where, "text needs the font file argument") ? 0 : 1;
      std::vector<std::string> words;
      while (s >> word) words.push_back(word);
      if (!DrawText(tex, font, x, y, w, h, pixels, align == "center", words, r, g, b, a))
        return Fail(where, "text does not fit its box") ? 0 : 1;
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
