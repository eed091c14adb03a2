// Whole-program runs over hostile names in a mission file, option values
// outside their ranges, bindings that cannot be and a game device that is
// unplugged, and user files damaged twice. Each run quits through the
// normal shutdown; vision.log names every refusal and nothing good is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"
#include "tests/support/bait_watch.h"

namespace fs = std::filesystem;

namespace {

std::string Staged(const std::string& relative) {
  std::ifstream in(fs::path(VELMORA_STAGE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Runs the menu for a few frames and quits: start-up reads the user files,
// shutdown writes them.
GameRun RunMenu(GameSandbox& box, const std::string& replay = "") {
  std::ofstream(box.Root() / "keys.txt") << replay;
  return box.Run({"-nointro"},
                 {{"USER", "pilot"}, {"VELMORA_FRAMES", "30"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}},
                 240);
}

}  // namespace

// The first demo mission with a name in its music title, atmosphere loop,
// sky background, sky layer or helicopter that climbs out of its folder to
// a file beside the install: the game opens nothing there, and the log names
// the element. A hostile atmosphere loop is left out and the mission runs.
TEST(HostileMissionNames, NothingOutsideTheInstallIsOpenedAndTheElementIsNamed) {
  const std::string mission = Staged("campaign/demo_start.xml");
  ASSERT_NE(mission.find("<theme>theme</theme>"), std::string::npos);
  // Each name as deep as its folder lies in the install: sfx/music/,
  // sfx/effects/../music, gfx/terrain/sky/, gfx/helicopter/.
  struct Case {
    const char* element;
    std::string from, to;
    const char* logged;
    bool starts;
  } const cases[] = {
      {"theme", "<theme>theme</theme>", "<theme>../../../outside/evil</theme>", "\"theme\" holds a folder separator",
       false},
      {"atmo", "<atmo>/atmo_jungle</atmo>", "<atmo>/../../../outside/evil</atmo>", "\"atmo\" holds a folder separator",
       true},
      {"background", "<background>sky_day.png</background>",
       "<background>..\\..\\..\\..\\outside\\evil.png</background>", "\"sky/background\" holds a folder separator",
       false},
      {"layer", "<layer speed=\"2\" position=\"40\">clouds.png</layer>",
       "<layer speed=\"2\" position=\"40\">clouds.png;../../../../outside/evil.png</layer>",
       "\"sky/layer[1]\" picture \"../../../../outside/evil.png\" holds a folder separator", false},
      {"helicopter", "<helicopter>blackhawk</helicopter>", "<helicopter>../../../outside/evil</helicopter>",
       "\"submissions/mission[1]/helicopter\" holds a folder separator", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    GameSandbox box;
    // The folders the names start from are real folders of the install, not
    // links into the staged tree, so ".." climbs from them to its root.
    box.UseInstallWith({{"campaign/demo_start.xml", Replaced(mission, c.from, c.to)},
                        {"sfx/music/.real", ""},
                        {"sfx/effects/.real", ""},
                        {"gfx/terrain/sky/.real", ""},
                        {"gfx/helicopter/.real", ""}});
    const fs::path outside = box.Root() / "outside";
    fs::create_directories(outside);
    for (const char* name : {"evil", "evil.mp3", "evil.wav", "evil.png", "evil.v3o"})
      std::ofstream(outside / name) << "sentinel";
    BaitWatch watch({outside});
    ASSERT_TRUE(watch.Ready());
    std::ofstream(box.Root() / "keys.txt") << kIntoTheMission;
    const fs::path state = box.Root() / "state.txt";
    const GameRun run = box.Run({"-nointro"},
                                {{"USER", "pilot"},
                                 {"VELMORA_FRAMES", "420"},
                                 {"VELMORA_FRAME_RATE", "60"},
                                 {"VELMORA_MISSION_STATE", state.string()},
                                 {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}},
                                300);
    EXPECT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(watch.Seen(), std::vector<std::string>{}) << "a file outside the install was opened";
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    const size_t at = log.find(c.logged);
    if (at == std::string::npos) {
      ADD_FAILURE() << "not named: " << c.logged << "\n" << log;
      continue;
    }
    const std::string line = log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at) - 1);
    EXPECT_NE(line.find("Mission file \""), std::string::npos) << line;
    EXPECT_NE(line.find("campaign/demo_start.xml\""), std::string::npos) << line;
    EXPECT_EQ(log.find("Mission \"demo_start.xml\" started") != std::string::npos, c.starts) << log;
  }
}

// The values of a hand-edited options file that no page offers, and one
// left without a value: each is named in the log with the value used, and
// the file written at shutdown holds the values used; a sane value stays
// as it was.
TEST(OptionsOutOfRange, EveryChangedValueIsNamedAndTheSavedFileHoldsWhatWasUsed) {
  GameSandbox box;
  fs::create_directories(box.DataFolder());
  std::ofstream(box.DataFolder() / "options.dat")
      << "<Configuration><ControlMouseSensitivity>-2147483648</ControlMouseSensitivity>"
         "<ControlJoystickSensitivity>1e30</ControlJoystickSensitivity><MediaMusicVolume>7</MediaMusicVolume>"
         "<MediaEffectVolume>-0.5</MediaEffectVolume><GraphicShadowType>nan</GraphicShadowType>"
         "<GraphicDetailObjects>-1e39</GraphicDetailObjects><DisplayHeight>x</DisplayHeight>"
         "<GraphicGamma>1.25</GraphicGamma><GraphicDetailWorld> </GraphicDetailWorld></Configuration>";
  const GameRun run = RunMenu(box);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const char* const lines[] = {
      "options.dat: \"ControlJoystickSensitivity\" is \"1e30\", outside 0.25 to 1.75; 1.750000 is used",
      "options.dat: \"ControlMouseSensitivity\" is \"-2147483648\", outside 0.25 to 1.75; 0.250000 is used",
      "options.dat: \"DisplayHeight\" is \"x\", not a whole number; 600 is used",
      "options.dat: \"GraphicShadowType\" is \"nan\", not a whole number; 1 is used",
      "options.dat: \"GraphicDetailObjects\" is \"-1e39\", outside 0 to 2; 0 is used",
      "options.dat: \"MediaMusicVolume\" is \"7\", outside 0 to 1; 1.000000 is used",
      "options.dat: \"MediaEffectVolume\" is \"-0.5\", outside 0 to 1; 0.000000 is used",
      "options.dat: \"GraphicDetailWorld\" has no value; 1 is used",
  };
  for (const char* line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  const std::string saved = box.ReadFile(box.DataFolder() / "options.dat");
  const auto value = [&saved](const std::string& key) {
    std::smatch m;
    return std::regex_search(saved, m, std::regex("<" + key + ">([^<]*)</" + key + ">")) ? m[1].str() : "";
  };
  EXPECT_EQ(value("ControlMouseSensitivity"), "0.250000") << saved;
  EXPECT_EQ(value("ControlJoystickSensitivity"), "1.750000") << saved;
  EXPECT_EQ(value("MediaMusicVolume"), "1.000000") << saved;
  EXPECT_EQ(value("MediaEffectVolume"), "0.000000") << saved;
  EXPECT_EQ(value("GraphicShadowType"), "1") << saved;
  EXPECT_EQ(value("GraphicDetailObjects"), "0") << saved;
  EXPECT_EQ(value("DisplayHeight"), "600") << saved;
  EXPECT_EQ(value("GraphicGamma"), "1.250000") << saved;
  EXPECT_EQ(value("GraphicDetailWorld"), "1") << saved;
  EXPECT_FALSE(fs::exists(box.DataFolder() / "options.dat.bad"));
}

namespace {

constexpr size_t kIdSize = 128, kDevices = 64, kSlotsAt = 8320, kSlotSize = 384, kFileSize = 1360000;

size_t SlotAt(int action, int slot) { return kSlotsAt + (static_cast<size_t>(action) * 64 + slot) * kSlotSize; }
// A device id as its 128 bytes (a game device's may hold zero bytes); empty
// for a free entry.
std::string IdAt(const std::string& file, size_t at) {
  const std::string id = file.substr(at, kIdSize);
  return id == std::string(kIdSize, '\0') ? "" : id;
}
std::string Id(const char* text) {
  std::string id(kIdSize, '\0');
  id.replace(0, std::strlen(text), text);
  return id;
}

// The slot entry of the action that holds the device, or npos.
size_t SlotOf(const std::string& file, int action, const std::string& id) {
  for (int slot = 0; slot < 64; ++slot)
    if (IdAt(file, SlotAt(action, slot)) == id) return SlotAt(action, slot);
  return std::string::npos;
}

// The device entry of the id, or npos.
size_t DeviceOf(const std::string& file, const std::string& id) {
  for (size_t d = 0; d < kDevices; ++d)
    if (IdAt(file, 64 + d * 129) == id) return 64 + d * 129;
  return std::string::npos;
}

// The device ids that hold a slot anywhere, with how many slots each holds.
std::map<std::string, int> SlotCounts(const std::string& file) {
  std::map<std::string, int> counts;
  for (int action = 0; action < 55; ++action)
    for (int slot = 0; slot < 64; ++slot)
      if (const std::string id = IdAt(file, SlotAt(action, slot)); !id.empty()) ++counts[id];
  return counts;
}

void PutWord(std::string& file, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(word >> (8 * i));
}

}  // namespace

// A bindings file with three bindings that cannot be, read while the
// player's game pad is unplugged: the three are named and dropped, every
// other binding stays, the pad's bindings and its enabled byte stay in the
// file, and with the pad back they are its bindings again.
TEST(ControlsMapBindings, BadBindingsAreDroppedAloneAndAnUnpluggedPadKeepsItsBindings) {
  GameSandbox box;
  const std::string pad = "joystick 2 12 1 Replay Pad\n";
  ASSERT_EQ(RunMenu(box, pad).exitCode, 0);
  std::string file = box.ReadFile(box.DataFolder() / "controls.map");
  ASSERT_EQ(file.size(), kFileSize);
  std::string padId;
  for (size_t d = 0; d < kDevices && padId.empty(); ++d) {
    const std::string id = IdAt(file, 64 + d * 129);
    if (!id.empty() && id != Id("SYSMOUSE") && id != Id("SYSKEYBOARD")) padId = id;
  }
  ASSERT_FALSE(padId.empty()) << "the pad has no device entry";
  const std::map<std::string, int> slots = SlotCounts(file);
  ASSERT_GT(slots.at(padId), 0);
  // The player switched the pad on; three keyboard bindings go bad.
  file[DeviceOf(file, padId) + kIdSize] = 1;
  PutWord(file, SlotOf(file, 20, Id("SYSKEYBOARD")) + kIdSize, 77);
  PutWord(file, SlotOf(file, 21, Id("SYSKEYBOARD")) + kIdSize + 4, 4096);
  PutWord(file, SlotOf(file, 22, Id("SYSKEYBOARD")) + kIdSize + 8, 0x7FC00000u);
  std::ofstream(box.DataFolder() / "controls.map", std::ios::binary | std::ios::trunc) << file;

  // Unplugged.
  ASSERT_EQ(RunMenu(box).exitCode, 0);
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const char* const lines[] = {
      "controls.map: action 20, device \"SYSKEYBOARD\": a binding of unknown kind 77; the binding is dropped",
      "controls.map: action 21, device \"SYSKEYBOARD\": button 4096 is not on the device; the binding is dropped",
      "controls.map: action 22, device \"SYSKEYBOARD\": button 32 with a limit that is not a number; the binding is "
      "dropped",
  };
  for (const char* line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_FALSE(fs::exists(box.DataFolder() / "controls.map.bad"));
  const std::string unplugged = box.ReadFile(box.DataFolder() / "controls.map");
  ASSERT_EQ(unplugged.size(), kFileSize);
  std::map<std::string, int> expected = slots;
  expected[Id("SYSKEYBOARD")] -= 3;  // each of the three actions had only its key
  EXPECT_EQ(SlotCounts(unplugged), expected);
  ASSERT_NE(DeviceOf(unplugged, padId), std::string::npos);
  EXPECT_EQ(unplugged[DeviceOf(unplugged, padId) + kIdSize], 1);
  // The pad's left on the stick (axis 0 below -0.5) is still action 2's.
  const size_t left = SlotOf(unplugged, 2, padId);
  ASSERT_NE(left, std::string::npos);
  EXPECT_EQ(unplugged.substr(left + kIdSize, 8), file.substr(SlotOf(file, 2, padId) + kIdSize, 8));

  // Plugged in again: its bindings are live, its enabled byte is the
  // player's, and the defaults did not start it over.
  ASSERT_EQ(RunMenu(box, pad).exitCode, 0);
  const std::string back = box.ReadFile(box.DataFolder() / "controls.map");
  EXPECT_EQ(SlotCounts(back), expected);
  ASSERT_NE(DeviceOf(back, padId), std::string::npos);
  EXPECT_EQ(back[DeviceOf(back, padId) + kIdSize], 1);
  const std::string log3 = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_EQ(log3.find("controls.map:"), std::string::npos) << log3;
}

// Damaged user files twice over: the second damage is kept beside the
// first, which keeps its bytes.
TEST(DamagedTwice, EachDamagedUserFileIsKeptUnderANameOfItsOwn) {
  GameSandbox box;
  fs::create_directories(box.DataFolder());
  const std::string options[] = {"<Configuration><DisplayWidth>1024=/DisplayWidth></Configuration>",
                                 "<Configuration><DisplayWidth>800</Displ"};
  const std::string controls[] = {std::string(5000, 'a'), std::string(7000, 'b')};
  for (int i = 0; i < 2; ++i) {
    std::ofstream(box.DataFolder() / "options.dat", std::ios::binary | std::ios::trunc) << options[i];
    std::ofstream(box.DataFolder() / "controls.map", std::ios::binary | std::ios::trunc) << controls[i];
    ASSERT_EQ(RunMenu(box).exitCode, 0);
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    const std::string suffix = i == 0 ? ".bad" : ".bad.1";
    EXPECT_NE(log.find("kept as options.dat" + suffix + ";"), std::string::npos) << log;
    EXPECT_NE(log.find("kept as controls.map" + suffix + ";"), std::string::npos) << log;
  }
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "options.dat.bad"), options[0]);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "options.dat.bad.1"), options[1]);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "controls.map.bad"), controls[0]);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "controls.map.bad.1"), controls[1]);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "controls.map").size(), kFileSize);
}

// Settings kept elsewhere and linked into the data folder (as dot-file
// managers keep them) stay linked through a run: what the links lead to is
// replaced, and a link left at the name an older save used for its
// temporary file is not written through.
TEST(LinkedUserFiles, SettingsKeptElsewhereStayLinkedAndNothingBesideIsWrittenThrough) {
  GameSandbox box;
  ASSERT_EQ(RunMenu(box).exitCode, 0);  // a first start makes the files
  const fs::path kept = box.Root() / "dotfiles";
  fs::create_directories(kept);
  std::ofstream(kept / "bait", std::ios::binary) << "the user's own";
  std::map<std::string, ino_t> before;
  for (const char* name : {"options.dat", "controls.map"}) {
    fs::rename(box.DataFolder() / name, kept / name);
    fs::create_symlink(kept / name, box.DataFolder() / name);
    fs::create_symlink(kept / "bait", box.DataFolder() / (std::string(name) + ".tmp"));
    struct stat st {};
    ASSERT_EQ(::stat((kept / name).c_str(), &st), 0);
    before[name] = st.st_ino;
  }
  ASSERT_EQ(RunMenu(box).exitCode, 0);
  for (const char* name : {"options.dat", "controls.map"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(box.DataFolder() / name));
    EXPECT_EQ(fs::read_symlink(box.DataFolder() / name), kept / name);
    struct stat st {};
    ASSERT_EQ(::stat((kept / name).c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before[name]) << "not replaced";
    EXPECT_TRUE(fs::is_symlink(box.DataFolder() / (std::string(name) + ".tmp")));
  }
  EXPECT_EQ(box.ReadFile(kept / "bait"), "the user's own");
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(kept)) beside.push_back(e.path().filename());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"bait", "controls.map", "options.dat"}));
}

// The slots folder may itself be a link to a folder kept elsewhere: that is
// where the user keeps the savegames, so the game loads from it and saves
// into it, and the link stays. A link that leads nowhere is left as it is:
// the save into it fails, named in vision.log, and nothing is made where it
// points.
TEST(LinkedUserFiles, ALinkedSlotsFolderKeepsTheSavegamesWhereItLeads) {
  using namespace menu_run;
  const auto localDate = [](std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return std::string(text);
  };
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a link that leads nowhere" : "a link to a folder");
    GameSandbox box;
    const fs::path kept = box.Root() / "kept-savegames", slots = box.DataFolder() / "slots";
    fs::create_directories(box.DataFolder());
    fs::create_symlink(kept, slots);
    const std::string ace = CampaignFile("ACE", 2, 1500, {{"demo_start.xml", "Demoland", true, false}});
    // The name the save takes: today's, or tomorrow's past midnight.
    const std::vector<std::string> names = {"ACE-" + localDate(std::time(nullptr)) + ".savegame",
                                            "ACE-" + localDate(std::time(nullptr) + 600) + ".savegame"};
    if (!dangling) {
      fs::create_directories(kept);
      std::ofstream(kept / "ace.savegame", std::ios::binary) << ace;
    }
    Replay replay;
    // A new campaign by the name ACE, or the one loaded from the folder:
    // either way the map's Save and the name page's Next save "ACE-<date>".
    if (dangling) {
      replay.Key(60, "DIK_RETURN");
      for (int i = 0; i < 32; ++i) replay.Key(100 + 3 * i, "DIK_BACK");
      replay.Keys(200, 3, {"DIK_A", "DIK_C", "DIK_E"}).Key(230, "DIK_RETURN");
    } else {
      replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN");
    }
    replay.Click(290, kMissionSaveX, kMissionButtonsY).Click(350, kSaveNameNextX, kSaveNameNextY);
    const GameRun run =
        box.Run({"-nointro"}, {{"VELMORA_FRAMES", "420"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");

    EXPECT_TRUE(fs::is_symlink(slots));
    EXPECT_EQ(fs::read_symlink(slots), kept);
    if (dangling) {
      EXPECT_FALSE(fs::exists(kept));
      EXPECT_NE(log.find((slots / "ACE-").string()), std::string::npos) << log;
      EXPECT_NE(log.find(".savegame was not saved: "), std::string::npos) << log;
      continue;
    }
    // Loaded from the folder the link leads to, and saved there.
    EXPECT_EQ(box.ReadFile(kept / "ace.savegame"), ace);
    std::string saved;
    for (const std::string& name : names)
      if (fs::is_regular_file(kept / name)) saved = box.ReadFile(kept / name);
    std::string listed;
    for (const auto& e : fs::directory_iterator(kept)) listed += e.path().filename().string() + " ";
    ASSERT_EQ(saved.size(), kCampaignSize) << listed << "\n" << log << run.stdErr;
    const Campaign campaign = ReadCampaign(saved);
    EXPECT_EQ(campaign.player, "ACE");
    ASSERT_EQ(campaign.entries.size(), 1u);
    EXPECT_EQ(campaign.entries[0].name, "demo_start.xml");
  }
}

// A vision.log that is a link is not followed: the file it leads to keeps
// its bytes, and a save that fails in that run is said on the standard
// error, as the log cannot take it.
TEST(LinkedUserFiles, ALinkedLogIsRefusedAndAFailedSaveIsSaidOnStandardError) {
  GameSandbox box;
  fs::create_directories(box.DataFolder());
  std::ofstream(box.Root() / "notes.txt", std::ios::binary) << "the user's own";
  fs::create_symlink(box.Root() / "notes.txt", box.DataFolder() / "vision.log");
  fs::create_directory(box.DataFolder() / "controls.map");  // cannot be saved over
  const GameRun run = RunMenu(box);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(box.ReadFile(box.Root() / "notes.txt"), "the user's own");
  EXPECT_NE(run.stdErr.find("vision.log cannot be written (it is a link): the game plays on without its log"),
            std::string::npos)
      << run.stdErr;
  EXPECT_NE(run.stdErr.find((box.DataFolder() / "controls.map").string() + " was not saved: "), std::string::npos)
      << run.stdErr;
}

// options.dat kept in a folder that takes no new file (immutable; as root)
// and linked into the data folder is written in place at shutdown. The
// game killed before each step of that write and started again reads the
// old options or the new ones, never the defaults: the file it saves at
// the end of that run holds the music volume the user set. The link stays,
// nothing is kept aside as damaged and no record of the write is left.
TEST(LinkedUserFiles, ASettingsFileWrittenInPlaceSurvivesAKillAtEveryStep) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder whose files can be written but that takes no new file needs root";
  GameSandbox box;
  ASSERT_EQ(RunMenu(box).exitCode, 0);
  const fs::path data = box.DataFolder(), kept = box.Root() / "dotfiles", link = data / "options.dat";
  // What the game writes back once the music volume is 0.3.
  const std::string ours = Replaced(box.ReadFile(link), "<MediaMusicVolume>1.000000</MediaMusicVolume>",
                                    "<MediaMusicVolume>0.300000</MediaMusicVolume>");
  // The user's file as loose as a hand-edited one (the game's is shorter)
  // and as tight (the game's is longer).
  const std::string loose = std::regex_replace(ours, std::regex("\n"), "\n\n        ");
  const std::string tight = std::regex_replace(ours, std::regex(">\\s+<"), "><");
  fs::create_directories(kept);
  std::ofstream(kept / "options.dat", std::ios::binary) << tight;
  fs::remove(link);
  fs::create_symlink(kept / "options.dat", link);
  const std::string folder = kept.string();
  if (std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "the folder cannot be made immutable here";
  struct Reopen {
    std::string folder;
    ~Reopen() { std::system(("chattr -i '" + folder + "'").c_str()); }
  } reopen{folder};
  // The step numbers of VELMORA_KILL_IN_PLACE_SAVE: the record being moved
  // to its name, the write, the cut to length, the record's removal.
  const struct {
    int step;
    bool finished;  // the next start says it finished the write
  } steps[] = {{3, false}, {5, true}, {6, true}, {8, true}};
  for (const std::string& old : {loose, tight}) {
    for (const auto& s : steps) {
      SCOPED_TRACE(std::to_string(s.step) + (old == loose ? " loose" : " tight"));
      std::ofstream(kept / "options.dat", std::ios::binary | std::ios::trunc) << old;
      std::ofstream(box.Root() / "keys.txt") << "";
      const GameRun killed = box.Run({"-nointro"},
                                     {{"USER", "pilot"},
                                      {"VELMORA_FRAMES", "10"},
                                      {"VELMORA_INPUT", (box.Root() / "keys.txt").string()},
                                      {"VELMORA_KILL_IN_PLACE_SAVE", std::to_string(s.step)}},
                                     240);
      ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
      EXPECT_EQ(fs::exists(data / "options.dat.unfinished"), s.step > 3);
      ASSERT_EQ(RunMenu(box).exitCode, 0);
      EXPECT_EQ(box.ReadFile(kept / "options.dat"), ours);
      const std::string log = box.ReadFile(data / "vision.log");
      EXPECT_EQ(
          log.find(link.string() + ": the save cut short at " + (kept / "options.dat").string()) != std::string::npos,
          s.finished)
          << log;
      EXPECT_EQ(log.find("options.dat.bad"), std::string::npos) << log;
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
      EXPECT_FALSE(fs::exists(data / "options.dat.unfinished"));
      EXPECT_FALSE(fs::exists(data / "options.dat.bad"));
    }
  }
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(kept)) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"options.dat"});
}
