#pragma once
// Pieces the armed vehicles share: the nearest target, the bone frames
// their turrets aim with, one proportional aiming step, the enemy rocket
// they launch, their sounds and the explosion of a wreck.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/engine/bone.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace vehicle_parts {

// Where a target is "far away": straight above the world's origin.
extern const VisVector_cl kFarAway;

// The nearest of the player helicopter and the friend-list records, seen
// from the entity; far away when there is neither.
VisVector_cl NearestTarget(const VisBaseEntity_cl* self);

// The player helicopter, none while none flies.
VisBaseEntity_cl* Player();

// A proxy on the bone when the entity's model has it, else none.
std::unique_ptr<VisBone_cl> MakeBone(VisBaseEntity_cl* entity, const char* name, int flags);

// The bone's world position and its rotation without the entity's scale;
// false when the bone is gone.
bool BoneFrame(const VisBone_cl& bone, VisVector_cl& position, VisMatrix3x3_cl& rotation);
// The bone's axis: its rotation applied to (0, 1, 0).
VisVector_cl BoneAxis(const VisMatrix3x3_cl& rotation);

// One step of turning a turret towards the nearest target. The turning bone
// yaws by the target's offset along the bone's own y axis (its left, seen
// along its x axis) divided by 100. Then the tilting bone, read after the
// turn, turns by its target offset along its z axis: a launcher arm pitches
// by -(z - 230) / 200 so that it settles with the target 230 units above
// its line; a machine gun rolls by z / 200. Both offsets are measured from
// the entity's position. Both bones must exist.
enum class eTilt { LauncherArm, MachineGun };
void StepAim(VisBaseEntity_cl* self, VisBone_cl& turn, VisBone_cl& tilt, eTilt mode);

// Makes an enemy rocket at the position with the launcher as its parent and
// points it along the direction; none when the class cannot be made.
VisBaseEntity_cl* LaunchRocket(VisBaseEntity_cl* launcher, const VisVector_cl& position,
                               const VisVector_cl& direction);

// Loads each slot still -1 from the effect library (group flags 4, the
// given voices), then registers it so that releasing the effects resets it.
void LoadEffect(int& slot, const char* name, int voices);
// Plays a slot once; -1 plays nothing.
void Play(int slot);

// Whether the value names a live entity of the game (message arguments may
// come from scripts and are never dereferenced unchecked).
VisBaseEntity_cl* LiveEntity(intptr_t value);

// The explosion of a wreck: a marked burst of 100 at the centre of the
// entity's box at 0.75 x its radius, and the camera shake raised to the
// larger of 1 and 1.25 x its amount.
void ExplodeWreck(VisBaseEntity_cl* self);
// The fire of a burning wreck for one frame: at least 2 particles, or
// 10 x the frame time, at 0.33 x the box's radius.
void BurnWreck(VisBaseEntity_cl* self, float frameTime);

}  // namespace vehicle_parts
