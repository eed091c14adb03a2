#include "game/main/world_services.h"

#include <limits>

#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/player/particle_pools.h"
#include "game/screens/ingame_env.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "platform/engine/collision_mesh.h"

namespace {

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
  IngameEnv::Hooks& env = IngameEnv::Get();
  env.createPool = &CreatePool;
  env.deletePool = &DeletePool;
  env.spawnSmoke = [](const VisVector_cl& position, const VisVector_cl& velocity) {
    if (g_MissionPools.m_pSmokePool) g_MissionPools.m_pSmokePool->Spawn(position, velocity);
  };
}
