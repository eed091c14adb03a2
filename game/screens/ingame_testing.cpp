#include "game/screens/ingame_testing.h"

#include <cstdio>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/player/player_helicopter.h"
#include "game/screens/ingame_screen.h"

namespace IngameEnv {
namespace {

std::vector<std::string> g_Journal;

}  // namespace

// In a long run of a test the record must not grow without end.
constexpr std::size_t kMaxJournal = 4096;
void Record(const std::string& entry) {
  if (g_Journal.size() < kMaxJournal) g_Journal.push_back(entry);
}
const std::vector<std::string>& Journal() { return g_Journal; }
void ClearJournal() { g_Journal.clear(); }

}  // namespace IngameEnv

namespace ingame_testing {
namespace {

using IngameEnv::Record;

// Stand-ins for objects whose classes live with services not connected
// here: distinct addresses that are recorded and never dereferenced.
alignas(16) unsigned char g_FakePools[IngameEnv::POOL_KIND_COUNT][16];
alignas(16) unsigned char g_FakeSceneView[16];

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

cRecordingServices::cRecordingServices() {
  m_InstallPath = [](const char* relative) { return std::string(::InstallPath(relative)); };
  m_LoadTerrain = [](const std::string& path, std::string&) {
    Record("terrain.load:" + path);
    return true;
  };
  m_UnloadTerrain = [] { Record("terrain.unload"); };
  m_GunBarrel = [](VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction) {
    auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(player);
    return heli && heli->GetBonePairMatrices(n, muzzle, direction);
  };
}

cParticlePool* cRecordingServices::CreatePool(int kind, float) {
  Record(std::string("pool.create:") + IngameEnv::PoolName(kind));
  return kind >= 0 && kind < IngameEnv::POOL_KIND_COUNT ? reinterpret_cast<cParticlePool*>(g_FakePools[kind]) : nullptr;
}
void cRecordingServices::DeletePool(int kind, cParticlePool*) {
  Record(std::string("pool.delete:") + IngameEnv::PoolName(kind));
}
void cRecordingServices::SpawnSmoke(const VisVector_cl& p, const VisVector_cl&) {
  Record("smoke:" + Number(p.x) + "," + Number(p.y) + "," + Number(p.z));
}
void cRecordingServices::RenderLoopOperation() { Record("renderLoop.operation"); }
void cRecordingServices::SkyRenderHook(cSkyLayerOverlay*, bool on) { Record("sky.hook:" + Flag(on)); }
void cRecordingServices::BeginOverlayRendering() { Record("overlay.begin"); }
void cRecordingServices::DrawOverlayQuad(const cSkyLayerOverlay::Quad& q) {
  Record("overlay.quad:" + Number(q.x0) + "," + Number(q.y0) + "," + Number(q.x1) + "," + Number(q.y1));
}
void cRecordingServices::EndOverlayRendering() { Record("overlay.end"); }
void cRecordingServices::SetTerrainNoGroundFog(bool noFog) { Record("terrain.noGroundFog:" + Flag(noFog)); }
void cRecordingServices::TimeOfDayInit() { Record("timeOfDay.init"); }
void cRecordingServices::SetTimeOfDaySpeed(float speed) { Record("timeOfDay.speed:" + Number(speed)); }
void cRecordingServices::TimeOfDayDeInit() { Record("timeOfDay.deinit"); }
void cRecordingServices::ApplyDayTime(float day) { Record("timeOfDay.day:" + Number(day)); }
void cRecordingServices::DirectionalLightRegisterCallbacks() { Record("light.registerCallbacks"); }
void cRecordingServices::DirectionalLightInit(const std::string& path) { Record("light.init:" + path); }
void cRecordingServices::DirectionalLightDeInit() { Record("light.deinit"); }
cSceneView* cRecordingServices::CreateSceneView(int passes, float step, float a, float b, float c) {
  Record("sceneView.create:" + std::to_string(passes) + "," + Number(step) + "," + Number(a) + "," + Number(b) + "," +
         Number(c));
  return reinterpret_cast<cSceneView*>(g_FakeSceneView);
}
void cRecordingServices::DeleteSceneView(cSceneView*) { Record("sceneView.delete"); }
void cRecordingServices::SetDepthShadowEnabled(bool on, bool small, bool perSecond, bool world) {
  Record("shadows:" + Flag(on) + "," + Flag(small) + "," + Flag(perSecond) + "," + Flag(world));
}
void cRecordingServices::ReinitCubeMap(VisBaseEntity_cl*) { Record("cubemap.reinit"); }

cRecordingServices& UseRecordingServices() {
  static cRecordingServices services;
  services = cRecordingServices();
  IngameEnv::Install(&services);
  IngameEnv::ClearJournal();
  return services;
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
