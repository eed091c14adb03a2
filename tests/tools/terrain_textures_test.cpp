// The terrain generator's ground and water textures: each layer tiles
// without a seam and carries the marks of its surface, not a flat colour.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

int WriteTextures(const std::string& palette, const fs::path& out) {
  const std::string command =
      std::string("'") + VELMORA_TERRAINGEN + "' --textures " + palette + " '" + out.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  float At(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * w + x) * 3 + c]; }
  float Luma(int x, int y) const { return 0.3f * At(x, y, 0) + 0.59f * At(x, y, 1) + 0.11f * At(x, y, 2); }
};

Image Load(const fs::path& file) {
  Image img;
  int channels = 0;
  unsigned char* data = stbi_load(file.string().c_str(), &img.w, &img.h, &channels, 3);
  if (data) {
    img.rgb.assign(data, data + static_cast<size_t>(img.w) * img.h * 3);
    stbi_image_free(data);
  }
  return img;
}

// The mean brightness step between neighbouring pixels: inside the
// picture, and across its wrap (last column to first, last row to first).
void Steps(const Image& img, float& inside, float& across) {
  double in = 0, wrap = 0;
  int nIn = 0, nWrap = 0;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const float right = img.Luma((x + 1) % img.w, y), down = img.Luma(x, (y + 1) % img.h);
      const float here = img.Luma(x, y);
      const double d = std::fabs(right - here) + std::fabs(down - here);
      if (x + 1 == img.w || y + 1 == img.h) {
        wrap += d;
        ++nWrap;
      } else {
        in += d;
        ++nIn;
      }
    }
  inside = static_cast<float>(in / nIn);
  across = static_cast<float>(wrap / nWrap);
}

}  // namespace

TEST(TerrainTextures, EachLayerTilesWithoutASeamAndShowsItsSurface) {
  const struct {
    const char* palette;
    const char* file;
    int dominant;  // the channel that leads on average: 0 red, 1 green, 2 blue; -1 none
    float minBrightness, maxBrightness;
  } cases[] = {
      {"temperate", "overlays/GrasShort.tex", 1, 60, 140},
      {"temperate", "overlays/sand02.dds", 0, 150, 230},
      {"temperate", "overlays/ground06.dds", -1, 80, 150},
      {"temperate", "WaterSurface.tex", 2, 50, 140},
      {"winter", "overlays/snow01.tex", -1, 200, 255},
      {"winter", "overlays/gravel01.dds", -1, 100, 170},
      {"winter", "overlays/icerock01.dds", 2, 70, 140},
  };
  TempDir temp{"velmora-terraingen"};
  ASSERT_EQ(WriteTextures("temperate", temp.path), 0);
  ASSERT_EQ(WriteTextures("winter", temp.path), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Image img = Load(temp.path / "gfx/terrain" / c.file);
    ASSERT_EQ(img.w, 64);
    ASSERT_EQ(img.h, 64);
    double sum[3] = {0, 0, 0}, luma = 0;
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        for (int ch = 0; ch < 3; ++ch) sum[ch] += img.At(x, y, ch);
        luma += img.Luma(x, y);
      }
    const double n = img.w * img.h, mean = luma / n;
    EXPECT_GE(mean, c.minBrightness);
    EXPECT_LE(mean, c.maxBrightness);
    if (c.dominant >= 0) {
      for (int ch = 0; ch < 3; ++ch) {
        if (ch == c.dominant) continue;
        EXPECT_GT(sum[c.dominant], sum[ch]) << "channel " << ch;
      }
    }
    // Marks on the surface: patches, ripples or swells that a fine grain
    // alone would not give. Averaged over blocks of 8 x 8 pixels the grain
    // evens out; the marks stay.
    double block = 0, block2 = 0;
    for (int by = 0; by < img.h; by += 8)
      for (int bx = 0; bx < img.w; bx += 8) {
        double m = 0;
        for (int y = by; y < by + 8; ++y)
          for (int x = bx; x < bx + 8; ++x) m += img.Luma(x, y);
        m /= 64;
        block += m;
        block2 += m * m;
      }
    const double blocks = (img.w / 8) * (img.h / 8), blockMean = block / blocks;
    EXPECT_GT(std::sqrt(block2 / blocks - blockMean * blockMean), 2.5);
    // Repeated side by side, the picture shows no edge: the steps across the
    // wrap are like the steps inside.
    float inside = 0, across = 0;
    Steps(img, inside, across);
    EXPECT_LT(across, inside * 1.5f + 2.0f) << "inside " << inside;
  }
}

TEST(TerrainTextures, AnUnknownPaletteIsRefusedAndWritesNothing) {
  TempDir temp{"velmora-terraingen"};
  EXPECT_EQ(WriteTextures("tropical", temp.path / "out"), 1);
  EXPECT_FALSE(fs::exists(temp.path / "out"));
}
