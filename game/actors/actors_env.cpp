#include "game/actors/actors_env.h"

#include "game/app/hook_defaults.h"

namespace ActorsEnv {
namespace {

// Every hook with its name. A hook added to Hooks must be listed here too:
// the size check below fails until it is, so no hook escapes the wiring
// test.
template <typename F>
void ForEachHook(Hooks& h, F&& f) {
  f(h.playerControls, "playerControls");
  f(h.playerBarrelCount, "playerBarrelCount");
  f(h.damagePlayer, "damagePlayer");
  f(h.muzzleFlash, "muzzleFlash");
  f(h.fireBurst, "fireBurst");
  f(h.explosionBurst, "explosionBurst");
  f(h.explosionInBox, "explosionInBox");
  f(h.sparkle, "sparkle");
  f(h.damageSmoke, "damageSmoke");
  f(h.cameraShake, "cameraShake");
  f(h.setCameraShake, "setCameraShake");
  f(h.getEffect, "getEffect");
  f(h.registerHandle, "registerHandle");
  f(h.playEffect, "playEffect");
  f(h.stopEffect, "stopEffect");
  f(h.requestRadio, "requestRadio");
  f(h.aimRocket, "aimRocket");
  f(h.lightEffect, "lightEffect");
  f(h.getGauge, "getGauge");
  f(h.setGauge, "setGauge");
  f(h.hostagesOnBoard, "hostagesOnBoard");
  f(h.setHostagesOnBoard, "setHostagesOnBoard");
  f(h.addHostageRescued, "addHostageRescued");
  f(h.addMissionTime, "addMissionTime");
  f(h.score, "score");
  f(h.setScore, "setScore");
  f(h.setPrimaryFailed, "setPrimaryFailed");
  f(h.setSecondaryFailed, "setSecondaryFailed");
}
constexpr int kHookCount = 28;
static_assert(sizeof(Hooks) == kHookCount * sizeof(std::function<void()>), "every hook is listed in ForEachHook");

}  // namespace

Hooks& Get() {
  static Hooks hooks;
  return hooks;
}

std::vector<std::string> UnconnectedHooks() {
  std::vector<std::string> names;
  ForEachHook(Get(), [&names](auto& hook, const char* name) {
    if (IsUnconnected(hook)) names.emplace_back(name);
  });
  return names;
}

void ResetForTesting() { Get() = Hooks{}; }

}  // namespace ActorsEnv
