#pragma once
// Pieces the armed ground vehicles share: the axis their launchers and
// guns point along, one proportional aiming step, the enemy rocket they
// launch and the explosion of a wreck.
#include "platform/engine/bone.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace vehicle_parts {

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
VisBaseEntity_cl* LaunchRocket(VisBaseEntity_cl* launcher, const VisVector_cl& position, const VisVector_cl& direction);

// The explosion of a wreck: a marked burst of 100 at the centre of the
// entity's box at 0.75 x its radius, and the camera shake raised to the
// larger of 1 and 1.25 x its amount.
void ExplodeWreck(VisBaseEntity_cl* self);
// The fire of a burning wreck for one frame: at least 2 particles, or
// 10 x the frame time, at 0.33 x the box's radius.
void BurnWreck(VisBaseEntity_cl* self, float frameTime);

}  // namespace vehicle_parts
