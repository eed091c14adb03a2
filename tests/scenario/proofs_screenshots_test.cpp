// Whole-program runs in a real window on the virtual display, drawn by the
// OpenGL renderer, whose pictures show what the game's camera and options
// decide: a burning object in view smokes, a damaged object wears its
// damage texture, the helicopter's shadow lies on the ground with shadows
// on, the scene is still drawn after the bloom was switched off in the
// pause menu's options, and a hostage on the winch's hook hangs from the
// rope under the helicopter in both of the game's video modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "picture.h"
#include "replay.h"
#include "run_game.h"
#include "window_run.h"

namespace fs = std::filesystem;
using picture::Describe;
using picture::Distance;
using picture::Picture;
using picture::Stats;

namespace {

// Runs the replay in a window with shot mode on (F10 takes a picture) and
// gives back the pictures, oldest first. With PROOF_SHOTS_DIR set they are
// also kept there, to be looked at.
std::vector<fs::path> RunWithShots(GameSandbox& box, const std::string& keys, int frames, const std::string& name,
                                   std::vector<StateLine>* lines = nullptr) {
  const char* display = std::getenv("DISPLAY");
  EXPECT_NE(display, nullptr) << "run under xvfb-run";
  if (!display) return {};
  std::ofstream(box.Root() / "keys.txt") << keys;
  const fs::path state = box.Root() / "state.txt";
  GameRun run = RunInWindow(box, frames, box.Root() / "keys.txt", state);
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  if (lines) *lines = ReadStateLines(box.ReadFile(state));
  std::vector<fs::path> shots = picture::Shots(box.ImagesFolder());
  if (const char* keep = std::getenv("PROOF_SHOTS_DIR")) {
    fs::create_directories(keep);
    for (size_t i = 0; i < shots.size(); ++i)
      fs::copy_file(shots[i], fs::path(keep) / (name + "_" + std::to_string(i) + ".bmp"),
                    fs::copy_options::overwrite_existing);
  }
  return shots;
}

// A copy of a run's picture outside its sandbox, which goes with the run,
// to be compared with the picture of another run. The copies lie in a
// folder of the program's own, removed at its end even when a test stops
// before it takes its copies away.
fs::path KeptCopy(const fs::path& shot, const GameSandbox& box, const std::string& tag) {
  static const TempDir kept("velmora-proof-shots");
  const fs::path keep = kept.path / (box.Root().filename().string() + "_" + tag + ".bmp");
  fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  return keep;
}

void WriteOptions(GameSandbox& box, const std::string& entries) {
  fs::create_directories(box.DataFolder());
  std::ofstream(box.DataFolder() / "options.dat") << "<Configuration>\n" << entries << "</Configuration>\n";
}

// The first demo mission played on another map, with no hostages to
// rescue: the map's targets are the whole task.
std::string MissionOn(GameSandbox& box, const std::string& map) {
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  mission = std::regex_replace(mission, std::regex("<map>[^<]*</map>"), "<map>" + map + "</map>");
  return std::regex_replace(mission, std::regex("<rescue>[0-9]+</rescue>"), "<rescue>0</rescue>");
}

// Replay lines that click the pause menu at a point of the mission's 800 x
// 600 screen: the pointer first into the top-left corner, then across to
// the point (its movement times the default sensitivity, 1.5), the button
// pressed there without a further move.
std::string PauseClick(int frame, double x, double y) {
  constexpr double kSensitivity = 1.5;
  std::ostringstream s;
  s << frame << " mouse x -100000\n" << frame << " mouse y -100000\n";
  s << frame + 2 << " mouse x " << std::lround(x / kSensitivity) << "\n";
  s << frame + 2 << " mouse y " << std::lround(y / kSensitivity) << "\n";
  s << frame + 4 << " mouse button 0 1\n" << frame + 6 << " mouse button 0 0\n";
  return s.str();
}

}  // namespace

// The crate that burns from the start, seen from the camera after the
// helicopter climbed out of its own dust, against the same flight over the
// map whose burning crate stands out of the camera's view. On the crate
// (at about x 890, y 425 of the layout) its flames glow yellow; the rest of
// the two pictures is alike. (Its smoke, faint and drifting away from the
// camera, is counted by the headless run.)
TEST(ProofShots, ABurningCrateInViewShowsItsFlames) {
  std::vector<fs::path> pictures;
  for (const std::string map : {"arena_burning", "arena_burning_unseen"}) {
    GameSandbox box;
    const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / (map + ".PCTerrain"));
    ASSERT_FALSE(terrain.empty());
    box.UseInstallWith(
        {{"campaign/demo_start.xml", MissionOn(box, map)}, {"gfx/terrain/" + map + ".PCTerrain", terrain}});
    const std::vector<fs::path> shots =
        RunWithShots(box, kIntoTheMission + Hold("DIK_UP", 270, 330) + KeyPresses({{700, "DIK_F10"}}), 760, map);
    ASSERT_EQ(shots.size(), 1u);
    pictures.push_back(KeptCopy(shots[0], box, map));
  }
  const Picture burning(pictures[0]), unseen(pictures[1]);
  for (const fs::path& p : pictures) fs::remove(p);
  ASSERT_NE(burning.pixels, nullptr);
  ASSERT_NE(unseen.pixels, nullptr);
  auto flames = [](const Picture& p, int x0, int y0, int x1, int y1) {
    long n = 0, hot = 0;
    p.Each(x0, y0, x1, y1, [&](int, int, const stbi_uc* q) { ++n, hot += q[0] > 200 && q[1] > 150 && q[2] < 140; });
    return n ? static_cast<double>(hot) / n : 0.0;
  };
  EXPECT_GT(flames(burning, 860, 395, 930, 440), 0.03) << "flames on the crate";
  EXPECT_LT(flames(unseen, 860, 395, 930, 440), 0.005);
  EXPECT_LT(flames(burning, 0, 0, 820, 768), 0.001) << "nothing else burns";
  const Stats sky = burning.Region(0, 80, 1024, 160), skyUnseen = unseen.Region(0, 80, 1024, 160);
  EXPECT_LT(Distance(sky, skyUnseen), 10.0) << Describe("sky", sky) << "; " << Describe("unseen", skyUnseen);
}

// A damaged object shows it on its textures: two fuel tanks ahead of the
// start, both whole when placed, the farther one's script taking its health
// to 30 of 100. The renderer asks each lit object for its base texture as
// it draws it, and the damaged tank answers with the third of its hull's
// four textures, a scorched brown, the whole one with the first, a pale
// grey-green. Shot once more with the script leaving the health alone,
// both hulls are pale.
constexpr const char* kDamagedTank = R"(
void init(Object &in self, float health)
{
}

void update(Object &in self, float frameTime)
{
  self.SetHealth(30, 100);
}

void onmessage(Object &in self, int id, int a, int b)
{
}
)";

TEST(ProofShots, ADamagedObjectShowsItsDamageTexture) {
  const std::string map = "arena_damaged";
  std::vector<fs::path> pictures;
  for (const bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged" : "whole");
    GameSandbox box;
    const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / (map + ".PCTerrain"));
    ASSERT_FALSE(terrain.empty());
    std::string script = kDamagedTank;
    if (!damaged) script = std::regex_replace(script, std::regex("self\\.SetHealth\\(30, 100\\);"), "");
    box.UseInstallWith({{"campaign/demo_start.xml", MissionOn(box, map)},
                        {"gfx/terrain/" + map + ".PCTerrain", terrain},
                        {"scripts/damaged_tank.script", script}});
    const std::vector<fs::path> shots =
        RunWithShots(box, kIntoTheMission + KeyPresses({{420, "DIK_F10"}}), 460, damaged ? "damaged" : "whole");
    ASSERT_EQ(shots.size(), 1u);
    pictures.push_back(KeptCopy(shots[0], box, "tank"));
  }
  const Picture damaged(pictures[0]), whole(pictures[1]);
  for (const fs::path& p : pictures) fs::remove(p);
  ASSERT_NE(damaged.pixels, nullptr);
  ASSERT_NE(whole.pixels, nullptr);
  // The share of a hull's pixels in the scorched brown: red well above
  // green (the pale hull, lit by the sun, stays near grey or yellow).
  auto scorched = [](const Picture& p, int x0, int y0, int x1, int y1) {
    long n = 0, brown = 0;
    p.Each(x0, y0, x1, y1, [&](int, int, const stbi_uc* q) { ++n, brown += q[0] > 40 && q[0] > 1.4 * q[1]; });
    return n ? static_cast<double>(brown) / n : 0.0;
  };
  // The farther tank's hull lies at about 928..976 x 404..424 of the
  // layout, the nearer one's at 800..856.
  EXPECT_GT(scorched(damaged, 928, 404, 976, 424), 0.4) << "the damaged hull";
  EXPECT_LT(scorched(whole, 928, 404, 976, 424), 0.05) << "the same tank left whole";
  EXPECT_LT(scorched(damaged, 800, 404, 856, 424), 0.05) << "the whole tank beside it";
}

// The first demo mission's start with the depth shadows on (the defaults:
// type 1, detail 1, no world geometry in the shadow map) and off. Only the
// entities cast into the shadow map, so what darkens the ground with the
// shadows on is their shadows: under the bridge's deck, the tank, the
// crates and the boats, in the band of ground across the middle. Nothing
// of the picture grows brighter.
TEST(ProofShots, TheSceneryCastsShadowsOnTheGround) {
  std::vector<fs::path> pictures;
  for (const bool shadows : {true, false}) {
    SCOPED_TRACE(shadows ? "shadows on" : "shadows off");
    GameSandbox box;
    WriteOptions(box, shadows ? "    <GraphicShadowType>1</GraphicShadowType>\n"
                                "    <GraphicShadowDetail>1</GraphicShadowDetail>\n"
                              : "    <GraphicShadowType>0</GraphicShadowType>\n"
                                "    <GraphicShadowDetail>0</GraphicShadowDetail>\n");
    const std::vector<fs::path> shots =
        RunWithShots(box, kIntoTheMission + KeyPresses({{400, "DIK_F10"}}), 460, shadows ? "shadow_on" : "shadow_off");
    ASSERT_EQ(shots.size(), 1u);
    pictures.push_back(KeptCopy(shots[0], box, "shadow"));
  }
  const Picture on(pictures[0]), off(pictures[1]);
  for (const fs::path& p : pictures) fs::remove(p);
  ASSERT_NE(on.pixels, nullptr);
  ASSERT_NE(off.pixels, nullptr);
  const long shaded = picture::CountDarker(on, off, 100, 430, 940, 520, 20.0);
  EXPECT_GT(shaded, 800) << "pixels of the ground band darkened by the shadows";
  EXPECT_LT(picture::CountDarker(off, on, 0, 0, 1024, 768, 20.0), shaded / 10) << "pixels brightened by them";
  // Above the horizon there is nothing to shade.
  EXPECT_LT(picture::CountDarker(on, off, 0, 100, 1024, 300, 20.0), 50);
}

// The first demo mission flown with the bloom on; the pause menu's options
// switch it off (a picture of the page with "off" ticked), Apply, Back and
// Continue return to the flight, and the scene is drawn as it was with the
// bloom: the sky above, the grass across the middle, the HUD's gauges.
TEST(ProofShots, TheSceneIsDrawnAfterTheBloomIsSwitchedOffInThePauseMenu) {
  GameSandbox box;
  WriteOptions(box, "    <GraphicUseBloom>true</GraphicUseBloom>\n");
  const std::string keys = kIntoTheMission + KeyPresses({{650, "DIK_F10"}, {700, "DIK_ESCAPE"}}) +
                           PauseClick(800, 400, 300) + PauseClick(830, 406, 316) + KeyPresses({{850, "DIK_F10"}}) +
                           PauseClick(860, 662, 536) + PauseClick(890, 138, 536) + PauseClick(920, 400, 246) +
                           KeyPresses({{1000, "DIK_F10"}});
  std::vector<StateLine> lines;
  const std::vector<fs::path> shots = RunWithShots(box, keys, 1060, "bloom", &lines);
  ASSERT_EQ(shots.size(), 3u);
  const StateLine* open = FindLine(lines, "open:menu");
  const StateLine* close = FindLine(lines, "close");
  ASSERT_TRUE(open && close);
  EXPECT_EQ(close->Number("paused"), 0.0);
  EXPECT_NE(box.ReadFile(box.DataFolder() / "options.dat").find("<GraphicUseBloom>false</GraphicUseBloom>"),
            std::string::npos);

  const Picture before(shots[0]), page(shots[1]), after(shots[2]);
  for (const Picture* p : {&before, &page, &after}) ASSERT_NE(p->pixels, nullptr);
  {
    SCOPED_TRACE("options page");
    // The "off" box (390..422 x 300..332 of the 800 x 600 screen) carries
    // the tick, the "on" box beside it (520..552) is empty.
    auto tick = [&page](int x0, int y0, int x1, int y1) {
      long n = 0, bright = 0;
      page.Each(x0, y0, x1, y1, [&](int, int, const stbi_uc* q) { ++n, bright += q[1] > 150 ? 1 : 0; });
      return n ? static_cast<double>(bright) / n : 0.0;
    };
    const double off = tick(502, 388, 538, 422), on = tick(668, 388, 704, 422);
    EXPECT_GT(off, 0.05) << "the tick's bright green in the off box";
    EXPECT_LT(on, 0.01) << "the on box is empty";
  }
  {
    SCOPED_TRACE("flight after the bloom was switched off");
    EXPECT_GT(after.Region(0, 0, 1024, 768).spread, 8.0) << "not the cleared frame";
    const Stats sky = after.Region(0, 80, 1024, 160), ground = after.Region(0, 460, 1024, 560);
    // The day sky's own picture, a dull teal grey, far from the cleared
    // frame's black.
    EXPECT_GT(sky.Brightness(), 60.0) << Describe("sky", sky);
    EXPECT_GT(ground.green, 0.3) << Describe("ground", ground);
    EXPECT_GT(ground.spread, 5.0) << Describe("ground", ground);
    EXPECT_GT(after.Region(750, 650, 1004, 720).green, 0.3) << "the gauges";
    // Without the bloom's glow the scene looks as it did with it.
    const Stats groundBefore = before.Region(0, 460, 1024, 560);
    EXPECT_LT(Distance(ground, groundBefore), 40.0)
        << Describe("after", ground) << "; " << Describe("before", groundBefore);
  }
}

namespace {

// One flight of the winch arena, where a hostage stands on open ground
// under the helicopter's start, in a video mode of its own: the hook let
// down to the hostage (Page Down), then wound in part of the way (Page
// Up). With `takesTheHook` false the hostage's script never takes the
// hook. F10 at each frame of `shots`; the pictures come back in order.
std::vector<fs::path> WinchFlight(int width, int height, bool takesTheHook, const std::vector<int>& shots) {
  GameSandbox box;
  const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / "arena_winch.PCTerrain");
  EXPECT_FALSE(terrain.empty());
  std::string script = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "scripts/hostage.script");
  const std::regex take("self\\.SetPlayerWinchTagThis\\(true\\);");
  EXPECT_TRUE(std::regex_search(script, take));
  if (!takesTheHook) script = std::regex_replace(script, take, "");
  box.UseInstallWith({{"campaign/demo_start.xml", MissionOn(box, "arena_winch")},
                      {"gfx/terrain/arena_winch.PCTerrain", terrain},
                      {"scripts/hostage.script", script}});
  WriteOptions(box, "    <DisplayWidth>" + std::to_string(width) + "</DisplayWidth>\n    <DisplayHeight>" +
                        std::to_string(height) + "</DisplayHeight>\n");
  std::vector<std::pair<int, std::string>> presses;
  for (int f : shots) presses.push_back({f, "DIK_F10"});
  const std::string keys =
      kIntoTheMission + Hold("DIK_NEXT", 300, 400) + Hold("DIK_PRIOR", 440, 505) + KeyPresses(presses);
  const std::string name = "winch_" + std::to_string(width) + (takesTheHook ? "_hooked" : "_untaken");
  const std::vector<fs::path> taken = RunWithShots(box, keys, shots.back() + 40, name);
  std::vector<fs::path> kept;
  for (size_t i = 0; i < taken.size(); ++i) kept.push_back(KeptCopy(taken[i], box, name + std::to_string(i)));
  return kept;
}

// A pixel of the hostage's clothes or skin: clearly coloured, not the
// grass's green (the sky, the haze of the rotor's dust and the rope are
// grey).
bool HostageColoured(const stbi_uc* p) {
  const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
  const bool green = p[1] > p[0] + 10 && p[1] > p[2] + 10;
  return hi - lo > 30 && !green;
}

// The share of the rows of a rectangle of the layout that hold a pixel
// clearly darker than the row's middle brightness: a thin line across the
// rows, the rope, where the haze behind it is even.
double RowsCrossedByALine(const Picture& p, int x0, int y0, int x1, int y1) {
  int rows = 0, crossed = 0;
  for (int y = y0 * p.h / 768; y < y1 * p.h / 768; ++y, ++rows) {
    std::vector<int> light;
    for (int x = x0 * p.w / 1024; x < x1 * p.w / 1024; ++x) {
      const stbi_uc* q = p.At(x, y);
      light.push_back((q[0] + q[1] + q[2]) / 3);
    }
    std::vector<int> sorted = light;
    std::sort(sorted.begin(), sorted.end());
    crossed += sorted.front() < sorted[sorted.size() / 2] - 12 ? 1 : 0;
  }
  return rows ? static_cast<double>(crossed) / rows : 0.0;
}

// The hostage under the hovering helicopter, in a window of the given
// mode, shot as the hook comes down (the rope's line below the helicopter,
// the hostage still on the ground), as the hook reaches it (in reach: the
// script takes it), and once the rope is wound in part of the way: hooked,
// the hostage hangs from the rope's end in the air under the helicopter
// and its place on the ground is empty; a hostage that never takes the
// hook still stands there, the empty hook above it. (On the 1024 x 768
// layout the helicopter's skids end at about y 335, the ground's horizon
// lies at about 445, and the rope runs down at about x 510.)
void ExpectTheHookedHostageHangsOnTheRope(int width, int height) {
  const std::vector<int> frames = {330, 420, 490};
  const std::vector<fs::path> hookedShots = WinchFlight(width, height, true, frames);
  const std::vector<fs::path> untakenShots = WinchFlight(width, height, false, frames);
  ASSERT_EQ(hookedShots.size(), frames.size());
  ASSERT_EQ(untakenShots.size(), frames.size());
  std::vector<std::unique_ptr<Picture>> hooked, untaken;
  for (size_t i = 0; i < frames.size(); ++i) {
    hooked.push_back(std::make_unique<Picture>(hookedShots[i]));
    untaken.push_back(std::make_unique<Picture>(untakenShots[i]));
    fs::remove(hookedShots[i]);
    fs::remove(untakenShots[i]);
    for (const Picture* p : {hooked.back().get(), untaken.back().get()}) {
      ASSERT_NE(p->pixels, nullptr);
      ASSERT_EQ(p->w, width) << "the mission's video mode";
      ASSERT_EQ(p->h, height);
    }
  }
  auto inTheAir = [](const Picture& p) { return picture::Share(p, 480, 345, 540, 400, HostageColoured); };
  auto onTheGround = [](const Picture& p) { return picture::Share(p, 480, 410, 540, 450, HostageColoured); };
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(frames[i]));
    for (const Picture* p : {hooked[i].get(), untaken[i].get()}) {
      // The rope's line crosses the band under the skids (most of its
      // rows: where it passes the pale hill behind it, it is faint);
      // beside it the haze is even.
      EXPECT_GT(RowsCrossedByALine(*p, 470, 340, 550, 362), 0.65) << "the rope";
      EXPECT_LT(RowsCrossedByALine(*p, 560, 340, 640, 362), 0.2) << "beside the rope";
    }
    // Taken by the hook, the hostage leaves the ground with it once the
    // rope is wound in; until then it stands at the hook.
    const Picture& h = *hooked[i];
    if (i + 1 == frames.size()) {
      EXPECT_GT(inTheAir(h), 0.03) << "hooked, in the air";
      EXPECT_LT(onTheGround(h), 0.005) << "hooked, on the ground";
    } else {
      EXPECT_LT(inTheAir(h), 0.005) << "hooked, in the air";
      EXPECT_GT(onTheGround(h), 0.05) << "hooked, on the ground";
    }
    // Left alone it stays where it stands.
    EXPECT_LT(inTheAir(*untaken[i]), 0.005) << "untaken, in the air";
    EXPECT_GT(onTheGround(*untaken[i]), 0.05) << "untaken, on the ground";
  }
}

}  // namespace

TEST(ProofShots, AHookedHostageHangsOnTheRopeAt800x600) { ExpectTheHookedHostageHangsOnTheRope(800, 600); }

TEST(ProofShots, AHookedHostageHangsOnTheRopeAt1024x768) { ExpectTheHookedHostageHangsOnTheRope(1024, 768); }
