// Replays in a real window on the virtual display, drawn by the OpenGL
// renderer: shot mode's F10 takes a picture of the main menu, the
// briefing, the flight and the result page of the first demo mission, and
// of every demo mission's start and its flight along the strip; each
// picture is checked by its regions (what a player would see there), not
// by its bytes.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "picture.h"
#include "replay.h"
#include "run_game.h"
#include "window_run.h"

namespace fs = std::filesystem;

namespace {

using picture::Describe;
using picture::Distance;
using picture::Picture;
using picture::Stats;

// The mean difference of the pixels' brightness between two pictures of
// the same size, over a rectangle of the 1024 x 768 layout.
double MeanDifference(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  if (a.w != b.w || a.h != b.h) return 0.0;
  const int ax = x0 * a.w / 1024, bx = x1 * a.w / 1024, ay = y0 * a.h / 768, by = y1 * a.h / 768;
  double sum = 0;
  long n = 0;
  for (int y = ay; y < by; ++y)
    for (int x = ax; x < bx; ++x, ++n) {
      const stbi_uc* p = a.pixels.get() + (static_cast<long>(y) * a.w + x) * 3;
      const stbi_uc* q = b.pixels.get() + (static_cast<long>(y) * b.w + x) * 3;
      sum += std::fabs((p[0] + p[1] + p[2]) / 3.0 - (q[0] + q[1] + q[2]) / 3.0);
    }
  return n ? sum / n : 0.0;
}

}  // namespace

// The frames of the pictures. The briefing is accepted on frame 300 and
// the mission runs from a few frames later; with its time cut to five
// seconds it ends near frame 610, and the result page shows soon after.
constexpr int kMenuShot = 40, kBriefingShot = 290, kAccept = 300, kFlightShot = 400, kResultShot = 720;

TEST(Screenshots, TheMenuBriefingFlightAndResultAreDrawnInTheWindow) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  GameSandbox box;
  // The first demo mission with a time limit of a few seconds, so that the
  // result page follows soon after the flight.
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  const std::regex limit("<mission>[0-9]+:[0-9]+:[0-9]+</mission>");
  ASSERT_TRUE(std::regex_search(mission, limit));
  mission = std::regex_replace(mission, limit, "<mission>00:00:05</mission>");
  box.UseInstallWith({{"campaign/demo_start.xml", mission}});

  // Start, the name page's Next, the country: the briefing; its Accept: the
  // mission; climb until the time runs out.
  const std::string keys =
      KeyPresses({{60, "DIK_RETURN"}, {120, "DIK_RETURN"}, {180, "DIK_RETURN"}, {kAccept, "DIK_RETURN"}}) +
      Hold("DIK_UP", kAccept + 30, kAccept + 90) +
      KeyPresses(
          {{kMenuShot, "DIK_F10"}, {kBriefingShot, "DIK_F10"}, {kFlightShot, "DIK_F10"}, {kResultShot, "DIK_F10"}});
  std::ofstream(box.Root() / "keys.txt") << keys;
  const fs::path state = box.Root() / "state.txt";
  GameRun run = RunInWindow(box, kResultShot + 80, box.Root() / "keys.txt", state);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_NE(box.ReadFile(box.DataFolder() / "vision.log").find("Renderer: OpenGL"), std::string::npos);
  // The replay went where the pictures say: into the mission, out of it by
  // the time limit (result 2), to the result page.
  const std::vector<StateLine> lines = ReadStateLines(box.ReadFile(state));
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(FindLine(lines, "start") && end) << box.ReadFile(state);
  EXPECT_EQ(end->Number("result"), 2.0);

  // Shot names sort by the time they were taken.
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots"))
    if (e.path().extension() == ".bmp") shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 4u);
  const Picture menu(shots[0]), briefing(shots[1]), flight(shots[2]), result(shots[3]);
  for (const Picture* p : {&menu, &briefing, &flight, &result}) {
    ASSERT_NE(p->pixels, nullptr);
    // Not the cleared frame of a window the renderer never drew into.
    EXPECT_GT(p->Region(0, 0, 1024, 768).spread, 8.0);
  }

  {
    SCOPED_TRACE("main menu");
    // The column of buttons (392..632, 280..604) stands out from the
    // background either side of it, and the buttons carry their captions.
    const Stats buttons = menu.Region(400, 285, 624, 600);
    const Stats left = menu.Region(40, 285, 300, 600), right = menu.Region(724, 285, 984, 600);
    EXPECT_GT(Distance(buttons, left), 25.0) << Describe("buttons", buttons) << "; " << Describe("left", left);
    EXPECT_GT(Distance(buttons, right), 25.0) << Describe("buttons", buttons) << "; " << Describe("right", right);
    EXPECT_GT(menu.Region(400, 285, 624, 320).spread, 8.0);
  }
  {
    SCOPED_TRACE("briefing");
    // The panel's frame (112..912 from y 60) against the dark outside, the
    // country's name in its title row, the Back button (232..472,
    // 640..684) against the panel beside it.
    const Stats frame = briefing.Region(114, 62, 910, 76), outside = briefing.Region(10, 150, 100, 610);
    EXPECT_GT(Distance(frame, outside), 60.0) << Describe("frame", frame) << "; " << Describe("outside", outside);
    EXPECT_GT(briefing.Region(162, 90, 862, 120).spread, 8.0);
    const Stats back = briefing.Region(240, 646, 464, 678), beside = briefing.Region(130, 646, 226, 678);
    EXPECT_GT(Distance(back, beside), 20.0) << Describe("back", back) << "; " << Describe("beside", beside);
    // Accept (552..792) likewise, against the panel to its right: nothing
    // of the mission's picture lies over it.
    const Stats accept = briefing.Region(560, 646, 784, 678), right = briefing.Region(800, 646, 896, 678);
    EXPECT_GT(Distance(accept, right), 20.0) << Describe("accept", accept) << "; " << Describe("right", right);
    EXPECT_GT(briefing.Region(560, 646, 784, 678).spread, 8.0) << "Accept's caption";
    // The mission's picture inside the page's picture frame (162..862 x
    // 140..620), the panel around it: its scene on the left (mostly green
    // land), its name across the top and what it asks in a column on the
    // right. The texts show as the grain of letters on a plain ground,
    // which neither the cleared frame nor a blank box has.
    const Stats scene = briefing.Region(190, 240, 440, 530);
    EXPECT_GT(scene.green, 0.5) << Describe("scene", scene);
    EXPECT_LT(briefing.Region(130, 560, 160, 620).green, 0.1);
    const Stats name = briefing.Region(186, 170, 420, 214), tasks = briefing.Region(462, 290, 842, 390);
    const Stats plain = briefing.Region(620, 168, 842, 225);
    for (const Stats* text : {&name, &tasks}) {
      EXPECT_GT(text->spread, plain.spread + 15.0) << Describe("text", *text) << "; " << Describe("plain", plain);
      EXPECT_GT(Distance(*text, Stats{}), 20.0) << Describe("text", *text) << " against the cleared frame";
    }
  }
  {
    SCOPED_TRACE("flight");
    EXPECT_LT(flight.w, 1024) << "the mission's own video mode";
    // Sky above, below the HUD's top row: the dull teal grey of the
    // morning sky's picture or the grey of the cloud layer drifting across
    // it, never a warm colour, far from the cleared frame's black.
    const Stats sky = flight.Region(0, 80, 1024, 160);
    EXPECT_GE(sky.b, sky.r) << Describe("sky", sky);
    EXPECT_GT(sky.Brightness(), 60.0) << Describe("sky", sky);
    // The terrain across the middle: grass, with the grain of its textures,
    // the shading of the hills and the objects on it.
    const Stats ground = flight.Region(0, 384, 1024, 496);
    EXPECT_GT(Distance(sky, ground), 30.0) << Describe("sky", sky) << "; " << Describe("ground", ground);
    EXPECT_GT(ground.spread, 20.0) << Describe("ground", ground);
    EXPECT_GT(ground.green, 0.2) << Describe("ground", ground);
    // Below it, down to the HUD left of the radar, the ground goes on (the
    // camera starts behind the terrain's near edge): no sky there.
    const Stats below = flight.Region(20, 560, 350, 640);
    EXPECT_GT(Distance(sky, below), 60.0) << Describe("sky", sky) << "; " << Describe("below", below);
    EXPECT_GT(below.green, 0.2) << Describe("below", below);
    // The HUD: the green gauges at the bottom right, the radar's box at the
    // bottom centre (its frame, lines and blips) with a grain the ground
    // beside it lacks, the labels of the top row.
    const Stats gauges = flight.Region(750, 650, 1004, 720);
    EXPECT_GT(gauges.green, 0.3) << Describe("gauges", gauges);
    const Stats radar = flight.Region(368, 650, 654, 756), left = flight.Region(200, 650, 350, 756);
    EXPECT_GT(radar.spread, left.spread + 15.0) << Describe("radar", radar) << "; " << Describe("left", left);
    EXPECT_GT(flight.Region(0, 8, 640, 40).spread, 8.0);
    // The HUD's icons (the flight's 800 x 600 mode, given here on the 1024 x
    // 768 layout): the three lives at the bottom left over the ground, the
    // weapon and crew icons at the top left under the sky. Each row has the
    // grain of its drawings where the scenery beside it, a blank box and
    // the cleared frame have none, and the two rows look unlike each other.
    const Stats lives = flight.Region(10, 650, 113, 681), groundBelow = flight.Region(10, 712, 113, 755);
    const Stats weapons = flight.Region(5, 51, 108, 82), skyBeside = flight.Region(128, 51, 256, 82);
    EXPECT_GT(lives.spread, groundBelow.spread + 10.0)
        << Describe("lives", lives) << "; " << Describe("ground", groundBelow);
    EXPECT_GT(weapons.spread, skyBeside.spread + 10.0)
        << Describe("weapons", weapons) << "; " << Describe("sky", skyBeside);
    for (const Stats* icons : {&lives, &weapons})
      EXPECT_GT(Distance(*icons, Stats{}), 40.0) << Describe("icons", *icons) << " against the cleared frame";
    EXPECT_GT(Distance(lives, weapons), 20.0) << Describe("lives", lives) << "; " << Describe("weapons", weapons);
  }
  {
    SCOPED_TRACE("result");
    // The result page: its title glow (256..768, 120..260) with the
    // result's text over the background, and its Retry button (272..492,
    // 600..644) against the gap to the next.
    const Stats title = result.Region(262, 126, 762, 254), beside = result.Region(20, 126, 240, 254);
    EXPECT_GT(Distance(title, beside), 20.0) << Describe("title", title) << "; " << Describe("beside", beside);
    EXPECT_GT(result.Region(212, 150, 812, 230).spread, 10.0);
    const Stats retry = result.Region(278, 604, 486, 640), gap = result.Region(496, 604, 528, 640);
    EXPECT_GT(Distance(retry, gap), 35.0) << Describe("retry", retry) << "; " << Describe("gap", gap);
  }
}

namespace {

// Replay lines that put the pointer at a point of the 1024 x 768 menu: into
// the bottom-left corner first, then up and across.
std::string PointerTo(int frame, double x, double y) {
  constexpr double kSensitivity = 1.5;
  std::ostringstream s;
  s << frame << " mouse x -100000\n" << frame + 2 << " mouse y 100000\n" << frame + 4 << " mouse x -100000\n";
  s << frame + 6 << " mouse x " << std::lround(x / kSensitivity) << "\n";
  s << frame + 6 << " mouse y " << std::lround((y - 768) / kSensitivity) << "\n";
  return s.str();
}

// The share of a rectangle's pixels in the cross-hair's yellow.
double Yellow(const Picture& p, int x0, int y0, int x1, int y1, double* cx = nullptr, double* cy = nullptr) {
  long n = 0, hits = 0;
  double sx = 0, sy = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) {
      const stbi_uc* q = p.pixels.get() + (static_cast<long>(y) * p.w + x) * 3;
      if (q[0] > 150 && q[1] > 120 && q[2] < q[1] - 50) {
        ++hits;
        sx += x;
        sy += y;
      }
    }
  if (cx && hits) *cx = sx / hits;
  if (cy && hits) *cy = sy / hits;
  return n ? static_cast<double>(hits) / n : 0;
}

// A 24-bit picture file of one colour.
std::string SolidBmp(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const int row = (w * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * h);
  std::string file(size, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  file[0] = 'B', file[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  file[26] = 1;
  file[28] = 24;
  put32(34, static_cast<std::uint32_t>(row * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t at = 54 + static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) * 3;
      file[at] = static_cast<char>(b), file[at + 1] = static_cast<char>(g), file[at + 2] = static_cast<char>(r);
    }
  return file;
}

// The share of pixels in a rectangle of the 1024 x 768 layout that are
// plainly magenta (red and blue well above green), whatever the tint.
double MagentaShare(const Picture& p, int x0, int y0, int x1, int y1) {
  return picture::Share(p, x0, y0, x1, y1, [](const stbi_uc* px) { return px[0] > px[1] + 60 && px[2] > px[1] + 40; });
}

}  // namespace

// The menu in a window after hundreds of page switches still shows its
// pointer over the pages; the mission map's cross-hair shows its one-pixel
// lines and its dot where they cross.
TEST(Screenshots, ThePointerOutlastsManyPageSwitchesAndTheCrossHairMeetsItsLines) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  GameSandbox box;
  // The pointer over the main menu's plain background, a first picture.
  constexpr double kPointX = 200, kPointY = 640;
  std::ostringstream keys;
  keys << PointerTo(60, kPointX, kPointY) << KeyPresses({{80, "DIK_F10"}});
  // The main menu's Options (512, 414) and the control page's Back (262,
  // 712), clicked in turn: two page switches a round, and the two pages
  // took some 380 draw orders a round, so that orders counted on from
  // switch to switch passed the pointer's in about 260 rounds.
  constexpr int kRounds = 300, kFirst = 110, kRoundFrames = 6;
  keys << PointerTo(kFirst - 10, 512, 414);
  for (int r = 0; r < kRounds; ++r) {
    const int f = kFirst + r * kRoundFrames;
    keys << f << " mouse button 0 1\n" << f + 1 << " mouse button 0 0\n";
    keys << f + 2 << " mouse x " << std::lround(-250 / 1.5) << "\n"
         << f + 2 << " mouse y " << std::lround(298 / 1.5) << "\n";
    keys << f + 3 << " mouse button 0 1\n" << f + 4 << " mouse button 0 0\n";
    keys << f + 5 << " mouse x " << std::lround(250 / 1.5) << "\n"
         << f + 5 << " mouse y " << std::lround(-298 / 1.5) << "\n";
  }
  const int afterRounds = kFirst + kRounds * kRoundFrames + 20;
  keys << PointerTo(afterRounds, kPointX, kPointY) << KeyPresses({{afterRounds + 20, "DIK_F10"}});
  // Start, the name page's Next (the proposed name): the map; the
  // cross-hair at (400, 300).
  const int start = afterRounds + 40;
  keys << PointerTo(start, 512, 302) << start + 8 << " mouse button 0 1\n" << start + 9 << " mouse button 0 0\n";
  keys << PointerTo(start + 30, 672, 662) << start + 38 << " mouse button 0 1\n" << start + 39 << " mouse button 0 0\n";
  keys << PointerTo(start + 70, 400, 300) << KeyPresses({{start + 110, "DIK_F10"}});
  // Then over Demoland (its shape fills 400..592 x 300..460): its info
  // picture shows above it, at 432..560 x 240..300.
  keys << PointerTo(start + 120, 540, 400) << KeyPresses({{start + 150, "DIK_F10"}});
  std::ofstream(box.Root() / "keys.txt") << keys.str();
  GameRun run = RunInWindow(box, start + 170, box.Root() / "keys.txt");
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots"))
    if (e.path().extension() == ".bmp") shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 4u);
  const Picture first(shots[0]), later(shots[1]), map(shots[2]), country(shots[3]);
  for (const Picture* p : {&first, &later, &map, &country}) {
    ASSERT_NE(p->pixels, nullptr);
    ASSERT_EQ(p->w, 1024);
    ASSERT_EQ(p->h, 768);
  }
  {
    SCOPED_TRACE("pointer");
    // The pointer's picture at its point stands out from the background
    // beside it, in the first picture and as much after the switches.
    const int px = static_cast<int>(kPointX), py = static_cast<int>(kPointY);
    const Stats at = first.Region(px, py, px + 16, py + 16), beside = first.Region(px + 40, py, px + 56, py + 16);
    EXPECT_GT(Distance(at, beside), 20.0) << Describe("at", at) << "; " << Describe("beside", beside);
    const Stats atLater = later.Region(px, py, px + 16, py + 16);
    EXPECT_LT(Distance(atLater, at), 10.0) << Describe("later", atLater) << "; " << Describe("first", at);
  }
  {
    SCOPED_TRACE("cross-hair");
    // Its lines: one row and one column through the point, drawn along the
    // map away from the ring.
    int lineRows = 0, lineColumns = 0;
    for (int y = 290; y < 310; ++y) lineRows += Yellow(map, 60, y, 340, y + 1) > 0.8;
    for (int x = 390; x < 410; ++x) lineColumns += Yellow(map, x, 100, x + 1, 240) > 0.8;
    EXPECT_EQ(lineRows, 1);
    EXPECT_EQ(lineColumns, 1);
    // The dot sits where the lines cross.
    double cx = 0, cy = 0;
    EXPECT_GT(Yellow(map, 380, 280, 420, 320, &cx, &cy), 0.05);
    EXPECT_NEAR(cx, 400, 2.0);
    EXPECT_NEAR(cy, 300, 2.0);
  }
  {
    SCOPED_TRACE("country under the pointer");
    // The info picture carries the country's name: the grain of its letters
    // on the plate, where the map without the pointer over the country, and
    // the cleared frame, show none. Left of the cross-hair's line at x 540.
    const Stats info = country.Region(440, 250, 530, 292), before = map.Region(440, 250, 530, 292);
    EXPECT_GT(info.spread, before.spread + 15.0) << Describe("info", info) << "; " << Describe("before", before);
    EXPECT_GT(Distance(info, before), 20.0) << Describe("info", info) << "; " << Describe("before", before);
    EXPECT_GT(Distance(info, Stats{}), 20.0) << Describe("info", info) << " against the cleared frame";
  }
}

// The first demo mission with a magenta sky picture, flown with the bloom
// on and with it off: in both the backdrop fills the sky band, and the
// ground is drawn in front of it.
TEST(Screenshots, TheSkyBackdropLiesBehindTheSceneWithAndWithoutTheBloom) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  for (const bool bloom : {true, false}) {
    SCOPED_TRACE(bloom ? "bloom on" : "bloom off");
    GameSandbox box;
    std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
    const std::regex background("<background>[^<]*</background>");
    ASSERT_TRUE(std::regex_search(mission, background));
    mission = std::regex_replace(mission, background, "<background>magenta.bmp</background>");
    box.UseInstallWith(
        {{"campaign/demo_start.xml", mission}, {"gfx/terrain/sky/magenta.bmp", SolidBmp(64, 64, 255, 0, 255)}});
    fs::create_directories(box.DataFolder());
    std::ofstream(box.DataFolder() / "options.dat")
        << "<Configuration>\n    <GraphicUseBloom>" << (bloom ? "true" : "false")
        << "</GraphicUseBloom>\n</Configuration>\n";
    // Into the mission, a climb out of the dust of the platform, a picture.
    const std::string keys = kIntoTheMission + Hold("DIK_UP", 270, 330) + KeyPresses({{kFlightShot, "DIK_F10"}});
    std::ofstream(box.Root() / "keys.txt") << keys;
    const fs::path state = box.Root() / "state.txt";
    GameRun run = RunInWindow(box, kFlightShot + 200, box.Root() / "keys.txt", state);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    ASSERT_TRUE(FindLine(ReadStateLines(box.ReadFile(state)), "start")) << box.ReadFile(state);
    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots"))
      if (e.path().extension() == ".bmp") shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    const Picture flight(shots[0]);
    ASSERT_NE(flight.pixels, nullptr);
    const Stats sky = flight.Region(0, 80, 1024, 160);
    EXPECT_GT(MagentaShare(flight, 0, 80, 1024, 160), 0.5) << Describe("sky", sky);
    const Stats ground = flight.Region(0, 384, 1024, 496);
    EXPECT_LT(MagentaShare(flight, 0, 384, 1024, 496), 0.05) << Describe("ground", ground);
    EXPECT_GT(ground.green, 0.2) << Describe("ground", ground);
  }
}

namespace {

// How each demo mission is entered from the menu, the frame by which it
// runs, and which way its helicopter flies along the strip (to the right,
// towards smaller y, unless a border stops it there at once).
struct MissionEntry {
  const char* mission;
  const char* key;
  int lives;
  std::vector<menu_run::Campaign::Entry> campaign;  // none: a new campaign
  double countryX, countryY;
  int running;
  // Frames of flight between the two pictures.
  int flight = 600;
};

const MissionEntry kMissionEntries[] = {
    {"demo_start.xml", "DIK_RIGHT", 3, {}, 0, 0, 300},
    {"demo_follow.xml",
     "DIK_RIGHT",
     2,
     {{"demo_start.xml", "Demoland", true, true}, {"demo_follow.xml", "Demoland", true, false}},
     512,
     384,
     520,
     // Six seconds: the night mission's fire wears the helicopter down fast,
     // and one sent home leaves the camera behind.
     360},
    {"fjord_rescue.xml",
     "DIK_LEFT",
     3,
     {{"demo_start.xml", "Demoland", true, true},
      {"demo_follow.xml", "Demoland", true, true},
      {"fjord_rescue.xml", "Nordmark", true, false}},
     736,
     220,
     400},
    {"fjord_escort.xml",
     "DIK_RIGHT",
     3,
     {{"demo_start.xml", "Demoland", true, true},
      {"demo_follow.xml", "Demoland", true, true},
      {"fjord_rescue.xml", "Nordmark", true, true},
      {"fjord_escort.xml", "Nordmark", true, false}},
     736,
     220,
     400},
};

}  // namespace

// Each mission's start and the same mission after some seconds of flight
// along the strip: the camera follows the helicopter along the strip, so the
// helicopter is still on the screen (the state file's camera y stays near
// its y) while the scenery below has moved on. A camera pinned to the
// strip's middle would leave the ground as it was and lose the helicopter.
TEST(Screenshots, EveryMissionsCameraFollowsTheHelicopterAlongTheStrip) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  for (const MissionEntry& entry : kMissionEntries) {
    SCOPED_TRACE(entry.mission);
    GameSandbox box;
    menu_run::Replay replay;
    if (entry.campaign.empty()) {
      replay.Keys(60, 60, {"DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
    } else {
      menu_run::PutSavegame(box, menu_run::CampaignFile("ACE", entry.lives, 1000, entry.campaign));
      replay.Click(120, menu_run::kMainMenuX, menu_run::kLoadY).Key(180, "DIK_RETURN");
      replay.Click(240, entry.countryX, entry.countryY).Key(300, "DIK_RETURN");
    }
    const int startShot = entry.running, flightShot = entry.running + 10 + entry.flight;
    replay.Key(startShot, "DIK_F10").Key(flightShot, "DIK_F10");
    replay.Line(Hold(entry.key, startShot + 10, flightShot + 1));
    // A pause page right after the second picture writes the state line
    // of that moment.
    replay.Key(flightShot + 2, "DIK_ESCAPE");
    const fs::path state = box.Root() / "state.txt";
    GameRun run = RunInWindow(box, flightShot + 60, replay.Write(box), state, 1200);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::vector<StateLine> lines = ReadStateLines(box.ReadFile(state));
    const StateLine* start = FindLine(lines, "start");
    const StateLine* flown = FindLine(lines, "open:menu");
    ASSERT_TRUE(start && flown) << box.ReadFile(state);
    EXPECT_EQ(start->values.at("mission"), entry.mission);
    // The helicopter flew along the strip (right is towards smaller y) and
    // the camera went with it: it left the start's camera position far
    // behind and stays close to the helicopter, well inside half the
    // screen's width at the helicopter's distance.
    const double way = std::string(entry.key) == "DIK_RIGHT" ? -1.0 : 1.0;
    EXPECT_EQ(start->Number("cameraY"), start->Number("y"));
    EXPECT_GT(way * (flown->Number("y") - start->Number("y")), 1000.0) << box.ReadFile(state);
    EXPECT_GT(way * (flown->Number("cameraY") - start->Number("cameraY")), 2000.0) << box.ReadFile(state);
    EXPECT_LT(std::fabs(flown->Number("cameraY") - flown->Number("y")), 2000.0) << box.ReadFile(state);

    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots"))
      if (e.path().extension() == ".bmp") shots.push_back(e.path());
    std::sort(shots.begin(), shots.end());
    ASSERT_EQ(shots.size(), 2u);
    const Picture before(shots[0]), after(shots[1]);
    ASSERT_TRUE(before.pixels && after.pixels);
    for (const Picture* p : {&before, &after}) {
      // Not the cleared frame: the view's lower part carries the grain of
      // the ground's textures and the objects on it (snow may be as bright
      // as the sky above it), and the HUD is drawn over it all. It reaches
      // up to the horizon: from high up at night the ground below is evenly
      // dark, and the horizon band with the lit fog over it is what shows.
      const Stats ground = p->Region(0, 300, 1024, 600);
      EXPECT_GT(p->Region(0, 0, 1024, 768).spread, 8.0);
      EXPECT_GT(ground.spread, 8.0) << Describe("ground", ground);
    }
    // The scenery moved under the camera: the ground differs across the
    // whole width, on the left and on the right of the screen alike. As
    // above it is taken from the horizon down: at night the ground below it
    // is evenly dark under its fog, wherever the camera stands.
    EXPECT_GT(MeanDifference(before, after, 0, 300, 512, 600), 4.0);
    EXPECT_GT(MeanDifference(before, after, 512, 300, 1024, 600), 4.0);
  }
}

namespace {

// The share of a rectangle's pixels (1024 x 768 layout) in the dull orange
// of a fire's glow (red over green over blue), which neither the pages'
// blues and greys nor an intact helicopter have.
double FireShare(const Picture& p, int x0, int y0, int x1, int y1) {
  return picture::Share(p, x0, y0, x1, y1, [](const stbi_uc* px) { return px[0] > px[1] + 25 && px[1] > px[2] + 15; });
}

}  // namespace

// The last life lost in the running game: with a credit left the continue
// page shows the mission's helicopter whole under its countdown, without
// one the game-over page shows it wrecked and burning. Each is reached by
// loading a campaign without lives and letting the first demo mission's
// time run out.
TEST(ScreenshotsOfResults, TheLastLifeLostShowsTheContinuePageOrTheGameOverPage) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  constexpr double kDemolandX = 512, kDemolandY = 384;
  // The briefing is accepted on frame 260 and the mission's three seconds
  // run out near frame 450; the page is up well before the picture and the
  // continue page's ten seconds run until long after it.
  constexpr int kShot = 620;
  // The lost last life costs a credit on the way out of the mission: two
  // leave one to continue with, none leave none.
  for (const int credits : {2, 0}) {
    const bool continues = credits > 0;
    SCOPED_TRACE(continues ? "continue" : "game over");
    GameSandbox box;
    std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
    const std::regex limit("<mission>[0-9]+:[0-9]+:[0-9]+</mission>");
    ASSERT_TRUE(std::regex_search(mission, limit));
    mission = std::regex_replace(mission, limit, "<mission>00:00:03</mission>");
    box.UseInstallWith({{"campaign/demo_start.xml", mission}});
    std::string campaign = menu_run::CampaignFile("ACE", 0, 1500, {{"demo_start.xml", "Demoland", true, false}});
    campaign[36] = static_cast<char>(credits);
    menu_run::PutSavegame(box, campaign);
    menu_run::Replay replay;
    // Load, the load page's Load, the country and the briefing's Accept.
    replay.Click(60, menu_run::kMainMenuX, menu_run::kLoadY).Key(120, "DIK_RETURN");
    replay.Click(180, kDemolandX, kDemolandY).Key(260, "DIK_RETURN");
    replay.Key(kShot, "DIK_F10");
    const fs::path state = box.Root() / "state.txt";
    GameRun run = RunInWindow(box, kShot + 40, replay.Write(box), state);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::vector<StateLine> lines = ReadStateLines(box.ReadFile(state));
    const StateLine* end = FindLine(lines, "end");
    ASSERT_TRUE(FindLine(lines, "start") && end) << box.ReadFile(state);
    EXPECT_EQ(end->Number("result"), 5.0) << "the last life, not one of several";

    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots"))
      if (e.path().extension() == ".bmp") shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    const Picture page(shots[0]);
    ASSERT_NE(page.pixels, nullptr);
    // The title's text over its glow, against the background beside it.
    const Stats title = page.Region(262, 126, 762, 254), beside = page.Region(20, 126, 240, 254);
    EXPECT_GT(Distance(title, beside), 20.0) << Describe("title", title) << "; " << Describe("beside", beside);
    EXPECT_GT(page.Region(212, 150, 812, 230).spread, 10.0);
    // The helicopter's picture in the middle of the page, against the
    // plain background on its left: whole on the continue page, wrecked
    // with a fire on its back on the game-over page.
    const Stats helicopter = continues ? page.Region(352, 460, 672, 590) : page.Region(352, 440, 672, 570);
    const Stats plain = page.Region(20, 440, 300, 590);
    EXPECT_GT(helicopter.spread, plain.spread + 10.0)
        << Describe("helicopter", helicopter) << "; " << Describe("plain", plain);
    const double fire = continues ? FireShare(page, 352, 460, 672, 590) : FireShare(page, 352, 440, 672, 570);
    if (continues)
      EXPECT_LT(fire, 0.001);
    else
      EXPECT_GT(fire, 0.005);
    // The continue page's question, credits and countdown stand between
    // the title and the helicopter, with Retry beside the menu button;
    // the game-over page has only the menu button there.
    const Stats texts = page.Region(212, 260, 812, 460);
    const Stats retry = page.Region(278, 604, 486, 640), menu = page.Region(538, 604, 746, 640);
    if (continues) {
      EXPECT_GT(texts.spread, plain.spread + 10.0) << Describe("texts", texts);
      EXPECT_GT(Distance(retry, plain), 35.0) << Describe("retry", retry) << "; " << Describe("plain", plain);
      EXPECT_GT(Distance(menu, plain), 35.0) << Describe("menu", menu) << "; " << Describe("plain", plain);
    } else {
      EXPECT_LT(Distance(page.Region(272, 604, 380, 640), plain), 5.0) << "no Retry button";
      EXPECT_GT(Distance(page.Region(400, 604, 624, 640), plain), 35.0) << "the menu button";
    }
  }
}

namespace {

// The load page's rows (data/screendesc/menu.txt): eleven bars of 780 x 38
// from (140, 150), 40 apart; the slot number ends 50 in, the mission text
// 760 in, so the bar's last 20 pixels carry no text.
constexpr int kRowX = 140, kRowTop = 150, kRowStep = 40, kRowHeight = 38;

picture::Stats RowBar(const Picture& p, int row) {
  const int y = kRowTop + row * kRowStep;
  return p.Region(kRowX + 765, y + 8, kRowX + 776, y + kRowHeight - 8);
}

// The share of near-white pixels where the chosen row's marker stands,
// before its slot number.
double RowMarker(const Picture& p, int row) {
  const int y = kRowTop + row * kRowStep;
  return picture::Share(p, kRowX + 4, y + 6, kRowX + 24, y + kRowHeight - 6,
                        [](const stbi_uc* px) { return px[0] > 200 && px[1] > 200 && px[2] > 200; });
}

}  // namespace

// The load page marks the chosen savegame on its row: a lit, filled bar
// with a marker, while the other rows are plain. Opened by keys, the first
// row is drawn as chosen; moving up to another row and choosing it moves
// that look there, and Return on "Laden" loads the savegame of the row
// drawn as chosen (the only one whose campaign has Nordmark open, so
// Return on the map and on the briefing starts Nordmark's mission). With
// two savegames and with a full page of eleven.
TEST(Screenshots, TheChosenSavegameIsTheRowDrawnAsChosen) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  struct Case {
    int savegames, chosen;
  };
  for (const Case c : {Case{2, 1}, Case{11, 3}}) {
    SCOPED_TRACE(c.savegames);
    GameSandbox box;
    fs::create_directories(box.DataFolder() / "slots");
    // Names that list in this order: the player's own save first, the
    // autosave below it, as the newcomer had them.
    for (int i = 0; i < c.savegames; ++i) {
      const std::string name = i == 0 ? "ace" : i == 1 ? "autosave" : "c" + std::to_string(10 + i);
      std::vector<menu_run::Campaign::Entry> entries = {{"demo_start.xml", "Demoland", true, false}};
      if (i == c.chosen)
        entries = {{"demo_start.xml", "Demoland", true, true},
                   {"demo_follow.xml", "Demoland", true, true},
                   {"fjord_rescue.xml", "Nordmark", true, false}};
      std::ofstream(box.DataFolder() / "slots" / (name + ".savegame"), std::ios::binary)
          << menu_run::CampaignFile("ACE", 3, 100, entries);
    }
    menu_run::Replay replay;
    // Load on the main menu; a picture of the page as it opens.
    replay.Keys(60, 30, {"DIK_DOWN", "DIK_RETURN", "DIK_F10"});
    // Up from "Laden" reaches the lowest row, and on up to the chosen one;
    // Return chooses it (the focus goes back to "Laden"); a picture.
    int frame = 150;
    for (int row = c.savegames - 1; row >= c.chosen; --row, frame += 30) replay.Key(frame, "DIK_UP");
    replay.Keys(frame, 30, {"DIK_RETURN", "DIK_F10", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
    GameRun run = RunInWindow(box, frame + 30 * 5 + 200, replay.Write(box), {}, 1200);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    EXPECT_NE(log.find("Mission \"fjord_rescue.xml\" started"), std::string::npos) << log;

    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots"))
      if (e.path().extension() == ".bmp") shots.push_back(e.path());
    std::sort(shots.begin(), shots.end());
    ASSERT_EQ(shots.size(), 2u);
    const Picture opened(shots[0]), moved(shots[1]);
    for (const auto& [p, chosen] : {std::pair{&opened, 0}, std::pair{&moved, c.chosen}}) {
      SCOPED_TRACE(chosen);
      ASSERT_NE(p->pixels, nullptr);
      const Stats lit = RowBar(*p, chosen);
      EXPECT_GT(RowMarker(*p, chosen), 0.1);
      for (int row = 0; row < c.savegames; ++row) {
        if (row == chosen) continue;
        SCOPED_TRACE(row);
        const Stats plain = RowBar(*p, row);
        EXPECT_GT(lit.Brightness(), plain.Brightness() + 40)
            << Describe("chosen", lit) << "; " << Describe("plain", plain);
        EXPECT_LT(RowMarker(*p, row), 0.02);
      }
    }
  }
}
