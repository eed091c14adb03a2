// The services of the menus and the entity framework: before start-up
// installs them each call says it is not connected and answers what the
// library can do alone, and the census names every area still left without
// its services.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/app/hook_defaults.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/mission_env.h"
#include "game/main/hook_census.h"
#include "game/screens/screens_env_testing.h"

namespace {

bool Listed(const std::string& hook) {
  const std::vector<std::string> open = UnconnectedHooks();
  return std::find(open.begin(), open.end(), hook) != open.end();
}

TEST(ServicesCensus, AnAreaIsListedUntilItsServicesAreInstalled) {
  ScreensEnv::cTestServices screens;
  EntitiesEnv::cTestServices entities;
  const struct {
    const char* hook;
    std::function<void()> install;
    void (*reset)();
  } areas[] = {
      {"ScreensEnv.Services", [&] { ScreensEnv::Install(&screens); }, ScreensEnv::Reset},
      {"EntitiesEnv.Services", [&] { EntitiesEnv::Install(&entities); }, EntitiesEnv::Reset},
      {"MissionEnv.Services", [&] { MissionEnv::Install(&entities); }, MissionEnv::Reset},
  };
  for (const auto& area : areas) {
    SCOPED_TRACE(area.hook);
    EXPECT_TRUE(Listed(area.hook));
    area.install();
    EXPECT_FALSE(Listed(area.hook));
    area.reset();
    EXPECT_TRUE(Listed(area.hook));
  }
}

TEST(UnconnectedServices, EachCallIsCountedAsNotConnectedAndAnswersWhatTheLibraryCanAlone) {
  const struct {
    const char* area;
    const char* name;
    std::function<bool()> answersAlone;
  } calls[] = {
      {"ScreensEnv", "CreateGameScreen", [] { return ScreensEnv::Get().CreateGameScreen("demo_start") == nullptr; }},
      {"EntitiesEnv", "InstallPath", [] { return EntitiesEnv::Get().InstallPath("scripts/a") == "scripts/a"; }},
      {"EntitiesEnv", "FileExists", [] { return !EntitiesEnv::Get().FileExists("/nonexistent/velmora"); }},
      {"EntitiesEnv", "SubmissionIndex", [] { return EntitiesEnv::Get().SubmissionIndex() == 0; }},
      {"EntitiesEnv", "ScriptFactory", [] { return EntitiesEnv::Get().CreateScript(nullptr) == nullptr; }},
      {"EntitiesEnv", "MarkerFree", [] { return !EntitiesEnv::Get().MarkerFree(); }},
      {"EntitiesEnv", "TileGrid", [] { return EntitiesEnv::Get().TileGrid() == nullptr; }},
  };
  HookDefaults::ResetForTesting();
  for (const auto& call : calls) {
    SCOPED_TRACE(std::string(call.area) + "." + call.name);
    EXPECT_TRUE(call.answersAlone());
    EXPECT_EQ(HookDefaults::Calls(call.area, call.name), 1);
  }
  HookDefaults::ResetForTesting();
}

}  // namespace
