#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "game/gui/sprite_def.h"
#include "game/gui/sprite_sheet.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "tests/game/gui/gui_test_support.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/temp_dir.h"

using namespace guitest;
namespace fs = std::filesystem;

TEST(SpriteDef, ByteFixtures) {
  std::vector<cSpriteFrame> frames = {{1, 2, 3, 4, 5, 6, 7, -8}, {9, 10, 11, 12, 13, 14, 15, 16}};
  std::vector<std::uint8_t> good = SpriteDefBytes("tex", frames);
  ASSERT_EQ(good.size(), 4u + 3 + 4 + 64);
  cSpriteDef def;
  ASSERT_TRUE(def.Parse(good.data(), good.size()));
  EXPECT_STREQ(def.GetTextureName(), "tex");
  EXPECT_EQ(def.GetFrameCount(), 2);
  EXPECT_EQ(def.GetOffsetY(0), -8);
  EXPECT_EQ(def.GetSrcHeight(1), 14);
  EXPECT_EQ(def.GetWidth(2), -1);
  EXPECT_EQ(def.GetWidth(-1), -1);

  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0xAB);
  EXPECT_TRUE(def.Parse(trailing.data(), trailing.size()));

  std::vector<std::uint8_t> shortLast(good.begin(), good.end() - 1);
  EXPECT_FALSE(def.Parse(shortLast.data(), shortLast.size()));
  EXPECT_EQ(def.GetFrameCount(), 0);

  std::vector<std::uint8_t> smallest = SpriteDefBytes("", {});
  ASSERT_EQ(smallest.size(), 8u);
  EXPECT_TRUE(def.Parse(smallest.data(), smallest.size()));
  EXPECT_FALSE(def.Parse(smallest.data(), 7));

  std::vector<std::uint8_t> name259 = SpriteDefBytes(std::string(259, 'a'), {});
  EXPECT_TRUE(def.Parse(name259.data(), name259.size()));
  EXPECT_EQ(std::string(def.GetTextureName()).size(), 259u);
  std::vector<std::uint8_t> name260 = SpriteDefBytes(std::string(260, 'a'), {});
  EXPECT_FALSE(def.Parse(name260.data(), name260.size()));
}

TEST(SpriteDef, FrameCountBeyondTheFileFailsWithoutAllocating) {
  std::vector<std::uint8_t> bytes = SpriteDefBytes("t", {{1, 1, 0, 0, 1, 1, 0, 0}});
  // Claim 2^32 - 1 frames: far more than the 32 bytes that follow.
  bytes[5] = bytes[6] = bytes[7] = bytes[8] = 0xFF;
  cSpriteDef def;
  EXPECT_FALSE(def.Parse(bytes.data(), bytes.size()));
  EXPECT_EQ(def.GetFrameCount(), 0);
}

namespace {
class SpriteSheetTest : public GuiTest {};

void Range(cSpriteSheet& s, float (&r)[4]) { s.GetMask()->GetTextureRange(r[0], r[1], r[2], r[3]); }
}  // namespace

TEST_F(SpriteSheetTest, FramesWrapAndDropFractions) {
  cSpriteSheet s("gfx/test/sheet");
  ASSERT_EQ(s.GetFrameCount(), 5);
  ASSERT_NE(s.GetMask(), nullptr);
  struct Case {
    float in;
    float out;
  } cases[] = {{-1, 4}, {7, 2}, {2.9f, 2}, {-6, 4}, {1e30f, 0}, {-0.5f, 0}};
  for (const Case& c : cases) {
    s.SetFrame(c.in, true);
    EXPECT_EQ(s.GetFrame(), c.out) << c.in;
  }
  s.SetFrame(3, true);
  for (int i = 0; i < 4; ++i) s.AdvanceFrame(0.5f);
  EXPECT_EQ(s.GetFrame(), 3);
}

TEST_F(SpriteSheetTest, PlacementFloorsOntoWholePixelsWithOffsets) {
  cSpriteSheet s("gfx/test/sheet");
  s.SetFrame(3, true);
  s.SetPosition(10, 5);
  float x, y;
  s.GetMask()->GetPos(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 4);
  s.GetPosition(x, y);
  EXPECT_FLOAT_EQ(x, 9.5f);
}

TEST_F(SpriteSheetTest, TrimmedFrameScalesAndMirrors) {
  cSpriteSheet s("gfx/test/sheet");
  s.SetFrame(2, true);
  s.SetSize(-40, 20);  // logical 20 wide: image 16 scaled by 2, mirrored
  float w, h, r[4];
  s.GetMask()->GetTargetSize(w, h);
  EXPECT_FLOAT_EQ(w, 32);
  EXPECT_FLOAT_EQ(h, 16);
  Range(s, r);
  EXPECT_FLOAT_EQ(r[0], 48);
  EXPECT_FLOAT_EQ(r[2], 32);
  EXPECT_FLOAT_EQ(r[1], 16);
  EXPECT_FLOAT_EQ(r[3], 32);
  s.GetSize(w, h);
  EXPECT_FLOAT_EQ(w, -32);
}

TEST_F(SpriteSheetTest, CropKeepsTheLeftEdgeAndCutsTheRange) {
  cSpriteSheet s("gfx/test/sheet");
  s.SetFrame(4, true);
  s.SetPosition(100, 50);
  float x0, y0;
  s.GetMask()->GetPos(x0, y0);
  s.SetCrop(0, 0, 0.5f, 1);
  float x, y, w, h, r[4];
  s.GetMask()->GetPos(x, y);
  EXPECT_EQ(x, x0);
  s.GetMask()->GetTargetSize(w, h);
  EXPECT_FLOAT_EQ(w, 32);
  Range(s, r);
  EXPECT_FLOAT_EQ(r[0], 0);
  EXPECT_FLOAT_EQ(r[2], 32);
  s.SetCrop(0.25f, 0, 0.5f, 1);
  s.GetMask()->GetPos(x, y);
  EXPECT_EQ(x, x0 + 16);
}

TEST_F(SpriteSheetTest, ZeroSizedFrameGivesFiniteSizes) {
  WriteFile(root / "gfx/test/zero.def", SpriteDefBytes("sheet", {{0, 0, 0, 0, 8, 8, 0, 0}}));
  cSpriteSheet s("gfx/test/zero");
  s.SetFrame(0, true);
  s.SetSize(10, 12);
  float w, h;
  s.GetMask()->GetTargetSize(w, h);
  EXPECT_FLOAT_EQ(w, 10);
  EXPECT_FLOAT_EQ(h, 12);
}

TEST_F(SpriteSheetTest, MissingPartsLeaveAHarmlessSheet) {
  WriteFile(root / "gfx/test/notex.def", SpriteDefBytes("", {{4, 4, 0, 0, 4, 4, 0, 0}}));
  cSpriteSheet noTexture("gfx/test/notex");
  EXPECT_EQ(noTexture.GetFrameCount(), 1);
  EXPECT_EQ(noTexture.GetMask(), nullptr);
  cSpriteSheet missing("gfx/test/none");
  EXPECT_EQ(missing.GetFrameCount(), 0);
  missing.SetFrame(1, true);
  missing.SetPosition(3, 3);
  float x, y;
  missing.GetPosition(x, y);
  EXPECT_EQ(x, 0);
  VColorRef c;
  missing.GetColor(c);
  EXPECT_EQ(c, V_RGBA_BLACK);
  EXPECT_FALSE(missing.IsVisible());
  cSpriteSheet empty(nullptr);
  EXPECT_EQ(empty.GetFrameCount(), 0);
}

TEST_F(SpriteSheetTest, AbsoluteNamesAreUsedAsGivenAndOthersBelowTheInstallFolder) {
  // Each name also exists below the install folder, so a name that wrongly
  // went there would load it.
  WriteFile(root / "C:gfx/test/sheet.def", SpriteDefBytes("sheet", SheetFrames()));
  WriteFile(root / (root.relative_path().string() + "/gfx/test/sheet.def"), SpriteDefBytes("sheet", SheetFrames()));
  const std::string absolute = (root / "gfx/test/sheet").string();
  struct Case {
    std::string name;
    int frames;       // 0 when nothing loads
    std::string png;  // the texture the mask took
  } cases[] = {
      // A drive letter names no folder here, so nothing is found.
      {"C:gfx/test/sheet", 0, ""},
      {absolute, 5, absolute + ".png"},
      {"gfx/test/sheet", 5, absolute + ".png"},
  };
  for (const Case& c : cases) {
    cSpriteSheet sheet(c.name.c_str());
    EXPECT_EQ(sheet.GetFrameCount(), c.frames) << c.name;
    if (!c.frames) continue;
    ASSERT_NE(sheet.GetMask(), nullptr) << c.name;
    EXPECT_EQ(std::string(sheet.GetMask()->GetTextureObject()->GetFilename()), c.png) << c.name;
  }
}

// Files as the HUD reads them, small and large: the reader takes the
// layout in as few reads as it can and reads ahead, but what loads is
// exactly what the layout names, across its reads, whatever follows it.
TEST_F(SpriteSheetTest, DefinitionFilesLoadWhatTheirLayoutNames) {
  std::vector<cSpriteFrame> many;
  for (int i = 0; i < 300; ++i) many.push_back({i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, -i});
  const std::vector<std::uint8_t> small = SpriteDefBytes("tex", SheetFrames());
  const std::vector<std::uint8_t> large = SpriteDefBytes(std::string(200, 'n'), many);  // over two chunks
  std::vector<std::uint8_t> padded = large;
  padded.insert(padded.end(), 10000, 0xAB);
  std::vector<std::uint8_t> beyond = SpriteDefBytes("t", {{1, 1, 0, 0, 1, 1, 0, 0}});
  beyond[5] = beyond[6] = beyond[7] = beyond[8] = 0xFF;  // 2^32 - 1 frames claimed
  const struct Case {
    const char* file;
    std::vector<std::uint8_t> bytes;
    int frames;  // -1: refused
  } cases[] = {
      {"small", small, static_cast<int>(SheetFrames().size())},
      {"large", large, 300},
      {"padded", padded, 300},
      {"short_by_one", std::vector<std::uint8_t>(large.begin(), large.end() - 1), -1},
      {"header_only", std::vector<std::uint8_t>(large.begin(), large.begin() + 3), -1},
      {"empty", {}, -1},
      {"beyond", beyond, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = root / "gfx/test" / (std::string(c.file) + ".def");
    WriteFile(path, c.bytes);
    cSpriteDef def;
    ASSERT_EQ(def.Load(path.c_str()), c.frames >= 0);
    if (c.frames < 0) {
      EXPECT_EQ(def.GetFrameCount(), 0);
      continue;
    }
    ASSERT_EQ(def.GetFrameCount(), c.frames);
    if (c.frames == 300) {
      EXPECT_EQ(std::string(def.GetTextureName()), std::string(200, 'n'));
      for (int i : {0, 127, 128, 299}) {
        EXPECT_EQ(def.GetWidth(i), i);
        EXPECT_EQ(def.GetSrcHeight(i), i + 5);
        EXPECT_EQ(def.GetOffsetY(i), -i);
      }
    }
  }
}

// A definition that is no file but a pipe is refused at once: the reader
// does not wait for a writer that may never come.
TEST_F(SpriteSheetTest, ADefinitionThatIsAPipeIsRefusedWithoutWaiting) {
  const fs::path pipe = root / "gfx/test/piped.def";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Should the open wait for a writer, this one comes after ten seconds, so
  // the test ends and fails instead of hanging.
  std::promise<void> loaded;
  std::atomic<bool> waited{false};
  std::thread rescuer([&, done = loaded.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
    waited = true;
    const int fd = open(pipe.c_str(), O_WRONLY);
    if (fd >= 0) close(fd);
  });
  cSpriteDef def;
  const bool ok = def.Load(pipe.c_str());
  loaded.set_value();
  rescuer.join();
  EXPECT_FALSE(ok);
  EXPECT_FALSE(waited);
}

// With the install named as the lookup's root, as the game names it: a
// sheet's own name and the picture name its .def holds stay inside it. A
// name that climbs out, or an absolute one elsewhere, is refused and named
// with the file that named it; the bait outside is never drawn.
TEST_F(SpriteSheetTest, NamesLeadingOutOfTheInstallAreRefusedAndNamed) {
  TempDir outside("velmora-bait");
  WriteFile(outside.path / "bait.def", SpriteDefBytes("bait", SheetFrames()));
  WritePng(outside.path / "bait.png", 64, 64);
  // Names that climb up out of the install and down into the bait's folder
  // beside it: short, whatever the length of the temp folder's path.
  const std::string bait = fs::relative(outside.path, root / "gfx/test").string() + "/bait";
  const std::string fromGfx = fs::relative(outside.path, root / "gfx").string() + "/bait";
  WriteFile(root / "gfx/test/climb.def", SpriteDefBytes(bait, SheetFrames()));
  WriteFile(root / "gfx/test/sideways.def", SpriteDefBytes("..\\test\\sheet", SheetFrames()));
  Vision::File.AddRootDirectory(root.c_str());
  const std::string tail = "\" is refused: it leads outside the install and data folders";
  const struct Case {
    std::string name;
    int frames;
    bool drawn;
    std::string line;  // none: nothing refused
  } cases[] = {
      {"gfx/test/climb", 5, false,
       "Name \"" + (root / "gfx/test/").string() + bait + "\" in \"" + (root / "gfx/test/climb.def").string() + tail},
      {"gfx\\" + fromGfx, 0, false, "Name \"" + (root / "gfx/").string() + fromGfx + ".def" + tail},
      {(outside.path / "bait").string(), 0, false, "Name \"" + (outside.path / "bait.def").string() + tail},
      {"gfx/test/sideways", 5, true, ""},  // climbs, but stays inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineLogFile log;
    cSpriteSheet sheet(c.name.c_str());
    EXPECT_EQ(sheet.GetFrameCount(), c.frames);
    EXPECT_EQ(sheet.GetMask() != nullptr, c.drawn);
    EXPECT_EQ(log.Count("is refused"), c.line.empty() ? 0 : 1) << log.Text();
    if (!c.line.empty()) {
      EXPECT_EQ(log.Count(c.line), 1) << log.Text();
    }
  }
}
