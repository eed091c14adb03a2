// The loading overlay over the staged demo sheet and font: the bar's
// segment frames and the text by progress, the busy spot, and that every
// Draw services the sound plug-in and presents one frame of screen masks.
#include "game/screens/loading_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "tests/game/gui/toolkit_rig.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/null_sound_interface.h"

namespace {


// Stands in for the sound plug-in and counts the Update calls, so a test can tell how many Draws
// serviced it.
class CountingSound : public cNullSoundInterface {
 public:
  int updates = 0;
  int Update() override {
    ++updates;
    return 0;
  }
};

class LoadingOverlayTest : public ::testing::Test {
 protected:
  // Declared before the rig, which is given its address, so it is still there whenever the rig is
  // torn down.
  cHostFiles files;
  std::unique_ptr<ToolkitRig> rig;
  CountingSound sound;
  std::unique_ptr<cLanguageTable> language;

  // g_App holds plain pointers to this fixture's own members. Tests that need another language
  // table, no sound plug-in or the threaded mode change g_App afterwards, in their own body.
  void SetUp() override {
    rig = std::make_unique<ToolkitRig>(VELMORA_STAGE_DIR, &files);
    language = std::make_unique<cLanguageTable>(nullptr, 4, 256);
    g_App.m_pLanguage = language.get();
    g_App.m_pSoundInterface = &sound;
    g_App.m_bSoundMultithread = false;
    render_journal::Clear();
  }
  // g_App outlives the fixture, so its pointers are cleared while the language table and the sound
  // still exist. Otherwise the next user of g_App would find pointers to destroyed objects.
  void TearDown() override {
    g_App.m_pLanguage = nullptr;
    g_App.m_pSoundInterface = nullptr;
    g_App.m_bSoundMultithread = false;
    rig.reset();
  }

  // Call it after the first Draw, since GetSegment gives null before that. The cast drops the
  // fraction, so a segment at 5.5 reads as 5, the frame it shows.
  static std::vector<int> Frames(const cLoadingOverlay& overlay) {
    std::vector<int> frames;
    for (int i = 0; i < cLoadingOverlay::kSegments; ++i)
      frames.push_back(static_cast<int>(overlay.GetSegment(i)->GetFrame()));
    return frames;
  }
  // The segment shown brightest by the busy spot.
  static int SpotIndex(const cLoadingOverlay& overlay) {
    const std::vector<int> f = Frames(overlay);
    // A low frame is a bright one: 1 is full and 10 is empty. In the busy state a single segment
    // has frame 1, so the minimum has one place.
    return static_cast<int>(std::min_element(f.begin(), f.end()) - f.begin());
  }
};

TEST_F(LoadingOverlayTest, FirstDrawCreatesEverythingOnceAndLaysItOut) {
  cLoadingOverlay overlay;
  EXPECT_EQ(overlay.GetBackground(), nullptr);
  EXPECT_EQ(overlay.GetSegment(0), nullptr);
  EXPECT_EQ(overlay.GetText(), nullptr);
  // The mask list is global. Starting from zero shows that the constructor made no masks and that
  // no earlier test left some behind.
  EXPECT_EQ(VisScreenMask_cl::GetAll().size(), 0u);

  EXPECT_FALSE(overlay.Draw(0));
  const cSpriteSheet* background = overlay.GetBackground();
  // These are ASSERTs because the lines below dereference the sheet, its mask and the text.
  ASSERT_NE(background, nullptr);
  ASSERT_NE(background->GetMask(), nullptr) << "the staged sheet did not load";
  ASSERT_NE(overlay.GetText(), nullptr) << "the staged font did not load";
  EXPECT_EQ(overlay.GetFont()->GetCapacity(), 256);

  float w, h;
  background->GetSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(static_cast<int>(background->GetFrame()), 0);
  EXPECT_TRUE(background->IsVisible());

  // Segments are 14 px apart from x = 512 - 14 x 8, on 55 % of the height.
  for (int i = 0; i < cLoadingOverlay::kSegments; ++i) {
    const cSpriteSheet* s = overlay.GetSegment(i);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->GetMask(), nullptr);
    float mx, my;
    s->GetMask()->GetPos(mx, my);
    // The mask lands on a whole pixel: segment 0 at floor(399.5) = 399, segment 14 at floor(595.5)
    // = 595. Vertically 55.2 % of 768 is 424, which gives 423.
    EXPECT_EQ(mx, std::floor(400.0f + 14 * i - 0.5f)) << i;
    EXPECT_EQ(my, std::floor(768 * 0.5520833f - 0.5f)) << i;
    EXPECT_TRUE(s->IsVisible());
  }
  float tx, ty;
  overlay.GetText()->GetPosition(tx, ty);
  // The fractions put the text at about (402, 460) on the 1024 x 768 screen.
  EXPECT_FLOAT_EQ(tx, 1024 * 0.392578125f);
  EXPECT_FLOAT_EQ(ty, 768 * 0.5989583f);
  EXPECT_EQ(overlay.GetText()->GetColor(), VColorRef(0, 255, 0, 255));
  EXPECT_EQ(overlay.GetText()->GetAlignment(), 4u);

  // The mask count and the addresses are taken after the first Draw. Later Draws, with the bar as
  // well as with the busy spot, must reuse the same objects, since building them anew would show
  // as a changed count or pointer.
  const std::size_t masks = VisScreenMask_cl::GetAll().size();
  const cSpriteSheet* segment0 = overlay.GetSegment(0);
  const cTextObject* text = overlay.GetText();
  for (float p : {0.3f, 0.9f, -1.0f}) overlay.Draw(p);
  EXPECT_EQ(VisScreenMask_cl::GetAll().size(), masks);
  EXPECT_EQ(overlay.GetBackground(), background);
  EXPECT_EQ(overlay.GetSegment(0), segment0);
  EXPECT_EQ(overlay.GetText(), text);
}

TEST_F(LoadingOverlayTest, DestructionReleasesEveryMask) {
  {
    cLoadingOverlay overlay;
    overlay.Draw(0.25f);
    // The background and 15 segments already make 16 masks, so this proves there was something to
    // release when the scope ends.
    EXPECT_GT(VisScreenMask_cl::GetAll().size(), 15u);
  }
  EXPECT_EQ(VisScreenMask_cl::GetAll().size(), 0u);
}

// One row of the progress table: the text expected and the frame of each segment from left to
// right, where 10 is empty and 1 is full.
struct BarCase {
  float progress;
  const char* text;
  std::vector<int> frames;
};

TEST_F(LoadingOverlayTest, BarAndTextFollowTheProgress) {
  // Progress x 15 gives the filled segments, and the fraction left over lowers the next one from
  // frame 10 by up to 9. For 0.99 that is 14.85, so segment 14 stands at 10 - 9 x 0.85 = 2.35 and
  // shows frame 2.
  const std::vector<BarCase> cases = {
      {0.0f, "Lade [000%]", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
      // 7.5 segments: 0-6 full, 7 at 10 - 9 x 0.5 = 5.5 which shows frame 5.
      {0.5f, "Lade [050%]", {1, 1, 1, 1, 1, 1, 1, 5, 10, 10, 10, 10, 10, 10, 10}},
      // 0.07 x 15 = 1.05: segment 1 at 10 - 0.45, still frame 9.
      {0.07f, "Lade [007%]", {1, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
      // 0.2 x 15 = 3: segment 3 just starting, nothing of it filled.
      {0.2f, "Lade [020%]", {1, 1, 1, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
      {0.99f, "Lade [099%]", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
      // 15 lies beyond the last segment: every one full.
      {1.0f, "Lade [100%]", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      // Past the end counts as the end.
      {7.0f, "Lade [100%]", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {INFINITY, "Lade [100%]", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  // One overlay runs through all the cases, so the bar also has to empty again, as from 0.5 to
  // 0.07.
  cLoadingOverlay overlay;
  overlay.Draw(-1);  // hides the text first: every case must show it again
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.text);
    overlay.Draw(c.progress);
    ASSERT_NE(overlay.GetText(), nullptr);
    EXPECT_STREQ(overlay.GetText()->GetText(), c.text);
    EXPECT_TRUE(overlay.GetText()->IsVisible());
    EXPECT_EQ(Frames(overlay), c.frames);
  }
}

// At 0.5 segment 7 holds the fractional frame 5.5. The mask must cut out exactly the rectangle of
// frame 5, with no blend or offset towards frame 6.
TEST_F(LoadingOverlayTest, HalfwaySegmentShowsTheTextureOfFrameFive) {
  cLoadingOverlay overlay;
  overlay.Draw(0.5f);
  const cSpriteSheet* s = overlay.GetSegment(7);
  const cSpriteFrame* five = s->GetDefinition().GetFrame(5);
  ASSERT_NE(five, nullptr);
  float x1, y1, x2, y2;
  s->GetMask()->GetTextureRange(x1, y1, x2, y2);
  EXPECT_EQ(x1, five->srcX);
  EXPECT_EQ(y1, five->srcY);
  EXPECT_EQ(x2, five->srcX + five->srcWidth);
  EXPECT_EQ(y2, five->srcY + five->srcHeight);
}

TEST_F(LoadingOverlayTest, BusySpotHidesTheTextAndSwingsAtABoundedPace) {
  cLoadingOverlay overlay;
  overlay.Draw(0.4f);
  // Time between Draws: none, a little, a normal step, a long loading step.
  const std::vector<std::pair<double, float>> gaps = {
      {0.0, 0.05f}, {0.01, 0.05f}, {0.05, 0.05f}, {0.1, 0.1f}, {0.2, 0.2f}, {0.25, 0.25f}, {3.0, 0.25f}, {0.0, 0.05f}};
  double now = 100;  // the first busy Draw comes long after the clock started
  rig->SetTime(now);
  overlay.Draw(-1);
  // The phase starts at 0, and the long wait before this Draw counts as 0.25 at most.
  EXPECT_FLOAT_EQ(overlay.GetPhase(), 0.25f);
  EXPECT_FALSE(overlay.GetText()->IsVisible());
  for (const auto& [gap, step] : gaps) {
    now += gap;
    rig->SetTime(now);
    // The step is the time since the last Draw held between 0.05 and 0.25: a gap of 0.01 moves the
    // phase by 0.05, one of 3 seconds by 0.25. So the spot moves even when the clock does not, and
    // does not leap after a long load.
    const float before = overlay.GetPhase();
    overlay.Draw(-1);
    EXPECT_NEAR(overlay.GetPhase() - before, step, 1e-4f) << gap;
    EXPECT_FALSE(overlay.GetText()->IsVisible());

    // The spot sits at (int)(sin(phase) x 7 + 8) and fades two frames per
    // segment over its neighbours down to the empty frame.
    const int k = static_cast<int>(std::sin(overlay.GetPhase()) * 7 + 8);
    const std::vector<int> frames = Frames(overlay);
    for (int i = 0; i < cLoadingOverlay::kSegments; ++i)
      EXPECT_EQ(frames[i], std::min(2 * std::abs(k - i), 9) + 1) << "segment " << i << " phase " << overlay.GetPhase();
  }
}

TEST_F(LoadingOverlayTest, BusySpotTravelsTheBarBothWays) {
  cLoadingOverlay overlay;
  std::vector<int> spots;
  // 140 steps of 0.05 make a phase of 7, more than one full turn of 6.28, so the spot reaches both
  // ends of its swing.
  for (int i = 0; i < 140; ++i) {
    overlay.Draw(-1);  // the clock stands still: 0.05 per Draw
    spots.push_back(SpotIndex(overlay));
  }
  // The swing is 8 ± 7 with the fraction cut off. The sine gets close to 1 without reaching it at
  // these steps, so the top is 14 and not 15, which would lie past the last segment. Segment 0 is
  // not reached.
  EXPECT_EQ(*std::min_element(spots.begin(), spots.end()), 1);
  EXPECT_EQ(*std::max_element(spots.begin(), spots.end()), 14);
  // Neighbouring Draws move the spot by at most one segment.
  for (std::size_t i = 1; i < spots.size(); ++i) EXPECT_LE(std::abs(spots[i] - spots[i - 1]), 1) << i;
}

TEST_F(LoadingOverlayTest, EveryDrawPresentsTheScreenMasks) {
  cLoadingOverlay overlay;
  for (float p : {0.0f, 0.5f, -1.0f}) {
    // Cleared before each Draw, so the entries found below belong to that one Draw.
    render_journal::Clear();
    const auto frames = Vision::Video.GetFrameCount();
    overlay.Draw(p);
    std::vector<std::string> presents;
    for (const std::string& e : render_journal::Entries())
      if (e == "Vision.RenderScreenMasks" || e == "Video.UpdateScreen") presents.push_back(e);
    // Comparing the whole list checks the order and the number at once: the masks are rendered
    // before the screen is updated, and each happens once.
    EXPECT_EQ(presents, (std::vector<std::string>{"Vision.RenderScreenMasks", "Video.UpdateScreen"})) << p;
    EXPECT_EQ(Vision::Video.GetFrameCount(), frames + 1);
    // Background and 15 segments, and the text while it shows.
    EXPECT_EQ(Vision::GetScreenMasksDrawn(), p >= 0 ? 17 : 16) << p;
  }
}

TEST_F(LoadingOverlayTest, SoundIsServicedOnlyWithoutItsOwnThread) {
  cLoadingOverlay overlay;
  overlay.Draw(0.1f);
  overlay.Draw(-1);
  EXPECT_EQ(sound.updates, 2);
  // With the flag set the count must stay at 2, as the overlay then leaves the servicing to the
  // sound's own thread.
  g_App.m_bSoundMultithread = true;
  overlay.Draw(0.2f);
  EXPECT_EQ(sound.updates, 2);
  g_App.m_bSoundMultithread = false;
  g_App.m_pSoundInterface = nullptr;  // no sound plug-in: nothing to service
  overlay.Draw(0.3f);
  EXPECT_EQ(sound.updates, 2);
}

TEST_F(LoadingOverlayTest, MissingResourcesAreSkippedAndDrawStillPresents) {
  // Set before the first Draw, because that is when the overlay loads its sheet and font.
  ToolkitRig::SetInstallRoot(std::string(VELMORA_STAGE_DIR) + "/missing");
  cLoadingOverlay overlay;
  for (float p : {0.0f, 0.5f, -1.0f}) {
    render_journal::Clear();
    EXPECT_FALSE(overlay.Draw(p));
    EXPECT_EQ(overlay.GetFont(), nullptr);
    EXPECT_EQ(overlay.GetText(), nullptr);
    EXPECT_EQ(Vision::GetScreenMasksDrawn(), 0);
    EXPECT_NE(std::find(render_journal::Entries().begin(), render_journal::Entries().end(), "Video.UpdateScreen"),
              render_journal::Entries().end());
  }
  // Three Draws, three updates: sound is serviced even when there is nothing to show.
  EXPECT_EQ(sound.updates, 3);
}

TEST_F(LoadingOverlayTest, TextWithoutLanguageTableUsesTheBuiltInText) {
  g_App.m_pLanguage = nullptr;
  cLoadingOverlay overlay;
  // The float nearest to 0.42 lies just below it, so cutting the exact product with 100 would give
  // 41. The text must still say 42.
  overlay.Draw(0.42f);
  EXPECT_STREQ(overlay.GetText()->GetText(), "Lade [042%]");
}

// A format is used when it holds exactly one %i or %d, with optional flags and a width of up to
// 32; %% counts as plain text. Anything else would read arguments that were not passed, or of
// another size, and falls back to the built-in text. The width 4294967328 is 2^32 + 32, which
// would pass as 32 if it wrapped in 32 bits.
TEST(LoadingTextFormat, OnlyOneIntegerConversionIsTrusted) {
  struct Case {
    const char* format;
    int percent;
    const char* text;
  };
  const Case cases[] = {
      {"Lade [%03i%%]", 5, "Lade [005%]"},
      {"Loading %d%%", 75, "Loading 75%"},
      {"%-4i|", 7, "7   |"},
      {"", 5, "Lade [005%]"},
      {"no number", 5, "Lade [005%]"},
      {"%i and %i", 5, "Lade [005%]"},
      {"%s", 5, "Lade [005%]"},
      {"%n%i", 5, "Lade [005%]"},
      {"%*i", 5, "Lade [005%]"},
      {"%.3i", 5, "Lade [005%]"},
      {"%li", 5, "Lade [005%]"},
      {"50%", 5, "Lade [005%]"},
      {nullptr, 100, "Lade [100%]"},
      // A small width pads; a larger one would pad at every draw.
      {"[%032i]", 7, "[00000000000000000000000000000007]"},
      {"[%-32d]", 7, "[7                               ]"},
      {"[%033i]", 7, "Lade [007%]"},
      {"%0999999999i", 7, "Lade [007%]"},
      {"%99999999999999999999999i", 7, "Lade [007%]"},
      {"%4294967328i", 7, "Lade [007%]"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLoadingText(c.format, c.percent), c.text) << (c.format ? c.format : "none");
}

// An empty reason means the format is accepted. The width limit is tested from just above, with
// 33, and "100%%" counts as holding no number because %% is only a percent sign.
TEST(LoadingTextFormat, ARefusalSaysWhy) {
  const struct {
    const char* format;
    const char* why;
  } cases[] = {
      {"Lade [%03i%%]", ""},
      {"%0999999999i", "its field width is above 32"},
      {"%33d", "its field width is above 32"},
      {"%i and %i", "it holds more than one conversion"},
      {"100%%", "it holds no %i or %d"},
      {"%s", "it holds a conversion other than %i or %d"},
      {"%", "it holds a conversion other than %i or %d"},
      {nullptr, "there is no text"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadingTextRefusal(c.format), c.why) << (c.format ? c.format : "none");
}

// A language library whose loading text asks for a width of a billion: the
// overlay shows the game's own text and vision.log names the refused text
// once, however often the overlay draws.
TEST_F(LoadingOverlayTest, AHostileLoadingTextIsRefusedByNameOnce) {
  const TempDir dir{"velmora-language"};
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // table opens it.
  std::ofstream(dir.File("language.dll"), std::ios::binary) << "1107\tLoading %0999999999i\n";
  cLanguageTable hostile(dir.File("language.dll").c_str(), 4, 256);
  // Without this check the test could pass on the built-in text alone, with the file's text never
  // looked at.
  ASSERT_TRUE(hostile.UsesLibrary());
  g_App.m_pLanguage = &hostile;
  EngineLogFile log;
  // The second round uses a new overlay, so the record of what was already reported cannot live in
  // the overlay: six Draws over two overlays give one log line.
  for (int round = 0; round < 2; ++round) {
    cLoadingOverlay overlay;
    for (float p : {0.0f, 0.5f, 1.0f}) overlay.Draw(p);
    EXPECT_STREQ(overlay.GetText()->GetText(), "Lade [100%]");
  }
  EXPECT_EQ(log.Count("Language text 1107 \"Loading %0999999999i\" is refused: its field width is above 32; "
                      "\"Lade [%03i%%]\" is used\n"),
            1)
      << log.Text();
}

}  // namespace
