#pragma once
// What the in-game screen takes from services that live elsewhere: the
// world manager (terrain, time of day, light, scene view, shadows), the
// effect pools, the player helicopter's own operations and the engine's
// render hooks. Start-up connects every hook to the real service. A hook
// it missed keeps the unconnected default (game/app/hook_defaults.h): it
// answers the empty value and says once that it is not connected. Tests
// install hooks that record their calls (ingame_testing.h).
#include <functional>
#include <string>
#include <vector>

#include "game/screens/sky_layer_overlay.h"
#include "platform/engine/collision_mesh.h"
#include "platform/engine/vis_math.h"

class cParticlePool;
class cSceneView;
class cTerrainObjectInstance;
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

struct Hooks {
  // The installation-folder path of a relative name. Default: InstallPath.
  std::function<std::string(const char* relative)> installPath;

  // Whether the world manager exists. Default: true.
  std::function<bool()> worldManagerExists;
  // Tells the terrain whether the mission has no ground fog.
  std::function<void(bool noGroundFog)> setTerrainNoGroundFog;
  // Unloads what is loaded, loads <path>.PCTerrain and its placed
  // objects (which fill the entity lists); false with a reason.
  std::function<bool(const std::string& path, std::string& error)> loadTerrain;
  std::function<void()> unloadTerrain;

  std::function<void()> timeOfDayInit;
  std::function<void(float speed)> setTimeOfDaySpeed;
  std::function<void()> timeOfDayDeInit;

  std::function<void()> directionalLightRegisterCallbacks;
  std::function<void(const std::string& shaderLibrary)> directionalLightInit;
  std::function<void()> directionalLightDeInit;

  // A new scene view with its glow set up (blur passes, blur step, glow
  // parameters), and its deletion.
  std::function<cSceneView*(int passes, float step, float a, float b, float c)> createSceneView;
  std::function<void(cSceneView*)> deleteSceneView;
  // Depth shadows on with three settings flags, or off.
  std::function<void(bool on, bool smallTexture, bool perSecond, bool worldGeometry)> setDepthShadowEnabled;

  // A new pool of a kind (the ground fog pool takes its height), and its
  // deletion.
  std::function<cParticlePool*(int kind, float groundFog)> createPool;
  std::function<void(int kind, cParticlePool*)> deletePool;

  // The player helicopter's operations.
  std::function<void(VisBaseEntity_cl* player, float facing)> setPlayerFacing;
  std::function<bool(VisBaseEntity_cl* player)> playerHasGun;
  std::function<void(VisBaseEntity_cl* player, int rockets)> addPlayerRockets;

  // The world's entity "cubemap", none when it has none, and its second
  // set-up once the mission's terrain is there.
  std::function<VisBaseEntity_cl*()> findCubeMap;
  std::function<void(VisBaseEntity_cl* cubeMap)> reinitCubeMap;
  // The application render loop's operation before the HUD shows.
  std::function<void()> renderLoopOperation;

  // The sky backdrop: joining (true) or leaving the scene render loop's
  // hooks, and its quads drawn between the overlay brackets.
  std::function<void(cSkyLayerOverlay* overlay, bool registered)> skyRenderHook;
  std::function<void()> beginOverlayRendering;
  std::function<void(const cSkyLayerOverlay::Quad& quad)> drawOverlayQuad;
  std::function<void()> endOverlayRendering;

  // An enemy rocket from spawn flying along direction with a damage factor.
  std::function<void(const VisVector_cl& spawn, const VisVector_cl& direction, float damageFactor)> fireRocket;

  // ---- What the mission rules and the radar read and drive ----
  // The terrain's height at (x, y) and its water height. Defaults: 0.
  std::function<float(float x, float y)> terrainHeight;
  std::function<float()> waterHeight;
  // The day fraction for the sky and the sun: the time of day takes it, and
  // the sun's light gets its direction and colour (channels floored at 16).
  std::function<void(float dayFraction)> applyDayTime;
  // The player's cable winch lets go of what it holds (a submission
  // switch); what hung on it is told it was placed.
  std::function<void(VisBaseEntity_cl* player)> releaseWinch;
  // The player's current horizontal control value (it eases towards the
  // target). Default: 0.
  std::function<float(VisBaseEntity_cl* player)> playerHorizontalControl;
  // The size of the world box along y; 0 when there is no world. Default: 0.
  std::function<float()> worldSizeY;
  // A rocket from the helicopter's racks.
  std::function<void(VisBaseEntity_cl* player)> firePlayerRocket;
  // The class name of what hangs on the winch; empty for nothing.
  std::function<std::string(VisBaseEntity_cl* player)> winchTargetClass;
  // The winch's direction (+1 lower, -1 reel in, 0 hold) and release flag;
  // a helicopter without a winch ignores it.
  std::function<void(VisBaseEntity_cl* player, int direction, bool release)> setWinch;
  // The player's control targets and turn flag for this frame.
  std::function<void(VisBaseEntity_cl* player, float horizontal, float vertical, bool turn)> setPlayerControls;

  // ---- The machine gun and the air strike ----
  // A trace against the terrain and the traceable placed objects: the
  // placed object hit (none for the ground or no hit), with the hit filled
  // in. Default: the world manager's trace while a terrain is loaded.
  std::function<cTerrainObjectInstance*(const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t& hit,
                                        int flags)>
      traceLine;
  // The gun barrel pair number n (the pairs take turns): the muzzle position
  // and the unit firing direction; false without barrels. Default: the
  // player helicopter's bones.
  std::function<bool(VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction)> gunBarrel;
  // The gun's fire and sound on or off. Default: the player helicopter.
  std::function<void(VisBaseEntity_cl* player, bool on)> setMachineGun;
  // The click of a trigger pulled with nothing to fire: one of the
  // helicopter's three gun-release sounds. Default: the player helicopter.
  std::function<void(VisBaseEntity_cl* player, int which)> playGunRelease;
  // A smoke puff where a bullet struck. Default: recorded only.
  std::function<void(const VisVector_cl& position, const VisVector_cl& velocity)> spawnSmoke;
  // One rocket of an air strike, launched from position along direction.
  // Default: a free helicopter rocket entity.
  std::function<void(const VisVector_cl& position, const VisVector_cl& direction)> launchStrikeRocket;
  // ---- The debug overlay ----
  // The polygon count of the last frame. Default: 0 (the engine stand-in
  // counts none).
  std::function<int()> polygonCount;
};

// The hooks in use; change members to connect or fake a service.
Hooks& Get();
// Every hook back to the unconnected default.
void Reset();
// The names of the hooks still at the unconnected default (or empty).
std::vector<std::string> UnconnectedHooks();

}  // namespace IngameEnv
