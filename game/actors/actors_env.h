#pragma once
// What the actor classes take from the layers above: the world's extent
// along the playfield axis and the border flags of the running submission.
// Each is a replaceable hook with a default that lets the classes run alone
// in their tests; start-up wires the real services in.
#include <cstdint>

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
