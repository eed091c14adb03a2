/*
 * Runs two helicopter enemies: a gunship that follows the shared per-frame order of cEnemyEntity,
 * and a boss with its own frame function, gun sound and rockets. Init readies the state block and
 * loads the script; from then on fire messages reach ClassMessage, which picks a bone, derives a
 * direction from it and traces a shot or launches a rocket. Bone proxies belong to the entity and
 * live from InitFunction to DeInitFunction. Shot counters and sound handles are file statics
 * shared by all helicopters of a kind, so ResetStatics affects every one of them.
 */
#include "game/actors/enemy_helicopters.h"
#include "game/actors/combat_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/actors/actors_env.h"
#include "game/actors/actor_services.h"
#include "game/actors/enemy_vehicle_weapons.h"
#include "game/app/app_globals.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"

using namespace ActorServices;
using namespace VehicleWeapons;

namespace {

constexpr float kAlphaThreshold = 1.0f / 128.0f;

// Statics of the gunship: shots of all gunships, and one callout clock.
int g_HeliGunCounter = 0;
cHitCallout g_HeliCallout;

// Statics of the boss: shots and rockets of all bosses, and its sounds.
int g_BossGunCounter = 0;
int g_BossRocketCounter = 0;
int g_BossSounds[6] = {-1, -1, -1, -1, -1, -1};
// The order is tied to the two offsets below: entries 0 to 2 are launch sounds, 3 to 5 gun loops,
// and a random 0 to 2 is added to the offset.
const char* const kBossSoundNames[6] = {
    "properties/rocket_ground_to_air_01", "properties/rocket_ground_to_air_02", "properties/rocket_ground_to_air_03",
    "helicopter/blackhawk_mg_0_loop",     "helicopter/blackhawk_mg_1_loop",     "helicopter/blackhawk_mg_2_loop",
};
constexpr int kLaunchSound = 0;
constexpr int kGunLoopSound = 3;

// The rotation adds to the joint's current one, so callers pass this frame's step, speed times
// frame time. A missing or invalid bone is skipped.
void Spin(VisBone_cl* bone, float degrees) {
  if (bone && bone->IsValid()) bone->IncJointRotation(0.0f, degrees, 0.0f);
}

// One shot along a line from the muzzle: a hit on the player costs armour,
// and the flash runs to the hit, or a fixed length along the line.
void ShootAtPlayer(const VisVector_cl& muzzle, const VisVector_cl& direction, float range, float missLength,
                   float flashSize, float damage) {
  // Only the player is tested, so other objects between the muzzle and the player don't stop the
  // shot. The direction should have unit length, or range and missLength no longer measure
  // distance.
  VisTraceLineInfo_t hit;
  if (TraceEntity(Player(), muzzle, muzzle + direction * range, hit)) {
    MuzzleFlash(muzzle, hit.touchPoint, flashSize);
    DamagePlayer(damage);
  } else {
    MuzzleFlash(muzzle, muzzle + direction * missLength, flashSize);
  }
}

// LightEffect takes the opposite flag first, hence the negation: true here asks for the
// alpha-tested variant.
VisEffect_cl* LightEffect(bool alphaTested) { return EntitiesEnv::Get().LightEffect(!alphaTested, true); }

}  // namespace

// --- the gunship -------------------------------------------------------------

int cEnemyHelicopterEntity::GetGunCounter() { return g_HeliGunCounter; }

// After a reset the next shot makes the counter 1, and 1 % 2 selects the left gun.
void cEnemyHelicopterEntity::ResetStatics() {
  g_HeliGunCounter = 0;
  g_HeliCallout.Reset();
}

void cEnemyHelicopterEntity::InitFunction() {
  m_pMainRotor = std::make_unique<VisBone_cl>(this, "rotor", 8);
  m_pTailRotor = std::make_unique<VisBone_cl>(this, "rotor_back", 8);
  m_pRightGun = std::make_unique<VisBone_cl>(this, "r_gunfire", 8);
  m_pLeftGun = std::make_unique<VisBone_cl>(this, "l_gunfire", 8);
}

void cEnemyHelicopterEntity::DeInitFunction() {
  m_pMainRotor.reset();
  m_pTailRotor.reset();
  m_pRightGun.reset();
  m_pLeftGun.reset();
}

bool cEnemyHelicopterEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cEnemyEntity::Activate(record);
  // A model that is absent only costs the threshold; the base class's result is returned either
  // way.
  if (VisModelInterface_cl* model = GetModel()) model->SetAlphaThreshold(kAlphaThreshold);
  return ok;
}

void cEnemyHelicopterEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  // The per-frame code runs the script only while this is set; otherwise the helicopter would be
  // treated as a wreck from its first frame.
  block->m_bAlive = true;
  EnableInRangeCallout();
  ReadProperties(block);
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyHelicopter.script");
}

void cEnemyHelicopterEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  cEnemyEntity::MessageFunction(id, a, b);
  // After the script has had the hit: the callout, while still alive.
  if (id == OBJ_MSG_HIT && GetState() && GetClassState()->m_bAlive) g_HeliCallout.OnHit();
}

// Returning true ends the handling here; false lets the base entity have the message. The aim,
// spotted and animation messages are swallowed on purpose, as the gunship has nothing to do for
// them.
bool cEnemyHelicopterEntity::ClassMessage(cEnemyState*, int id, intptr_t, intptr_t) {
  switch (id) {
    case OBJ_MSG_EXPLODE: {
      VisBoundingBox_cl box;
      GetCurrentVisBoundingBox(box);
      ExplosionInBox(box, 100, 1);
      return true;
    }
    case OBJ_MSG_FIRE: FireGun(); return true;
    case OBJ_MSG_AIM:
    case OBJ_MSG_ENEMYSPOTTED:
    case OBJ_MSG_ANIM_PREPARE: return true;
    default: return false;
  }
}

void cEnemyHelicopterEntity::FireGun() {
  // Counted before the bone is checked, so a gun that can't fire still uses up its turn and the
  // next shot changes sides. Counts 1, 2, 3 give left, right, left.
  ++g_HeliGunCounter;
  const int side = g_HeliGunCounter % 2;
  // The right gun fires backwards along its bone's y axis, the left one
  // forwards.
  VisBone_cl* gun = side == 0 ? m_pRightGun.get() : m_pLeftGun.get();
  VisVector_cl muzzle;
  VisMatrix3x3_cl r;
  if (!gun || !BoneFrame(*gun, muzzle, r)) return;
  // The rotation carries the bone's local y axis into world space; the sign picks which way along
  // it the gun points.
  const VisVector_cl direction = r * VisVector_cl(0.0f, side == 0 ? -1.0f : 1.0f, 0.0f);
  ShootAtPlayer(muzzle, direction, kGunRange, kMissFlashLength, kFlashSize, kDamagePerHit);
}

// Called for dead helicopters too, which is what lets the wreck burn after the script has stopped
// being updated.
void cEnemyHelicopterEntity::ThinkBeforeScript(cEnemyState* block) {
  const float dt = FrameTime();
  if (block->m_bAlive) {
    Spin(m_pMainRotor.get(), kMainRotorSpin * dt);
    Spin(m_pTailRotor.get(), kTailRotorSpin * dt);
    return;
  }
  // The wreck burns while it is in view.
  VisVector_cl centre;
  float radius;
  BoxCentreAndRadius(*this, centre, radius);
  // The floor of 2 holds until dt exceeds about 0.133; beyond that the count grows and is cut to a
  // whole number, so dt 0.3 gives 4.5 and then 4.
  FireBurst(centre, 0.33f * radius, static_cast<int>(std::max(2.0f, 15.0f * dt)));
}

// --- the boss ----------------------------------------------------------------

int cEnemyBossHelicopterEntity::GetGunCounter() { return g_BossGunCounter; }
int cEnemyBossHelicopterEntity::GetRocketCounter() { return g_BossRocketCounter; }

void cEnemyBossHelicopterEntity::ResetStatics() {
  g_BossGunCounter = 0;
  g_BossRocketCounter = 0;
  // Back to the value the handles start with; the next boss Init passes the slots to LoadEffect
  // again.
  for (int& s : g_BossSounds) s = -1;
}

void cEnemyBossHelicopterEntity::InitFunction() {
  if (VisModelInterface_cl* model = GetModel()) {
    model->SetAlphaThreshold(kAlphaThreshold);
    // The light's effect for the model: each surface's choice replaces the
    // one before, so the last surface decides the variant.
    for (int i = 0; i < model->GetSurfaceCount(); ++i) {
      const VisSurface_cl* surface = model->GetSurface(i);
      const bool alpha = surface && surface->GetTransparencyType() == VIS_TRANSP_ALPHA;
      if (VisEffect_cl* effect = LightEffect(alpha)) Vision::Shaders.AssignFXToEntity(this, nullptr, effect);
    }
  }
  // Proxies for the bones the model has; a bone it lacks stays without one,
  // and what needs it is skipped.
  auto proxy = [this](const char* name, int flags) { return MakeBone(this, name, flags); };
  for (int i = 0; i < kRocketBones; ++i) {
    char name[24];
    // Bone names count from 1 with two digits, so index 0 looks for "rocket01".
    std::snprintf(name, sizeof name, "rocket%02i", i + 1);
    m_pRockets[i] = proxy(name, 8);
  }
  m_pMainRotor = proxy("rotor", 0);
  m_pTailRotor = proxy("rotor_rear", 8);
  m_pBarrels[0] = proxy("gunbarrel1", 8);
  m_pBarrels[1] = proxy("gunbarrel2", 8);
  m_pMuzzles[0] = proxy("l_vulcan_fire_end", 0);
  m_pMuzzles[1] = proxy("r_vulcan_fire_end", 0);
}

void cEnemyBossHelicopterEntity::DeInitFunction() {
  for (auto& r : m_pRockets) r.reset();
  m_pMainRotor.reset();
  m_pTailRotor.reset();
  for (auto& b : m_pBarrels) b.reset();
  for (auto& m : m_pMuzzles) m.reset();
}

bool cEnemyBossHelicopterEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cEnemyEntity::Activate(record);
  // Asks for the alpha-tested variant without looking at the surfaces, unlike InitFunction.
  SetModelEffect(LightEffect(true));
  return ok;
}

void cEnemyBossHelicopterEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  block->m_bAlive = true;
  EnableInRangeCallout();
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyBossHelicopter.script");
  // The slots are static, so every boss's Init goes through the same six.
  for (int i = 0; i < 6; ++i) LoadEffect(g_BossSounds[i], kBossSoundNames[i], 4, 2);
}

// Acts only when the firing state changes. Without the stored flag, a loop would be started again
// on each frame of a burst.
void cEnemyBossHelicopterEntity::UpdateGunSound(cBossHelicopterState* block) {
  // A boss that never fired has no gun to hear.
  const bool firing = block->m_bAlive && block->m_fLastShotTime > 0.0f && GameTime() - block->m_fLastShotTime < kMgHold;
  if (firing == block->m_bMgSoundOn) return;
  block->m_bMgSoundOn = firing;
  if (firing) {
    PlayEffect(g_BossSounds[kGunLoopSound + crt_rand() % 3], true);
  } else {
    // Which of the three loops was started isn't remembered, so all of them are stopped.
    for (int i = 0; i < 3; ++i) StopEffect(g_BossSounds[kGunLoopSound + i]);
  }
}

// Calls cBaseEnemyEntity directly and replaces the frame order of cEnemyEntity, so the
// ThinkBeforeScript and ThinkAfterScript hooks don't run for the boss. Per-frame work for it
// belongs here.
void cEnemyBossHelicopterEntity::PreThinkFunction() {
  cBaseEnemyEntity::PreThinkFunction();
  if (g_App.m_Timer.IsPaused()) return;
  if (!GetState()) return;
  // Must come before the alive test below: a boss that has just died would otherwise return early
  // and leave its gun loop playing.
  UpdateGunSound(static_cast<cBossHelicopterState*>(GetClassState()));
  if (!IsInstanceValid() || !GetState()) return;
  cEnemyState* block = GetClassState();
  if (!block->m_bAlive) return;
  const float dt = FrameTime();
  Spin(m_pMainRotor.get(), kMainRotorSpin * dt);
  Spin(m_pTailRotor.get(), kTailRotorSpin * dt);
  if (block->m_pScript) ScriptUpdate(block, dt);
}

bool cEnemyBossHelicopterEntity::ClassMessage(cEnemyState* block, int id, intptr_t, intptr_t) {
  switch (id) {
    case OBJ_MSG_EXPLODE: {
      VisBoundingBox_cl box;
      GetCurrentVisBoundingBox(box);
      ExplosionInBox(box, 100, 1);
      return true;
    }
    case OBJ_MSG_FIRE: FireGun(static_cast<cBossHelicopterState*>(block)); return true;
    case OBJ_MSG_FIRE_ROCKET: FireRocket(); return true;
    default: return false;
  }
}

// Aims by two bone positions instead of a bone's rotation: the line starts at the barrel and
// passes through the muzzle. The sides alternate as on the gunship.
void cEnemyBossHelicopterEntity::FireGun(cBossHelicopterState* block) {
  ++g_BossGunCounter;
  const int side = g_BossGunCounter % 2;
  VisBone_cl* muzzle = m_pMuzzles[side].get();
  VisBone_cl* barrel = m_pBarrels[side].get();
  if (!muzzle || !barrel || !muzzle->IsValid() || !barrel->IsValid()) return;
  // Set only once both bones are known to be usable, so a shot that can't be fired doesn't switch
  // the gun sound on.
  block->m_fLastShotTime = GameTime();
  const VisVector_cl a = barrel->GetGlobalPosition();
  // With the barrel at (10, 0, 50) and the muzzle at (12, 3, 46) this is (2, 3, -4); dropping x
  // leaves (0, 3, -4), of length 5, and normalizing gives (0, 0.6, -0.8).
  VisVector_cl d = muzzle->GetGlobalPosition() - a;
  // The shot stays in the playfield's plane.
  d.x = 0.0f;
  if (d.GetLength() <= 0.0f) return;  // a barrel pointing straight at the camera has no line in the plane
  d.Normalize();
  ShootAtPlayer(a, d, kGunRange, kMissFlashLength, kFlashSize, kDamagePerHit);
}

// Takes the launch bones in turn. The counter rises first, so with more than one bone index 1
// launches before index 0, and a missing bone uses up its turn without a rocket.
void cEnemyBossHelicopterEntity::FireRocket() {
  ++g_BossRocketCounter;
  VisBone_cl* bone = m_pRockets[g_BossRocketCounter % kRocketBones].get();
  VisVector_cl p;
  VisMatrix3x3_cl r;
  if (!bone || !BoneFrame(*bone, p, r)) return;
  VisVector_cl d = r * VisVector_cl(0.0f, 1.0f, 0.0f);
  VisBaseEntity_cl* rocket = Vision::Game.CreateEntity(
      "cRocketEntity", p, this, EntitiesEnv::Get().InstallPath("gfx/terrain/models/rocket").c_str(), nullptr);
  if (!rocket) return;
  // Placed after the null test so that a failed creation adds nothing to the tally.
  CombatLog::NoteRocket();
  d = d * kRocketDirectionScale;
  // The rocket keeps the bone's heading in the playfield's plane and is
  // steered sideways towards the player's depth.
  if (VisBaseEntity_cl* player = Player()) {
    const VisVector_cl to = player->GetPosition() - p;
    const float distance = to.GetLength();
    // Replaces x after the scaling, so only y and z carry kRocketDirectionScale, and the result
    // isn't normalized again. A player offset of (30, 0, 40) has length 50 and gives x = 0.6. At
    // zero distance the scaled x stays, which avoids a division by zero.
    if (distance > 0.0f) d.x = to.x / distance;
  }
  ActorsEnv::Get().AimRocket(rocket, d, kRocketDamageFactor);
  PlayEffect(g_BossSounds[kLaunchSound + crt_rand() % 3], false);
}
