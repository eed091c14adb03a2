/*
 * Offers vehicles shared steps for aiming, launching and wreck effects, keeping no state of its
 * own between calls. StepAim turns each joint by a share of the remaining offset, so the caller
 * has to repeat it to bring the bones round. The rocket and wreck functions pass their work to the
 * engine and the mission, working out only the direction, size and count.
 */
#include "game/actors/enemy_vehicle_parts.h"
#include "game/entities/mission_env.h"
#include "game/actors/actor_services.h"
#include "game/actors/combat_log.h"

#include <algorithm>
#include <cmath>

#include "game/actors/actors_env.h"
#include "game/entities/base_entity.h"
#include "game/entities/entities_env.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"

namespace vehicle_parts {

VisVector_cl BoneAxis(const VisMatrix3x3_cl& rotation) { return rotation * VisVector_cl(0.0f, 1.0f, 0.0f); }

void StepAim(VisBaseEntity_cl* self, VisBone_cl& turn, VisBone_cl& tilt, eTilt mode) {
  if (!self) return;
  // The turning bone is read a quarter turn on, so that the x offset of the
  // target in that frame is its offset to the bone's left.
  VisVector_cl at;
  VisMatrix3x3_cl r;
  turn.IncJointRotation(90.0f, 0.0f, 0.0f);
  const bool haveTurn = ActorServices::BoneFrame(turn, at, r);
  // Undone before the result is checked, so a failed read does not leave the bone a quarter turn
  // off.
  turn.IncJointRotation(-90.0f, 0.0f, 0.0f);
  if (!haveTurn) return;
  const VisVector_cl v = Transposed(r) * (ActorServices::NearestTarget(self) - self->GetPosition());
  // The steps add up in the joint, so one value that is not finite would spoil it for good. An
  // offset of 500 turns the bone by 5 degrees.
  if (std::isfinite(v.x)) turn.IncJointRotation(v.x / 100.0f, 0.0f, 0.0f);

  if (!ActorServices::BoneFrame(tilt, at, r)) return;
  const VisVector_cl w = Transposed(r) * (ActorServices::NearestTarget(self) - self->GetPosition());
  if (!std::isfinite(w.z)) return;
  // The launcher arm comes to rest at an offset of 230 and not at 0: 630 gives a step of -2
  // degrees, 230 gives none. The other mode turns about a different axis and rests at 0.
  if (mode == eTilt::LauncherArm)
    tilt.IncJointRotation(0.0f, -(w.z - 230.0f) / 200.0f, 0.0f);
  else
    tilt.IncJointRotation(0.0f, 0.0f, w.z / 200.0f);
}

// Returns null when the engine makes no rocket; nothing is logged or aimed then.
VisBaseEntity_cl* LaunchRocket(VisBaseEntity_cl* launcher, const VisVector_cl& position,
                               const VisVector_cl& direction) {
  const std::string model = EntitiesEnv::Get().InstallPath("gfx/terrain/models/rocket.v3o");
  VisBaseEntity_cl* rocket = Vision::Game.CreateEntity("cRocketEntity", position, launcher, model.c_str(), nullptr);
  if (rocket) CombatLog::NoteRocket();
  if (rocket) ActorsEnv::Get().AimRocket(rocket, direction, 1.0f);
  return rocket;
}

void ExplodeWreck(VisBaseEntity_cl* self) {
  VisBoundingBox_cl box;
  self->GetCurrentVisBoundingBox(box);
  const VisVector_cl centre = (box.m_vMin + box.m_vMax) * 0.5f;
  MissionEnv::Get().ExplosionBurst(centre, 0.75f * cBaseEntity::BoxRadius(box), 100, true);
  ActorServices::ShakeCameraByExplosion();
}

void BurnWreck(VisBaseEntity_cl* self, float frameTime) {
  VisBoundingBox_cl box;
  self->GetCurrentVisBoundingBox(box);
  const VisVector_cl centre = (box.m_vMin + box.m_vMax) * 0.5f;
  // Short frames truncate to 0 and are raised to 2; the count first reaches 3 at about 0.3
  // seconds.
  const int count = std::max(2, static_cast<int>(10.0f * frameTime));
  MissionEnv::Get().FireBurst(centre, 0.33f * cBaseEntity::BoxRadius(box), count);
}

}  // namespace vehicle_parts
