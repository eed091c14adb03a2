#include "game/app/frame_loop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/audio/music_player.h"
#include "game/app/paths.h"
#include "game/app/screen.h"
#include "game/app/screenshots.h"
#include "platform/engine/context.h"
#include "platform/engine/game.h"
#include "platform/engine/particle_group.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/win32/files.h"
#include "platform/win32/files_testing.h"
#include "platform/win32/keys.h"
#include "platform/win32/system.h"
#include "platform/win32/system_testing.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/null_sound_interface.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> g_events;

class ScriptedScreen : public cScreen {
 public:
  ScriptedScreen(std::string name, bool render3d = false) : m_Name(std::move(name)), m_b3d(render3d) {
    g_events.push_back(m_Name + ".ctor");
  }
  ~ScriptedScreen() override { g_events.push_back(m_Name + ".dtor"); }
  bool Enter() override {
    g_events.push_back(m_Name + ".Enter");
    return true;
  }
  bool Leave() override {
    g_events.push_back(m_Name + ".Leave");
    return true;
  }
  bool Update(float frameTime) override {
    g_events.push_back(m_Name + ".Update");
    lastFrameTime = frameTime;
    if (onUpdate) onUpdate(this);
    return m_b3d;
  }
  std::function<void(ScriptedScreen*)> onUpdate;
  float lastFrameTime = 0;

 private:
  std::string m_Name;
  bool m_b3d;
};

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    Vision::Contexts.Clear();
    ActiveScreen = nullptr;
  }
  void TearDown() override {
    Vision::Contexts.Clear();
    ActiveScreen = nullptr;
  }
  // The 3-D frame's entries between the open and close of the render loop.
  static std::vector<std::string> RenderedFrame() {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& e : render_journal::Entries()) {
      if (e == "RenderLoop.Open") in = true;
      if (in) out.push_back(e);
      if (e == "RenderLoop.Close") break;
    }
    return out;
  }
};
}  // namespace

TEST_F(FrameLoopTest, SwitchingLeavesAndFreesTheOldScreenBeforeEnteringTheNew) {
  cFrameLoop loop;
  auto* first = new ScriptedScreen("A");
  first->onUpdate = [](ScriptedScreen* s) {
    if (g_events.size() < 6) s->SetNext(new ScriptedScreen("B"));
  };
  ActiveScreen = first;
  EXPECT_TRUE(loop.RunPass());  // enters A, A names B
  EXPECT_TRUE(loop.RunPass());  // leaves A, frees it, enters B
  EXPECT_EQ(loop.GetCurrentScreen(), ActiveScreen);
  std::vector<std::string> expected = {"A.ctor", "A.Enter", "A.Update", "B.ctor",  "A.Leave",
                                       "A.dtor", "B.Enter", "B.Update"};
  EXPECT_EQ(g_events, expected);
  static_cast<ScriptedScreen*>(loop.GetCurrentScreen())->SetNext(nullptr);
  EXPECT_FALSE(loop.RunPass() && loop.RunPass());
}

TEST_F(FrameLoopTest, QuittingTakesOneMorePassThatLeavesTheScreen) {
  cFrameLoop loop;
  auto* s = new ScriptedScreen("Q");
  s->onUpdate = [](ScriptedScreen* self) { self->SetNext(nullptr); };
  ActiveScreen = s;
  EXPECT_TRUE(loop.RunPass());
  EXPECT_EQ(ActiveScreen, nullptr);
  EXPECT_FALSE(loop.RunPass());
  std::vector<std::string> expected = {"Q.ctor", "Q.Enter", "Q.Update", "Q.Leave", "Q.dtor"};
  EXPECT_EQ(g_events, expected);
}

TEST_F(FrameLoopTest, TwoDimensionalFramesDrawOnlyTheMasks) {
  cFrameLoop loop;
  ActiveScreen = new ScriptedScreen("flat", false);
  loop.RunPass();
  const auto& j = render_journal::Entries();
  EXPECT_EQ(std::count(j.begin(), j.end(), "RenderLoop.Open"), 0);
  EXPECT_EQ(std::count(j.begin(), j.end(), "Vision.RenderScreenMasks"), 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "Video.UpdateScreen"), 1);
  EXPECT_GE(static_cast<ScriptedScreen*>(loop.GetCurrentScreen())->lastFrameTime, 0.00001f);
  ActiveScreen = nullptr;
  loop.RunPass();
}

// A frame without the 3-D view is presented with the scene marked still
// (the renderer may show the picture it drew of it last); a 3-D frame is
// presented with it moving: the mark does not outlive its frame.
TEST_F(FrameLoopTest, OnlyAFrameWithoutThe3dViewPresentsTheSceneAsStill) {
  struct Recorder : VideoBackend {
    std::vector<bool>* still = nullptr;
    const char* Name() const override { return "recorder"; }
    bool OpenWindow(const char*) override { return true; }
    bool SetMode(const VVideoConfig&) override { return true; }
    bool Resize(int, int) override { return true; }
    void Present() override { still->push_back(render_steps::SceneFrozen()); }
    void PumpMessages() override {}
    bool CloseRequested() const override { return false; }
    void CloseWindow() override {}
    HWND WindowHandle() const override { return nullptr; }
    void SetCursorVisible(bool) override {}
  };
  std::vector<bool> still;
  auto recorder = std::make_unique<Recorder>();
  recorder->still = &still;
  Vision::Video.SetBackend(std::move(recorder));
  for (bool deep : {false, true, false}) {
    cFrameLoop loop;
    ActiveScreen = new ScriptedScreen(deep ? "deep" : "flat", deep);
    loop.RunPass();
    ActiveScreen = nullptr;
    loop.RunPass();
  }
  Vision::Video.SetBackend(nullptr);
  EXPECT_EQ(still, (std::vector<bool>{true, false, true}));
}

TEST_F(FrameLoopTest, ContextVisitingOrder) {
  VisRenderContext_cl c0("c0"), c1("c1"), c2("c2"), c3("c3"), c4("c4");
  struct Case {
    int contexts;
    bool reverse;
    uint32_t mask;
    std::vector<std::string> renders;
  } cases[] = {
      // One context: the render operation once, which draws that context
      // (it becomes the current one).
      {1, false, 0xFFFFFFFF, {"RenderLoop.Render none", "c0"}},
      {5, false, 0xFFFFFFFF, {"c0", "c1", "c2", "c3"}},  // index 4 is never visited forwards
      {5, true, 0xFFFFFFFF, {"c4", "c3", "c2", "c1", "c0"}},
      {5, false, 0b0101, {"c0", "c2"}},
      {3, true, 0xFFFFFFFF, {"c2", "c1", "c0"}},
  };
  VisRenderContext_cl* all[] = {&c0, &c1, &c2, &c3, &c4};
  for (const auto& c : cases) {
    Vision::Contexts.Clear();
    for (int i = 0; i < c.contexts; ++i) Vision::Contexts.SetContext(i, all[i]);
    Vision::Contexts.SetReverseOrder(c.reverse);
    Vision::Contexts.SetActiveMask(c.mask);
    render_journal::Clear();
    cFrameLoop::RenderActiveContexts();
    std::vector<std::string> renders;
    for (const auto& e : RenderedFrame()) {
      if (e.rfind("Context.Activate ", 0) == 0) renders.push_back(e.substr(17));
      if (c.contexts < 2 && e.rfind("RenderLoop.Render", 0) == 0) renders.push_back(e);
    }
    EXPECT_EQ(renders, c.renders) << c.contexts << " contexts, reverse " << c.reverse;
    EXPECT_EQ(render_journal::Entries().back(), "Video.UpdateScreen");
  }
  // The contexts above live on this stack: leave none of them current.
  VisRenderContext_cl::GetMainRenderContext()->Activate();
}

TEST_F(FrameLoopTest, ThreeDimensionalFramesRenderTheContexts) {
  Vision::Contexts.SetContext(0, VisRenderContext_cl::GetMainRenderContext());
  // With one context the loop renders into whatever is current: the main one.
  VisRenderContext_cl::GetMainRenderContext()->Activate();
  cFrameLoop loop;
  ActiveScreen = new ScriptedScreen("deep", true);
  loop.RunPass();
  // The engine's loop draws it with the scene's render hooks.
  std::vector<std::string> expected = {"RenderLoop.Open", "RenderLoop.Render main"};
  for (int hook : kSceneRenderHooks) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "hook 0x%x", static_cast<unsigned>(hook));
    expected.push_back(entry);
  }
  expected.push_back("RenderLoop.Close");
  EXPECT_EQ(RenderedFrame(), expected);
  ActiveScreen = nullptr;
  loop.RunPass();
}

// Visibility follows the game's camera, which the screens move and turn
// each frame: what lies ahead of it counts as seen, what lies behind it
// or far past it does not.
TEST_F(FrameLoopTest, VisibilityFollowsTheGamesCameraEveryFrame) {
  VisContextCamera_cl camera;
  VisContextCamera_cl* saved = g_App.m_pCamera;
  g_App.m_pCamera = &camera;
  VisBaseEntity_cl* east = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(1000, 0, 0));
  VisBaseEntity_cl* west = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(-1000, 0, 0));
  ASSERT_TRUE(east && west);
  cFrameLoop loop;
  ActiveScreen = new ScriptedScreen("deep", true);
  const struct {
    const char* name;
    VisVector_cl from, to;
    bool eastSeen, westSeen;
  } cases[] = {
      {"looking east", {0, 0, 0}, {1, 0, 0}, true, false},
      {"turned west", {0, 0, 0}, {-1, 0, 0}, false, true},
      {"past both, looking west at them", {3000, 0, 0}, {0, 0, 0}, true, true},
      {"past both, looking east", {3000, 0, 0}, {4000, 0, 0}, false, false},
  };
  for (const auto& c : cases) {
    camera.Set(VisMath_cl::MatrixLookAt(c.from, c.to), c.from);
    loop.RunPass();
    EXPECT_EQ(east->WasVisibleLastFrame(), c.eastSeen) << c.name;
    EXPECT_EQ(west->WasVisibleLastFrame(), c.westSeen) << c.name;
  }
  ActiveScreen = nullptr;
  loop.RunPass();
  east->Remove();
  west->Remove();
  Vision::Game.FreeRemovedEntities();
  g_App.m_pCamera = saved;
}

namespace {
// A group of one-tick particles, like the gun's flashes and streaks: its
// tick frees every live record.
class OneTickGroup : public VisParticleGroup_cl {
 public:
  OneTickGroup() { Init(nullptr, 20, 4); }
  unsigned char* Valid(int i) { return static_cast<unsigned char*>(GetParticleData()) + i * 64 + 60; }
  void Spawn() {
    *Valid(0) = 1;
    SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);
  }
  void Tick() override {
    for (int i = 0; i < GetCapacity(); ++i) *Valid(i) = 0;
    SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, true);
  }
};
OneTickGroup* g_pOneTick = nullptr;
bool g_bSpawnInThink = false;

// An entity that fires, as the helicopter's gun does, in its think pass.
class FiringEntity : public VisBaseEntity_cl {
 public:
  void ThinkFunction() override {
    if (g_bSpawnInThink && g_pOneTick) g_pOneTick->Spawn();
  }
};
}  // namespace

// A particle spawned in the think pass that lives for one tick is drawn in
// the frame of its spawn: the render loop finds it live, the journal lists
// its group as drawn in that frame, and the tick after the frame frees it.
// A frame without a spawn draws none.
TEST_F(FrameLoopTest, AOneTickParticleFromTheThinkPassIsDrawnInItsFrame) {
  Vision::Contexts.SetContext(0, VisRenderContext_cl::GetMainRenderContext());
  VisRenderContext_cl::GetMainRenderContext()->Activate();
  VisGame_cl::RegisterEntityClass("FiringEntity", [] { return new FiringEntity(); });
  OneTickGroup group;
  g_pOneTick = &group;
  VisBaseEntity_cl* gun = Vision::Game.CreateEntity("FiringEntity", VisVector_cl(0, 0, 0));
  ASSERT_NE(gun, nullptr);
  std::vector<int> liveWhileRendered;
  const int handler = Vision::Callbacks.OnRenderHook.AddHandler([&](int hook) {
    if (hook == kSceneRenderHooks[0]) liveWhileRendered.push_back(particle_groups::LiveCount(group));
  });
  cFrameLoop loop;
  ActiveScreen = new ScriptedScreen("deep", true);
  const std::string drawn = "particles " + std::to_string(group.GetId()) + " order=20 ";
  for (const bool firing : {true, false}) {
    SCOPED_TRACE(firing ? "firing" : "not firing");
    g_bSpawnInThink = firing;
    liveWhileRendered.clear();
    render_journal::Clear();
    loop.RunPass();
    ASSERT_EQ(liveWhileRendered.size(), 1u);
    EXPECT_EQ(liveWhileRendered[0], firing ? 1 : 0);
    const auto& j = render_journal::Entries();
    const auto entry = std::find_if(j.begin(), j.end(), [&](const std::string& e) { return e.rfind(drawn, 0) == 0; });
    if (firing) {
      ASSERT_NE(entry, j.end());
      EXPECT_NE(entry->find(" count=1"), std::string::npos) << *entry;
      // Listed with the frame it is drawn in, before the render loop runs.
      EXPECT_LT(entry - j.begin(), std::find(j.begin(), j.end(), "RenderLoop.Open") - j.begin());
    } else {
      EXPECT_EQ(entry, j.end());
    }
    EXPECT_EQ(particle_groups::LiveCount(group), 0) << "freed by the tick after the frame";
  }
  Vision::Callbacks.OnRenderHook.RemoveHandler(handler);
  g_bSpawnInThink = false;
  g_pOneTick = nullptr;
  ActiveScreen = nullptr;
  loop.RunPass();
  gun->Remove();
  Vision::Game.FreeRemovedEntities();
}

namespace {
// Counts the refill passes the frame loop asks of the sound plug-in.
class CountingSound final : public cNullSoundInterface {
 public:
  const char* GetName() override { return "counting"; }
  int Update() override { return ++updates, 0; }
  bool DestroyBuffer(cSoundBuffer*) override { return true; }
  int updates = 0;
};
}  // namespace

// Every pass fades the music on by the frame time; the sound plug-in is
// refilled from here only while it runs no worker of its own.
TEST_F(FrameLoopTest, MusicEveryPassSoundRefillOnlyWithoutTheWorker) {
  CountingSound sound;
  g_App.m_pSoundInterface = &sound;
  g_App.m_bNoSound = true;  // tracks without voices: only their fades move
  ASSERT_TRUE(g_MusicPlayer.Play("theme", 1e-6f, 1.0f));
  cFrameLoop loop;
  ActiveScreen = new ScriptedScreen("S");
  loop.RunPass();
  ASSERT_EQ(g_MusicPlayer.Tracks().size(), 1u);
  EXPECT_EQ(g_MusicPlayer.Tracks()[0].fade, 1.0f);
  EXPECT_EQ(sound.updates, 1);
  g_App.m_bSoundMultithread = true;
  loop.RunPass();
  EXPECT_EQ(sound.updates, 1);
  g_App.m_bSoundMultithread = false;
  ActiveScreen = nullptr;
  loop.RunPass();
  EXPECT_EQ(sound.updates, 2);
  g_MusicPlayer.ReleaseAll();
  g_App.m_bNoSound = false;
  g_App.m_pSoundInterface = nullptr;
}

namespace {
class ShotModeTest : public FrameLoopTest {
 protected:
  void SetUp() override {
    FrameLoopTest::SetUp();
    fs::create_directories(root / "install/bin");
    win32_files::SetModuleFileName((root / "install/bin/velmora").string());
    setenv("XDG_PICTURES_DIR", (root / "pictures").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    app_paths::ResetForTests();
    fs::create_directories(root / "pictures/KAVEN/Shots");
    Vision::Video.SetBackend(CreateNullVideoBackend(-1));
    ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
    ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(64, 48)));
    SetAsyncKeyStateSource([this](int vk) -> int16_t { return (vk == pressed) ? int16_t(0x8000) : int16_t(0); });
    win32_system::SetLocalTimeSource([] { return SYSTEMTIME{2007, 3, 1, 5, 14, 3, 7, 42}; });
    g_App.m_bShotMode = true;
  }
  void TearDown() override {
    g_App.m_bShotMode = false;
    SetAsyncKeyStateSource(nullptr);
    win32_system::SetLocalTimeSource(nullptr);
    Vision::Video.DeInit();
    win32_files::SetModuleFileName("");
    app_paths::ResetForTests();
    FrameLoopTest::TearDown();
  }
  std::vector<std::string> Shots() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "pictures/KAVEN/Shots")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir rootDir{"velmora-shots"};  // removed after TearDown
  fs::path root = rootDir.path;
  int pressed = 0;
};
}  // namespace

TEST_F(ShotModeTest, F10WritesOneNamedScreenshotPerPress) {
  cFrameLoop loop;
  ActiveScreen = new ScriptedScreen("S");
  pressed = VK_F10;
  loop.RunPass();
  loop.RunPass();  // held: no second shot
  EXPECT_EQ(Shots(), std::vector<std::string>{"20070305_140307042.bmp"});
  auto size = fs::file_size(root / "pictures/KAVEN/Shots/20070305_140307042.bmp");
  EXPECT_EQ(size, 54u + 64u * 48u * 3u);  // 24-bit rows of 192 bytes need no padding
  ActiveScreen = nullptr;
  pressed = 0;
  loop.RunPass();
}

// With a clock that moves on every pass, a shot taken on each held pass
// would get a name of its own: only one file may come of a held key, and
// the next press takes the next one.
TEST_F(ShotModeTest, F10HeldForSeveralPassesWritesOneShot) {
  uint16_t millisecond = 0;
  win32_system::SetLocalTimeSource([&millisecond] { return SYSTEMTIME{2007, 3, 1, 5, 14, 3, 7, millisecond++}; });
  cFrameLoop loop;
  ActiveScreen = new ScriptedScreen("S");
  pressed = VK_F10;
  for (int i = 0; i < 5; ++i) loop.RunPass();
  EXPECT_EQ(Shots().size(), 1u);
  pressed = 0;
  loop.RunPass();
  pressed = VK_F10;
  loop.RunPass();
  loop.RunPass();
  EXPECT_EQ(Shots().size(), 2u);
  ActiveScreen = nullptr;
  pressed = 0;
  loop.RunPass();
}

TEST_F(ShotModeTest, F11SequenceWritesItsFirstFrameTwiceAndHoldsTheFrameRate) {
  cFrameLoop loop;
  ActiveScreen = new ScriptedScreen("S");
  pressed = VK_F11;
  loop.RunPass();  // starts: frames 0 and 1
  loop.RunPass();  // held: no toggle, frame 2
  EXPECT_TRUE(loop.IsCapturingSequence());
  EXPECT_EQ(Vision::Timer.GetForcedFrameRate(), 12);
  EXPECT_DOUBLE_EQ(g_App.m_Timer.GetFrameTime(), static_cast<double>(1.0f / 12.0f));
  pressed = VK_F10;  // F10 does nothing during a sequence; F11 released
  loop.RunPass();    // frame 3
  pressed = VK_F11;
  loop.RunPass();  // stops
  EXPECT_FALSE(loop.IsCapturingSequence());
  EXPECT_EQ(Vision::Timer.GetForcedFrameRate(), 0);
  std::vector<std::string> expected = {"seq_20070305_140307_00000.jpg", "seq_20070305_140307_00001.jpg",
                                       "seq_20070305_140307_00002.jpg", "seq_20070305_140307_00003.jpg"};
  EXPECT_EQ(Shots(), expected);
  ActiveScreen = nullptr;
  pressed = 0;
  loop.RunPass();
}

TEST_F(ShotModeTest, ANameThatDoesNotFitWritesNoFile) {
  // An images folder of 245 characters: "Shots/" still fits, a shot's name
  // after it does not.
  fs::path pictures = root / "p";
  const size_t padding = 245 - std::string("/KAVEN/").size() - pictures.string().size() - 1;
  pictures /= std::string(padding, 'x');
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  app_paths::ResetForTests();
  ASSERT_EQ(std::string(ImagesPath("")).size(), 245u);
  fs::path shots = ImagesPath("Shots/");
  fs::create_directories(shots);
  EXPECT_FALSE(SaveScreenShot(nullptr));
  EXPECT_FALSE(SaveSequenceShot(true));
  EXPECT_FALSE(SaveSequenceShot(false));
  EXPECT_TRUE(fs::is_empty(shots));
}

// A shot is made new under its own name and never written through what
// holds that name already: a link (even one to nothing) stays as it was
// and its end is not made, a pipe is not waited on, an earlier file keeps
// its bytes. The shot is left out and named; a sequence numbers on.
TEST_F(ShotModeTest, ATakenNameIsLeftAsItIsAndNamed) {
  const fs::path shots = root / "pictures/KAVEN/Shots";
  const fs::path outside = root / "outside.bmp";
  struct Case {
    const char* kind;
    void (*make)(const fs::path& at, const fs::path& outside);
  };
  const Case cases[] = {
      {"dangling link", [](const fs::path& at, const fs::path& end) { fs::create_symlink(end, at); }},
      {"pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"earlier shot", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "earlier"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove_all(shots);
    fs::create_directories(shots);
    EngineLogFile log;
    const fs::path single = shots / "20070305_140307042.bmp";
    const fs::path frame = shots / "seq_20070305_140307_00001.jpg";
    c.make(single, outside);
    c.make(frame, outside);
    const auto before = fs::symlink_status(single).type();
    EXPECT_FALSE(SaveScreenShot(nullptr));
    EXPECT_TRUE(SaveSequenceShot(true));
    EXPECT_FALSE(SaveSequenceShot(false));
    EXPECT_TRUE(SaveSequenceShot(false));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    for (const fs::path& taken : {single, frame}) {
      EXPECT_EQ(fs::symlink_status(taken).type(), before) << taken;
      if (fs::is_regular_file(fs::symlink_status(taken))) EXPECT_EQ(fs::file_size(taken), 7u) << taken;
      EXPECT_EQ(log.Count("Screenshot \"" + taken.string() + "\" is not written: the name is taken"), 1)
          << log.Text();
    }
    const std::vector<std::string> expected = {"20070305_140307042.bmp", "seq_20070305_140307_00000.jpg",
                                               "seq_20070305_140307_00001.jpg", "seq_20070305_140307_00002.jpg"};
    EXPECT_EQ(Shots(), expected);
  }
}

TEST(Screen, SetNextDiscardsASuccessorNamedEarlier) {
  g_events.clear();
  auto* a = new ScriptedScreen("A");
  EXPECT_EQ(a->GetNext(), a);
  a->SetNext(new ScriptedScreen("B"));
  a->SetNext(new ScriptedScreen("C"));  // B was never entered: freed
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "B.dtor"), g_events.end());
  cScreen* c = a->GetNext();
  a->SetNext(c);  // naming the same successor again keeps it
  EXPECT_EQ(a->GetNext(), c);
  a->SetNext(a);  // stay: C is freed
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "C.dtor"), g_events.end());
  delete a;
}
