/*
 * Implements the in-game screen's services over the engine and the mission's shared particle
 * pools. The screen calls in through the interface that ConnectIngameWiring installs. Pool
 * requests end in g_MissionPools, which the mission services read to spawn effects; sky requests
 * end in the engine's render hook and overlay calls. Creating a pool also publishes it in its
 * global slot, and deleting it clears that slot first, so both calls must name the same kind. The
 * handler ids of registered sky overlays are the only state held by the service object itself.
 */
#include "game/main/ingame_wiring.h"

#include <map>
#include <string>

#include "game/actors/combat_log.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/entities/entities_env.h"
#include "game/player/particle_pools.h"
#include "game/screens/ingame_env.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/transparency.h"
#include "platform/engine/vision.h"

namespace {

class cRunningIngameServices final : public IngameEnv::Services {
 public:
  // The leading :: picks the global function; without it this method would call itself without
  // end.
  std::string InstallPath(const char* relative) override { return ::InstallPath(relative); }

  cParticlePool* CreatePool(int kind, float groundFog) override;
  void DeletePool(int kind, cParticlePool* pool) override;
  void SpawnSmoke(const VisVector_cl& position, const VisVector_cl& velocity) override {
    // Smoke asked for while no pool is in the slot is dropped.
    if (g_MissionPools.m_pSmokePool) g_MissionPools.m_pSmokePool->Spawn(position, velocity);
  }

  // Our render loops keep nothing from one mission to the next that the
  // application's loop would have to drop before the HUD shows, and the
  // renderers count no polygons: both are answered here, on purpose.
  void RenderLoopOperation() override {}
  int PolygonCount() override { return 0; }
  // The sky backdrop hangs on the scene's render hooks while it is set up
  // and draws its quads through the engine's overlay calls.
  void SkyRenderHook(cSkyLayerOverlay* overlay, bool registered) override {
    // The old handler goes first in either case, so registering an overlay twice leaves one
    // handler, not two, and unregistering an unknown overlay does nothing.
    auto it = m_SkyHandlers.find(overlay);
    if (it != m_SkyHandlers.end()) {
      Vision::Callbacks.OnRenderHook.RemoveHandler(it->second);
      m_SkyHandlers.erase(it);
    }
    // The lambda keeps the bare overlay pointer, so an overlay must be unregistered before it is
    // destroyed. The id is stored because RemoveHandler needs it later.
    if (registered && overlay)
      m_SkyHandlers[overlay] =
          Vision::Callbacks.OnRenderHook.AddHandler([overlay](int hook) { overlay->OnHandleCallback(hook); });
  }
  void BeginOverlayRendering() override { Vision::RenderLoopHelper.BeginOverlayRendering(); }
  void DrawOverlayQuad(const cSkyLayerOverlay::Quad& q) override {
    Vision::RenderLoopHelper.RenderOverlayQuad(q.texture, q.x0, q.y0, q.x1, q.y1, 0.0f, 0.0f, 1.0f, 1.0f, q.color,
                                               q.blended ? VIS_TRANSP_ALPHA : VIS_TRANSP_NONE);
  }
  void EndOverlayRendering() override { Vision::RenderLoopHelper.EndOverlayRendering(); }

 private:
  std::map<cSkyLayerOverlay*, int> m_SkyHandlers;
};

// Stores the new pool in its kind's slot and returns the same pointer, so spawning code finds it
// at once. The slot is overwritten without a look at what it held, so an earlier pool of that kind
// must go through DeletePool first. The groundFog value matters to the fog pool alone; an unknown
// kind returns null and changes no slot.
cParticlePool* cRunningIngameServices::CreatePool(int kind, float groundFog) {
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
// Clears the slot before the delete, so that no one reaches a freed pool through g_MissionPools.
// The slot is cleared only if it still holds this very pool: if smoke pool B was created after A,
// deleting A leaves B in place. With the wrong kind, the pool's real slot would keep pointing at
// freed memory.
void cRunningIngameServices::DeletePool(int kind, cParticlePool* pool) {
  cMissionPools& p = g_MissionPools;
  switch (kind) {
    case IngameEnv::POOL_SMOKE:
      if (p.m_pSmokePool == pool) p.m_pSmokePool = nullptr;
      break;
    case IngameEnv::POOL_MUZZLE_FLASH:
      if (p.m_pMuzzleFlashPool == pool) p.m_pMuzzleFlashPool = nullptr;
      break;
    case IngameEnv::POOL_EXPLOSION:
      if (p.m_pExplosionPool == pool) p.m_pExplosionPool = nullptr;
      break;
    case IngameEnv::POOL_DAMAGE_SMOKE:
      if (p.m_pDamageSmokePool == pool) p.m_pDamageSmokePool = nullptr;
      break;
    case IngameEnv::POOL_FIRE:
      if (p.m_pFirePool == pool) p.m_pFirePool = nullptr;
      break;
    case IngameEnv::POOL_SPARKLE:
      if (p.m_pSparklePool == pool) p.m_pSparklePool = nullptr;
      break;
    case IngameEnv::POOL_ROCKET_SMOKE:
      if (p.m_pRocketSmokePool == pool) p.m_pRocketSmokePool = nullptr;
      break;
    case IngameEnv::POOL_SPRAY:
      if (p.m_pSprayPool == pool) p.m_pSprayPool = nullptr;
      break;
    case IngameEnv::POOL_DUST:
      if (p.m_pDustPool == pool) p.m_pDustPool = nullptr;
      break;
    case IngameEnv::POOL_GROUND_FOG:
      if (p.m_pGroundFogPool == pool) p.m_pGroundFogPool = nullptr;
      break;
    default: break;
  }
  // Runs for an unknown kind too, and does nothing for a null pool. Deleting through the base type
  // relies on cParticlePool having a virtual destructor.
  delete pool;
}

cRunningIngameServices g_Services;

}  // namespace

void ConnectIngameWiring() { IngameEnv::Install(&g_Services); }
