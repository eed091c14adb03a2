#include "game/main/ingame_services.h"

#include <string>

#include "game/actors/combat_log.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/entities/entities_env.h"
#include "game/player/cable_winch.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/player_helicopter.h"
#include "game/player/rocket_entity.h"
#include "game/screens/ingame_env.h"
#include "game/world/time_of_day.h"
#include "game/world/world_manager.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"

namespace {

cPlayerHelicopterEntity* Helicopter(VisBaseEntity_cl* player) { return dynamic_cast<cPlayerHelicopterEntity*>(player); }

cTimeOfDay* TimeOfDay() { return g_App.m_pWorldManager ? g_App.m_pWorldManager->GetTimeOfDay() : nullptr; }

}  // namespace

void ConnectIngameServices() {
  IngameEnv::Hooks& env = IngameEnv::Get();
  env.installPath = [](const char* relative) { return std::string(InstallPath(relative)); };

  // The world manager's terrain and clock.
  env.setTerrainNoGroundFog = [](bool noGroundFog) {
    if (g_App.m_pWorldManager) g_App.m_pWorldManager->GetTerrain().SetNoGroundFog(noGroundFog);
  };
  env.setTimeOfDaySpeed = [](float speed) {
    if (cTimeOfDay* tod = TimeOfDay()) tod->SetSpeed(speed);
  };
  env.traceLine = [](const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t& hit,
                     int flags) -> cTerrainObjectInstance* {
    cWorldManager* world = g_App.m_pWorldManager;
    if (!world || !world->IsTerrainLoaded()) return nullptr;
    return world->TraceLine(start, end, &hit, flags);
  };

  // The world's cube map, set up again once the mission's terrain stands.
  env.findCubeMap = []() -> VisBaseEntity_cl* { return Vision::Game.SearchEntity("cubemap"); };
  env.reinitCubeMap = [](VisBaseEntity_cl* cubeMap) {
    if (cubeMap) cubeMap->InitFunction();
  };
  // Our render loops keep nothing from one mission to the next that the
  // application's loop would have to drop before the HUD shows, and the
  // renderers count no polygons: both are answered here, on purpose.
  env.renderLoopOperation = [] {};
  env.polygonCount = [] { return 0; };

  // The player helicopter's gun.
  env.gunBarrel = [](VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction) {
    cPlayerHelicopterEntity* h = Helicopter(player);
    return h && h->GetBonePairMatrices(n, muzzle, direction);
  };
  env.setMachineGun = [](VisBaseEntity_cl* player, bool on) {
    if (cPlayerHelicopterEntity* h = Helicopter(player)) h->SetMachineGun(on);
  };
  env.playGunRelease = [](VisBaseEntity_cl* player, int which) {
    if (cPlayerHelicopterEntity* h = Helicopter(player)) h->PlayGunRelease(which);
  };

  // Whatever hangs on the old helicopter's winch is set down before the
  // helicopter is replaced.
  env.releaseWinch = [](VisBaseEntity_cl* player) {
    cPlayerHelicopterEntity* h = Helicopter(player);
    if (cCableWinchEntity* winch = h ? h->GetWinch() : nullptr) winch->SetAttachedObject(nullptr);
  };

  // The radar stations' rocket: placed at its spawn, its damage scaled, then
  // pointed, so it flies at the helicopter from its first frame.
  env.fireRocket = [](const VisVector_cl& spawn, const VisVector_cl& direction, float damageFactor) {
    const std::string model = InstallPath("gfx/terrain/models/rocket");
    VisBaseEntity_cl* entity = Vision::Game.CreateEntity("cRocketEntity", spawn, nullptr, model.c_str());
    auto* rocket = dynamic_cast<cRocketEntity*>(entity);
    if (!rocket) return;
    rocket->SetPosition(spawn.x, spawn.y, spawn.z);
    rocket->SetDamageScale(damageFactor);
    rocket->LookAt(direction);
  };
  // One rocket of an air strike: a free helicopter rocket that the screen
  // keeps as a hidden entity after its flight.
  env.launchStrikeRocket = [](const VisVector_cl& position, const VisVector_cl& direction) {
    const std::string model = InstallPath("gfx/helicopter/rocket");
    VisBaseEntity_cl* entity = Vision::Game.CreateEntity("cHelicopterRocketEntity", position, nullptr, model.c_str());
    if (auto* rocket = dynamic_cast<cHelicopterRocketEntity*>(entity)) rocket->LaunchAt(10.0f, position, direction);
  };
}
