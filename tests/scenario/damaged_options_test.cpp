// Whole-program runs that start from damaged user files: an options file
// with a display size and a mouse sensitivity no display or pointer can use,
// a bindings file with one flipped byte, an options file with one flipped
// byte. Each run enters the first demo mission and quits through the normal
// shutdown; the log names every refusal, the damaged bytes are kept aside,
// and the options written at the end are sane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "replay.h"
#include "run_game.h"
#include "window_run.h"

namespace fs = std::filesystem;

namespace {

std::string OptionValue(const std::string& xml, const std::string& key) {
  std::smatch m;
  if (std::regex_search(xml, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return m[1];
  return "";
}

// A bindings file of the right size whose build stamp has one bit flipped.
std::string FlippedBindings() {
  std::string bytes(1360000, '\0');
  const std::string stamp = "Feb 12 2007";
  bytes.replace(0, stamp.size(), stamp);
  bytes[4] = static_cast<char>(bytes[4] ^ 0x01);
  return bytes;
}

const std::string kBadValues =
    "<Configuration><DisplayWidth>2147483647</DisplayWidth><DisplayHeight>600</DisplayHeight>"
    "<ControlMouseSensitivity>nan</ControlMouseSensitivity><MediaMusicVolume>0.25</MediaMusicVolume>"
    "</Configuration>";
// "</DisplayWidth>" with its '<' turned into '=' by one flipped bit.
const std::string kFlippedOptions =
    "<Configuration><DisplayWidth>1024=/DisplayWidth><DisplayHeight>768</DisplayHeight></Configuration>";

struct Damage {
  const char* name;
  std::string options;
  std::string bindings;                // empty: no bindings file
  std::vector<std::string> logLines;   // each must be in vision.log
  std::vector<std::string> keptAside;  // files that must hold the damaged bytes
};

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"values",
       kBadValues,
       FlippedBindings(),
       {"options.dat: \"ControlMouseSensitivity\" is \"nan\", not a finite number; 1.500000 is used",
        "options.dat: the display size 2147483647 x 600 is no display's size;",
        "controls.map does not load as a bindings file of this build: kept as controls.map.bad"},
       {"controls.map"}},
      {"flipped options",
       kFlippedOptions,
       "",
       {"options.dat is not well-formed XML (", "kept as options.dat.bad; the default options are used"},
       {"options.dat"}},
  };
  return damages;
}

void PutDamage(const GameSandbox& box, const Damage& d) {
  fs::create_directories(box.DataFolder());
  std::ofstream(box.DataFolder() / "options.dat", std::ios::binary) << d.options;
  if (!d.bindings.empty()) std::ofstream(box.DataFolder() / "controls.map", std::ios::binary) << d.bindings;
}

void ExpectCleanRecovery(const GameSandbox& box, const Damage& d, const GameRun& run,
                         const std::vector<StateLine>& lines, int maxWidth, int maxHeight) {
  EXPECT_EQ(run.exitCode, 0) << d.name << "\n" << run.stdErr;
  EXPECT_NE(FindLine(lines, "start"), nullptr) << d.name << ": the mission did not start\n" << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  for (const std::string& line : d.logLines)
    EXPECT_NE(log.find(line), std::string::npos) << d.name << ": " << line << "\n" << log;
  for (const std::string& file : d.keptAside) {
    const std::string original = file == "options.dat" ? d.options : d.bindings;
    EXPECT_EQ(box.ReadFile(box.DataFolder() / (file + ".bad")), original) << d.name << ": " << file;
  }
  const std::string saved = box.ReadFile(box.DataFolder() / "options.dat");
  const int width = std::atoi(OptionValue(saved, "DisplayWidth").c_str());
  const int height = std::atoi(OptionValue(saved, "DisplayHeight").c_str());
  EXPECT_TRUE(width >= 320 && width <= maxWidth && height >= 240 && height <= maxHeight)
      << d.name << ": " << width << " x " << height << "\n"
      << saved;
  const std::string mouse = OptionValue(saved, "ControlMouseSensitivity");
  EXPECT_TRUE(std::isfinite(std::atof(mouse.c_str())) && !mouse.empty()) << d.name << "\n" << saved;
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "controls.map").size(), 1360000u) << d.name;
  if (d.options == kBadValues) {
    EXPECT_EQ(OptionValue(saved, "MediaMusicVolume"), "0.250000") << "a sane value stays";
  }
}

}  // namespace

TEST(DamagedOptions, TheGameStartsAMissionFromDamagedFilesAndSavesSaneOnes) {
  for (const Damage& d : Damages()) {
    GameSandbox box;
    PutDamage(box, d);
    GameRun run;
    const std::vector<StateLine> lines = RunReplay(box, kIntoTheMission, "start", 0, run);
    // The headless display offers modes up to 1920 x 1200.
    ExpectCleanRecovery(box, d, run, lines, 1920, 1200);
  }
}

// The same in the SDL window with the OpenGL renderer, where a window of
// the damaged size used to take the software renderer down.
TEST(DamagedOptionsInWindow, TheGameStartsAMissionFromDamagedFilesAndSavesSaneOnes) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "run under xvfb-run";
  const Damage& d = Damages().front();
  GameSandbox box;
  PutDamage(box, d);
  std::ofstream(box.Root() / "keys.txt") << kIntoTheMission;
  const fs::path state = box.Root() / "state.txt";
  const GameRun run = RunInWindow(box, 450, box.Root() / "keys.txt", state, 300);
  // The virtual display is 1024 x 768.
  ExpectCleanRecovery(box, d, run, ReadStateLines(box.ReadFile(state)), 1024, 768);
}
