#pragma once
// What the in-game screen takes from the layers above it, which it cannot
// link: the installation folder, the effect pools, the engine's render
// hooks for the sky backdrop and the frame's statistics, and the running
// world manager's set-up steps and the gun's barrels as start-up wires
// them. One services object answers; start-up installs it
// (game/main/ingame_wiring.cpp). Until then an unconnected default answers
// the empty value and reports itself (game/app/hook_defaults.h), so the
// hook census names the area. Tests install the recording double of
// ingame_testing.h.
#include <string>

#include "game/screens/sky_layer_overlay.h"
#include "platform/engine/math.h"

class cParticlePool;
class cSceneView;
class VisBaseEntity_cl;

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

  // ---- The world manager's set-up steps ------------------------------------
  virtual bool WorldManagerExists() = 0;
  // Tells the terrain whether the mission has no ground fog.
  virtual void SetTerrainNoGroundFog(bool noGroundFog) = 0;
  // Unloads what is loaded, loads <path>.PCTerrain and its placed objects
  // (which fill the entity lists); false with a reason.
  virtual bool LoadTerrain(const std::string& path, std::string& error) = 0;
  virtual void UnloadTerrain() = 0;
  virtual void TimeOfDayInit() = 0;
  virtual void SetTimeOfDaySpeed(float speed) = 0;
  virtual void TimeOfDayDeInit() = 0;
  // The day fraction for the sky and the sun: the time of day takes it, and
  // the sun's light gets its direction and colour (channels floored at 16).
  virtual void ApplyDayTime(float dayFraction) = 0;
  virtual void DirectionalLightRegisterCallbacks() = 0;
  virtual void DirectionalLightInit(const std::string& shaderLibrary) = 0;
  virtual void DirectionalLightDeInit() = 0;
  // A new scene view with its glow set up (blur passes, blur step, glow
  // parameters), and its deletion.
  virtual cSceneView* CreateSceneView(int passes, float step, float a, float b, float c) = 0;
  virtual void DeleteSceneView(cSceneView* view) = 0;
  // Depth shadows on with three settings flags, or off.
  virtual void SetDepthShadowEnabled(bool on, bool smallTexture, bool perSecond, bool worldGeometry) = 0;
  // The world's entity "cubemap", none when it has none, and its second
  // set-up once the mission's terrain is there.
  virtual VisBaseEntity_cl* FindCubeMap() = 0;
  virtual void ReinitCubeMap(VisBaseEntity_cl* cubeMap) = 0;

  // ---- The gun ---------------------------------------------------------------
  // The player's gun barrel pair number n (the pairs take turns): the
  // muzzle position and the unit firing direction; false without barrels.
  virtual bool GunBarrel(VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction) = 0;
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
