// Every user file the game writes (options.dat, controls.map, highscore.dat,
// a savegame) saved through the game's own save while the disk refuses one
// step, or while the program is taken to die between two: the file's name
// holds its old bytes or its new ones whole, never neither, no temporary
// file stays, and a failed save is named in vision.log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/input/input_manager.h"
#include "game/app/paths.h"
#include "game/app/settings_store.h"
#include "game/screens/highscore_table.h"
#include "game/screens/save_game_record.h"
#include "tests/game/screens/logged_lines.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct UserFile {
  const char* name;
  std::string old;  // bytes the save does not write: an empty highscore table elsewhere
  std::function<bool()> save;
};

class UserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataHome = getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    app_paths::ResetForTests();
    g_App.m_pFileInterface = &files;
    input.SetInterfaces(nullptr, &files);
    campaign.State().m_iScore = 5;
  }
  void TearDown() override {
    g_App.m_pFileInterface = nullptr;
    g_App.m_Settings.Clear();
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    app_paths::ResetForTests();
  }

  std::vector<UserFile> Files() {
    return {
        {"options.dat", "<old options/>", [] { return g_App.m_Settings.Save(DataPath("options.dat")); }},
        {"controls.map", "old bindings", [this] { return input.SaveBindings(DataPath("controls.map")); }},
        {HIGHSCORE_FILE_NAME, std::string(4, '\0'), [this] { return UpdateHighscore(campaign.State()); }},
        {"slots/autosave.savegame", "old campaign",
         [this] { return campaign.Save(DataPath("slots/autosave.savegame")); }},
    };
  }
  void PutOld(const UserFile& file) {
    std::filesystem::create_directories(std::filesystem::path(DataPath(file.name)).parent_path());
    std::ofstream(DataPath(file.name), std::ios::binary) << file.old;
  }
  // The data folder's names beside the file.
  std::vector<std::string> Beside(const UserFile& file) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(DataPath(file.name)).parent_path()))
      names.push_back(e.path().filename());
    return names;
  }

  std::string dataHome;
  TempDir dir;
  cHostFiles files;
  cInputManager input;
  cSaveGameRecord campaign;
};

TEST_F(UserFilesTest, ARefusedWriteFlushOrRenameKeepsEveryOldFileAndIsNamed) {
  struct Refusal {
    const char* step;
    bool cHostFiles::*flag;
    const char* reason;
  };
  const Refusal refusals[] = {
      {"write", &cHostFiles::failWrite, "failed (No space left on device)"},
      {"flush", &cHostFiles::failFlush, "cannot be flushed to the disk (Input/output error)"},
      {"rename", &cHostFiles::failReplace, "cannot be moved over it (Permission denied)"},
  };
  for (const UserFile& file : Files()) {
    const std::string path = DataPath(file.name);
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(std::string(file.name) + ", " + refusal.step);
      PutOld(file);
      debug_output::Clear();
      files.*refusal.flag = true;
      EXPECT_FALSE(file.save());
      files.*refusal.flag = false;
      EXPECT_EQ(Contents(path), file.old);
      for (const std::string& name : Beside(file)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
      const std::vector<std::string> lines = LoggedLines(path + " was not saved: ");
      ASSERT_EQ(lines.size(), 1u);
      // The temporary file's name is the file's with a fresh part of its own.
      EXPECT_TRUE(std::regex_search(lines[0], std::regex(std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                            R"(\$&)") +
                                                         R"(\.[0-9a-z]{8}\.tmp )")))
          << lines[0];
      EXPECT_NE(lines[0].find(std::string(".tmp ") + refusal.reason + "; the old file is kept"), std::string::npos)
          << lines[0];
    }
    EXPECT_TRUE(file.save()) << file.name;
    EXPECT_NE(Contents(path), file.old) << file.name;
    EXPECT_EQ(files.opens, files.closes);
  }
}

// Taken at every step of every save, the disk holds the old file whole up
// to the one move, and the new one whole from it on.
TEST_F(UserFilesTest, KilledBetweenAnyTwoStepsTheOldFileOrTheNewOneIsWhole) {
  for (const UserFile& file : Files()) {
    SCOPED_TRACE(file.name);
    const std::string path = DataPath(file.name);
    PutOld(file);
    std::vector<std::string> steps, held;
    files.beforeStep = [&](const char* step) {
      steps.push_back(step);
      held.push_back(Contents(path));
    };
    ASSERT_TRUE(file.save());
    files.beforeStep = nullptr;
    const std::string saved = Contents(path);
    ASSERT_NE(saved, file.old);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "replace");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("flush")), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("delete")), 0);
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i], file.old) << "before " << steps[i];
  }
}

// The settings (options.dat, controls.map) kept elsewhere and linked into
// the data folder are written where they are kept, and stay linked; a link
// that leads nowhere is named and left alone. A savegame or highscore.dat
// that is a link is never written through: a file of the game's own takes
// the link's place and the file it led to keeps its bytes. Whatever holds
// the name an older save used for its temporary file is not taken.
TEST_F(UserFilesTest, OnlyTheSettingsAreWrittenThroughALink) {
  TempDir elsewhere;
  for (bool dangling : {false, true}) {
    for (const UserFile& file : Files()) {
      const std::string name = std::filesystem::path(file.name).filename();
      const bool settings = name == "options.dat" || name == "controls.map";
      SCOPED_TRACE(name + (dangling ? ", a link that leads nowhere" : ", a link to a file"));
      const std::string path = DataPath(file.name);
      const std::string kept = elsewhere.File(name), bait = elsewhere.File("bait");
      PutOld(file);
      std::filesystem::remove(path);
      if (!dangling) std::ofstream(kept, std::ios::binary) << file.old;
      std::filesystem::create_symlink(kept, path);
      std::ofstream(bait, std::ios::binary) << "bait";
      std::filesystem::create_symlink(bait, path + ".tmp");
      debug_output::Clear();

      EXPECT_EQ(file.save(), !(settings && dangling));
      EXPECT_EQ(std::filesystem::is_symlink(std::filesystem::symlink_status(path)), settings);
      if (dangling) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kept)));
      } else {
        EXPECT_EQ(Contents(kept) != file.old, settings);
        if (!settings) {
          EXPECT_NE(Contents(path), file.old);
        }
      }
      EXPECT_EQ(Contents(bait), "bait");
      const std::vector<std::string> saidNowhere = LoggedLines(path + " was not saved: it is a link to " + kept +
                                                               ", which leads nowhere");
      const std::vector<std::string> saidReplaced = LoggedLines(path + " was a link to " + kept + ": ");
      EXPECT_EQ(saidNowhere.size(), settings && dangling ? 1u : 0u);
      EXPECT_EQ(saidReplaced.size(), settings ? 0u : 1u);
      std::vector<std::string> names;
      for (const std::string& beside : Beside(file))
        if (beside.rfind(name, 0) == 0) names.push_back(beside);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{name, name + ".tmp"}));
      std::filesystem::remove(path + ".tmp");
      std::filesystem::remove(path);
      std::filesystem::remove_all(elsewhere.path);
      std::filesystem::create_directories(elsewhere.path);
    }
  }
}

}  // namespace
