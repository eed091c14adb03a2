#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/file_interface.h"
#include "game/app/screenshots.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"

namespace fs = std::filesystem;

namespace {
// Answers FileExists from a set of names; nothing else is called.
class ExistsOnly final : public cFileInterface {
 public:
  std::set<std::string> files;
  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char* path) override { return files.count(path) > 0; }
  bool DeleteFile(const char*) override { return false; }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char*) override { return -1; }
  int GetSize(FileHandle) override { return 0; }
  bool IsEndOfFile(FileHandle) override { return true; }
  FileHandle Open(const char*, int, int) override { return 0; }
  bool Read(FileHandle, void*, int*) override { return false; }
  bool Write(FileHandle, const void*, int*) override { return false; }
  int Tell(FileHandle) override { return 0; }
  bool Seek(FileHandle, int, int) override { return false; }
  void Close(FileHandle) override {}
};

class ResourceNames : public ::testing::Test {
 protected:
  void SetUp() override { g_App.m_pFileInterface = &files; }
  void TearDown() override { g_App.m_pFileInterface = nullptr; }
  ExistsOnly files;
};
}  // namespace

TEST_F(ResourceNames, TheFirstExtensionInOrderWins) {
  files.files = {"gfx/sky.png", "gfx/sky.dds", "gfx/sky.bmp", "sfx/boom.mp3", "sfx/boom.wav", "sfx/music.mp3"};
  EXPECT_STREQ(ResolveTextureFile("gfx/sky"), "gfx/sky.dds");
  EXPECT_STREQ(ResolveSoundFile("sfx/boom"), "sfx/boom.wav");
  EXPECT_STREQ(ResolveSoundFile("sfx/music"), "sfx/music.mp3");
  // A name that already carries an extension gets another one: unresolved,
  // the caller's own text comes back.
  const char* given = "gfx/sky.png";
  EXPECT_EQ(ResolveTextureFile(given), given);
  const char* missing = "gfx/none";
  EXPECT_EQ(ResolveTextureFile(missing), missing);
}

TEST_F(ResourceNames, ResultsLiveInRingsOfSixteenAndEight) {
  files.files = {"t.png", "s.wav"};
  const char* firstTexture = ResolveTextureFile("t");
  for (int i = 0; i < 15; ++i) EXPECT_NE(ResolveTextureFile("t"), firstTexture);
  EXPECT_EQ(ResolveTextureFile("t"), firstTexture);
  const char* firstSound = ResolveSoundFile("s");
  for (int i = 0; i < 7; ++i) EXPECT_NE(ResolveSoundFile("s"), firstSound);
  EXPECT_EQ(ResolveSoundFile("s"), firstSound);
}

TEST_F(ResourceNames, NamesTooLongForTheBufferComeBackUnchanged) {
  std::string name(300, 'a');
  files.files = {name + ".png"};
  EXPECT_EQ(ResolveTextureFile(name.c_str()), name.c_str());
}

TEST(ScreenMasks, FullScreenMaskAndSplash) {
  char tmpl[] = "/tmp/velmora-masks-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  unsigned char pixels[4 * 4 * 4] = {};
  std::string png = (dir / "init.png").string();
  ASSERT_TRUE(stbi_write_png(png.c_str(), 4, 4, 4, pixels, 16));

  EXPECT_EQ(CreateScreenMask((dir / "missing.png").c_str(), 10, 10), nullptr);
  VisScreenMask_cl* mask = CreateScreenMask(png.c_str(), 32, 24);
  ASSERT_NE(mask, nullptr);
  float x = -1, y = -1;
  mask->GetPos(x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  float w = 0, h = 0;
  mask->GetTargetSize(w, h);
  EXPECT_EQ(w, 32.0f);
  EXPECT_EQ(h, 24.0f);
  delete mask;

  // Without a video mode the screen is 0 x 0: the mask keeps the picture's
  // own size, and the splash is still shown for one frame.
  render_journal::Clear();
  int before = VisScreenMask_cl::GetCount();
  EXPECT_TRUE(ShowSplashScreen(png.c_str()));
  EXPECT_EQ(Vision::GetScreenMasksDrawn(), 1);
  EXPECT_EQ(VisScreenMask_cl::GetCount(), before);  // deleted again
  EXPECT_FALSE(ShowSplashScreen((dir / "missing.dds").c_str()));
  fs::remove_all(dir);
}
