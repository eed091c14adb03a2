// The terrain's life in the running game: start-up and teardown, the
// per-frame tick around the camera, the visible tile window, clusters and
// their cache folder, shader effects and the scene settings (ground
// textures, sky, glare, fog) a terrain brings.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "game/app/app_globals.h"
#include "game/world/custom_terrain.h"
#include "game/world/depth_shadow_pass.h"
#include "game/world/terrain_object_store.h"
#include "platform/engine/context.h"
#include "platform/engine/file_helper.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/services.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"

namespace {
std::unique_ptr<VisVolumetricGlare_cl> g_pSunGlare;
// Held here so the shader system's DeleteAllEffects cannot free them while
// the terrain's buffers still use them.
VSmartPtr<VisEffect_cl> g_spWaterEffect;
VSmartPtr<VisEffect_cl> g_spTerrainEffect;

VisMBVertexDescriptor_t MakeTileVertexDescriptor() {
  VisMBVertexDescriptor_t d;
  d.m_iStride = static_cast<int>(sizeof(cTerrainVertex));
  d.m_iPosOfs = 0;
  d.m_iColorOfs = 40;
  d.m_iNormalOfs = 12;
  d.m_iTexCoordOfs[0] = 32;
  d.m_iTexCoordOfs[1] = 24;
  return d;
}

constexpr uint32_t kModelsColour = 0xFF00FF00u;
constexpr uint32_t kCollisionMeshColour = 0xFFFF0000u;
constexpr uint32_t kClusterColour = 0xFF0000FFu;
// 0x00B4D2FF: the fog's sky blue with alpha 0.
const VColorRef kGlareColour(0xB4, 0xD2, 0xFF, 0x00);
}  // namespace

VisVolumetricGlare_cl* cCustomTerrain::GetSunGlare() { return g_pSunGlare.get(); }
VisEffect_cl* cCustomTerrain::GetTerrainEffect() { return g_spTerrainEffect.Get(); }
VisEffect_cl* cCustomTerrain::GetWaterEffect() { return g_spWaterEffect.Get(); }

const VisMBVertexDescriptor_t& cCustomTerrain::GetTileVertexDescriptor() {
  static const VisMBVertexDescriptor_t descriptor = MakeTileVertexDescriptor();
  return descriptor;
}

VisTextureObject_cl* cCustomTerrain::GetGroundTexture(int index) const {
  if (index < 0 || index >= cTerrainTile::kGroundTextures) return nullptr;
  return m_spGroundTextures[index].Get();
}

void cCustomTerrain::Init() {
  // The placed objects' models are kept by their own manager, which is no
  // engine resource manager here: only the meshes and clusters register.
  (void)kModelsColour;
  Vision::ResourceSystem.RegisterResourceManager(&GetTileCollisionMeshManager(), kCollisionMeshColour);
  Vision::ResourceSystem.RegisterResourceManager(&m_ClusterManager, kClusterColour);
  SetSunDirection(VisVector_cl(0.3f, 0.3f, -0.4f));
  Vision::Profiling.AddGroup("custom terrain");
  static const char* const kElements[] = {"tick function",      "determine vis tiles", "purge unvisible tiles",
                                          "create single tile", "height lookup",       "height lookup (interpol.)",
                                          "Create Entity",      "Remove Entity",       "traceLine",
                                          "deco traceline",     "pure mesh tracing"};
  for (const char* name : kElements) Vision::Profiling.AddElement(Vision::Profiling.GetFreeElementID(), name, 1);
  Vision::Renderer.SetDefaultLightColor(VColorRef(0, 0, 0, 255));
  Vision::Renderer.SetUseDefaultLightColorAsAmbientLight(true);
  const char* cache = cTerrainCluster::CacheFolder();
  if (*cache && !VFileHelper::ExistsDir(cache)) VFileHelper::MkDir(cache);
}

void cCustomTerrain::DeInit() {
  Vision::ResourceSystem.UpdateResourceViewer();
  Vision::ResourceSystem.UnregisterResourceManager(&GetTileCollisionMeshManager());
  Vision::ResourceSystem.UnregisterResourceManager(&m_ClusterManager);
}

void cCustomTerrain::Reset() {
  PurgeClusterCache();
  LoadShaders();
}

namespace {
// The cache folder last emptied, while nothing has been written since.
std::string g_EmptiedCacheFolder;
}  // namespace

void cCustomTerrain::PurgeClusterCache() {
  if (!Vision::File.GetDataDirectory(0)) return;
  const char* cache = cTerrainCluster::CacheFolder();
  if (!*cache) return;
  for (const std::string& path : VFileHelper::FindFiles(cache, "Cluster_*.dat")) VFileHelper::Delete(path.c_str(), 0);
  g_EmptiedCacheFolder = cache;
  cTerrainCluster::s_bCacheFilesWritten = false;
}

void cCustomTerrain::PurgeWrittenClusterCache() {
  // Files an earlier session left were found when the folder was first
  // emptied; after that only files this session wrote can be there, so a
  // load after one without any written does not list the folder again.
  if (!Vision::File.GetDataDirectory(0)) return;
  if (!cTerrainCluster::s_bCacheFilesWritten && !g_EmptiedCacheFolder.empty() &&
      g_EmptiedCacheFolder == cTerrainCluster::CacheFolder())
    return;
  PurgeClusterCache();
}

void cCustomTerrain::LoadShaders() {
  Vision::Shaders.LoadShaderFXLibFile2("Shader\\water", "Shader", 0);
  Vision::Shaders.LoadShaderFXLibFile2("Shader\\terrain", "Shader", 0);
  g_spWaterEffect.Reset(Vision::Shaders.CreateEffect("water", nullptr, 1, nullptr));
  // With a depth shadow pass the ground receives its shadows.
  const bool shadows = g_pDepthShadowPass != nullptr;
  Vision::Shaders.SetShaderExclusionTagString(shadows ? nullptr : "noDepthShadows;");
  g_spTerrainEffect.Reset(
      Vision::Shaders.CreateEffect(shadows ? "terrainDepthShadow" : "terrain", nullptr, 1, nullptr));
  // Without the terrain effect the clusters fall back to pre-made textures.
  if (m_bShaderTerrain) m_bShaderTerrain = g_spTerrainEffect.Get() != nullptr;
}

void cCustomTerrain::ReleaseShaders() {
  g_spWaterEffect.Reset();
  g_spTerrainEffect.Reset();
}

void cCustomTerrain::LoadGroundTextures(const cTerrainConfig& config) {
  for (int i = 0; i < cTerrainTile::kGroundTextures; ++i) {
    const std::string& name = config.m_sGroundTextures[i];
    if (i < 3 || !name.empty())
      m_spGroundTextures[i].Reset(Vision::Shaders.LoadShaderTexture(name.c_str(), 1, 0, 1, 0, 0));
  }
}

void cCustomTerrain::ApplySceneSettings(const cTerrainConfig& config) {
  VisSkyLayer_cl* layer = new VisSkyLayer_cl();
  VSmartPtr<VisSkyLayer_cl> holdLayer(layer);
  const auto& faces = config.m_sSkyFaces;
  layer->SetCubemapTextures(faces[3].c_str(), faces[2].c_str(), faces[0].c_str(), faces[1].c_str(), faces[4].c_str(),
                            faces[5].c_str());
  layer->SetLayerSettings(0, 2);
  if (!m_pSky) m_pSky = std::make_unique<VisSky_cl>(nullptr, 1);
  m_pSky->SetLayer(0, layer);
  m_pSky->SetAlwaysVisible(true);
  m_pSky->Activate();

  SetSunDirection(config.m_vSunDirection);

  g_pSunGlare.reset();
  if (config.m_bSunGlare) {
    const VisVector_cl toSun(-g_vLightDirection.x, -g_vLightDirection.y, -g_vLightDirection.z);
    g_pSunGlare = std::make_unique<VisVolumetricGlare_cl>(30.0f, 64.0f, 700.0f, 92.0f, toSun, kGlareColour);
  }

  if (config.m_fFogEnd > config.m_fFogStart)
    Vision::World.EnableLinearDepthFog(static_cast<int>(config.m_fFogStart), static_cast<int>(config.m_fFogEnd),
                                       config.m_FogColor);
  else
    Vision::World.DisableDepthFog();
  Vision::Error.ShowReportDialog(1);
}

void cCustomTerrain::Tick(float frameTime) {
  m_fTime += frameTime;
  DetermineVisibleTiles();
  m_ClusterManager.Purge(false);
  if (m_pModelSet) m_pModelSet->Tick(frameTime);
  m_ClusterManager.Update(frameTime);
  // The sun's depth view follows the camera, ahead of it and to the side.
  if (g_pDepthShadowPass) {
    VisVector_cl eye;
    if (g_App.m_pCamera) eye = g_App.m_pCamera->GetPosition();
    const VisVector_cl target = eye + VisVector_cl(4400.0f, -2180.0f, -20.0f);
    const VisVector_cl position = target - g_vLightDirection * 10000.0f;
    g_pDepthShadowPass->SetPosition(position);
    g_pDepthShadowPass->SetTarget(target);
    g_pDepthShadowPass->SetRange(8000.0f, 20000.0f, 40.0f);
    g_pDepthShadowPass->Update(frameTime);
  }
}

void cCustomTerrain::SetDepthShadowEnabled(bool on, const int32_t* settings) {
  if (!on) {
    if (g_pDepthShadowPass) {
      g_pDepthShadowPass->Destroy();
      delete g_pDepthShadowPass;
      g_pDepthShadowPass = nullptr;
    }
    return;
  }
  if (!g_pDepthShadowPass) {
    auto* pass = new cDepthShadowPass();
    if (pass->Create(settings ? settings[0] : 0, settings ? settings[1] : 0, settings ? settings[2] : 0)) {
      g_pDepthShadowPass = pass;
    } else {
      pass->Destroy();
      delete pass;
    }
  }
  SetSunDirection(g_vLightDirection);
}

void cCustomTerrain::DetermineVisibleTiles() {
  if (m_iTileCountX < 1 || m_iTileCountY < 1 || m_spCluster.empty()) return;
  VisVector_cl eye;  // without a camera, around the origin
  if (g_App.m_pCamera) eye = g_App.m_pCamera->GetPosition();
  int ty = 0;
  WorldToTile(eye, nullptr, &ty);
  int x0, x1, y0, y1;
  GetVisibleWindow(m_iTileCountX, ty, &x0, &x1, &y0, &y1);
  m_ClusterManager.ClearInViewMarks();
  cTerrainCluster* previous = nullptr;
  for (int y = std::max(y0, 0); y <= std::min(y1, m_iTileCountY - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, m_iTileCountX - 1); ++x) {
      cTerrainCluster* cluster = GetClusterForTile(x, y);
      if (!cluster) continue;
      if (cluster != previous) {
        cluster->MakeResident();
        previous = cluster;
      }
      GetTile(x, y)->Show(*this, x, y, cluster);
    }
}

void cCustomTerrain::GetVisibleWindow(int tileCountX, int cameraTileY, int* x0, int* x1, int* y0, int* y1) {
  if (tileCountX < 9) {
    *x0 = 0;
    *x1 = tileCountX;
    *y0 = cameraTileY - 5;
    *y1 = cameraTileY + 5;
  } else {
    const int h = tileCountX / 2;
    *x0 = h - 4;
    *x1 = tileCountX;
    *y0 = cameraTileY - h;
    *y1 = cameraTileY + h;
  }
}

void cCustomTerrain::RefreshAllTiles(bool onlyShown) {
  for (int x = 0; x < m_iTileCountX; ++x)
    for (int y = 0; y < m_iTileCountY; ++y) {
      cTerrainTile* tile = GetTile(x, y);
      if (onlyShown && !tile->IsShown()) continue;
      tile->Refresh(*this, x, y);
    }
}

cTerrainCluster* cCustomTerrain::FindCluster(int cx, int cy) const {
  if (cx < 0 || cy < 0 || cx >= m_iClusterCountX || cy >= m_iClusterCountY) return nullptr;
  return m_spCluster[ClusterIndex(cx, cy)].Get();
}

cTerrainCluster* cCustomTerrain::GetCluster(int cx, int cy) {
  // Cells outside the grid have no cluster: the grid is refused at setup
  // unless the tiles divide into whole clusters.
  if (cx < 0 || cy < 0 || cx >= m_iClusterCountX || cy >= m_iClusterCountY) return nullptr;
  VSmartPtr<cTerrainCluster>& ref = m_spCluster[ClusterIndex(cx, cy)];
  if (!ref) ref.Reset(new cTerrainCluster(this, &m_ClusterManager, cx, cy));
  return ref.Get();
}

cTerrainCluster* cCustomTerrain::GetClusterForTile(int tx, int ty) {
  if (m_iTilesPerClusterX < 1 || m_iTilesPerClusterY < 1 || tx < 0 || ty < 0) return nullptr;
  return GetCluster(tx / m_iTilesPerClusterX, ty / m_iTilesPerClusterY);
}

void cCustomTerrain::RemoveCluster(int cx, int cy) {
  cTerrainCluster* cluster = FindCluster(cx, cy);
  if (!cluster) return;
  cluster->SetResourceFlag(cTerrainCluster::kFlagNoCacheWrite);
  m_spCluster[ClusterIndex(cx, cy)].Reset();
  m_ClusterManager.PurgeUnusedResources();
}

int cCustomTerrain::ReleaseClusters() {
  const int before = m_ClusterManager.GetUsedResourceCount();
  // The clusters of a terrain that goes write nothing into the cache: it
  // belongs to the terrain loaded next.
  for (VSmartPtr<cTerrainCluster>& ref : m_spCluster)
    if (ref) ref->SetResourceFlag(cTerrainCluster::kFlagNoCacheWrite);
  m_spCluster.clear();
  m_iClusterCountX = m_iClusterCountY = 0;
  const int after = m_ClusterManager.GetUsedResourceCount();
  m_ClusterManager.PurgeUnusedResources();
  return before - after;
}

int cCustomTerrain::PurgeClusters() {
  m_ClusterManager.ClearInViewMarks();
  return m_ClusterManager.Purge(true);
}

void cCustomTerrain::ReleaseForLoad() {
  m_ClusterManager.Purge(true);
  ReleaseClusters();
  ReleaseCollisionMeshes();
  ReleaseTiles();
  FreeHeightfield();
  UpdateMetrics();
  if (m_pObjectStore) m_pObjectStore->ReleaseObjects();
  if (m_pModelSet) m_pModelSet->PurgeUnused();
  PurgeCollisionMeshes();
  Vision::Shaders.DeleteAllEffects();
  PurgeWrittenClusterCache();
}

void cCustomTerrain::Clear() {
  for (;;) {
    int freed = m_ClusterManager.Purge(true);
    freed += PurgeCollisionMeshes();
    freed += ReleaseClusters();
    if (m_pObjectStore) m_pObjectStore->ReleaseObjects();
    if (m_pModelSet) freed += m_pModelSet->PurgeUnused();
    if (!m_Tiles.empty()) ++freed;
    ReleaseCollisionMeshes();
    ReleaseTiles();
    if (freed == 0) break;
  }
  FreeHeightfield();
  UpdateMetrics();
  if (m_pModelSet) m_pModelSet->ReleaseEffects();
  ReleaseShaders();
  // The sky and glare of this terrain go with it.
  m_pSky.reset();
  g_pSunGlare.reset();
  for (auto& texture : m_spGroundTextures) texture.Reset();
}
