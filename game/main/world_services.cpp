#include "game/main/world_services.h"

#include <limits>

#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/entities/decoration_model.h"
#include "game/player/particle_pools.h"
#include "game/screens/ingame_env.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_block_mesh.h"
#include "game/world/terrain_tile.h"
#include "game/world/terrain_object_lists.h"
#include "game/world/world_manager.h"
#include "platform/engine/collision_mesh.h"

namespace {

void TileObjects(cCustomTerrain& terrain, int tx, int ty, bool shown, void*) {
  cTerrainTileObjectList* list = terrain.GetObjects().GetTileList(tx, ty);
  if (!list) return;
  if (shown) {
    list->RealizeAll();
  } else {
    list->ReleaseAll();
  }
}

bool IsTileShown(cCustomTerrain& terrain, int tx, int ty) {
  const cTerrainTile* tile = terrain.GetTile(tx, ty);
  return tile && tile->m_pSlot && tile->m_pSlot->m_bShown;
}

cTerrainModelSetOf<cDecorationModelManager> g_TerrainModelSet(g_TerrainModels);

cParticlePool* CreatePool(int kind, float groundFog) {
  cMissionPools& p = g_MissionPools;
  switch (kind) {
    case IngameEnv::POOL_SMOKE: return p.m_pSmokePool = new cSmokePool();
    case IngameEnv::POOL_MUZZLE_FLASH: return p.m_pMuzzleFlashPool = new cMuzzleFlashPool();
    case IngameEnv::POOL_EXPLOSION: return p.m_pExplosionPool = new cExplosionPool();
    case IngameEnv::POOL_DAMAGE_SMOKE: return p.m_pDamageSmokePool = new cDamageSmokePool();
    case IngameEnv::POOL_FIRE: return p.m_pFirePool = new cFirePool();
    case IngameEnv::POOL_SPARKLE: return p.m_pSparklePool = new cSparklePool();
    case IngameEnv::POOL_ROCKET_SMOKE: return p.m_pRocketSmokePool = new cRocketSmokePool();
    case IngameEnv::POOL_SPRAY: return p.m_pSprayPool = new cSprayPool();
    case IngameEnv::POOL_DUST: return p.m_pDustPool = new cDustPool();
    case IngameEnv::POOL_GROUND_FOG: return p.m_pGroundFogPool = new cGroundFogPool(groundFog);
    default: return nullptr;
  }
}

void DeletePool(int kind, cParticlePool* pool) {
  cMissionPools& p = g_MissionPools;
  switch (kind) {
    case IngameEnv::POOL_SMOKE: if (p.m_pSmokePool == pool) p.m_pSmokePool = nullptr; break;
    case IngameEnv::POOL_MUZZLE_FLASH: if (p.m_pMuzzleFlashPool == pool) p.m_pMuzzleFlashPool = nullptr; break;
    case IngameEnv::POOL_EXPLOSION: if (p.m_pExplosionPool == pool) p.m_pExplosionPool = nullptr; break;
    case IngameEnv::POOL_DAMAGE_SMOKE: if (p.m_pDamageSmokePool == pool) p.m_pDamageSmokePool = nullptr; break;
    case IngameEnv::POOL_FIRE: if (p.m_pFirePool == pool) p.m_pFirePool = nullptr; break;
    case IngameEnv::POOL_SPARKLE: if (p.m_pSparklePool == pool) p.m_pSparklePool = nullptr; break;
    case IngameEnv::POOL_ROCKET_SMOKE: if (p.m_pRocketSmokePool == pool) p.m_pRocketSmokePool = nullptr; break;
    case IngameEnv::POOL_SPRAY: if (p.m_pSprayPool == pool) p.m_pSprayPool = nullptr; break;
    case IngameEnv::POOL_DUST: if (p.m_pDustPool == pool) p.m_pDustPool = nullptr; break;
    case IngameEnv::POOL_GROUND_FOG: if (p.m_pGroundFogPool == pool) p.m_pGroundFogPool = nullptr; break;
    default: break;
  }
  delete pool;
}

}  // namespace

void ConnectWorldServices() {
  cTerrainLifecycle steps;
  steps.m_pInit = [](cCustomTerrain& terrain, bool useShaderTerrain) {
    terrain.SetShaderTerrain(useShaderTerrain);
    terrain.SetModelSet(&g_TerrainModelSet);
    terrain.SetTileObjectsHook(&TileObjects, nullptr);
    // A record that joins or leaves a tile is realised or released there
    // only while the tile's objects are realised, that is while it is shown.
    terrain.GetObjects().SetTileShownFn([&terrain](int tx, int ty) { return IsTileShown(terrain, tx, ty); });
    terrain.Init();
  };
  steps.m_pReset = [](cCustomTerrain& terrain) { terrain.Reset(); };
  steps.m_pTick = [](cCustomTerrain& terrain, float seconds) { terrain.Tick(seconds); };
  steps.m_pPurgeClusters = [](cCustomTerrain& terrain) { terrain.PurgeClusters(); };
  steps.m_pDeInit = [](cCustomTerrain& terrain) { terrain.DeInit(); };
  cWorldManager::SetTerrainLifecycle(steps);

  IngameEnv::Hooks& env = IngameEnv::Get();
  env.createPool = &CreatePool;
  env.deletePool = &DeletePool;
  env.spawnSmoke = [](const VisVector_cl& position, const VisVector_cl& velocity) {
    if (g_MissionPools.m_pSmokePool) g_MissionPools.m_pSmokePool->Spawn(position, velocity);
  };
}
