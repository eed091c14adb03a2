#include "game/screens/ingame_env.h"

#include "game/app/hook_defaults.h"

namespace IngameEnv {
namespace {

constexpr const char* kArea = "IngameEnv";

// Every hook with its name. A hook added to Hooks must be listed here too:
// the size check below fails until it is, so no hook escapes the wiring
// test.
template <typename F>
void ForEachHook(Hooks& h, F&& f) {
  f(h.installPath, "installPath");
  f(h.worldManagerExists, "worldManagerExists");
  f(h.setTerrainNoGroundFog, "setTerrainNoGroundFog");
  f(h.loadTerrain, "loadTerrain");
  f(h.unloadTerrain, "unloadTerrain");
  f(h.timeOfDayInit, "timeOfDayInit");
  f(h.setTimeOfDaySpeed, "setTimeOfDaySpeed");
  f(h.timeOfDayDeInit, "timeOfDayDeInit");
  f(h.directionalLightRegisterCallbacks, "directionalLightRegisterCallbacks");
  f(h.directionalLightInit, "directionalLightInit");
  f(h.directionalLightDeInit, "directionalLightDeInit");
  f(h.createSceneView, "createSceneView");
  f(h.deleteSceneView, "deleteSceneView");
  f(h.setDepthShadowEnabled, "setDepthShadowEnabled");
  f(h.createPool, "createPool");
  f(h.deletePool, "deletePool");
  f(h.setPlayerFacing, "setPlayerFacing");
  f(h.playerHasGun, "playerHasGun");
  f(h.addPlayerRockets, "addPlayerRockets");
  f(h.findCubeMap, "findCubeMap");
  f(h.reinitCubeMap, "reinitCubeMap");
  f(h.renderLoopOperation, "renderLoopOperation");
  f(h.skyRenderHook, "skyRenderHook");
  f(h.beginOverlayRendering, "beginOverlayRendering");
  f(h.drawOverlayQuad, "drawOverlayQuad");
  f(h.endOverlayRendering, "endOverlayRendering");
  f(h.fireRocket, "fireRocket");
  f(h.terrainHeight, "terrainHeight");
  f(h.waterHeight, "waterHeight");
  f(h.applyDayTime, "applyDayTime");
  f(h.releaseWinch, "releaseWinch");
  f(h.playerHorizontalControl, "playerHorizontalControl");
  f(h.worldSizeY, "worldSizeY");
  f(h.firePlayerRocket, "firePlayerRocket");
  f(h.winchTargetClass, "winchTargetClass");
  f(h.setWinch, "setWinch");
  f(h.setPlayerControls, "setPlayerControls");
  f(h.traceLine, "traceLine");
  f(h.gunBarrel, "gunBarrel");
  f(h.setMachineGun, "setMachineGun");
  f(h.playGunRelease, "playGunRelease");
  f(h.spawnSmoke, "spawnSmoke");
  f(h.launchStrikeRocket, "launchStrikeRocket");
  f(h.polygonCount, "polygonCount");
}
constexpr int kHookCount = 44;
static_assert(sizeof(Hooks) == kHookCount * sizeof(std::function<void()>), "every hook is listed in ForEachHook");

Hooks Unconnected() {
  Hooks h;
  ForEachHook(h, [](auto& hook, const char* name) { SetUnconnected(hook, kArea, name); });
  return h;
}

Hooks& Current() {
  static Hooks hooks = Unconnected();
  return hooks;
}

}  // namespace

const char* PoolName(int kind) {
  static const char* const kNames[POOL_KIND_COUNT] = {"smoke", "muzzleFlash", "explosion", "damageSmoke", "fire",
                                                      "sparkle", "rocketSmoke", "spray", "dust", "groundFog"};
  return kind >= 0 && kind < POOL_KIND_COUNT ? kNames[kind] : "?";
}

Hooks& Get() { return Current(); }

void Reset() { Current() = Unconnected(); }

std::vector<std::string> UnconnectedHooks() {
  std::vector<std::string> names;
  ForEachHook(Current(), [&names](auto& hook, const char* name) {
    if (IsUnconnected(hook)) names.emplace_back(name);
  });
  return names;
}

}  // namespace IngameEnv
