#include "game/screens/ingame_testing.h"

#include <cstdio>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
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

// Stand-ins for pools, whose classes live with services not connected
// here: distinct addresses that are recorded and never dereferenced.
alignas(16) unsigned char g_FakePools[IngameEnv::POOL_KIND_COUNT][16];

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

cRecordingServices::cRecordingServices() {
  m_InstallPath = [](const char* relative) { return std::string(::InstallPath(relative)); };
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
