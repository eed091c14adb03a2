#pragma once
// What the player's rockets, the enemy rocket and the power-ups share:
// explosion sounds, rocket trails, the blast over the six hit lists.
#include "platform/engine/math.h"

// One of the five explosion sounds, chosen with the platform's generator.
void PlayExplosionSound();
// One grey trail puff from 'position' back towards 'backPoint' (nothing
// without the rocket-smoke pool).
void SpawnRocketTrail(const VisVector_cl& position, const VisVector_cl& backPoint);
// A hit to every record within 'radius' of the power-up, hostage, enemy,
// platform, destroyable and smoke-on-hit lists, in that order, each list
// with a fresh damage in [lo, hi) and the position's y as b.
void HitBlastLists(const VisVector_cl& position, float radius, int lo, int hi);
// The local x axis (forward) of a rotation.
VisVector_cl LocalXAxis(const VisMatrix3x3_cl& rotation);
// A float's integer part as the message parameter; out-of-range values
// give 0 rather than undefined behaviour.
int TruncToMessageInt(float value);
