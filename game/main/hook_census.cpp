/*
 * Asks eight hook slots in turn whether something is installed and gathers the names of those that
 * say no. The report writes that list to the engine's error log, one entry per name. It tells
 * something only after start-up's connecting calls, since an earlier call also names slots that
 * are still to be filled.
 */
#include "game/main/hook_census.h"

#include "game/actors/actors_env.h"
#include "game/entities/entities_env.h"
#include "game/entities/mission_env.h"
#include "game/entities/script_object_world.h"
#include "game/entities/world_queries.h"
#include "game/player/player_effects.h"
#include "game/player/player_env.h"
#include "game/screens/screens_env.h"
#include "platform/engine/vision.h"

std::vector<std::string> UnconnectedHooks() {
  // Names come out in the order of the checks, and an empty list means each slot asked here is
  // filled. A new slot needs its own line.
  std::vector<std::string> out;
  if (!ActorsEnv::Installed()) out.emplace_back("ActorsEnv.Services");
  if (!EntitiesEnv::Installed()) out.emplace_back("EntitiesEnv.Services");
  if (!MissionEnv::Installed()) out.emplace_back("MissionEnv.Services");
  if (!ScreensEnv::Installed()) out.emplace_back("ScreensEnv.Services");
  if (!PlayerEnv::Installed()) out.emplace_back("PlayerEnv.Services");
  if (!PlayerEffects::Installed()) out.emplace_back("PlayerEffects.Effects");
  if (!ScriptObjectWorld::Installed()) out.emplace_back("ScriptObjectWorld.Services");
  if (!WorldQueries::Installed()) out.emplace_back("WorldQueries.Queries");
  return out;
}

void ReportUnconnectedHooks() {
  for (const std::string& hook : UnconnectedHooks())
    Vision::Error.Log(("Hook " + hook + " is not connected at start-up").c_str());
}
