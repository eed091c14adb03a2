// The options pages of the menu: the display-mode table and its best fits,
// filling and applying the video page, the audio page's Apply, and the
// control page's binding texts, capture and Apply.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/app/app_globals.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/engine_options.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/input/input_manager.h"
#include "game/app/paths.h"
#include "game/app/settings_store.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_input_assoc.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_slider.h"
#include "game/gui/text_object.h"
#include "game/screens/menu_screen.h"
#include "game/screens/menu_screen_testing.h"
#include "plugins/sound/sound_driver.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/engine/video.h"
#include "platform/engine/video_testing.h"
#include "platform/engine/vision.h"
#include "platform/win32/files_testing.h"
#include "tests/game/app/input/input_doubles.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the options pages of a real cMenuScreen against made-up display adapters, a fake input
// plugin and a temporary data folder, and checks what the pages show, what Apply stores and what
// Back undoes. The plain tests call the mode-table and naming helpers directly. The fixtures build
// on one another: the base one prepares adapters, options and devices, and the derived ones add a
// sound driver or a set of bindings. Tests change adapters, options and bindings before Enter()
// creates the menu, then act through clicks, list picks and captures. Much of the state sits in
// the global g_App, so set-up assigns it and tear-down unhooks what the fixture owns.
VAdapterInfo Adapter(const char* name, std::vector<int32_t> samples,
                     std::vector<std::pair<int, int>> sizes32, std::vector<std::pair<int, int>> sizes16 = {},
                     std::vector<int> rates = {60}) {
  VAdapterInfo a;
  a.m_Name = name;
  a.m_Samples = std::move(samples);
  // Crosses the sizes with the rates, so three sizes and the rates {60, 75, 100} give nine modes,
  // with the rates of one size next to each other.
  for (auto [w, h] : sizes32)
    for (int r : rates) a.m_Modes.push_back({w, h, 32, r});
  for (auto [w, h] : sizes16)
    for (int r : rates) a.m_Modes.push_back({w, h, 16, r});
  return a;
}

std::string LabelText(cGuiElement* e) {
  auto* label = dynamic_cast<cGuiLabel*>(e);
  return label && label->GetTextObject() ? label->GetTextObject()->GetText() : "<none>";
}

TEST(DisplayModes, TheResolutionListKeepsLargeEnoughModesWithTheirRatesTogether) {
  std::vector<VVideoMode> modes = {{640, 480, 32, 60},   {800, 600, 32, 60},  {800, 600, 32, 75}, {800, 600, 32, 60},
                                   {1024, 768, 32, 60},  {1600, 900, 32, 60}, {1440, 1000, 32, 70}, {1600, 900, 32, 75}};
  // The list is built from neighbouring modes, so they are sorted first. 1600 x 900 and 1440 x
  // 1000 both cover 1,440,000 pixels, and their rates 60, 70 and 75 then decide: 1600 at 60, 1440
  // at 70, 1600 at 75.
  std::stable_sort(modes.begin(), modes.end(),
                   [](const VVideoMode& p, const VVideoMode& q) { return CompareDisplayModes(p, q) < 0; });
  std::vector<cDisplayResolution> list(DISPLAY_RESOLUTIONS);
  BuildResolutionList(list.data(), modes.data(), static_cast<int>(modes.size()));
  // 640 x 480 sorts first but is too small for the list, so 800 x 600 takes entry 0.
  EXPECT_EQ(list[0].m_iWidth, 800);
  EXPECT_EQ(list[0].m_iRates[0], 60);
  EXPECT_EQ(list[0].m_iRates[1], 60) << "rates are not de-duplicated";
  EXPECT_EQ(list[0].m_iRates[2], 75);
  EXPECT_EQ(list[1].m_iWidth, 1024);
  // Equal areas order by rate, so the two shapes alternate.
  EXPECT_EQ(list[2].m_iWidth, 1600);
  // The 1440 entry splits the two 1600 x 900 modes. A size is merged with the entry just before
  // it, not looked up in the whole list, so 1600 appears twice.
  EXPECT_EQ(list[3].m_iWidth, 1440);
  EXPECT_EQ(list[4].m_iWidth, 1600);
  EXPECT_EQ(list[4].m_iRates[0], 75);
  // A width of zero marks the end of the list.
  EXPECT_EQ(list[5].m_iWidth, 0);
}

TEST(DisplayModes, ListsStopAt512ResolutionsAnd128Rates) {
  std::vector<VVideoMode> modes;
  // Widths 800 to 1399 make 600 different sizes, of which the first 512 fit; entry 511 is
  // therefore 1311 wide.
  for (int i = 0; i < 600; ++i) modes.push_back({800 + i, 600, 32, 60});
  // These 200 modes arrive when the list is already full. They must neither start an entry nor be
  // added as rates to entry 511.
  for (int r = 0; r < 200; ++r) modes.push_back({5000, 5000, 32, r + 1});
  std::vector<cDisplayResolution> list(DISPLAY_RESOLUTIONS);
  BuildResolutionList(list.data(), modes.data(), static_cast<int>(modes.size()));
  EXPECT_EQ(list[511].m_iWidth, 800 + 511);
  EXPECT_EQ(list[511].m_iRates[1], 0);
  // Once the last resolution is begun the list is full: its own further
  // rates come too late as well, while the one before it took its second.
  modes.resize(510);
  // The 510 modes kept fill entries 0 to 509 with widths 800 to 1309. Width 1310 becomes entry 510
  // and width 1311 begins entry 511, the last one.
  for (const int rate : {60, 65}) modes.push_back({800 + 510, 600, 32, rate});
  for (const int rate : {70, 75}) modes.push_back({800 + 511, 600, 32, rate});
  BuildResolutionList(list.data(), modes.data(), static_cast<int>(modes.size()));
  EXPECT_EQ(list[510].m_iRates[1], 65);
  EXPECT_EQ(list[511].m_iRates[0], 70);
  EXPECT_EQ(list[511].m_iRates[1], 0);

  std::vector<VVideoMode> rates;
  // Rates 1 to 200 of a single size: 128 of them fit, so index 127 holds 128, and the surplus must
  // not spill into a second entry.
  for (int r = 0; r < 200; ++r) rates.push_back({800, 600, 32, r + 1});
  BuildResolutionList(list.data(), rates.data(), static_cast<int>(rates.size()));
  EXPECT_EQ(list[0].m_iRates[127], 128);
  // Entry 1 still held width 801 from the builds above, so a zero here shows that a build leaves
  // no old entry behind the new end.
  EXPECT_EQ(list[1].m_iWidth, 0);
}

TEST(DisplayModes, BestFitsTakeTheLargestThatFitsElseTheFirst) {
  std::vector<cDisplayResolution> list(DISPLAY_RESOLUTIONS);
  // The empty rate lists do not matter here, as the resolution fit compares sizes.
  list[0] = {800, 600, {}};
  list[1] = {1024, 768, {}};
  list[2] = {1280, 1024, {}};
  EXPECT_EQ(BestFitResolution(list.data(), 1280, 1024), 2);
  // 1280 x 1024 exceeds the wanted size, which leaves 1024 x 768. With 640 x 480 wanted nothing
  // fits, and the answer falls back to index 0 rather than an error value.
  EXPECT_EQ(BestFitResolution(list.data(), 1200, 1000), 1);
  EXPECT_EQ(BestFitResolution(list.data(), 640, 480), 0);
  // The rest of the rate array is zero. Those entries are below 85 too, but must count as the end
  // of the list and not as rates that fit; the answer is 70 at index 1.
  cDisplayResolution rates{800, 600, {60, 70, 100}};
  EXPECT_EQ(BestFitRate(rates, 85), 1);
  cDisplayResolution only100{800, 600, {100}};
  EXPECT_EQ(BestFitRate(only100, 85), 0);
  // With 4 samples wanted, 8 is too many and 2 at index 1 is the largest that fits. A table of
  // zeros gives index 0, which stands for no multisampling.
  const int32_t levels[16] = {0, 2, 8};
  EXPECT_EQ(BestFitSamples(levels, 4), 1);
  const int32_t none[16] = {0};
  EXPECT_EQ(BestFitSamples(none, 4), 0);
}

TEST(ControlNames, PovDirectionsRunClockwiseFromUp) {
  cLanguageTable language(nullptr, 16, 256);
  // The table lives on the stack, so the global pointer has to be cleared again before the test
  // ends.
  g_App.m_pLanguage = &language;
  struct Case {
    float angle;
    const char* name;
  };
  // Angles of a full turn and more wrap: 810 degrees is read as 90. Negative ones do not wrap to
  // the other side: -10 is still close enough to up, while -90 has no name instead of being taken
  // for 270.
  for (const Case& c : {Case{0, "[U]"}, Case{45, "[UR]"}, Case{90, "[R]"}, Case{180, "[D]"}, Case{315, "[UL]"},
                        Case{-10, "[U]"}, Case{-90, "<unknown>"}, Case{720 + 90, "[R]"}})
    EXPECT_STREQ(GetPovDirectionName(c.angle), c.name) << c.angle;
  EXPECT_STREQ(GetControlActionName(5), "Rakete");
  // Actions run from 0 to 9, so 10 is the first number past the end.
  EXPECT_STREQ(GetControlActionName(10), "<unknown>");
  g_App.m_pLanguage = nullptr;
}

// Base fixture of the page tests. It owns the fake input plugin that g_App's input manager points
// to while a test runs, so tear-down has to detach it.
class MenuOptionsTest : public menutest::MenuTest {
 protected:
  FakeInputInterface plugin;

  void SetUp() override {
    // Comes before the base set-up and the first DataPath() call, so that options.dat and
    // controls.map land in the test's temporary folder and not in the user's own.
    setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    MenuTest::SetUp();
    fs::create_directories(fs::path(DataPath()));
    // The four adapters differ in what they lack. "First" offers the stored mode and 4x, "Small"
    // has neither 1280 x 1024 nor 4x, "Large" has just sizes above the stored one, and "Sixteen"
    // has no 32-bit modes at all.
    video_adapters::SetAdapters({Adapter("First", {0, 2, 4}, {{800, 600}, {1024, 768}, {1280, 1024}}, {{800, 600}}),
                                 Adapter("Small", {0, 2, 8}, {{800, 600}, {1024, 768}}),
                                 Adapter("Large", {0}, {{1600, 1200}, {1920, 1200}}),
                                 Adapter("Sixteen", {0}, {}, {{800, 600}, {1024, 768}})});
    // These values match the last 32-bit mode and the last sample level of "First", so the video
    // page opens on an exact match unless a test changes them.
    g_App.m_iDisplayAdapter = 0;
    g_App.m_iDisplayWidth = 1280;
    g_App.m_iDisplayHeight = 1024;
    g_App.m_iDisplayDepth = 32;
    g_App.m_iDisplayRefresh = 60;
    g_App.m_iGraphicMultiSampling = 4;
    g_App.m_fGraphicGamma = 1.0f;
    g_App.m_fGraphicMaxAnisotropy = 4.0f;
    g_App.m_fMediaMusicVolume = 0.5f;
    g_App.m_fMediaEffectVolume = 0.5f;
    g_App.m_fControlJoystickSensitivity = 1.0f;
    g_App.m_fControlMouseSensitivity = 1.0f;
    plugin.List("SYSMOUSE", "Mouse", INPUT_DEVICE_MOUSE);
    plugin.List("SYSKEYBOARD", "Keyboard", INPUT_DEVICE_KEYBOARD);
    plugin.List("STICK-1", "Stick", INPUT_DEVICE_JOYSTICK);
    // The fake interfaces go in before Init(), so the manager starts up on the three listed
    // devices and not on real hardware.
    g_App.m_Input->SetInterfaces(&plugin, &files);
    g_App.m_Input->Init();
  }
  void TearDown() override {
    // The menu goes first, while the input manager it works with is still running. A test that
    // already left its menu, or never entered one, has a null pointer here.
    if (menu) menu->Leave();
    menu.reset();
    g_App.m_Input->Shutdown();
    g_App.m_Input->ResetBindings();
    // The plugin is a member of the fixture and dies with it, so the manager must not keep its
    // address.
    g_App.m_Input->SetInterfaces(nullptr, nullptr);
    video_adapters::Reset();
    // The gamma preview changes a global value that would otherwise carry over into the next test.
    VVideo::SetGamma(1, 1, 1);
    g_App.m_Settings.Clear();
    MenuTest::TearDown();
    unsetenv("XDG_DATA_HOME");
    // Comes after the variable is unset, so that paths looked up later do not point into this
    // test's folder.
    app_paths::ResetForTests();
  }

  // Tests set adapters and options in g_App before this call. A failed assertion in here ends the
  // helper but not the test that called it.
  void Enter() {
    menu = std::make_unique<cMenuScreen>(false);
    ASSERT_TRUE(menu->Enter());
  }
  // Gives null when the page or the child is missing; the child is looked up within its page.
  cGuiElement* Find(const char* page, const char* name) const {
    cGuiElement* p = menu->GetGui()->Find(page);
    return p ? p->FindChild(name) : nullptr;
  }
  cGuiEnumerator* List(const char* name) const { return dynamic_cast<cGuiEnumerator*>(Find("optionsVideo", name)); }
  // The user picks an item of a video enumerator.
  void Pick(const char* name, int index) {
    cGuiEnumerator* list = List(name);
    ASSERT_NE(list, nullptr) << name;
    // Setting the index is enough to make the menu react, for instance by choosing new fits after
    // a change of adapter. The slider tests send their change command themselves.
    list->SetIndex(index);
  }
  std::string ApplyText() const { return LabelText(Find("optionsApply", "lblOptionsApplyText")); }
  // The bit depth decides the list, because an adapter keeps separate tables for 32 and 16 bits
  // and the resolution index has a meaning only within one of them.
  const cDisplayResolution* Chosen() const {
    const cDisplayAdapterInfo& a = menu->DisplayAdapters()[menu->VideoAdapter()];
    const cDisplayResolution* list = menu->VideoBitDepth() == 32 ? a.m_Modes32 : a.m_Modes16;
    return &list[menu->VideoResolution()];
  }
};

TEST_F(MenuOptionsTest, TheVideoPageShowsTheOptionValues) {
  Enter();
  Click("optionsControl", "btnOptionsControlToVideo");
  ASSERT_EQ(ActiveName(), "optionsVideo");
  EXPECT_STREQ(List("enumOptionsVideoAdapter")->GetCurrentItem(), "First");
  EXPECT_STREQ(List("enumOptionsVideoResolution")->GetCurrentItem(), "1280 x 1024");
  EXPECT_STREQ(List("enumOptionsVideoBitdepth")->GetCurrentItem(), "32 Bit");
  EXPECT_STREQ(List("enumOptionsVideoRefreshRate")->GetCurrentItem(), "60 Hz");
  EXPECT_STREQ(List("enumOptionsVideoMultisampling")->GetCurrentItem(), "4x");
}

TEST_F(MenuOptionsTest, AChangeOfAdapterReChoosesTheNearestFits) {
  Enter();
  Click("optionsControl", "btnOptionsControlToVideo");
  // The page held 1280 x 1024 and 4x. "Small" ends at 1024 x 768 and offers 0, 2 and 8 samples, so
  // the fits are 1024 and 2x.
  Pick("enumOptionsVideoAdapter", 1);
  EXPECT_EQ(Chosen()->m_iWidth, 1024) << "the largest that fits";
  EXPECT_STREQ(List("enumOptionsVideoMultisampling")->GetCurrentItem(), "2x");
  // Both sizes of "Large" exceed the wanted one, so the first entry is taken. Its single sample
  // level 0 is shown as "Aus".
  Pick("enumOptionsVideoAdapter", 2);
  EXPECT_EQ(Chosen()->m_iWidth, 1600) << "all larger: the smallest";
  EXPECT_STREQ(List("enumOptionsVideoMultisampling")->GetCurrentItem(), "Aus");
  Pick("enumOptionsVideoAdapter", 3);
  EXPECT_EQ(menu->VideoBitDepth(), 16) << "no 32-bit modes";
  EXPECT_STREQ(List("enumOptionsVideoBitdepth")->GetCurrentItem(), "16 Bit");
}

TEST_F(MenuOptionsTest, AdapterNamesAreShownWhole) {
  video_adapters::SetAdapters({Adapter("Virtual display adapter of the second card", {0}, {{800, 600}})});
  Enter();
  Click("optionsControl", "btnOptionsControlToVideo");
  EXPECT_STREQ(List("enumOptionsVideoAdapter")->GetCurrentItem(), "Virtual display adapter of the second card");
  EXPECT_STREQ(List("enumOptionsVideoResolution")->GetCurrentItem(), "800 x 600");
}

TEST_F(MenuOptionsTest, AChangeOfResolutionKeepsTheNearestRateThatFits) {
  video_adapters::SetAdapters({Adapter("Rates", {0}, {{800, 600}, {1024, 768}, {1280, 1024}}, {}, {60, 75, 100})});
  // 75 is the middle one of the three rates, so both a reset to the first rate and a jump to the
  // highest would be noticed.
  g_App.m_iDisplayRefresh = 75;
  Enter();
  Click("optionsControl", "btnOptionsControlToVideo");
  EXPECT_STREQ(List("enumOptionsVideoRefreshRate")->GetCurrentItem(), "75 Hz");
  // The page opens on index 2, the stored 1280 x 1024, so picking 1 and then 0 is a real change
  // both times.
  for (int resolution : {1, 0}) {
    Pick("enumOptionsVideoResolution", resolution);
    EXPECT_EQ(menu->VideoResolution(), resolution);
    EXPECT_STREQ(List("enumOptionsVideoRefreshRate")->GetCurrentItem(), "75 Hz") << resolution;
  }
}

// Each options page shows its captions and labels in the language's texts,
// and listens to its buttons.
TEST_F(MenuOptionsTest, TheOptionsPagesShowTheirTextsAndListenToTheirButtons) {
  Enter();
  const struct {
    const char* page;
    const char* name;
    int textId;
    bool button;
  } texts[] = {
      {"optionsVideo", "lblPerformance", 1132, false},
      {"optionsVideo", "btnOptionsVideoToControl", 1027, true},
      {"optionsVideo", "btnOptionsVideoApply", 1026, true},
      {"optionsVideo", "lblOptionsVideoShadowDetail", 1041, false},
      {"optionsVideo", "lblOptionsVideoFullscreenEffectsNo", 1055, false},
      {"optionsAudio", "btnOptionsAudioStandard", 1066, true},
      {"optionsAudio", "lblOptionsAudioVolumeEffectsMax", 1078, false},
      {"optionsControl", "btnOptionsControlBack", 1072, true},
      {"optionsControl", "lblOptionsControlDevice", 1094, false},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    cGuiElement* e = Find(t.page, t.name);
    ASSERT_NE(e, nullptr);
    // The expected text comes from the same language table the menu uses. The test thus checks
    // which text id an element shows, not the wording.
    const std::string expected = g_App.m_pLanguage->GetString(t.textId);
    if (t.button) {
      auto* button = dynamic_cast<cGuiButton*>(e);
      ASSERT_NE(button, nullptr);
      // A button keeps its captions by state; the one for the normal state is compared.
      EXPECT_EQ(LabelText(button->GetCaption(GUI_BUTTON_NORMAL)), expected);
      EXPECT_EQ(button->GetListener(), menu.get());
    } else {
      EXPECT_EQ(LabelText(e), expected);
    }
  }
}

TEST_F(MenuOptionsTest, ApplyStoresTheValuesAndSaysWhetherARestartIsNeeded) {
  Enter();
  Click("optionsControl", "btnOptionsControlToVideo");
  Pick("enumOptionsVideoResolution", 1);
  Click("optionsVideo", "btnOptionsVideoApply");
  EXPECT_EQ(ActiveName(), "optionsApply");
  // The texts are single-byte strings in which 0xC4 is a capital A with umlaut.
  EXPECT_EQ(ApplyText(), "Die \xC4nderungen wurden angewandt");
  EXPECT_EQ(g_App.m_iDisplayWidth, 1024);
  // A fresh store reads the file back from disk, so the value must have been written out and not
  // just set in memory.
  cXmlSettingsStore check;
  ASSERT_TRUE(check.Load(DataPath("options.dat")));
  int width = 0;
  ASSERT_TRUE(check.GetInt("DisplayWidth", &width));
  EXPECT_EQ(width, 1024);
  Click("optionsApply", "btnOptionsApplyOK");
  EXPECT_EQ(ActiveName(), "optionsVideo");

  // Index 1 of the levels 0, 2 and 4 is 2x. Unlike the new resolution this asks for a restart, yet
  // the value is stored at once.
  Pick("enumOptionsVideoMultisampling", 1);
  Click("optionsVideo", "btnOptionsVideoApply");
  EXPECT_EQ(ApplyText(), "Manche \xC4nderungen erfordern einen Neustart");
  EXPECT_EQ(g_App.m_iGraphicMultiSampling, 2);
}

TEST_F(MenuOptionsTest, AStoredModeThatIsNotOfferedShowsAndStoresTheSmallest) {
  // "First" does not offer 640 x 480, so the page falls back to entry 0, and Apply then stores
  // what is shown even though the user picked nothing.
  g_App.m_iDisplayWidth = 640;
  g_App.m_iDisplayHeight = 480;
  Enter();
  Click("optionsControl", "btnOptionsControlToVideo");
  EXPECT_STREQ(List("enumOptionsVideoResolution")->GetCurrentItem(), "800 x 600");
  Click("optionsVideo", "btnOptionsVideoApply");
  EXPECT_EQ(g_App.m_iDisplayWidth, 800);
  EXPECT_EQ(g_App.m_iDisplayHeight, 600);
}

// After the start's check of the display size the Video page shows the
// stored size where it lists it and its smallest size where not; the size
// the missions use stays the stored one (or, where the display cannot hold
// it, the page's for the run) until Apply stores the size the page shows.
TEST_F(MenuOptionsTest, AfterTheStartTheStoredSizeStaysUntilApplyStoresTheShownOne) {
  // Here shown is the size the page displays and later stores, and run is the size in g_App after
  // the start's check.
  struct Case {
    std::vector<VAdapterInfo> adapters;
    int depth, width, height;
    std::string shown, run;
  };
  // 1000 x 700 is not listed, but a 1024 x 768 display can hold it, so it stays for the run. 1920
  // x 1200 exceeds all sizes of "Too small", so the run already uses the page's 800 x 600. The
  // adapter of "Small ones" does offer 640 x 480, but the page leaves out sizes that small.
  const std::vector<Case> cases = {
      {{Adapter("Only the menu's", {0}, {{1024, 768}})}, 32, 800, 600, "1024 x 768", "800 x 600"},
      {{Adapter("Wide", {0}, {{1280, 1024}, {1920, 1080}})}, 32, 800, 600, "1280 x 1024", "800 x 600"},
      {{Adapter("Odd size", {0}, {{800, 600}, {1024, 768}})}, 32, 1000, 700, "800 x 600", "1000 x 700"},
      {{Adapter("Small ones", {0}, {{640, 480}, {800, 600}, {1280, 1024}})}, 32, 640, 480, "800 x 600", "640 x 480"},
      {{Adapter("Depths", {0}, {{1600, 1200}}, {{1024, 768}})}, 16, 800, 600, "1024 x 768", "800 x 600"},
      {{Adapter("Listed", {0}, {{800, 600}, {1280, 1024}})}, 32, 1280, 1024, "1280 x 1024", "1280 x 1024"},
      {{Adapter("Too small", {0}, {{800, 600}, {1024, 768}})}, 32, 1920, 1200, "800 x 600", "800 x 600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapters[0].m_Name);
    video_adapters::SetAdapters(c.adapters);
    g_App.m_iDisplayDepth = c.depth;
    g_App.m_iDisplayWidth = c.width;
    g_App.m_iDisplayHeight = c.height;
    // Runs between setting the stored size and creating the menu, the order of a real start; the
    // page then works from the size this check leaves.
    CheckDisplaySize(g_App);
    const auto size = [] {
      return std::to_string(g_App.m_iDisplayWidth) + " x " + std::to_string(g_App.m_iDisplayHeight);
    };
    EXPECT_EQ(size(), c.run);
    Enter();
    Click("optionsControl", "btnOptionsControlToVideo");
    ASSERT_EQ(ActiveName(), "optionsVideo");
    EXPECT_EQ(List("enumOptionsVideoResolution")->GetCurrentItem(), c.shown);
    EXPECT_EQ(size(), c.run) << "showing the page changes nothing";
    Click("optionsVideo", "btnOptionsVideoApply");
    EXPECT_EQ(size(), c.shown);
    // The menu is left and destroyed in every round, so that the next case opens a new one on its
    // own adapters.
    menu->Leave();
    menu.reset();
  }
}

TEST_F(MenuOptionsTest, WithoutAModeApplyKeepsTheStoredSize) {
  // With no modes there is no size to choose and the page shows "-". Apply must then leave the
  // stored size and rate alone instead of writing zeros over them.
  video_adapters::SetAdapters({Adapter("Empty", {0}, {})});
  Enter();
  Click("optionsControl", "btnOptionsControlToVideo");
  EXPECT_STREQ(List("enumOptionsVideoResolution")->GetCurrentItem(), "-");
  Click("optionsVideo", "btnOptionsVideoApply");
  EXPECT_EQ(g_App.m_iDisplayWidth, 1280);
  EXPECT_EQ(g_App.m_iDisplayRefresh, 60);
}

TEST_F(MenuOptionsTest, TheGammaSliderPreviewsAndBackRestores) {
  Enter();
  Click("optionsControl", "btnOptionsControlToVideo");
  auto* gamma = dynamic_cast<cGuiSlider*>(Find("optionsVideo", "sldOptionsVideoGamma"));
  ASSERT_NE(gamma, nullptr);
  gamma->SetValue(0.25f);
  // Plays the part of the user's drag: the menu previews the value on this command, before any
  // Apply.
  menu->OnCommand(gamma, GUI_CMD_SLIDER_CHANGED, nullptr, 0);
  EXPECT_NEAR(VVideo::GetGamma(0), 0.25f, 1e-4);
  Click("optionsVideo", "btnOptionsVideoBack");
  // The stored gamma is still 1.0, as nothing was applied, and Back returns the display to it.
  EXPECT_NEAR(VVideo::GetGamma(0), 1.0f, 1e-4);
  EXPECT_EQ(ActiveName(), "mainmenu");
}

TEST_F(MenuOptionsTest, AudioApplyStoresBothVolumes) {
  Enter();
  Click("optionsControl", "btnOptionsControlToAudio");
  auto* music = dynamic_cast<cGuiSlider*>(Find("optionsAudio", "sldOptionsAudioVolumeMusic"));
  ASSERT_NE(music, nullptr);
  // No change command is sent here, yet Apply has to store the slider's value.
  music->SetValue(0.75f);
  Click("optionsAudio", "btnOptionsAudioApply");
  EXPECT_NEAR(g_App.m_fMediaMusicVolume, 0.75f, 1e-4);
  float stored = 0;
  EXPECT_TRUE(g_App.m_Settings.GetFloat("MediaMusicVolume", &stored));
  EXPECT_NEAR(stored, 0.75f, 1e-4);
  EXPECT_EQ(ActiveName(), "optionsApply");
  // The message's OK goes back to the page it came from.
  Click("optionsApply", "btnOptionsApplyOK");
  EXPECT_EQ(ActiveName(), "optionsAudio");
}

// The audio page plays its sliders' values on the sound groups as they
// move; Back puts the stored volumes back on them, so a preview that was
// not applied does not stay on.
class MenuAudioPreviewTest : public MenuOptionsTest {
 protected:
  // Owned by the fixture and lent to g_App as a bare pointer, so it has to outlive the sounds
  // loaded through it.
  cDirectSoundDriver driver;

  void SetUp() override {
    // The backend is chosen before the driver starts on it.
    dsound_backend::Set(dsound_backend::Kind::Manual);
    ASSERT_TRUE(driver.Init(nullptr, false));
    g_App.m_pSoundInterface = &driver;
    g_App.m_bNoSound = false;
    MenuOptionsTest::SetUp();
  }
  void TearDown() override {
    // The order matters: the menu leaves while sound still works, then the bank gives up its
    // sounds, then the driver stops, and last the global pointer to it is cleared.
    MenuOptionsTest::TearDown();
    g_App.m_SoundBank->ReleaseAll();
    driver.Shutdown();
    g_App.m_pSoundInterface = nullptr;
    dsound_backend::Set(dsound_backend::Kind::Default);
  }
  // A short silent mono sound in the data folder, loaded into the groups.
  int LoadSound(uint32_t groups) {
    const std::string path = (data.path / "tone.wav").string();
    // The four dots hold the place of the RIFF size, which is filled in once the length is known.
    std::string wav = "RIFF....WAVEfmt ";
    // Appends the lowest bytes of the value, low byte first: 22050 is 0x5622 and becomes 22 56 00
    // 00.
    auto put = [&wav](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The format block: 16 bytes long, PCM, one channel, 22050 samples a second, 44100 bytes a
    // second, 2 bytes a sample, 16 bits. The byte rate has to agree with the others: 22050 times
    // 2.
    put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(2000, 4);
    wav.append(2000, '\0');
    // The size leaves out the first eight bytes: 44 bytes of header and 2000 of data make 2044, so
    // 2036 is written.
    const uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load() opens it.
    std::ofstream(path, std::ios::binary) << wav;
    return g_App.m_SoundBank->Load(path.c_str(), 1, 1, groups);
  }
};

TEST_F(MenuAudioPreviewTest, BackEndsTheVolumePreview) {
  const struct {
    const char* slider;
    uint32_t group;
  } kCases[] = {{"sldOptionsAudioVolumeMusic", 2}, {"sldOptionsAudioVolumeEffects", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.slider);
    const int slot = LoadSound(c.group);
    ASSERT_GE(slot, 0);
    // Brings the group to the stored 0.5 first, so the later values show the preview and its
    // undoing.
    g_App.m_SoundBank->SetGroupVolume(c.group, 0.5f);
    Enter();
    Click("optionsControl", "btnOptionsControlToAudio");
    ASSERT_EQ(ActiveName(), "optionsAudio");
    auto* slider = dynamic_cast<cGuiSlider*>(Find("optionsAudio", c.slider));
    ASSERT_NE(slider, nullptr);
    slider->SetValue(0.1f);
    menu->OnCommand(slider, GUI_CMD_SLIDER_CHANGED, nullptr, 0);
    EXPECT_NEAR(g_App.m_SoundBank->GetVolume(slot), 0.1f, 0.02f) << "the slider previews";
    Click("optionsAudio", "btnOptionsAudioBack");
    EXPECT_EQ(ActiveName(), "mainmenu");
    EXPECT_NEAR(g_App.m_SoundBank->GetVolume(slot), 0.5f, 0.02f) << "Back restores the stored volume";
    // The preview must touch the sound groups alone; the stored options keep their values
    // throughout.
    EXPECT_FLOAT_EQ(g_App.m_fMediaMusicVolume, 0.5f);
    EXPECT_FLOAT_EQ(g_App.m_fMediaEffectVolume, 0.5f);
    menu->Leave();
    menu.reset();
    g_App.m_SoundBank->Release(slot);
  }
}

// Opens the control page with known bindings for the stick and the keyboard. The mouse gets none,
// so its rows show what an unbound action looks like.
class MenuControlTest : public MenuOptionsTest {
 protected:
  void SetUp() override {
    MenuOptionsTest::SetUp();
    // The devices take records 0 (mouse), 1 (keyboard), 2 (stick).
    for (const char* id : {"SYSMOUSE", "SYSKEYBOARD", "STICK-1"}) g_App.m_Input->GetDevice(id);
    // Action 0 gets two controls of the stick, a button and the negative half of an axis, so that
    // a row with more than one binding can be tested.
    ASSERT_TRUE(g_App.m_Input->BindControl("STICK-1", 0, INPUT_BINDING_BUTTON, 3, 0, 1));
    ASSERT_TRUE(g_App.m_Input->BindControl("STICK-1", 0, INPUT_BINDING_AXIS, 1, -2, -0.5f));
    ASSERT_TRUE(g_App.m_Input->BindControl("SYSKEYBOARD", 4, INPUT_BINDING_BUTTON, 57, 0, 1));
    // Every other action has a slot for the stick, as the default bindings
    // give each device.
    for (int a = 1; a < 10; ++a) ASSERT_TRUE(g_App.m_Input->BindControl("STICK-1", a, INPUT_BINDING_BUTTON, 10 + a, 0, 1));
    // Comes after the bindings, because the page shows and edits a working copy of them.
    Enter();
    Click("mainmenu", "btnOptions");
  }
  // Changing the record alone is not enough for Row(), which reads the labels; the refresh writes
  // them anew for the chosen device.
  void Select(int record) {
    menu->SetControlDevice(record);
    menu->RefreshControlRows();
  }
  // Counts visible rows, not actions. The two agree while the list is not scrolled.
  std::string Row(int i) const {
    auto* field = dynamic_cast<cGuiInputAssoc*>(Find("optionsControl", ("iasOptionsControlKeyAssoc" + std::to_string(i)).c_str()));
    return field ? LabelText(field->GetCaption()) : "<none>";
  }
};

TEST_F(MenuControlTest, RowsNameTheBindingsOfTheSelectedDevice) {
  Select(2);
  // Bindings are joined with a slash, and the minus stands for the axis range from -2 to -0.5.
  EXPECT_EQ(menu->BindingText(0), "Button 3 / Axis 1 -");
  EXPECT_EQ(Row(1), "Button 11");
  EXPECT_EQ(LabelText(Find("optionsControl", "lblOptionsControlKeyAssoc0")), "Hoch");
  Select(0);
  EXPECT_EQ(menu->BindingText(0), "-") << "the mouse cannot steer";
  Select(1);
  EXPECT_FALSE(Find("optionsControl", "chkOptionsControlUseDeviceYes")->IsVisible()) << "no use choice for the keyboard";
  Click("optionsControl", "btnOptionsControlKeyAssocDown");
  EXPECT_EQ(menu->GetControlFirstRow(), 1);
  // Scrolled down by one, row 3 shows action 4. The literal is split because the "e" after \xDF
  // would otherwise be read as a further hex digit.
  EXPECT_EQ(LabelText(Find("optionsControl", "lblOptionsControlKeyAssoc3")), "Schie\xDF" "en / Best\xE4tigen");
}

TEST_F(MenuControlTest, AssigningMovesAControlToOneActionAndSetsItsRange) {
  Select(2);
  const InputDeviceId stick = MakeInputDeviceId("STICK-1");
  // Button 3 belonged to action 0. A control serves one action at a time, so it moves to action 5
  // and action 0 keeps just its axis.
  menu->AssignCapturedControl(5, stick, INPUT_BINDING_BUTTON, 3, 1.0f);
  EXPECT_EQ(menu->BindingText(0), "Axis 1 -");
  EXPECT_EQ(menu->BindingText(5), "Button 3");
  // The captured value becomes a range. An axis at -1 gives -2 to -0.5, its negative side beyond
  // half way; a POV at 90 degrees gives 85 to 95.
  menu->AssignCapturedControl(6, stick, INPUT_BINDING_AXIS, 2, -1.0f);
  menu->AssignCapturedControl(7, stick, INPUT_BINDING_POV, 0, 90.0f);
  EXPECT_EQ(menu->BindingText(7), "POV 0 [R]");
  for (const cInputActionSlot* slots : {menu->ControlBindings(6), menu->ControlBindings(7)}) {
    // Without this flag the checks would pass even if the loops met no axis or POV binding.
    bool found = false;
    for (int s = 0; s < INPUT_MAX_DEVICES; ++s)
      for (const cInputBinding& b : slots[s].m_Bindings)
        if (b.m_nKind == INPUT_BINDING_AXIS) {
          EXPECT_FLOAT_EQ(b.m_fMin, -2.0f);
          EXPECT_FLOAT_EQ(b.m_fMax, -0.5f);
          found = true;
        } else if (b.m_nKind == INPUT_BINDING_POV) {
          EXPECT_FLOAT_EQ(b.m_fMin, 85.0f);
          EXPECT_FLOAT_EQ(b.m_fMax, 95.0f);
          found = true;
        }
    EXPECT_TRUE(found);
  }
}

// What the menu's detection reports on its next query. Tests change it between updates to act out
// presses and releases.
cMenuDetectedControl g_Detected;
cMenuDetectedControl Detected() { return g_Detected; }

TEST_F(MenuControlTest, ACaptureWaitsForANewControlOfTheSelectedDevice) {
  MenuScreenTesting::SetDetectSource(&Detected);
  Select(2);
  // The click that starts the capture is held: not taken.
  g_Detected = {};
  g_Detected.m_bDetected = true;
  g_Detected.m_Id = MakeInputDeviceId("SYSMOUSE");
  g_Detected.m_iKind = INPUT_BINDING_BUTTON;
  g_Detected.m_fValue = 1;
  // The click starts the capture while the mouse button is still reported as down, as it is for a
  // real user.
  Click("optionsControl", "iasOptionsControlKeyAssoc1");
  ASSERT_TRUE(menu->IsCapturing());
  menu->Update(0.01f);
  EXPECT_TRUE(menu->IsCapturing());
  // A key of another device does not end it.
  g_Detected.m_Id = MakeInputDeviceId("SYSKEYBOARD");
  // The keyboard is not the selected device, so its key 30 must neither be bound nor end the wait.
  g_Detected.m_iIndex = 30;
  menu->Update(0.01f);
  EXPECT_TRUE(menu->IsCapturing());
  // The stick's button 5 does.
  g_Detected.m_Id = MakeInputDeviceId("STICK-1");
  g_Detected.m_iIndex = 5;
  menu->Update(0.01f);
  EXPECT_FALSE(menu->IsCapturing());
  EXPECT_EQ(Row(1), "Button 5");
  // The user needs the pointer again once the capture is over.
  EXPECT_TRUE(menu->GetCursor()->IsVisible());
}

TEST_F(MenuControlTest, EscapeLeavesACaptureThatNoDeviceAnswers) {
  MenuScreenTesting::SetDetectSource(&Detected);
  cMenuDetectedControl escape;
  escape.m_bDetected = true;
  escape.m_Id = MakeInputDeviceId("SYSKEYBOARD");
  escape.m_iType = INPUT_DEVICE_KEYBOARD;
  escape.m_iKind = INPUT_BINDING_BUTTON;
  escape.m_iIndex = 1;
  escape.m_fValue = 1;

  // The stick is selected and stays silent: Escape ends the capture and
  // the row keeps its binding.
  Select(2);
  g_Detected = {};
  Click("optionsControl", "iasOptionsControlKeyAssoc1");
  ASSERT_TRUE(menu->IsCapturing());
  g_Detected = escape;
  // Same device as Escape but a different key, so the way out depends on the key and not on the
  // keyboard as such.
  g_Detected.m_iIndex = 30;  // another key of the keyboard: still waiting
  menu->Update(0.01f);
  EXPECT_TRUE(menu->IsCapturing());
  g_Detected = escape;
  menu->Update(0.01f);
  EXPECT_FALSE(menu->IsCapturing());
  // Leaving by Escape must not clear the row: the button bound in set-up is still there, and the
  // row loses its mark.
  EXPECT_EQ(Row(1), "Button 11");
  EXPECT_FALSE(dynamic_cast<cGuiInputAssoc*>(Find("optionsControl", "iasOptionsControlKeyAssoc1"))->IsMarked());
  EXPECT_TRUE(menu->GetCursor()->IsVisible());

  // Held from the capture's start, Escape does not end it: only a new press.
  g_Detected = escape;
  Click("optionsControl", "iasOptionsControlKeyAssoc1");
  ASSERT_TRUE(menu->IsCapturing());
  menu->Update(0.01f);
  EXPECT_TRUE(menu->IsCapturing());
  // An update with nothing pressed acts as the release; after it the same key counts as a new
  // press.
  g_Detected = {};
  menu->Update(0.01f);
  g_Detected = escape;
  menu->Update(0.01f);
  EXPECT_FALSE(menu->IsCapturing());

  // On the keyboard's own page Escape is a key to bind like any other.
  Select(1);
  // Cleared before the click, so that Escape is not taken for a key already held when the capture
  // starts.
  g_Detected = {};
  Click("optionsControl", "iasOptionsControlKeyAssoc4");
  ASSERT_TRUE(menu->IsCapturing());
  g_Detected = escape;
  menu->Update(0.01f);
  EXPECT_FALSE(menu->IsCapturing());
  // Searches the slots of all devices for action 4, so the check does not depend on which slot the
  // keyboard uses.
  bool escapeBound = false;
  for (int s = 0; s < INPUT_MAX_DEVICES; ++s)
    for (const cInputBinding& b : menu->ControlBindings(4)[s].m_Bindings)
      escapeBound = escapeBound || (b.m_nKind == INPUT_BINDING_BUTTON && b.m_nIndex == 1);
  EXPECT_TRUE(escapeBound);
}

TEST_F(MenuControlTest, ApplyBindsTheWorkingCopyAndWritesControlsMap) {
  Select(2);
  menu->AssignCapturedControl(5, MakeInputDeviceId("STICK-1"), INPUT_BINDING_BUTTON, 3, 1.0f);
  Click("optionsControl", "btnOptionsControlApply");
  EXPECT_EQ(ActiveName(), "optionsApply");
  EXPECT_TRUE(fs::exists(fs::path(DataPath("controls.map"))));
  Click("optionsApply", "btnOptionsApplyOK");
  EXPECT_EQ(ActiveName(), "optionsControl");
  // Read from the input manager's live records, not from the menu's copy. Button 3 has to be gone
  // from action 0 as well as present in action 5, so Apply must replace the old bindings and not
  // just add to them.
  bool inRocket = false, inUp = false;
  for (const cInputActionSlot& slot : g_App.m_Input->GetActionRecord(5).m_Slots)
    for (const cInputBinding& b : slot.m_Bindings) inRocket = inRocket || (b.m_nKind == INPUT_BINDING_BUTTON && b.m_nIndex == 3);
  for (const cInputActionSlot& slot : g_App.m_Input->GetActionRecord(0).m_Slots)
    for (const cInputBinding& b : slot.m_Bindings) inUp = inUp || (b.m_nKind == INPUT_BINDING_BUTTON && b.m_nIndex == 3);
  EXPECT_TRUE(inRocket);
  EXPECT_FALSE(inUp);
}

TEST_F(MenuControlTest, BackDropsTheWorkingCopy) {
  Select(2);
  menu->AssignCapturedControl(5, MakeInputDeviceId("STICK-1"), INPUT_BINDING_BUTTON, 3, 1.0f);
  Click("optionsControl", "btnOptionsControlBack");
  // Opening the options again takes a new copy of the live bindings, which were never changed, so
  // action 0 has its button 3 back.
  Click("mainmenu", "btnOptions");
  Select(2);
  EXPECT_EQ(menu->BindingText(0), "Button 3 / Axis 1 -");
}

}  // namespace
