#include "game/world/world_manager.h"

#include <cmath>

#include "game/entities/decoration_model.h"
#include "game/world/terrain_cluster.h"
#include "game/world/terrain_collision.h"
#include "game/world/terrain_object_lists.h"
#include "platform/engine/application.h"
#include "platform/engine/file_helper.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"

namespace {
void ReportProgress(int status, float percentage, const char* text) {
  if (IVisApp_cl* app = Vision::GetApplication()) app->OnEngineEvent(status, percentage, text);
}

// The models the placed objects share are the entities' decoration models.
cCustomTerrain::cModelSet* SharedModels() {
  static cTerrainModelSetOf<cDecorationModelManager> models(g_TerrainModels);
  return &models;
}
}  // namespace

void cWorldTerrain::ShowTileObjects(int tx, int ty, bool shown) {
  cTerrainTileObjectList* list = GetObjects().GetTileList(tx, ty);
  if (!list) return;
  if (shown) {
    list->RealizeAll();
  } else {
    list->ReleaseAll();
  }
}

// A record that joins or leaves a tile is realised or released there only
// while the tile's objects are realised, that is while it is shown.
bool cWorldTerrain::TileObjectsShown(int tx, int ty) {
  const cTerrainTile* tile = GetTile(tx, ty);
  return tile && tile->IsShown();
}

cWorldManager::cWorldManager() {
  // The terrain keeps its placed objects itself.
  m_Terrain.SetObjectStore(&m_Terrain.GetObjects());
}

cWorldManager::~cWorldManager() {
  Vision::Game.RemoveGlobalListener(this);
}

bool cWorldManager::Init(bool useShaderTerrain) {
  // Ground blocks of one order draw by their buffers' own order.
  VisMeshBufferObject_cl::SetEnableSubOrderSorting(true);
  m_Terrain.SetShaderTerrain(useShaderTerrain);
  ConnectTerrain();
  m_Terrain.Init();
  return true;
}

void cWorldManager::ConnectTerrain() {
  m_Terrain.SetModelSet(SharedModels());
}

void cWorldManager::DeInit() {
  UnloadTerrain();
  m_Terrain.DeInit();
}

bool cWorldManager::LoadTerrain(const char* missionPath, std::string& error) {
  UnloadTerrain();
  Vision::Game.AddGlobalListener(this);
  const char* path = missionPath ? missionPath : "";
  ReportProgress(128, 0.0f, path);
  m_Terrain.Reset();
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

void cWorldManager::OnTick() { m_Terrain.Tick(Vision::Timer.GetTimeDifference()); }

void cWorldManager::SetEnabled(bool on) {
  if (m_bEnabled == on) return;
  m_bEnabled = on;
  if (on) {
    Vision::Game.AddGlobalListener(this);
  } else {
    Vision::Game.RemoveGlobalListener(this);
    m_Terrain.PurgeClusters();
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

// ---- Editing ----

void cWorldManager::PaintHeight(float x, float y, int radius, float strength) {
  m_Brush.Build(radius, std::fabs(strength) / 50.0f);
  const VisBoundingBox_cl& box = m_Terrain.GetWorldBox();
  const float width = box.m_vMax.x - box.m_vMin.x;
  const float depth = box.m_vMax.y - box.m_vMin.y;
  if (!(width > 0.0f) || !(depth > 0.0f)) return;
  const float perUnitX = static_cast<float>(m_Terrain.GetHeightfieldWidth() - 1) / width;
  const float perUnitY = static_cast<float>(m_Terrain.GetHeightfieldHeight() - 1) / depth;
  const float fx = (x - box.m_vMin.x) * perUnitX;
  const float fy = (y - box.m_vMin.y) * perUnitY;
  // A centre far outside the grid (or not a number) touches no sample.
  constexpr float kFar = 1.0e8f;
  if (!(std::fabs(fx) < kFar) || !(std::fabs(fy) < kFar)) return;
  m_Terrain.ApplyBrush(m_Brush, static_cast<int>(fx), static_cast<int>(fy), 0.01f, strength < 0.0f ? 1 : 0, 3);
}

void cWorldManager::PickGroundLayers(float x, float y, float* w0, float* w1, float* w2, int* layers) {
  const cTerrainConfig& config = m_Terrain.GetActiveConfig();
  const float clusterWidth = config.m_fClusterWidth;
  const float clusterDepth = config.m_fClusterDepth;
  const VisBoundingBox_cl& box = m_Terrain.GetWorldBox();
  const float px = x + std::fabs(box.m_vMin.x);
  const float py = y + std::fabs(box.m_vMin.y);
  cTerrainCluster* cluster = nullptr;
  float ox = 0.0f, oy = 0.0f;
  if (clusterWidth > 0.0f && clusterDepth > 0.0f && std::fabs(px) < 1.0e8f && std::fabs(py) < 1.0e8f) {
    const int ix = static_cast<int>(px / clusterWidth);
    const int iy = static_cast<int>(py / clusterDepth);
    cluster = m_Terrain.GetCluster(ix, iy);
    ox = px - static_cast<float>(ix) * clusterWidth;
    oy = py - static_cast<float>(iy) * clusterDepth;
  }
  // Outside the cluster grid there is no colour map to read: all of the
  // first layer.
  VColorRef texel(0, 0, 0, 0);
  if (cluster) {
    cluster->EnsureLoaded();
    const cBitmap& map = cluster->GetColorMap();
    texel = map.LookupTexel(static_cast<int>(static_cast<float>(map.GetWidth()) * ox / clusterWidth),
                            static_cast<int>(static_cast<float>(map.GetHeight()) * oy / clusterDepth));
    if (layers)
      for (int i = 0; i < cTerrainCluster::kLayers; ++i) layers[i] = cluster->m_iLayers[i];
  }
  const float a = static_cast<float>(texel.a) / 255.0f;
  const float b =
      (static_cast<float>(texel.r) + static_cast<float>(texel.g) + static_cast<float>(texel.b)) / 3.0f / 255.0f;
  if (w0) *w0 = (1.0f - a) * (1.0f - b);
  if (w1) *w1 = a * (1.0f - b);
  if (w2) *w2 = b;
}
