#include "game/screens/ingame_testing.h"

#include <cstdio>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/player_helicopter.h"
#include "game/screens/ingame_env.h"
#include "game/screens/ingame_screen.h"
#include "game/world/world_manager.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"

namespace IngameEnv {
namespace {

std::vector<std::string> g_Journal;

// Stand-ins for objects whose classes live with services not connected
// here: distinct addresses that are recorded and never dereferenced.
alignas(16) unsigned char g_FakePools[POOL_KIND_COUNT][16];
alignas(16) unsigned char g_FakeSceneView[16];

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// Hooks that record each call in the journal and succeed, so the screen
// runs alone: a world manager that is there, a terrain that loads, fake
// pools and scene view.
Hooks JournalHooks() {
  Hooks h;
  h.installPath = [](const char* relative) { return std::string(::InstallPath(relative)); };
  h.worldManagerExists = [] { return true; };
  h.setTerrainNoGroundFog = [](bool noFog) { Record(std::string("terrain.noGroundFog:") + (noFog ? "1" : "0")); };
  h.loadTerrain = [](const std::string& path, std::string&) {
    Record("terrain.load:" + path);
    return true;
  };
  h.unloadTerrain = [] { Record("terrain.unload"); };
  h.timeOfDayInit = [] { Record("timeOfDay.init"); };
  h.setTimeOfDaySpeed = [](float speed) { Record("timeOfDay.speed:" + Number(speed)); };
  h.timeOfDayDeInit = [] { Record("timeOfDay.deinit"); };
  h.directionalLightRegisterCallbacks = [] { Record("light.registerCallbacks"); };
  h.directionalLightInit = [](const std::string& path) { Record("light.init:" + path); };
  h.directionalLightDeInit = [] { Record("light.deinit"); };
  h.createSceneView = [](int passes, float step, float a, float b, float c) {
    Record("sceneView.create:" + std::to_string(passes) + "," + Number(step) + "," + Number(a) + "," + Number(b) + "," +
           Number(c));
    return reinterpret_cast<cSceneView*>(g_FakeSceneView);
  };
  h.deleteSceneView = [](cSceneView*) { Record("sceneView.delete"); };
  h.setDepthShadowEnabled = [](bool on, bool small, bool perSecond, bool world) {
    Record(std::string("shadows:") + (on ? "1" : "0") + "," + (small ? "1" : "0") + "," + (perSecond ? "1" : "0") +
           "," + (world ? "1" : "0"));
  };
  h.createPool = [](int kind, float) {
    Record(std::string("pool.create:") + PoolName(kind));
    return reinterpret_cast<cParticlePool*>(g_FakePools[kind]);
  };
  h.deletePool = [](int kind, cParticlePool*) { Record(std::string("pool.delete:") + PoolName(kind)); };
  h.setPlayerFacing = [](VisBaseEntity_cl*, float facing) { Record("player.facing:" + Number(facing)); };
  h.playerHasGun = [](VisBaseEntity_cl*) { return false; };
  h.addPlayerRockets = [](VisBaseEntity_cl*, int n) { Record("player.addRockets:" + std::to_string(n)); };
  h.findCubeMap = []() -> VisBaseEntity_cl* { return nullptr; };
  h.reinitCubeMap = [](VisBaseEntity_cl*) { Record("cubemap.reinit"); };
  h.renderLoopOperation = [] { Record("renderLoop.operation"); };
  h.skyRenderHook = [](cSkyLayerOverlay*, bool on) { Record(std::string("sky.hook:") + (on ? "1" : "0")); };
  h.beginOverlayRendering = [] { Record("overlay.begin"); };
  h.drawOverlayQuad = [](const cSkyLayerOverlay::Quad& q) {
    Record("overlay.quad:" + Number(q.x0) + "," + Number(q.y0) + "," + Number(q.x1) + "," + Number(q.y1));
  };
  h.endOverlayRendering = [] { Record("overlay.end"); };
  h.fireRocket = [](const VisVector_cl& spawn, const VisVector_cl& direction, float damage) {
    Record("rocket.fire:" + Number(spawn.x) + "," + Number(spawn.y) + "," + Number(spawn.z) + ">" +
           Number(direction.x) + "," + Number(direction.y) + "," + Number(direction.z) + "*" + Number(damage));
    const std::string model = Get().installPath("gfx/terrain/models/rocket.v3o");
    Vision::Game.CreateEntity("cRocketEntity", spawn, nullptr, model.c_str());
  };
  h.terrainHeight = [](float, float) { return 0.0f; };
  h.waterHeight = [] { return 0.0f; };
  h.applyDayTime = [](float day) { Record("timeOfDay.day:" + Number(day)); };
  h.releaseWinch = [](VisBaseEntity_cl*) { Record("winch.release"); };
  h.playerHorizontalControl = [](VisBaseEntity_cl*) { return 0.0f; };
  h.worldSizeY = [] { return 0.0f; };
  h.firePlayerRocket = [](VisBaseEntity_cl*) { Record("player.fireRocket"); };
  h.winchTargetClass = [](VisBaseEntity_cl*) { return std::string(); };
  h.setWinch = [](VisBaseEntity_cl*, int, bool) {};
  h.setPlayerControls = [](VisBaseEntity_cl*, float h, float v, bool turn) {
    Record("controls:" + Number(h) + "," + Number(v) + "," + (turn ? "1" : "0"));
  };
  h.traceLine = [](const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t& hit,
                   int flags) -> cTerrainObjectInstance* {
    cWorldManager* world = g_App.m_pWorldManager;
    if (!world || !world->IsTerrainLoaded()) return nullptr;
    return world->TraceLine(start, end, &hit, flags);
  };
  h.gunBarrel = [](VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction) {
    auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(player);
    return heli && heli->GetBonePairMatrices(n, muzzle, direction);
  };
  h.setMachineGun = [](VisBaseEntity_cl* player, bool on) {
    Record(std::string("gun:") + (on ? "1" : "0"));
    if (auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(player)) heli->SetMachineGun(on);
  };
  h.playGunRelease = [](VisBaseEntity_cl* player, int which) {
    Record("gun.release:" + std::to_string(which));
    if (auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(player)) heli->PlayGunRelease(which);
  };
  h.spawnSmoke = [](const VisVector_cl& p, const VisVector_cl&) {
    Record("smoke:" + Number(p.x) + "," + Number(p.y) + "," + Number(p.z));
  };
  h.launchStrikeRocket = [](const VisVector_cl& p, const VisVector_cl& d) {
    Record("strike:" + Number(p.x) + "," + Number(p.y) + "," + Number(p.z) + ">" + Number(d.x) + "," + Number(d.y) +
           "," + Number(d.z));
    const std::string model = Get().installPath("gfx/helicopter/rocket");
    VisBaseEntity_cl* entity = Vision::Game.CreateEntity("cHelicopterRocketEntity", p, nullptr, model.c_str());
    if (auto* rocket = dynamic_cast<cHelicopterRocketEntity*>(entity)) rocket->LaunchAt(10.0f, p, d);
  };
  h.polygonCount = [] { return 0; };
  return h;
}

// In a long run of a test the record must not grow without end.
constexpr std::size_t kMaxJournal = 4096;
void Record(const std::string& entry) {
  if (g_Journal.size() < kMaxJournal) g_Journal.push_back(entry);
}
const std::vector<std::string>& Journal() { return g_Journal; }
void ClearJournal() { g_Journal.clear(); }

}  // namespace IngameEnv

namespace ingame_testing {

void UseJournalHooks() {
  IngameEnv::Get() = IngameEnv::JournalHooks();
  IngameEnv::ClearJournal();
}

cGameScreen* StartMission(const char* campaignName) {
  auto* screen = new cGameScreen(campaignName);
  if (ActiveScreen) {
    ActiveScreen->SetNext(screen);
  } else {
    ActiveScreen = screen;
    screen->Enter();
  }
  return screen;
}

}  // namespace ingame_testing
