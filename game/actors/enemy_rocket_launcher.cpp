/*
 * Runs a fixed launcher that acts only on script messages: aim messages step the bones, and fire
 * messages spend rockets. Init fills the record's state block and loads the script and sounds,
 * while Activate makes the bone proxies that aiming and launching use. Ammunition lives in the
 * block and the proxies in the entity, so dropping the proxies loses no count. The sound handles
 * are static, shared by every launcher.
 */
#include "game/actors/enemy_rocket_launcher.h"

#include "game/entities/mission_env.h"
#include "game/actors/actors_env.h"
#include "game/actors/actor_services.h"
#include "game/actors/enemy_vehicle_parts.h"
#include "game/entities/entity_messages.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/win32/crt_rand.h"

int cEnemyRocketLauncherEntity::s_LaunchSounds[3] = {-1, -1, -1};

void cEnemyRocketLauncherEntity::ResetSoundsForTesting() {
  for (int& s : s_LaunchSounds) s = -1;
}

bool cEnemyRocketLauncherEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cEnemyEntity::Activate(record);
  // The proxies belong to this realisation: made anew for the model the
  // record has now.
  m_pBase = ActorServices::MakeBone(this, "rotation_x", 8);
  m_pArm = ActorServices::MakeBone(this, "noweight2", 8);
  m_pLeftTube = ActorServices::MakeBone(this, "l_rl", 8);
  m_pRightTube = ActorServices::MakeBone(this, "r_rl", 8);
  return ok;
}

bool cEnemyRocketLauncherEntity::Deactivate() {
  // Once the proxies are gone an aim message does nothing, but a fire message still uses up a
  // rocket, because Launch counts before it looks for the tube.
  m_pLeftTube.reset();
  m_pRightTube.reset();
  m_pArm.reset();
  m_pBase.reset();
  return cEnemyEntity::Deactivate();
}

void cEnemyRocketLauncherEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cRocketLauncherState* block = GetLauncherState();
  ReadProperties(block);
  EnableInRangeCallout();
  block->m_bAlive = true;
  // Activate leaves the count alone; only Init sets it back to eight.
  block->m_iRocketsLeft = kRockets;
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/EnemyRocketLauncher.script");
  ActorServices::LoadEffect(s_LaunchSounds[0], "properties/rocket_ground_to_air_01", 4, 2);
  ActorServices::LoadEffect(s_LaunchSounds[1], "properties/rocket_ground_to_air_02", 4, 2);
  ActorServices::LoadEffect(s_LaunchSounds[2], "properties/rocket_ground_to_air_03", 4, 2);
}

bool cEnemyRocketLauncherEntity::ClassMessage(cEnemyState* block, int id, intptr_t, intptr_t) {
  switch (id) {
    case OBJ_MSG_EXPLODE: {
      VisBoundingBox_cl box;
      GetCurrentVisBoundingBox(box);
      MissionEnv::Get().ExplosionInBox(box, 100, 1);
      return true;
    }
    case OBJ_MSG_FIRE: Launch(static_cast<cRocketLauncherState*>(block)); return true;
    case OBJ_MSG_AIM:
      // The spread the script passes plays no part for a launcher.
      if (m_pBase && m_pArm) vehicle_parts::StepAim(this, *m_pBase, *m_pArm, vehicle_parts::eTilt::LauncherArm);
      // Reported as handled even when a bone is missing and no step was made.
      return true;
    default: return false;
  }
}

void cEnemyRocketLauncherEntity::Launch(cRocketLauncherState* block) {
  if (block->m_iRocketsLeft <= 0) return;
  // The count after the decrement picks the tube: the first rocket leaves 7, which is odd, so the
  // right tube fires; the next leaves 6 and the left fires. The eighth leaves 0 and comes from the
  // left.
  const int left = --block->m_iRocketsLeft;
  // A full launcher starts with the right tube; a missing tube spends the
  // rocket all the same.
  const bool rightTube = (left % 2) != 0;
  VisBone_cl* tube = rightTube ? m_pRightTube.get() : m_pLeftTube.get();
  if (!tube) return;
  VisVector_cl at;
  VisMatrix3x3_cl r;
  if (!ActorServices::BoneFrame(*tube, at, r)) return;
  VisVector_cl direction = vehicle_parts::BoneAxis(r);
  if (rightTube) direction = direction * -1.0f;
  vehicle_parts::LaunchRocket(this, at, direction);
  ActorServices::PlayEffect(s_LaunchSounds[crt_rand() % 3]);
}
