#include "platform/base/load_phases.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "platform/base/load_phases_testing.h"
#include "tests/support/temp_dir.h"

using load_phases::Phase;
using load_phases::Timer;

namespace {

// A clock the test moves by hand, in whole milliseconds.
std::chrono::steady_clock::time_point g_clock;
std::chrono::steady_clock::time_point ManualNow() { return g_clock; }
void Advance(int ms) { g_clock += std::chrono::milliseconds(ms); }

double Ms(const load_phases::Totals& totals, Phase phase) { return totals.seconds[static_cast<int>(phase)] * 1000.0; }

class LoadPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    load_phases::Stop();
    load_phases::SetClockForTesting(&ManualNow);
  }
  void TearDown() override {
    load_phases::Stop();
    load_phases::SetClockForTesting(nullptr);
  }
};

}  // namespace

// A phase is charged only for the time no phase inside it runs, and a file
// belongs to the innermost phase running when it is opened.
TEST_F(LoadPhases, NestedPhasesAreChargedTheirOwnTimeAndOwnTheirFiles) {
  load_phases::Start();
  load_phases::FileOpened("/data/screen.xml", 10);
  Advance(50);  // outside every phase: nobody's
  {
    const Timer terrain(Phase::Terrain);
    Advance(2);
    load_phases::FileOpened("/data/demo.PCTerrain", 1000);
    {
      const Timer entity(Phase::Entities);
      Advance(1);
      {
        const Timer model(Phase::Models);
        Advance(3);
        load_phases::FileOpened("/data/tank.v3o", 200);
        {
          const Timer texture(Phase::Textures);
          Advance(4);
          {
            const Timer again(Phase::Textures);  // the same kind inside itself
            Advance(5);
          }
          load_phases::FileOpened("/data/tank.png", 300);
        }
        Advance(6);
      }
      Advance(7);
      load_phases::FileOpened("/data/tank.as", 40);
    }
    Advance(8);
  }
  const load_phases::Totals totals = load_phases::Stop();
  EXPECT_NEAR(Ms(totals, Phase::Terrain), 10.0, 1e-9);
  EXPECT_NEAR(Ms(totals, Phase::Entities), 8.0, 1e-9);
  EXPECT_NEAR(Ms(totals, Phase::Models), 9.0, 1e-9);
  EXPECT_NEAR(Ms(totals, Phase::Textures), 9.0, 1e-9);
  EXPECT_NEAR(Ms(totals, Phase::Sounds), 0.0, 1e-9);

  const struct {
    const char* path;
    int phase;
  } kFiles[] = {{"/data/screen.xml", -1},
                {"/data/demo.PCTerrain", static_cast<int>(Phase::Terrain)},
                {"/data/tank.v3o", static_cast<int>(Phase::Models)},
                {"/data/tank.png", static_cast<int>(Phase::Textures)},
                {"/data/tank.as", static_cast<int>(Phase::Entities)}};
  ASSERT_EQ(totals.files.size(), std::size(kFiles));
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    EXPECT_EQ(totals.files[i].path, kFiles[i].path);
    EXPECT_EQ(totals.files[i].phase, kFiles[i].phase) << kFiles[i].path;
  }

  // What the record writes, read back as the benchmark reads it.
  const std::string text = load_phases::Describe(totals, 123.5);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "load load_ms=123.500 terrain_ms=10.000 models_ms=9.000 textures_ms=9.000 sounds_ms=0.000 "
            "scripts_ms=0.000 entities_ms=8.000 files=5");
  EXPECT_NE(text.find("\nfile phase=other bytes=10 path=/data/screen.xml\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nfile phase=textures bytes=300 path=/data/tank.png\n"), std::string::npos) << text;
}

// Nothing is kept outside a recording, and a phase that began before it
// started is not charged to it.
TEST_F(LoadPhases, OnlyWhatHappensWhileRecordingIsKept) {
  load_phases::FileOpened("/data/before.png", 1);
  std::optional<Timer> early(std::in_place, Phase::Sounds);
  Advance(5);
  load_phases::Start();
  Advance(5);
  {
    const Timer script(Phase::Scripts);
    Advance(3);
    load_phases::FileOpened("/data/during.as", 2);
  }
  early.reset();
  load_phases::Totals totals = load_phases::Stop();
  EXPECT_NEAR(Ms(totals, Phase::Sounds), 0.0, 1e-9);
  EXPECT_NEAR(Ms(totals, Phase::Scripts), 3.0, 1e-9);
  ASSERT_EQ(totals.files.size(), 1u);
  EXPECT_EQ(totals.files[0].path, "/data/during.as");

  // Nothing after the end; a start begins from nothing, even over a
  // recording that was never stopped.
  {
    const Timer model(Phase::Models);
    Advance(4);
    load_phases::FileOpened("/data/after.v3o", 3);
  }
  load_phases::Start();
  load_phases::FileOpened("/data/abandoned.as", 4);
  load_phases::Start();
  totals = load_phases::Stop();
  EXPECT_NEAR(Ms(totals, Phase::Models), 0.0, 1e-9);
  EXPECT_NEAR(Ms(totals, Phase::Scripts), 0.0, 1e-9);
  EXPECT_TRUE(totals.files.empty());
}

// A load records itself only when the environment names a file, which it
// then appends to; relative paths are written absolute.
TEST_F(LoadPhases, ALoadRecordAppendsToTheFileTheEnvironmentNames) {
  TempDir dir;
  const std::string file = dir.File("phases.txt");
  ::unsetenv("VELMORA_LOAD_PHASES");
  {
    const load_phases::LoadRecord off;
    EXPECT_FALSE(load_phases::Recording());
  }
  ::setenv("VELMORA_LOAD_PHASES", file.c_str(), 1);
  for (int i = 0; i < 2; ++i) {
    const load_phases::LoadRecord record;
    const Timer sound(Phase::Sounds);
    load_phases::FileOpened("sfx/x.wav", 7);
  }
  ::unsetenv("VELMORA_LOAD_PHASES");
  EXPECT_FALSE(load_phases::Recording());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string wanted =
      "file phase=sounds bytes=7 path=" + (std::filesystem::current_path() / "sfx/x.wav").string() + "\n";
  const std::string all = text.str();
  const size_t first = all.find(wanted);
  ASSERT_NE(first, std::string::npos) << all;
  EXPECT_NE(all.find(wanted, first + 1), std::string::npos) << all;
  EXPECT_EQ(all.rfind("load load_ms=", 0), 0u) << all;
}
