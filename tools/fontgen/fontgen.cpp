// Builds a bitmap font for the game from a TrueType font: a 16 x 16 grid
// atlas of the 256 byte values of the Windows-1252 code page (white glyphs,
// coverage in alpha) and the 3,660-byte definition the game reads:
//   0   68 bytes  reserved (zero)
//   68  u16       line height
//   70  6 bytes   reserved (zero)
//   76  256 x 14  glyph records: int16 srcX, srcY, width, height, xOffset,
//                 yOffset, advance
// Usage: fontgen <font.ttf> <pixel height> <output base path>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <stb_truetype.h>

namespace {

// Unicode code points of the bytes 0x80..0x9F in Windows-1252; 0 where the
// code page has no character. Every other byte maps to itself.
const std::uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int CodePoint(int byte) {
  if (byte < 32) return 0;
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

void PutI16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
  if (v < -32768 || v > 32767) {
    std::fprintf(stderr, "fontgen: value %d does not fit a glyph record\n", v);
    std::exit(1);
  }
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fontgen <font.ttf> <pixel height> <output base path>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo font;
  if (!stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    std::fprintf(stderr, "fontgen: %s is not a usable TrueType font\n", argv[1]);
    return 1;
  }
  const float pixels = static_cast<float>(std::atof(argv[2]));
  if (!(pixels >= 6 && pixels <= 64)) {
    std::fprintf(stderr, "fontgen: pixel height must be 6..64\n");
    return 2;
  }
  const float scale = stbtt_ScaleForPixelHeight(&font, pixels);
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
  const int baseline = static_cast<int>(std::lround(ascent * scale));
  const int lineHeight = static_cast<int>(std::lround((ascent - descent + gap) * scale));
  const int cell = static_cast<int>(std::ceil(pixels * 1.5f));
  const int size = cell * 16;

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
  std::vector<std::uint8_t> def(3660, 0);
  PutI16(def, 68, lineHeight);

  for (int byte = 0; byte < 256; ++byte) {
    const std::size_t rec = 76 + 14 * static_cast<std::size_t>(byte);
    const int cp = CodePoint(byte);
    if (!cp) continue;
    const int glyph = stbtt_FindGlyphIndex(&font, cp);
    int advance, lsb;
    stbtt_GetGlyphHMetrics(&font, glyph, &advance, &lsb);
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    int w = std::min(x1 - x0, cell - 2), h = std::min(y1 - y0, cell - 2);
    const int cx = (byte % 16) * cell + 1, cy = (byte / 16) * cell + 1;
    if (w > 0 && h > 0) {
      std::vector<unsigned char> cov(static_cast<std::size_t>(w) * h);
      stbtt_MakeGlyphBitmap(&font, cov.data(), w, h, w, scale, scale, glyph);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          rgba[(static_cast<std::size_t>(cy + y) * size + cx + x) * 4 + 3] = cov[static_cast<std::size_t>(y) * w + x];
    } else {
      w = h = 0;
    }
    PutI16(def, rec + 0, cx);
    PutI16(def, rec + 2, cy);
    PutI16(def, rec + 4, w);
    PutI16(def, rec + 6, h);
    PutI16(def, rec + 8, x0);
    PutI16(def, rec + 10, baseline + y0);
    PutI16(def, rec + 12, static_cast<int>(std::lround(advance * scale)));
  }

  const std::string base = argv[3];
  if (!stbi_write_png((base + ".png").c_str(), size, size, 4, rgba.data(), size * 4)) {
    std::fprintf(stderr, "fontgen: cannot write %s.png\n", base.c_str());
    return 1;
  }
  std::ofstream out(base + ".def", std::ios::binary);
  out.write(reinterpret_cast<const char*>(def.data()), static_cast<std::streamsize>(def.size()));
  if (!out) {
    std::fprintf(stderr, "fontgen: cannot write %s.def\n", base.c_str());
    return 1;
  }
  return 0;
}
