#pragma once
// What the in-game screen takes from the layers above it, which it cannot
// link: the installation folder, the effect pools and the engine's render
// hooks for the sky backdrop and the frame's statistics. (The world manager
// and the player helicopter it calls itself, ingame_world.h.) One services
// object answers; start-up installs it
// (game/main/ingame_wiring.cpp). Until then an unconnected default answers
// the empty value and reports itself (game/app/hook_defaults.h), so the
// hook census names the area. Tests install the recording double of
// ingame_testing.h.
#include <string>

#include "game/screens/sky_layer_overlay.h"
#include "platform/engine/math.h"

class cParticlePool;

namespace IngameEnv {

// The pool kinds, in the order of the mission objects' pool pointers.
enum ePoolKind {
  POOL_SMOKE,
  POOL_MUZZLE_FLASH,
  POOL_EXPLOSION,
  POOL_DAMAGE_SMOKE,
  POOL_FIRE,
  POOL_SPARKLE,
  POOL_ROCKET_SMOKE,
  POOL_SPRAY,
  POOL_DUST,
  POOL_GROUND_FOG,
  POOL_KIND_COUNT
};
const char* PoolName(int kind);

class Services {
 public:
  virtual ~Services() = default;

  // The installation-folder path of a relative name.
  virtual std::string InstallPath(const char* relative) = 0;

  // ---- The effect pools ----------------------------------------------------
  // A new pool of a kind (the ground fog pool takes its height), and its
  // deletion.
  virtual cParticlePool* CreatePool(int kind, float groundFog) = 0;
  virtual void DeletePool(int kind, cParticlePool* pool) = 0;
  // A smoke puff from the smoke pool where a bullet struck.
  virtual void SpawnSmoke(const VisVector_cl& position, const VisVector_cl& velocity) = 0;

  // ---- The engine's render hooks ---------------------------------------------
  // The application render loop's operation before the HUD shows.
  virtual void RenderLoopOperation() = 0;
  // The sky backdrop joining (true) or leaving the scene render loop's
  // hooks, and its quads drawn between the overlay brackets.
  virtual void SkyRenderHook(cSkyLayerOverlay* overlay, bool registered) = 0;
  virtual void BeginOverlayRendering() = 0;
  virtual void DrawOverlayQuad(const cSkyLayerOverlay::Quad& quad) = 0;
  virtual void EndOverlayRendering() = 0;
  // The polygon count of the last frame.
  virtual int PolygonCount() = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default.
void Install(Services* services);
Services& Get();
// Whether services other than the unconnected default are installed.
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

}  // namespace IngameEnv
