/*
 * Answers the actors' common questions by passing them to the world queries, the mission services
 * or the engine's entity list. The services are fetched anew in every function that needs them, so
 * replacing the installed ones takes effect at once. Nothing is kept between calls: sound slots
 * belong to the callers, and entities are looked up each time.
 */
#include "game/actors/actor_services.h"

#include <algorithm>

#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/actors/actors_env.h"
#include "game/app/app_globals.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"

namespace ActorServices {

const VisVector_cl kFarAway(0.0f, 0.0f, 1000000.0f);

namespace {
float Dist2(const VisVector_cl& a, const VisVector_cl& b) {
  const VisVector_cl d = a - b;
  return d.Dot(d);
}
}  // namespace

VisBaseEntity_cl* Player() {
  VisBaseEntity_cl* p = WorldQueries::Get().Player();
  return p && !p->IsRemoved() ? p : nullptr;
}

bool PlayerPosition(VisVector_cl& out) {
  VisBaseEntity_cl* player = Player();
  if (!player) return false;
  out = player->GetPosition();
  return true;
}

VisVector_cl NearestTarget(const VisBaseEntity_cl* self, cTerrainObjectInstance** remembered) {
  if (remembered) *remembered = nullptr;
  VisVector_cl best = kFarAway;
  // Writes only when there is a player, so without one best keeps kFarAway.
  PlayerPosition(best);
  if (!self) return best;
  const VisVector_cl own = self->GetPosition();
  // A missing player stands far away and still counts: a friend beyond it
  // is no target.
  float bestDist = Dist2(best, own);
  // The strict comparison lets the player win a tie, and the earlier of two equally near friends.
  // With the player 300 away (90000 squared), a friend at 200 (40000) takes over and a second one
  // at 200 changes nothing.
  for (cTerrainObjectInstance* r : g_App.m_EntityLists.m_FriendList.m_List.Items()) {
    if (!r) continue;
    const float d = Dist2(r->GetPosition(), own);
    if (d < bestDist) {
      bestDist = d;
      best = r->GetPosition();
      if (remembered) *remembered = r;
    }
  }
  return best;
}

VisBaseEntity_cl* LiveEntity(intptr_t value) {
  if (value == 0) return nullptr;
  // The value becomes a pointer only by matching a listed entity, so a stale address finds
  // nothing.
  for (VisBaseEntity_cl* e : Vision::Game.GetEntities())
    if (reinterpret_cast<intptr_t>(e) == value) return e->IsRemoved() ? nullptr : e;
  return nullptr;
}

std::unique_ptr<VisBone_cl> MakeBone(VisBaseEntity_cl* entity, const char* name, int flags) {
  const VisModelInterface_cl* model = entity ? entity->GetModel() : nullptr;
  if (!model || model->GetBoneIndex(name) < 0) return nullptr;
  return std::make_unique<VisBone_cl>(entity, name, flags);
}

bool BoneFrame(const VisBone_cl& bone, VisVector_cl& position, VisMatrix3x3_cl& rotation) {
  VisMatrix4x4_cl m;
  m.Identity();
  if (!bone.GetNormalizedGlobalBoneMatrix(m)) return false;
  position = m.GetTranslation();
  rotation = RotationPart(m);
  return true;
}

void LoadEffect(int& slot, const char* name, uint32_t groupFlags, int voices) {
  // A load that fails leaves the slot at -1, so the next call tries again.
  if (slot == -1) slot = MissionEnv::Get().GetEffect(name, groupFlags, voices);
  // The library writes through this address later, so the slot must stay in place while it is
  // registered.
  MissionEnv::Get().RegisterHandle(&slot);
}

void PlayEffect(int slot, bool loop) {
  if (slot != -1) MissionEnv::Get().Play(slot, loop);
}

void StopEffect(int slot) {
  if (slot != -1) MissionEnv::Get().Stop(slot);
}

void ShakeCameraByExplosion() {
  MissionEnv::Services& mission = MissionEnv::Get();
  // A shake of 0 or 0.5 becomes 1, and 2 becomes 2.5; there is no upper limit here, so explosions
  // in quick succession add up.
  mission.SetCameraShake(std::max(1.0f, 1.25f * mission.CameraShake()));
}

}  // namespace ActorServices
