/*
 * Checks how a name without an extension is resolved to a file, and how a picture becomes a screen
 * mask or splash. The name cases put an in-memory file interface into g_App, so only the names a
 * case lists exist. The mask case works on a real PNG in a temporary folder.
 */
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "game/app/app_globals.h"
#include "plugins/api/file_interface.h"
#include "game/app/resources.h"
#include "game/app/screenshots.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "tests/support/memory_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
class ResourceNames : public ::testing::Test {
 protected:
  // The fixture owns the interface and g_App only borrows it, so TearDown clears the pointer
  // before the fixture dies.
  void SetUp() override { g_App.m_pFileInterface = &files; }
  void TearDown() override { g_App.m_pFileInterface = nullptr; }
  // Empty files under these names.
  void Have(std::initializer_list<std::string> names) {
    // Indexing the map is enough to create an empty entry; a name listed twice changes nothing.
    for (const std::string& name : names) files.files[name];
  }
  cMemoryFiles files;
};
}  // namespace

TEST_F(ResourceNames, TheFirstExtensionInOrderWins) {
  Have({"gfx/sky.png", "gfx/sky.dds", "gfx/sky.bmp", "sfx/boom.mp3", "sfx/boom.wav", "sfx/music.mp3"});
  EXPECT_STREQ(ResolveTextureFile("gfx/sky"), "gfx/sky.dds");
  EXPECT_STREQ(ResolveSoundFile("sfx/boom"), "sfx/boom.wav");
  EXPECT_STREQ(ResolveSoundFile("sfx/music"), "sfx/music.mp3");
  // A name that already carries an extension gets another one: unresolved,
  // the caller's own text comes back.
  const char* given = "gfx/sky.png";
  // On plain char pointers this compares addresses, so it proves that the caller's own pointer
  // comes back, not a copy of the text.
  EXPECT_EQ(ResolveTextureFile(given), given);
  const char* missing = "gfx/none";
  EXPECT_EQ(ResolveTextureFile(missing), missing);
}

TEST_F(ResourceNames, ResultsLiveInRingsOfSixteenAndEight) {
  Have({"t.png", "s.wav"});
  const char* firstTexture = ResolveTextureFile("t");
  for (int i = 0; i < 15; ++i) EXPECT_NE(ResolveTextureFile("t"), firstTexture);
  EXPECT_EQ(ResolveTextureFile("t"), firstTexture);
  const char* firstSound = ResolveSoundFile("s");
  // The sound ring is shorter: calls 2 to 8 differ from the first, and call 9 reuses its slot.
  for (int i = 0; i < 7; ++i) EXPECT_NE(ResolveSoundFile("s"), firstSound);
  EXPECT_EQ(ResolveSoundFile("s"), firstSound);
}

TEST_F(ResourceNames, NamesTooLongForTheBufferComeBackUnchanged) {
  std::string name(300, 'a');
  // The file does exist, so only the length of the name can stop it from being resolved.
  Have({name + ".png"});
  EXPECT_EQ(ResolveTextureFile(name.c_str()), name.c_str());
}

TEST(ScreenMasks, FullScreenMaskAndSplash) {
  TempDir temp{"velmora-masks"};
  const fs::path& dir = temp.path;
  unsigned char pixels[4 * 4 * 4] = {};
  std::string png = (dir / "init.png").string();
  // The last argument is the row stride: 4 pixels of 4 bytes make 16.
  ASSERT_TRUE(stbi_write_png(png.c_str(), 4, 4, 4, pixels, 16));

  EXPECT_EQ(CreateScreenMask((dir / "missing.png").c_str(), 10, 10), nullptr);
  VisScreenMask_cl* mask = CreateScreenMask(png.c_str(), 32, 24);
  ASSERT_NE(mask, nullptr);
  // The outputs start at values the call should not return, so one that is left unwritten fails
  // the checks.
  float x = -1, y = -1;
  mask->GetPos(x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  float w = 0, h = 0;
  mask->GetTargetSize(w, h);
  EXPECT_EQ(w, 32.0f);
  EXPECT_EQ(h, 24.0f);
  float u1 = -1, v1 = -1, u2 = -1, v2 = -1;
  mask->GetTextureRange(u1, v1, u2, v2);
  EXPECT_EQ(u1, 0.0f);
  EXPECT_EQ(v1, 0.0f);
  // The texture range follows the 32 x 24 target size, not the 4 x 4 picture.
  EXPECT_EQ(u2, 32.0f);
  EXPECT_EQ(v2, 24.0f);
  EXPECT_EQ(mask->GetTransparency(), VIS_TRANSP_ALPHA);
  EXPECT_EQ(mask->GetAlphaValue(), 1.0f);
  EXPECT_FALSE(mask->GetUseTexelShift());
  EXPECT_FALSE(mask->GetWrappingU());
  EXPECT_FALSE(mask->GetWrappingV());
  EXPECT_FALSE(mask->GetFiltering());
  EXPECT_FALSE(mask->GetDepthWrite());
  delete mask;

  // Without a video mode the screen is 0 x 0: the mask keeps the picture's
  // own size, and the splash is still shown for one frame.
  render_journal::Clear();
  // Taken after the first mask is deleted, so the later comparison covers the splash's own mask
  // alone.
  int before = VisScreenMask_cl::GetCount();
  EXPECT_TRUE(ShowSplashScreen(png.c_str()));
  EXPECT_EQ(Vision::GetScreenMasksDrawn(), 1);
  EXPECT_EQ(VisScreenMask_cl::GetCount(), before);  // deleted again
  EXPECT_FALSE(ShowSplashScreen((dir / "missing.dds").c_str()));
}
