/*
 * Turns script messages into jeep behaviour: ClassMessage, shared by both kinds, passes fire, aim
 * and explosion on to the class's own methods. The machine-gun jeep's Fire marks the frame in the
 * state block, and its two think hooks, one before and one after the script, use that mark to
 * start the gun sound once per burst. The rocket jeeps instead count down the rockets left, and
 * the count picks the launching bone. Data of one life sits in the state block, bones in the
 * entity object, and sound handles and the callout clock in statics shared by the jeeps.
 */
#include "game/actors/enemy_hummers.h"
#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/actors/combat_log.h"

#include <cstdio>

#include "game/actors/actors_env.h"
#include "game/actors/actor_services.h"
#include "game/actors/enemy_vehicle_parts.h"
#include "game/app/app_globals.h"
#include "game/entities/entity_messages.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/collision_mesh.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/time.h"

namespace {
// What the engine's collision meets first on the line: an entity or the
// world (terrain and placed objects). The gun's muzzle sits inside the
// shooter's own box, whose faces a line leaving it does not meet.
bool TraceCollision(const VisBaseEntity_cl* shooter, const VisVector_cl& start, const VisVector_cl& end,
                    VisTraceLineInfo_t& hit) {
  VisTraceLineInfo_t entityHit, worldHit;
  const bool entity = VisCollisionToolkit_cl::TraceLineEntities(Vision::Game, start, end, entityHit, shooter);
  const bool world =
      WorldQueries::Get().TraceLine(start, end, cWorldQueries::kTraceGround | cWorldQueries::kTraceAnyObject, &worldHit,
                                    nullptr) &&
      worldHit.detected;
  // The world wins only when strictly nearer: a wall at 800 before a helicopter at 1200 gives the
  // wall, while equal distances give the entity.
  if (world && (!entity || worldHit.distance < entityHit.distance)) {
    hit = worldHit;
    return true;
  }
  // With nothing met, hit stays as the caller passed it, so the return value has to be tested
  // first.
  if (entity) hit = entityHit;
  return entity;
}
}  // namespace

// --- shared ----------------------------------------------------------------

bool cHummerBase::ClassMessage(cEnemyState* state, int id, intptr_t a, intptr_t b) {
  cHummerState* block = static_cast<cHummerState*>(state);
  switch (id) {
    case OBJ_MSG_EXPLODE:
      // A wreck may explode again: it bursts and shakes the camera anew.
      vehicle_parts::ExplodeWreck(this);
      PlayExplosionSound();
      // From here on ThinkAfterScript treats the jeep as a wreck in each frame.
      block->m_iWreckState = WreckState();
      return true;
    case OBJ_MSG_FIRE: Fire(block); return true;
    case OBJ_MSG_AIM: Aim(); return true;
    case OBJ_MSG_ENEMYSPOTTED: {
      // The flag is set before sender and distance are looked at, so a first message from too far
      // away uses up the only one this life reacts to.
      if (block->m_bEnemySpotted) return true;
      block->m_bEnemySpotted = true;
      // The sender comes as a number that a script may have made up: only
      // a live entity of the game is looked at.
      VisBaseEntity_cl* sender = ActorServices::LiveEntity(b);
      if (!sender) return true;
      const VisVector_cl d = sender->GetPosition() - GetPosition();
      // Squares are compared, which saves the root: with a range of 500, a sender 300 and 400 away
      // on two axes gives 250000 on both sides and still counts. Squaring would turn a negative
      // range into a valid one, so the sign is tested separately.
      if (d.Dot(d) <= static_cast<float>(a) * static_cast<float>(a) && a >= 0)
        ScriptOnMessage(block, OBJ_MSG_ENEMYSPOTTED, 0, 0);
      return true;
    }
    case OBJ_MSG_ANIM_PREPARE: return true;
    default: return false;
  }
}

// --- machine-gun jeep -------------------------------------------------------

int cEnemyHummerEntity::s_Sounds[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
bool cEnemyHummerEntity::s_bCalloutClock = false;
// Game time that must have passed before a jeep may call out again; it means nothing until the
// clock flag is set.
float cEnemyHummerEntity::s_fNextCallout = 0.0f;

void cEnemyHummerEntity::ResetStaticsForTesting() {
  for (int& s : s_Sounds) s = -1;
  s_bCalloutClock = false;
  s_fNextCallout = 0.0f;
}

bool cEnemyHummerEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cHummerBase::Activate(record);
  // A bone that could not be made does not fail the activation; Aim and Fire test for it and then
  // do nothing.
  m_pGunnerBone = ActorServices::MakeBone(this, "gunner", 8);
  m_pMgBone = ActorServices::MakeBone(this, "mg", 8);
  return ok;
}

bool cEnemyHummerEntity::Deactivate() {
  m_pGunnerBone.reset();
  m_pMgBone.reset();
  return cHummerBase::Deactivate();
}

void cEnemyHummerEntity::Init() {
  cBaseEnemyEntity::Init();
  // The base Init may leave the entity without a state, and everything below writes into that
  // block.
  if (!GetState()) return;
  cHummerState* block = GetHummerState();
  ReadProperties(block);
  EnableInRangeCallout();
  JoinList(kEnemyList);
  block->m_bAlive = true;
  LoadClassScript(block, "scripts/enemyHummer.script");
  // The order fixes the slots: explosions are drawn from the first five and gun loops from the
  // last four, so moving a name changes which event plays it.
  static const char* const kNames[11] = {
      "enemies/hummer_explosion_01", "enemies/hummer_explosion_02", "enemies/hummer_explosion_03",
      "enemies/hummer_explosion_04", "enemies/hummer_explosion_05", "enemies/hummer_engine_01",
      "enemies/hummer_engine_02",    "enemies/hummer_mg1_loop_01",  "enemies/hummer_mg1_loop_02",
      "enemies/hummer_mg1_loop_01",  "enemies/hummer_mg1_loop_02"};
  for (int i = 0; i < 11; ++i) ActorServices::LoadEffect(s_Sounds[i], kNames[i], 4, 2);
}

void cEnemyHummerEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  cHummerBase::MessageFunction(id, a, b);
  // The script has had the hit; a jeep it left alive calls out.
  if (id == OBJ_MSG_HIT && GetState() && GetHummerState()->m_bAlive) Callout();
}

void cEnemyHummerEntity::Callout() {
  const float now = static_cast<float>(g_App.m_Timer.GetTime());
  // The clock starts at the first hit of the program run, so that hit
  // never calls out; the jeeps share it.
  if (!s_bCalloutClock) {
    s_bCalloutClock = true;
    s_fNextCallout = now;
  }
  // Strictly earlier is required. A first hit at 20.0 sets the clock to 20.0 and stays silent; a
  // hit at 20.1 calls out and moves the clock to between 28.1 and 30.1.
  if (!(s_fNextCallout < now)) return;
  const int slot = crt_rand() % 3;
  const float delay = g_App.m_Random.RandomFloat(0.5f, 2.0f);
  MissionEnv::Get().RequestRadio(slot, delay, 1);
  s_fNextCallout = now + g_App.m_Random.RandomFloat(8.0f, 10.0f);
}

void cEnemyHummerEntity::PlayExplosionSound() { ActorServices::PlayEffect(s_Sounds[crt_rand() % 5]); }

void cEnemyHummerEntity::Aim() {
  if (m_pGunnerBone && m_pMgBone)
    vehicle_parts::StepAim(this, *m_pGunnerBone, *m_pMgBone, vehicle_parts::eTilt::MachineGun);
}

void cEnemyHummerEntity::Fire(cHummerState* block) {
  if (!m_pMgBone) return;
  VisVector_cl muzzle;
  VisMatrix3x3_cl r;
  // Without a bone frame there is no shot at all: no damage, no flash, and the frame does not
  // count as firing.
  if (!ActorServices::BoneFrame(*m_pMgBone, muzzle, r)) return;
  const VisVector_cl d = vehicle_parts::BoneAxis(r);
  muzzle = muzzle + d * 50.0f;
  const VisVector_cl end = muzzle + d * 3000.0f;
  block->m_bFiring = true;

  // About one shot in ten looks where it went and sparks on the helicopter.
  if ((GetTickCount() % 100) / 10 == 2) {
    // The condition holds while the last two digits of the millisecond tick are 20 to 29: 4725
    // gives 25 / 10 = 2 and traces, 4731 gives 3 and does not.
    VisTraceLineInfo_t hit;
    const bool hitSomething = TraceCollision(this, muzzle, end, hit);
    VisBaseEntity_cl* player = ActorServices::Player();
    if (hitSomething && hit.detected && player && hit.entity == player) {
      // Mirrors the shot at the surface: direction (0, 0.6, 0.8) on normal (0, 0, -1) has the dot
      // product -0.8 and leaves as (0, 0.6, -0.8).
      VisVector_cl bounce = d - hit.normal * (2.0f * d.Dot(hit.normal));
      bounce.x += g_App.m_Random.RandomFloat(-0.01f, 0.01f);
      bounce.y += g_App.m_Random.RandomFloat(-0.01f, 0.01f);
      bounce.z += g_App.m_Random.RandomFloat(-0.01f, 0.01f);
      // The small random offsets change the length, so the direction is made a unit vector again.
      bounce.Normalize();
      MissionEnv::Get().Sparkle(hit.touchPoint, bounce);
    }
  }

  // Every shot costs armour, whether the helicopter was on the line or not.
  MissionEnv::Get().DamagePlayer(kShotDamage);
  CombatLog::NoteHit();
  MissionEnv::Get().MuzzleFlash(muzzle, end, 0.6f, 0xFFFFFFFFu, 0);
}

void cEnemyHummerEntity::ThinkBeforeScript(cEnemyState* state) {
  cHummerState* block = static_cast<cHummerState*>(state);
  // Last frame's mark is saved before it is cleared, and both happen before the script can fire.
  // Frames with shot, shot, none, shot therefore start the sound on the first and the fourth.
  m_bWasFiring = block->m_bFiring;
  block->m_bFiring = false;
}

void cEnemyHummerEntity::ThinkAfterScript(cEnemyState* state) {
  cHummerState* block = static_cast<cHummerState*>(state);
  if (block->m_iWreckState == 1 || block->m_iWreckState == 2)
    vehicle_parts::BurnWreck(this, static_cast<float>(g_App.m_Timer.GetFrameTime()));
  if (block->m_iWreckState == 1) {
    UpdateInstanceTransform();
    // Updating the transform can cost the entity its state; block must not be read below without
    // this test.
    if (!GetState()) return;
  }
  // The gun sound starts with the first shot after a frame without one.
  if (block->m_bFiring && !m_bWasFiring) ActorServices::PlayEffect(s_Sounds[7 + crt_rand() % 4]);
}

// --- rocket jeeps -----------------------------------------------------------

int cHummerRocketEntity::s_LaunchSounds[3] = {-1, -1, -1};

void cHummerRocketEntity::ResetStaticsForTesting() {
  for (int& s : s_LaunchSounds) s = -1;
}

void cHummerRocketEntity::InitFunction() {
  cHummerBase::InitFunction();
  m_pRotationBone = ActorServices::MakeBone(this, "rotation_x", 8);
  m_pElevationBone = ActorServices::MakeBone(this, "noweight2", 8);
  for (int i = 0; i < 8; ++i) {
    char name[16];
    // Names count from 1 and indices from 0, so index 0 is "rocket1". All eight are looked up even
    // for the jeep with four rockets, which fires from indices 3 to 0 only.
    std::snprintf(name, sizeof name, "rocket%i", i + 1);
    m_pRocketBones[i] = ActorServices::MakeBone(this, name, 0);
  }
}

void cHummerRocketEntity::DeInitFunction() {
  m_pRotationBone.reset();
  m_pElevationBone.reset();
  for (auto& bone : m_pRocketBones) bone.reset();
  cHummerBase::DeInitFunction();
}

void cHummerRocketEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cHummerState* block = GetHummerState();
  ReadProperties(block);
  JoinList(kEnemyList);
  block->m_bAlive = true;
  // Fire uses this count as an index into the bone array, so it must not exceed eight.
  block->m_iRocketsLeft = Rockets();
  LoadClassScript(block, "scripts/enemyHummerRocket.script");
  ActorServices::LoadEffect(s_LaunchSounds[0], "properties/rocket_ground_to_air_01", 4, 2);
  ActorServices::LoadEffect(s_LaunchSounds[1], "properties/rocket_ground_to_air_02", 4, 2);
  ActorServices::LoadEffect(s_LaunchSounds[2], "properties/rocket_ground_to_air_03", 4, 2);
}

void cHummerRocketEntity::Aim() {
  if (m_pRotationBone && m_pElevationBone)
    vehicle_parts::StepAim(this, *m_pRotationBone, *m_pElevationBone, vehicle_parts::eTilt::LauncherArm);
}

void cHummerRocketEntity::Fire(cHummerState* block) {
  if (block->m_iRocketsLeft <= 0) return;
  // Counting down first yields the index: with 4 left, n is 3 and "rocket4" fires; the last rocket
  // leaves from "rocket1".
  const int n = --block->m_iRocketsLeft;
  // Launched from the highest remaining bone down; a missing bone loses its
  // rocket.
  if (!m_pRocketBones[n]) return;
  VisVector_cl at;
  VisMatrix3x3_cl r;
  // A bone that gives no frame also loses its rocket, since the count has already gone down.
  if (!ActorServices::BoneFrame(*m_pRocketBones[n], at, r)) return;
  vehicle_parts::LaunchRocket(this, at, vehicle_parts::BoneAxis(r));
  ActorServices::PlayEffect(s_LaunchSounds[crt_rand() % 3]);
}

void cHummerRocketEntity::ThinkAfterScript(cEnemyState* state) {
  if (static_cast<cHummerState*>(state)->m_iWreckState == 2)
    vehicle_parts::BurnWreck(this, static_cast<float>(g_App.m_Timer.GetFrameTime()));
}
