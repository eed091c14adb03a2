#pragma once
// What the actor classes take from the layers above: the world's extent
// along the playfield axis and the border flags of the running submission.
// Each is a replaceable hook with a default that lets the classes run alone
// in their tests; start-up wires the real services in.
#include <cstdint>
#include <functional>

#include "platform/engine/math.h"

namespace ActorsEnv {

// The number of border flags a submission carries.
constexpr int kBorderFlagCount = 64;

using WorldYExtentFn = bool (*)(float& minY, float& maxY);
using BorderFlagsFn = const std::uint8_t* (*)();

// The minimum and maximum y of the world box; false while there is no
// world. Default: no world, so the extent is the whole float range.
void SetWorldYExtentFn(WorldYExtentFn fn);
void WorldYExtent(float& minY, float& maxY);

// The current submission's kBorderFlagCount border flags, or none while no
// mission description is loaded. Default: none.
void SetBorderFlagsFn(BorderFlagsFn fn);
const std::uint8_t* BorderFlags();

// Back to the defaults (tests).
void ResetForTesting();

}  // namespace ActorsEnv

// What hostages and rescue platforms read and change of the running
// mission: the player helicopter and its winch, the mission gauges, the
// in-game screen's counters, radio requests and sounds. Every hook may be
// left empty: then there is no player, no winch, no gauge, nothing counts
// and nothing sounds, so the classes run alone in their tests.
class VisBaseEntity_cl;

struct cRescueHooks {
  enum eGauge { GAUGE_ARMOR, GAUGE_AMMO, GAUGE_FUEL };

  // The player helicopter's current control values (horizontal, vertical)
  // and how many gun barrels its model has; false without a player.
  std::function<bool(float& horizontal, float& vertical)> playerControls;
  std::function<int()> playerBarrelCount;
  // What the winch holds (none when it holds nothing or there is no winch)
  // and where its hook hangs (false without a winch).
  std::function<VisBaseEntity_cl*()> winchTarget;
  std::function<bool(VisVector_cl& hook)> winchHook;
  // The running mission's gauges; false while no mission runs.
  std::function<bool(int gauge, double& value, double& maximum)> getGauge;
  std::function<void(int gauge, double value)> setGauge;
  // The in-game screen's counters; false from the reads while none runs.
  std::function<bool(int& onBoard)> hostagesOnBoard;
  std::function<void(int onBoard)> setHostagesOnBoard;
  std::function<void()> addHostageRescued;
  std::function<void(float seconds)> addMissionTime;
  std::function<bool(std::int32_t& score)> score;
  std::function<void(std::int32_t score)> setScore;
  std::function<void()> setPrimaryFailed;
  std::function<void()> setSecondaryFailed;
  // A radio call by the index of its sound among the radio slots.
  std::function<void(int radioSlot, float delay, int priority)> requestRadio;
  // Sound effects in the effect library's manner: a slot per name (-1 when
  // it did not load), the slot's registration, and playing a slot.
  std::function<int(const char* name, std::uint32_t groupFlags, int voices)> getEffect;
  std::function<void(int* slot)> registerHandle;
  std::function<void(int slot, bool loop)> playSound;
};

namespace ActorsEnv {
// The hooks of the running mission (start-up fills them in).
cRescueHooks& Rescue();
}  // namespace ActorsEnv
