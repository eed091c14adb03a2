#pragma once
// What every actor class asks of the game in the same way: the player
// helicopter, the nearest target of an enemy, entities named by message
// arguments, bone frames and the effect library's sound slots. One place
// for each, so that every class behaves alike.
#include <cstdint>
#include <memory>

#include "platform/engine/bone.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;
class cTerrainObjectInstance;

namespace ActorServices {

// Where a missing player is: straight above the world's origin, far out of
// every reach.
extern const VisVector_cl kFarAway;

// The player helicopter; none while none flies (a removed one counts as
// none).
VisBaseEntity_cl* Player();
// Its position; false without a player.
bool PlayerPosition(VisVector_cl& out);

// The nearest-target query of an enemy: the player helicopter's position
// (kFarAway without one) unless a friend-list record is strictly nearer to
// the entity (squared distance), then the nearest such record's position.
// When remembered is given it receives the record that won, or none when
// the player did. Without an entity the player's position.
VisVector_cl NearestTarget(const VisBaseEntity_cl* self, cTerrainObjectInstance** remembered = nullptr);

// The live entity a message argument names by address, else none. Scripts
// can send any number there: it is compared, never read.
VisBaseEntity_cl* LiveEntity(intptr_t value);

// A proxy on the bone when the entity's model has it, else none.
std::unique_ptr<VisBone_cl> MakeBone(VisBaseEntity_cl* entity, const char* name, int flags);
// The bone's world position and its rotation without the entity's scale;
// false when the bone is not available.
bool BoneFrame(const VisBone_cl& bone, VisVector_cl& position, VisMatrix3x3_cl& rotation);

// Loads a sound slot still -1 from the effect library and registers the
// slot in any case, so that releasing the effects resets it to -1 (the
// library registers an address once).
void LoadEffect(int& slot, const char* name, uint32_t groupFlags, int voices);
// Plays or stops a slot; -1 does nothing.
void PlayEffect(int slot, bool loop = false);
void StopEffect(int slot);

// An explosion shakes a camera at rest to at least 1 and a shaking one by a
// quarter more.
void ShakeCameraByExplosion();

}  // namespace ActorServices
