#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "platform/engine/bitmap.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "tests/platform/engine/png_bytes.h"
#include "tests/support/engine_log_file.h"

namespace fs = std::filesystem;

namespace {
class TextureTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velmora_tex_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir / "Sub");
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(dir.c_str());
  }
  void TearDown() override {
    Vision::TextureManager.PurgeUnusedTextures();
    Vision::File.RemoveAllDataDirectories();
    fs::remove_all(dir);
  }
  void Png(const fs::path& p, int w, int h, int channels) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * channels);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 7);
    stbi_write_png(p.c_str(), w, h, channels, px.data(), w * channels);
  }
};
}  // namespace

TEST_F(TextureTest, LoadsSizeAndPixelsFromTheDataFolders) {
  Png(dir / "Sub/Pic.png", 5, 3, 4);
  VisTextureObject_cl* t = Vision::TextureManager.Load2DTexture("sub\\pic.PNG", 0x720);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTextureWidth(), 5);
  EXPECT_EQ(t->GetTextureHeight(), 3);
  ASSERT_EQ(t->GetPixels().size(), 5u * 3 * 4);
  EXPECT_EQ(t->GetPixels()[7], static_cast<unsigned char>(49));
  // Shared by name without regard to case or separator.
  EXPECT_EQ(Vision::TextureManager.Load2DTexture("Sub/Pic.png"), t);
}

TEST_F(TextureTest, FormatsAndFailures) {
  std::vector<unsigned char> rgb(4 * 4 * 3, 200);
  stbi_write_bmp((dir / "a.bmp").c_str(), 4, 4, 3, rgb.data());
  stbi_write_tga((dir / "a.tga").c_str(), 4, 4, 3, rgb.data());
  stbi_write_jpg((dir / "a.jpg").c_str(), 4, 4, 3, rgb.data(), 90);
  for (const char* n : {"a.bmp", "a.tga", "a.jpg"}) {
    VisTextureObject_cl* t = Vision::TextureManager.Load2DTexture(n);
    ASSERT_NE(t, nullptr) << n;
    EXPECT_EQ(t->GetPixels()[3], 255) << n;  // opaque alpha added
  }
  std::ofstream(dir / "broken.png") << "not an image";
  EXPECT_EQ(Vision::TextureManager.Load2DTexture("broken.png"), nullptr);
  EXPECT_EQ(Vision::TextureManager.Load2DTexture("missing.png"), nullptr);
  EXPECT_EQ(Vision::TextureManager.Load2DTexture(""), nullptr);
  EXPECT_EQ(Vision::TextureManager.Load2DTexture(nullptr), nullptr);
}

// A header may ask for any size: a side beyond the limit is refused before
// anything is decoded, by textures and bitmaps alike.
TEST_F(TextureTest, ImagesWithASideBeyondTheLimitAreRefused) {
  struct Case {
    int w, h;
    bool loads;
  } cases[] = {{16384, 1, true}, {16385, 1, false}, {1, 16385, false}};
  for (const Case& c : cases) {
    const std::string name = "side_" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
    Png(dir / name, c.w, c.h, 1);
    VisTextureObject_cl* t = Vision::TextureManager.Load2DTexture(name.c_str());
    EXPECT_EQ(t != nullptr, c.loads) << name;
    if (t) {
      EXPECT_EQ(t->GetPixels().size(), size_t{16384} * 4) << name;
    }
    VisBitmap_cl* b = VisBitmap_cl::LoadBitmap(name.c_str());
    EXPECT_EQ(b != nullptr, c.loads) << name;
    if (b) {
      EXPECT_EQ(b->GetWidth() * b->GetHeight(), 16384) << name;
      b->Release();
    }
  }
}

// A picture that is there but does not decode (here one whose last row
// has a filter that does not exist, found only after everything before it
// was inflated) is refused once: asked again, as a font's picture is by
// every text drawn with it, it is answered from memory without reading
// the file, and named in vision.log once. A changed file is read again:
// one with a new time, and one of another size with the same time.
TEST_F(TextureTest, ARefusedPictureIsRememberedUntilItsFileChanges) {
  EngineLogFile log;
  auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / "font.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // Stored rows: the good file and the damaged one have the same size.
  const std::vector<uint8_t> bad = png_bytes::Rgba(32, 16, 0, 9, 0), good = png_bytes::Rgba(32, 16, 0, 0, 0);
  ASSERT_EQ(bad.size(), good.size());
  write(bad);
  const fs::file_time_type refusedAt = fs::last_write_time(dir / "font.png");
  const std::string line = "font.png\" is refused: the image library refuses it (invalid filter)";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Vision::TextureManager.Load2DTexture("font.png"), nullptr);
  EXPECT_EQ(log.Count(line), 1) << log.Text();

  // Mended in place with the same size and time: the refusal still stands.
  write(good);
  fs::last_write_time(dir / "font.png", refusedAt);
  EXPECT_EQ(Vision::TextureManager.Load2DTexture("FONT.PNG"), nullptr);
  // A new time: read again.
  fs::last_write_time(dir / "font.png", refusedAt + std::chrono::seconds(2));
  VisTextureObject_cl* t = Vision::TextureManager.Load2DTexture("font.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTextureWidth(), 32);
  // Damaged again, of another size: refused and named again.
  write(png_bytes::Rgba(32, 17, 0, 9, 0));
  fs::last_write_time(dir / "font.png", refusedAt);
  Vision::TextureManager.PurgeUnusedTextures();
  EXPECT_EQ(Vision::TextureManager.Load2DTexture("font.png"), nullptr);
  EXPECT_EQ(Vision::TextureManager.Load2DTexture("font.png"), nullptr);
  EXPECT_EQ(log.Count(line), 2) << log.Text();
  // Mended by a file of another size that keeps the time the refused one
  // had, as an update unpacked with its archive's times is: read again.
  write(png_bytes::Rgba(32, 18, 0, 0, 0));
  fs::last_write_time(dir / "font.png", refusedAt);
  t = Vision::TextureManager.Load2DTexture("font.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTextureHeight(), 18);
}

TEST_F(TextureTest, ReferencesKeepATextureAfterAPurge) {
  Png(dir / "r.png", 2, 2, 4);
  VisTextureObject_cl* t = Vision::TextureManager.Load2DTexture("r.png");
  int before = Vision::TextureManager.GetCachedCount();
  {
    VSmartPtr<VisTextureObject_cl> held(t);
    EXPECT_EQ(t->GetRefCount(), 2);
    Vision::TextureManager.PurgeUnusedTextures();
    EXPECT_EQ(Vision::TextureManager.GetCachedCount(), before);
  }
  Vision::TextureManager.PurgeUnusedTextures();
  EXPECT_EQ(Vision::TextureManager.GetCachedCount(), before - 1);
}

TEST_F(TextureTest, BitmapLookupsAreSafeOutsideTheImage) {
  std::vector<unsigned char> px = {1, 2, 3, 4, 5, 6, 7, 8};
  stbi_write_png((dir / "b.png").c_str(), 2, 1, 4, px.data(), 8);
  VisBitmap_cl* b = VisBitmap_cl::LoadBitmap("b.png");
  ASSERT_NE(b, nullptr);
  VColorRef c;
  EXPECT_TRUE(b->LookupTexelColor(c, 1, 0));
  EXPECT_EQ(c, VColorRef(5, 6, 7, 8));
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{2, 0}, std::pair{0, 1}, std::pair{0, -2147483647 - 1}}) {
    EXPECT_FALSE(b->LookupTexelColor(c, x, y));
    EXPECT_EQ(c, VColorRef(0, 0, 0, 0));
  }
  EXPECT_EQ(b->Release(), 0);
  EXPECT_EQ(VisBitmap_cl::LoadBitmap("none.png"), nullptr);
}

TEST(ColorRef, PackedConstantsCarryAlphaOnTop) {
  VColorRef c = VColorRef::FromPacked(0x55FFFFFF);
  EXPECT_EQ(c, VColorRef(255, 255, 255, 85));
  EXPECT_EQ(VColorRef::FromPacked(0xFF00FF00), VColorRef(0, 255, 0, 255));
  EXPECT_EQ(VColorRef(1, 2, 3, 4).ToPacked(), 0x04010203u);
  static_assert(sizeof(VColorRef) == 4);
}
