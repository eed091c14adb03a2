#include "game/actors/actors_env.h"

#include <limits>

namespace ActorsEnv {
namespace {
WorldYExtentFn g_WorldYExtent = nullptr;
BorderFlagsFn g_BorderFlags = nullptr;
}  // namespace

void SetWorldYExtentFn(WorldYExtentFn fn) { g_WorldYExtent = fn; }

void WorldYExtent(float& minY, float& maxY) {
  if (g_WorldYExtent && g_WorldYExtent(minY, maxY)) return;
  minY = std::numeric_limits<float>::lowest();
  maxY = std::numeric_limits<float>::max();
}

void SetBorderFlagsFn(BorderFlagsFn fn) { g_BorderFlags = fn; }
const std::uint8_t* BorderFlags() { return g_BorderFlags ? g_BorderFlags() : nullptr; }

cRescueHooks& Rescue() {
  static cRescueHooks hooks;
  return hooks;
}

void ResetForTesting() {
  g_WorldYExtent = nullptr;
  g_BorderFlags = nullptr;
  Rescue() = cRescueHooks();
}

}  // namespace ActorsEnv
