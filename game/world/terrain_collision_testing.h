#pragma once
// Test controls of the terrain's traces.
namespace terrain_collision_testing {
// How many placed objects the last trace with objects tested.
int ObjectTestsInLastTrace();
}  // namespace terrain_collision_testing
