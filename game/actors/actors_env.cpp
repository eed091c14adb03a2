#include "game/actors/actors_env.h"

#include <limits>
#include <utility>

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

namespace {
TraceLineFn& TraceHook() {
  static TraceLineFn fn;
  return fn;
}
}  // namespace
void SetTraceLineFn(TraceLineFn fn) { TraceHook() = std::move(fn); }
bool TraceLine(const VisVector_cl& start, const VisVector_cl& end) {
  return TraceHook() ? TraceHook()(start, end) : false;
}

void ResetForTesting() {
  g_WorldYExtent = nullptr;
  g_BorderFlags = nullptr;
  Get() = Hooks{};
  SetVehicleHooks(cVehicleHooks());
}

Hooks& Get() {
  static Hooks hooks;
  return hooks;
}

}  // namespace ActorsEnv

namespace ActorsEnv {
namespace {
cVehicleHooks& VehicleHookStore() {
  static cVehicleHooks hooks;
  return hooks;
}
}  // namespace
void SetVehicleHooks(const cVehicleHooks& hooks) { VehicleHookStore() = hooks; }
const cVehicleHooks& VehicleHooks() { return VehicleHookStore(); }
}  // namespace ActorsEnv
