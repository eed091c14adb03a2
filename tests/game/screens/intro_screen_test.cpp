// The intro screen over the staged movies: both play into the mask's
// texture with their placements, any control skips, a missing movie ends at
// once; and the successor hand-over of cScreen::SetNext.
#include "game/screens/intro_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/input/input_manager.h"
#include "game/app/paths.h"
#include "game/screens/menu_screen.h"
#include "game/world/video_texture.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/texture.h"
#include "platform/win32/files.h"
#include "platform/win32/files_testing.h"
#include "tests/game/app/input/input_doubles.h"
#include "tests/game/gui/toolkit_rig.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using menutest::Stage;

class IntroScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig = std::make_unique<ToolkitRig>(VELMORA_STAGE_DIR, &files);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    language = std::make_unique<cLanguageTable>(nullptr, 4, 256);
    g_App.m_pLanguage = language.get();
    plugin.List(kKeyboard, "Keyboard", INPUT_DEVICE_KEYBOARD);
    g_App.m_Input->SetInterfaces(&plugin, nullptr);
    g_App.m_Input->Init();
    g_App.m_Input->GetDevice(kKeyboard);
    keys = plugin.Current(kKeyboard);
    ASSERT_NE(keys, nullptr);
  }
  void TearDown() override {
    g_App.m_Input->Shutdown();
    g_App.m_Input->SetInterfaces(nullptr, nullptr);
    g_App.m_pLanguage = nullptr;
    rig.reset();
    win32_files::SetModuleFileName("");
    app_paths::ResetForTests();
  }
  static void UseInstall(const fs::path& install) {
    win32_files::SetModuleFileName((install / "bin" / "velmora").string());
    app_paths::ResetForTests();
  }
  // Frames until the screen names its successor or the movie changes; each
  // frame waits a little for the decoder.
  static void RunUntil(cIntroScreen& intro, bool (*done)(cIntroScreen&)) {
    for (int i = 0; i < 4000 && !done(intro); ++i) {
      EXPECT_TRUE(intro.Update(0.005f));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  static bool AnyPixel(const VisTextureObject_cl* t) {
    if (!t) return false;
    for (uint8_t b : t->GetPixels())
      if (b != 0 && b != 255) return true;
    return false;
  }
  static void ExpectPlacement(const VisScreenMask_cl* mask, float x1, float y1, float x2, float y2, float w, float h,
                              float x, float y) {
    float a, b, c, d;
    mask->GetTextureRange(a, b, c, d);
    EXPECT_FLOAT_EQ(a, x1);
    EXPECT_FLOAT_EQ(b, y1);
    EXPECT_FLOAT_EQ(c, x2);
    EXPECT_FLOAT_EQ(d, y2);
    mask->GetTargetSize(a, b);
    EXPECT_FLOAT_EQ(a, w);
    EXPECT_FLOAT_EQ(b, h);
    mask->GetPos(a, b);
    EXPECT_FLOAT_EQ(a, x);
    EXPECT_FLOAT_EQ(b, y);
    EXPECT_TRUE(mask->IsVisible());
    EXPECT_EQ(mask->GetColor(), VColorRef(255, 255, 255, 255));
  }

  TempDir rootDir{"velmora-intro"};  // removed after TearDown
  fs::path root = rootDir.path;
  cHostFiles files;
  std::unique_ptr<ToolkitRig> rig;
  std::unique_ptr<cLanguageTable> language;
  FakeInputInterface plugin;
  FakeInputDevice* keys = nullptr;
};

}  // namespace

TEST_F(IntroScreenTest, PlaysBothMoviesIntoTheMaskThenNamesTheMenu) {
  cIntroScreen intro;
  ASSERT_TRUE(intro.Enter());
  EXPECT_TRUE(intro.IsFirstMovie());
  ASSERT_NE(intro.GetMask(), nullptr);
  ASSERT_NE(intro.GetVideo(), nullptr);
  // The logo over the whole screen, rows flipped, aspect not kept.
  VisTextureObject_cl* logoTexture = intro.GetVideo()->GetTexture();
  ASSERT_NE(logoTexture, nullptr);
  EXPECT_EQ(intro.GetMask()->GetTextureObject(), logoTexture);
  ExpectPlacement(intro.GetMask(), 0, 240, 320, 0, 1026, 770, -1, -1);

  // Frames of the logo reach the texture the mask shows.
  RunUntil(intro, [](cIntroScreen& s) { return AnyPixel(s.GetMask()->GetTextureObject()) || !s.IsFirstMovie(); });
  ASSERT_TRUE(intro.IsFirstMovie()) << "the logo ended before a frame was uploaded";
  EXPECT_TRUE(AnyPixel(intro.GetMask()->GetTextureObject()));

  // The second movie: the width filled (1026 / 320), centred, a pixel
  // trimmed on every side; (768 - 769.5) / 2 is cut to 0.
  RunUntil(intro, [](cIntroScreen& s) { return !s.IsFirstMovie(); });
  ASSERT_FALSE(intro.IsFirstMovie());
  EXPECT_EQ(intro.GetNext(), &intro);
  ASSERT_NE(intro.GetVideo()->GetTexture(), nullptr);
  EXPECT_EQ(intro.GetMask()->GetTextureObject(), intro.GetVideo()->GetTexture());
  ExpectPlacement(intro.GetMask(), 1, 238, 318, 1, 1026, 769.5f, -1, 0);
  RunUntil(intro, [](cIntroScreen& s) { return AnyPixel(s.GetMask()->GetTextureObject()) || s.GetNext() != &s; });
  EXPECT_TRUE(AnyPixel(intro.GetMask()->GetTextureObject()));

  RunUntil(intro, [](cIntroScreen& s) { return s.GetNext() != &s; });
  EXPECT_NE(dynamic_cast<cMenuScreen*>(intro.GetNext()), nullptr);
  ASSERT_TRUE(intro.Leave());
  EXPECT_EQ(intro.GetMask(), nullptr);
  EXPECT_EQ(intro.GetVideo(), nullptr);
}

TEST_F(IntroScreenTest, AHeldKeySkipsBothMoviesInTwoFrames) {
  cIntroScreen intro;
  ASSERT_TRUE(intro.Enter());
  keys->buttons[3] = true;
  EXPECT_TRUE(intro.Update(0.01f));
  EXPECT_FALSE(intro.IsFirstMovie());
  EXPECT_EQ(intro.GetNext(), &intro);
  EXPECT_TRUE(intro.Update(0.01f));
  cScreen* menu = intro.GetNext();
  EXPECT_NE(dynamic_cast<cMenuScreen*>(menu), nullptr);
  // Further frames keep the one successor.
  EXPECT_TRUE(intro.Update(0.01f));
  EXPECT_EQ(intro.GetNext(), menu);
  EXPECT_TRUE(intro.Leave());
}

// The mouse alone: a resting mouse leaves the movie running, a moved one
// ends it, whichever way it moves.
TEST_F(IntroScreenTest, AMovedMouseAloneSkipsEachMovie) {
  plugin.List("SYSMOUSE", "Mouse", INPUT_DEVICE_MOUSE);
  g_App.m_Input->GetDevice("SYSMOUSE");
  FakeInputDevice* mouse = plugin.Current("SYSMOUSE");
  ASSERT_NE(mouse, nullptr);
  mouse->axisCount = 3;
  cIntroScreen intro;
  ASSERT_TRUE(intro.Enter());
  EXPECT_TRUE(intro.Update(0.01f));
  EXPECT_TRUE(intro.IsFirstMovie());
  mouse->axes[1] = -1.0f;  // a pixel up
  EXPECT_TRUE(intro.Update(0.01f));
  EXPECT_FALSE(intro.IsFirstMovie());
  mouse->axes.clear();
  EXPECT_TRUE(intro.Update(0.01f));
  EXPECT_EQ(intro.GetNext(), &intro);
  mouse->axes[0] = 4.0f;
  EXPECT_TRUE(intro.Update(0.01f));
  EXPECT_NE(dynamic_cast<cMenuScreen*>(intro.GetNext()), nullptr);
  EXPECT_TRUE(intro.Leave());
}

TEST_F(IntroScreenTest, MissingMoviesEndAtOnce) {
  UseInstall(root / "install");
  cIntroScreen intro;
  ASSERT_TRUE(intro.Enter());
  EXPECT_EQ(intro.GetVideo()->GetTexture(), nullptr);
  EXPECT_TRUE(intro.Update(0.01f));
  EXPECT_FALSE(intro.IsFirstMovie());
  EXPECT_TRUE(intro.Update(0.01f));
  EXPECT_NE(dynamic_cast<cMenuScreen*>(intro.GetNext()), nullptr);
  EXPECT_TRUE(intro.Leave());
}

TEST_F(IntroScreenTest, DeletedWhilePlayingItStopsTheMovie) {
  auto intro = std::make_unique<cIntroScreen>();
  ASSERT_TRUE(intro->Enter());
  ASSERT_TRUE(intro->Update(0.01f));
  intro.reset();  // no Leave: the decoder and the mask still go
}

namespace {

// A screen that counts its deletions.
class CountedScreen : public cScreen {
 public:
  explicit CountedScreen(int* deleted) : m_pDeleted(deleted) {}
  ~CountedScreen() override { ++*m_pDeleted; }
  bool Enter() override { return true; }
  bool Leave() override { return true; }
  bool Update(float) override { return false; }

 private:
  int* m_pDeleted;
};

}  // namespace

TEST(ScreenSetNextTest, AnUntakenSuccessorIsDiscardedOnceAndAPendingOneIsKept) {
  int selfGone = 0, firstGone = 0, secondGone = 0, thirdGone = 0;
  {
    CountedScreen screen(&selfGone);
    auto* first = new CountedScreen(&firstGone);
    auto* second = new CountedScreen(&secondGone);
    screen.SetNext(first);
    EXPECT_EQ(screen.GetNext(), first);
    // Naming the pending screen again keeps it alive.
    screen.SetNext(first);
    EXPECT_EQ(firstGone, 0);
    EXPECT_EQ(screen.GetNext(), first);
    // Twice in one frame: the first is discarded, the second taken.
    screen.SetNext(second);
    EXPECT_EQ(firstGone, 1);
    EXPECT_EQ(screen.GetNext(), second);
    // Staying discards it too; quitting names none.
    screen.SetNext(&screen);
    EXPECT_EQ(secondGone, 1);
    EXPECT_EQ(screen.GetNext(), &screen);
    screen.SetNext(nullptr);
    EXPECT_EQ(screen.GetNext(), nullptr);
    // A successor never taken goes with its screen.
    screen.SetNext(new CountedScreen(&thirdGone));
  }
  EXPECT_EQ(selfGone, 1);
  EXPECT_EQ(firstGone, 1);
  EXPECT_EQ(secondGone, 1);
  EXPECT_EQ(thirdGone, 1);
}
