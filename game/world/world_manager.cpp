#include "game/world/world_manager.h"

#include "game/world/terrain_collision.h"
#include "game/world/terrain_object_lists.h"
#include "platform/engine/application.h"
#include "platform/engine/file_helper.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"

cCustomTerrain* g_pCustomTerrain = nullptr;

namespace {
cTerrainLifecycle& Lifecycle() {
  static cTerrainLifecycle steps;
  return steps;
}

void ReportProgress(int status, float percentage, const char* text) {
  if (IVisApp_cl* app = Vision::GetApplication()) app->OnEngineEvent(status, percentage, text);
}
}  // namespace

void cWorldManager::SetTerrainLifecycle(const cTerrainLifecycle& steps) { Lifecycle() = steps; }
const cTerrainLifecycle& cWorldManager::GetTerrainLifecycle() { return Lifecycle(); }

cWorldManager::cWorldManager() {
  // The terrain keeps its placed objects itself.
  m_Terrain.SetObjectStore(&m_Terrain.GetObjects());
}

cWorldManager::~cWorldManager() {
  Vision::Game.RemoveGlobalListener(this);
  if (g_pCustomTerrain == &m_Terrain) g_pCustomTerrain = nullptr;
}

bool cWorldManager::Init(bool useShaderTerrain) {
  // Ground blocks of one order draw by their buffers' own order.
  VisMeshBufferObject_cl::SetEnableSubOrderSorting(true);
  if (Lifecycle().m_pInit) Lifecycle().m_pInit(m_Terrain, useShaderTerrain);
  g_pCustomTerrain = &m_Terrain;
  return true;
}

void cWorldManager::DeInit() {
  UnloadTerrain();
  if (Lifecycle().m_pDeInit) Lifecycle().m_pDeInit(m_Terrain);
}

bool cWorldManager::LoadTerrain(const char* missionPath, std::string& error) {
  UnloadTerrain();
  Vision::Game.AddGlobalListener(this);
  const char* path = missionPath ? missionPath : "";
  ReportProgress(128, 0.0f, path);
  if (Lifecycle().m_pReset) Lifecycle().m_pReset(m_Terrain);
  const std::string file = VFileHelper::AddExtension(path, "PCTerrain");
  m_bLoaded = m_Terrain.Load(file.c_str());
  if (!m_bLoaded) {
    error = g_sTerrainFileError;
    // The log names the file and why, whatever the caller shows.
    Vision::Error.Log(("Terrain file '" + file + "' refused: " + error).c_str());
    // What the chunks before the failure built must not pass for a
    // terrain: the caller gets an empty one and the error.
    m_Terrain.Clear();
  }
  ReportProgress(512, 100.0f, path);
  return m_bLoaded;
}

void cWorldManager::UnloadTerrain() {
  Vision::Game.RemoveGlobalListener(this);
  m_Terrain.Clear();
  m_bLoaded = false;
}

void cWorldManager::OnTick() {
  if (Lifecycle().m_pTick) Lifecycle().m_pTick(m_Terrain, Vision::Timer.GetTimeDifference());
}

void cWorldManager::SetEnabled(bool on) {
  if (m_bEnabled == on) return;
  m_bEnabled = on;
  if (on) {
    Vision::Game.AddGlobalListener(this);
  } else {
    Vision::Game.RemoveGlobalListener(this);
    if (Lifecycle().m_pPurgeClusters) Lifecycle().m_pPurgeClusters(m_Terrain);
  }
}

cTerrainObjectInstance* cWorldManager::TraceLine(const VisVector_cl& start, const VisVector_cl& end,
                                                 VisTraceLineInfo_t* hit, int flags) {
  return m_Terrain.TraceLineWithObjects(start, end, hit, flags);
}

bool cWorldManager::TraceTerrainLine(const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t* hit,
                                     int flags) {
  return m_Terrain.TraceLine(start, end, hit, flags);
}
