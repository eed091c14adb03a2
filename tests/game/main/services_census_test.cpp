// Every library's services: before start-up installs them each call says
// under its own name that it is not connected and answers what the library
// can do alone, and the census names every area still left without its
// services.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/actors/actors_env_testing.h"
#include "game/app/hook_defaults.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/mission_env.h"
#include "game/entities/script_object_world_testing.h"
#include "game/entities/world_queries_testing.h"
#include "game/main/hook_census.h"
#include "game/player/player_effects_testing.h"
#include "game/player/player_env_testing.h"
#include "game/screens/screens_env_testing.h"

namespace {

// Compares exactly, with no tolerance: the answer expected is a plain zero vector, not a computed
// position that may be slightly off.
bool IsOrigin(const VisVector_cl& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Asks the census afresh on each call, so the answer follows every install and reset made in
// between. The whole name has to match, area and member together.
bool Listed(const std::string& hook) {
  const std::vector<std::string> open = UnconnectedHooks();
  return std::find(open.begin(), open.end(), hook) != open.end();
}

// Walks each area through listed, installed, reset and listed again. The service objects are
// declared before the table because its lambdas refer to them, and the one entities object serves
// both EntitiesEnv and MissionEnv.
TEST(ServicesCensus, AnAreaIsListedUntilItsServicesAreInstalled) {
  ScreensEnv::cTestServices screens;
  EntitiesEnv::cTestServices entities;
  ActorsEnv::cRecordingServices actors;
  cRecordingScriptWorld scripts;
  const struct {
    const char* hook;
    std::function<void()> install;
    void (*reset)();
  } areas[] = {
      {"ScreensEnv.Services", [&] { ScreensEnv::Install(&screens); }, ScreensEnv::Reset},
      {"EntitiesEnv.Services", [&] { EntitiesEnv::Install(&entities); }, EntitiesEnv::Reset},
      {"MissionEnv.Services", [&] { MissionEnv::Install(&entities); }, MissionEnv::Reset},
      {"ActorsEnv.Services", [&] { ActorsEnv::Install(&actors); }, ActorsEnv::Reset},
      {"PlayerEnv.Services", [] { PlayerEnv::InstallStandalone(); }, PlayerEnv::Reset},
      {"PlayerEffects.Effects", [] { PlayerEffects::InstallRecording(); }, PlayerEffects::Reset},
      {"ScriptObjectWorld.Services", [&] { ScriptObjectWorld::Install(&scripts); }, ScriptObjectWorld::Reset},
      {"WorldQueries.Queries", [] { WorldQueries::InstallRecording(); }, WorldQueries::Reset},
  };
  // The count ties the census to the table: with eight rows, a ninth area in the census fails here
  // even though no row asks for it. It also needs every area to be without services when the test
  // begins.
  EXPECT_EQ(UnconnectedHooks().size(), std::size(areas));
  for (const auto& area : areas) {
    SCOPED_TRACE(area.hook);
    EXPECT_TRUE(Listed(area.hook));
    area.install();
    EXPECT_FALSE(Listed(area.hook));
    // Resetting inside the loop leaves no area holding the address of a local service object once
    // the test returns.
    area.reset();
    EXPECT_TRUE(Listed(area.hook));
  }
}

TEST(UnconnectedServices, EachCallIsCountedAsNotConnectedAndAnswersWhatTheLibraryCanAlone) {
  // Each lambda makes its call once and returns true when the answer is the expected one. Calls
  // without a result use the comma operator to yield true, so for those rows only the count is
  // really checked.
  const struct {
    const char* area;
    const char* name;
    std::function<bool()> answersAlone;
  } calls[] = {
      {"ScreensEnv", "CreateGameScreen", [] { return ScreensEnv::Get().CreateGameScreen("demo_start") == nullptr; }},
      {"EntitiesEnv", "InstallPath", [] { return EntitiesEnv::Get().InstallPath("scripts/a") == "scripts/a"; }},
      {"EntitiesEnv", "FileExists", [] { return !EntitiesEnv::Get().FileExists("/nonexistent/velmora"); }},
      {"EntitiesEnv", "SubmissionIndex", [] { return EntitiesEnv::Get().SubmissionIndex() == 0; }},
      {"EntitiesEnv", "CreateScript", [] { return EntitiesEnv::Get().CreateScript(nullptr) == nullptr; }},
      {"EntitiesEnv", "MarkerFree", [] { return !EntitiesEnv::Get().MarkerFree(); }},
      {"EntitiesEnv", "TileGrid", [] { return EntitiesEnv::Get().TileGrid() == nullptr; }},
      {"PlayerEnv", "StartPosition", [] { return IsOrigin(PlayerEnv::Get().StartPosition()); }},
      {"PlayerEnv", "GetEnergy",
       [] {
         // 7.0 serves as a mark: had the call written anything to its outputs, even zeros, one of
         // the three would no longer be 7.0.
         double value = 7.0, shown = 7.0, maximum = 7.0;
         PlayerEnv::Get().GetEnergy(value, shown, maximum);
         return value == 7.0 && shown == 7.0 && maximum == 7.0;
       }},
      {"PlayerEnv", "NoteHitBy", [] { return PlayerEnv::Get().NoteHitBy("cPowerUpEntity"), true; }},
      {"PlayerEnv", "PowerUp", [] { return PlayerEnv::Get().PowerUp().m_iKind == 0; }},
      {"PlayerEnv", "HelicopterName", [] { return PlayerEnv::Get().HelicopterName().empty(); }},
      {"PlayerEnv", "PlaySound", [] { return PlayerEnv::Get().PlaySound("properties/explosion_01"), true; }},
      {"PlayerEffects", "CreateBulletPool", [] { return PlayerEffects::Get().CreateBulletPool() == nullptr; }},
      {"PlayerEffects", "LaunchRocket", [] { return PlayerEffects::Get().LaunchRocket(nullptr, 1.0f, nullptr), true; }},
      {"ScriptObjectWorld", "BulletImpact", [] { return IsOrigin(ScriptObjectWorld::Get().BulletImpact()); }},
  };
  // Earlier tests may have made unconnected calls too, and the check below wants a count of
  // exactly 1.
  HookDefaults::ResetForTesting();
  for (const auto& call : calls) {
    SCOPED_TRACE(std::string(call.area) + "." + call.name);
    EXPECT_TRUE(call.answersAlone());
    // Works because no area and name pair appears twice in the table; a second row for the same
    // call would find 2.
    EXPECT_EQ(HookDefaults::Calls(call.area, call.name), 1);
  }
  // Leaves no counts behind for the tests that follow.
  HookDefaults::ResetForTesting();
}

}  // namespace
