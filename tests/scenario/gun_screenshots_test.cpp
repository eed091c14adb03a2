// Whole-program runs in a real window on the virtual display, drawn by the
// OpenGL renderer at the game's default 800 x 600: the gun shows where its
// bullets go. By day (the first demo mission, at the tank) and by night
// (the night mission, at the truck) the helicopter flies the same way
// twice, once with the gun held and once without; the pictures of the
// flight with the gun show the glow of its muzzle flash and of the
// tracer's streaks running from the helicopter to where the bullets
// strike, where the pictures without it show the scene alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "picture.h"
#include "replay.h"
#include "run_game.h"
#include "window_run.h"

namespace fs = std::filesystem;
using picture::Picture;

namespace {

// Runs the replay in a window with shot mode on (F10 takes a picture) and
// gives back copies of the pictures, oldest first, outside the sandbox.
// With PROOF_SHOTS_DIR set they are also kept there, to be looked at.
std::vector<fs::path> Shots(GameSandbox& box, const std::string& keys, int frames, const std::string& name) {
  static const TempDir kept("velmora-gun-shots");
  const char* display = std::getenv("DISPLAY");
  EXPECT_NE(display, nullptr) << "run under xvfb-run";
  if (!display) return {};
  std::ofstream(box.Root() / "keys.txt") << keys;
  GameRun run = RunInWindow(box, frames, box.Root() / "keys.txt");
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  std::vector<fs::path> copies;
  const std::vector<fs::path> shots = picture::Shots(box.ImagesFolder());
  for (size_t i = 0; i < shots.size(); ++i) {
    const std::string file = name + "_" + std::to_string(i) + ".bmp";
    if (const char* keep = std::getenv("PROOF_SHOTS_DIR")) {
      fs::create_directories(keep);
      fs::copy_file(shots[i], fs::path(keep) / file, fs::copy_options::overwrite_existing);
    }
    copies.push_back(kept.path / (box.Root().filename().string() + "_" + file));
    fs::copy_file(shots[i], copies.back(), fs::copy_options::overwrite_existing);
  }
  return copies;
}

struct Flight {
  const char* name;
  // The mission file played in the first mission's place.
  const char* mission;
  // The flight's keys after the way into the mission, the gun aside.
  std::string keys;
  // When the gun is held.
  int fireFrom, fireTo;
  // The frames pictured, while the gun is held.
  std::vector<int> shots;
};

std::vector<std::unique_ptr<Picture>> Fly(const Flight& f, bool fire) {
  GameSandbox box;
  if (std::string(f.mission) != "demo_start.xml")
    box.UseInstallWith(
        {{"campaign/demo_start.xml", box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign" / f.mission)}});
  std::vector<std::pair<int, std::string>> presses;
  for (int frame : f.shots) presses.push_back({frame, "DIK_F10"});
  std::string keys = kIntoTheMission + f.keys + KeyPresses(presses);
  if (fire) keys += Hold("DIK_SPACE", f.fireFrom, f.fireTo);
  const std::vector<fs::path> files =
      Shots(box, keys, f.shots.back() + 30, std::string(f.name) + (fire ? "_fire" : "_still"));
  std::vector<std::unique_ptr<Picture>> pictures;
  for (const fs::path& file : files) {
    pictures.push_back(std::make_unique<Picture>(file));
    fs::remove(file);
  }
  return pictures;
}

// A pixel of the gun's glow: the muzzle flash and the tracer's streaks
// are a warm yellow-orange that neither the sky, the grass, the tank's
// olive nor the target frame's red shows.
bool Glowing(const stbi_uc* p) { return p[0] > 200 && p[0] - p[2] > 60 && p[1] > 110; }

// The pixels of the scene (above the HUD's bottom row) that glow in the
// picture with the gun and not in the same picture without it, and how
// far across the picture they reach.
struct Glow {
  long pixels = 0;
  int left = 1 << 30, right = -1;
  int Width() const { return right >= left ? right - left + 1 : 0; }
};
Glow NewGlow(const Picture& fire, const Picture& still) {
  Glow g;
  fire.Each(0, 0, 1024, 576, [&](int x, int y, const stbi_uc* p) {
    if (!Glowing(p) || Glowing(still.At(x, y))) return;
    ++g.pixels;
    g.left = std::min(g.left, x);
    g.right = std::max(g.right, x);
  });
  return g;
}

// Each flight pictured with and without the gun: while the gun is held the
// flash at its muzzle and the streaks of its tracer glow in every picture
// where nothing glows without it, and in one of them at least the tracer
// runs a long way across the picture, from the muzzle to where the bullets
// strike, not only a flash at the muzzle.
void ExpectTheGunGlows(const Flight& f) {
  const auto fire = Fly(f, true);
  const auto still = Fly(f, false);
  ASSERT_EQ(fire.size(), f.shots.size());
  ASSERT_EQ(still.size(), f.shots.size());
  int widest = 0;
  for (size_t i = 0; i < f.shots.size(); ++i) {
    ASSERT_NE(fire[i]->pixels, nullptr);
    ASSERT_NE(still[i]->pixels, nullptr);
    ASSERT_EQ(fire[i]->w, 800) << "the game's default video mode";
    ASSERT_EQ(fire[i]->h, 600);
    const Glow glow = NewGlow(*fire[i], *still[i]);
    EXPECT_GE(glow.pixels, 50) << "frame " << f.shots[i] << ": the gun's flash and tracer";
    widest = std::max(widest, glow.Width());
  }
  EXPECT_GE(widest, 100) << "pixels of 800 the tracer spans";
}

}  // namespace

TEST(GunShots, ByDayAtTheTank) {
  ExpectTheGunGlows({"day", "demo_start.xml", Hold("DIK_RIGHT", 300, 350), 300, 420, {335, 365, 400}});
}

TEST(GunShots, ByNightAtTheTruck) {
  ExpectTheGunGlows({"night", "demo_follow.xml", Hold("DIK_LEFT", 300, 560), 300, 560, {420, 470, 520}});
}
