/*
 * Runs a tank made of a hull entity and separate chain and turret entities, whose numbers in the
 * state block are the only link to them. TankInit creates the parts, script messages aim, fire or
 * explode, and ThinkAfterScript then moves the parts. While the block is alive they are placed on
 * the hull; after an explosion the turret state goes from flying to landed and selects the effect
 * shown. The boss reuses all of this and adds taunts on a clock that all boss tanks share.
 */
#include "game/actors/enemy_tanks.h"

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
#include "platform/engine/bone.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/time.h"

using namespace ActorServices;
using namespace VehicleWeapons;

namespace {

// One callout clock for tanks and boss tanks together.
cHitCallout g_TankCallout;

// The boss tank's voices and when the next may come (whole seconds).
constexpr int kVoices = 10;
int g_BossVoices[kVoices] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
bool g_bVoiceClockStarted = false;
float g_fNextVoiceTime = 0.0f;

cTankState* TankState(cEnemyState* block) { return static_cast<cTankState*>(block); }

// The index counts from 0 but the bone names count from 1, so index 3 finds gunmount4.
VisBone_cl MountBone(VisBaseEntity_cl* turret, int index) {
  char name[24];
  std::snprintf(name, sizeof name, "gunmount%i", index + 1);
  return VisBone_cl(turret, name, 0);
}

float NextVoiceTime() { return std::floor(GameTime() + g_App.m_Random.RandomFloat(3.0f, 5.0f)); }

}  // namespace

VisBaseEntity_cl* cEnemyTankEntity::Part(int number) {
  return number > 0 ? Vision::Game.GetEntityByNumber(number) : nullptr;
}

void cEnemyTankEntity::ResetStatics() { g_TankCallout.Reset(); }

// --- set-up ------------------------------------------------------------------

VisBaseEntity_cl* cEnemyTankEntity::MakePart(const char* model) {
  VisBaseEntity_cl* part = Vision::Game.CreateEntity("VisBaseEntity_cl", GetPosition(), this,
                                                     EntitiesEnv::Get().InstallPath(model).c_str(), nullptr);
  // A part whose model is missing is no part: nothing follows or flies.
  if (part && !part->GetModel()) {
    part->Remove();
    part = nullptr;
  }
  return part;
}

// Both tanks share these steps; the virtual model names decide which parts are made, so this must
// run on the finished object and not in a constructor. The script is loaded last, when the block
// is marked alive and the part numbers are in place.
void cEnemyTankEntity::TankInit(const char* script) {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cTankState* block = TankState(GetClassState());
  ReadProperties(block);
  block->m_bAlive = true;
  EnableInRangeCallout();
  JoinList(kEnemyList);
  // A second Init does not leave the first set of parts behind.
  CleanUp(block);
  VisBaseEntity_cl* chains1 = MakePart(ChainsModel());
  VisBaseEntity_cl* chains2 = MakePart(ChainsModel());
  VisBaseEntity_cl* turret = MakePart(TurretModel());
  // A part that could not be made is stored as 0, which Part reads as none, so the tank goes on
  // with whatever parts it has.
  block->m_iChains1 = chains1 ? chains1->GetNumber() : 0;
  block->m_iChains2 = chains2 ? chains2->GetNumber() : 0;
  block->m_iTurret = turret ? turret->GetNumber() : 0;
  LoadClassScript(block, script);
}

void cEnemyTankEntity::Init() { TankInit("scripts/enemyTank.script"); }

void cEnemyTankEntity::CleanUp(cEnemyState* b) {
  cTankState* block = TankState(b);
  // The loop runs over addresses so that each number can be cleared once its part is removed. A
  // second call then finds only zeros and does nothing.
  for (int* number : {&block->m_iChains1, &block->m_iChains2, &block->m_iTurret}) {
    if (VisBaseEntity_cl* part = Part(*number)) part->Remove();
    *number = 0;
  }
}

void cEnemyTankEntity::ShowParts(cTankState* block, bool visible) {
  // The plain variant, without alpha.
  VisEffect_cl* effect = visible ? EntitiesEnv::Get().LightEffect(true, true) : nullptr;
  for (int number : {block->m_iChains1, block->m_iChains2, block->m_iTurret}) {
    VisBaseEntity_cl* part = Part(number);
    if (!part) continue;
    // Hiding clears the mask but keeps the entity and its number, so the same part can be shown
    // again by the next Activate.
    part->SetVisibleBitmask(visible ? 0xFFFFFFFFu : 0u);
    if (effect) Vision::Shaders.AssignFXToEntity(part, nullptr, effect);
  }
}

bool cEnemyTankEntity::Activate(cTerrainObjectInstance* record) {
  // ShowParts needs the state block, so it comes after the base's Activate here and before the
  // base's Deactivate below. On a fresh block all part numbers are 0 and nothing is shown.
  const bool ok = cEnemyEntity::Activate(record);
  if (GetState()) ShowParts(TankState(GetClassState()), true);
  return ok;
}

bool cEnemyTankEntity::Deactivate() {
  if (GetState()) ShowParts(TankState(GetClassState()), false);
  return cEnemyEntity::Deactivate();
}

// --- messages ------------------------------------------------------------------

void cEnemyTankEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  cEnemyEntity::MessageFunction(id, a, b);
  // The alive test follows the base's handling, so a hit that clears the flag there brings no
  // callout.
  if (id == OBJ_MSG_HIT && GetState() && GetClassState()->m_bAlive) g_TankCallout.OnHit();
}

void cEnemyTankEntity::OnDeactivated(cEnemyState*) {
  // The records the tank carries go out of the world with it.
  if (!cTerrainObjectInstance::IsLive(m_pInstance)) return;
  // The loop walks a local copy, so it stays valid if the links change while records are moved.
  // Each record is still tested, since a link may point to one that is gone.
  const std::vector<cTerrainObjectInstance*> linked = m_pInstance->GetLinkedInstances();
  for (cTerrainObjectInstance* r : linked)
    if (cTerrainObjectInstance::IsLive(r)) r->IncPosition(0.0f, 0.0f, -100000.0f);
}

bool cEnemyTankEntity::ClassMessage(cEnemyState* block, int id, intptr_t, intptr_t) {
  switch (id) {
    case OBJ_MSG_EXPLODE: Explode(TankState(block)); return true;
    case OBJ_MSG_FIRE: Burst(TankState(block)); return true;
    case OBJ_MSG_AIM: Aim(TankState(block)); return true;
    case OBJ_MSG_ENEMYSPOTTED:
    case OBJ_MSG_ANIM_PREPARE: return true;
    default: return false;
  }
}

void cEnemyTankEntity::Aim(cTankState* block) {
  VisBaseEntity_cl* turret = Part(block->m_iTurret);
  VisBaseEntity_cl* player = Player();
  if (!turret || !player) return;
  VisBone_cl gun(turret, "gun", 0);
  const int bone = gun.GetBoneIndex();
  if (bone < 0) return;
  // The player seen from the gun, measured with the gun turned a quarter
  // down: x then runs along the barrel's up side, y along its pitch axis.
  const VisVector_cl joint = turret->GetJointRotation(bone);
  turret->SetJointRotation(bone, joint + VisVector_cl(0.0f, -90.0f, 0.0f));
  VisMatrix4x4_cl m;
  const bool measured = gun.GetNormalizedGlobalBoneMatrix(m);
  // The joint is put back before the result is checked, so a failed measurement leaves the gun as
  // it was.
  turret->SetJointRotation(bone, joint);
  if (!measured) return;
  // The transpose of a rotation is its inverse, so this brings the world offset into the gun's
  // measuring frame. The offset starts at the hull's position, not at the gun.
  const VisVector_cl v = Transposed(RotationPart(m)) * (player->GetPosition() - GetPosition());
  // One proportional step each: the turret yaws towards the player's side,
  // the gun pitches towards the player's height (negative raises it).
  turret->IncOrientation(v.y * kSteerPerUnit, 0.0f, 0.0f);
  // With the gun at -20 and v.x at 1000 the step is 5 degrees and the new pitch -25, which is
  // higher. A v.x of 14000 would give -90 and is held at -75.
  float pitch = joint.y - v.x * kSteerPerUnit;
  if (pitch > kGunPitchMax) pitch = kGunPitchMax;
  if (pitch <= kGunPitchMin) pitch = kGunPitchMin;
  turret->SetJointRotation(bone, VisVector_cl(joint.x, pitch, joint.z));
}

void cEnemyTankEntity::Burst(cTankState* block) {
  // The mount advances before anything can fail, so an unreadable mount only loses its turn. After
  // index 3 comes 0, and a new tank, whose index is 0, begins with index 1.
  block->m_iGunMount = (block->m_iGunMount + 1) % cTankState::kMounts;
  VisBaseEntity_cl* turret = Part(block->m_iTurret);
  if (!turret) return;
  VisVector_cl m;
  VisMatrix3x3_cl r;
  // Leaving here, or above without a turret, also skips the damage at the end: a tank whose turret
  // entity is gone costs the player nothing.
  if (!BoneFrame(MountBone(turret, block->m_iGunMount), m, r)) return;
  const VisVector_cl d = r * VisVector_cl(0.0f, 1.0f, 0.0f);
  const VisVector_cl end = m + d * kBurstLength;
  MuzzleFlash(m + d * kFlashAhead, end, kFlashSize);
  // About one burst in ten is traced, for the ricochet on the helicopter.
  if ((GetTickCount() % 100) % 10 == 0) {
    VisTraceLineInfo_t hit;
    VisBaseEntity_cl* player = Player();
    // The line starts inside the turret's own box: the turret is no target.
    if (player && VisCollisionToolkit_cl::TraceLineEntities(Vision::Game, m, end, hit, turret) &&
        hit.entity == player) {
      // Mirrors the shot about the surface: a direction of (1, 0, 0) on a normal of (-1, 0, 0) has
      // a dot product of -1 and comes back as (-1, 0, 0). The small random offset changes the
      // length, hence the second normalising.
      VisVector_cl r = d - hit.normal * (2.0f * d.Dot(hit.normal));
      r = r + VisVector_cl(g_App.m_Random.RandomFloat(-0.01f, 0.01f), g_App.m_Random.RandomFloat(-0.01f, 0.01f),
                           g_App.m_Random.RandomFloat(-0.01f, 0.01f));
      r.Normalize();
      Sparkle(hit.touchPoint, r);
    }
  }
  // A burst costs the player armour wherever it points.
  DamagePlayer(kDamagePerBurst);
}

void cEnemyTankEntity::Explode(cTankState* block) {
  VisVector_cl centre;
  float radius;
  BoxCentreAndRadius(*this, centre, radius);
  ExplosionBurst(centre, 0.75f * radius, 100, true);
  // This only starts the flight; ThinkAfterScript carries it on. A speed of 1000 against a gravity
  // of 1000 gives about one second of climb and some 500 units of height.
  block->m_fTurretSpeed = kTurretLaunchSpeed;
  block->m_iTurretState = cTankState::TURRET_FLYING;
  ActorServices::ShakeCameraByExplosion();
}

// --- per frame ------------------------------------------------------------------

void cEnemyTankEntity::ThinkBeforeScript(cEnemyState*) {
  // The linked records are parked far away before the script runs, so one that the script does not
  // place again in this frame stays out there.
  if (!cTerrainObjectInstance::IsLive(m_pInstance)) return;
  const std::vector<cTerrainObjectInstance*> linked = m_pInstance->GetLinkedInstances();
  for (cTerrainObjectInstance* r : linked)
    if (cTerrainObjectInstance::IsLive(r)) r->SetPosition(10000.0f, 10000.0f, 10000.0f);
}

void cEnemyTankEntity::ThinkAfterScript(cEnemyState* b) {
  cTankState* block = TankState(b);
  VisBaseEntity_cl* turret = Part(block->m_iTurret);
  // The flight below depends on this flag being cleared: while it is set, the turret is put back
  // on the hull before each flight step.
  if (block->m_bAlive) {
    const VisMatrix3x3_cl& r = GetRotationMatrix();
    const VisVector_cl e = GetPosition();
    if (VisBaseEntity_cl* c = Part(block->m_iChains1)) {
      c->SetRotationMatrix(r);
      c->SetPosition(e + r * VisVector_cl(0.0f, kChainOffset, 0.0f));
    }
    if (VisBaseEntity_cl* c = Part(block->m_iChains2)) {
      c->SetRotationMatrix(r);
      c->SetPosition(e + r * VisVector_cl(0.0f, -kChainOffset, 0.0f));
    }
    // Only the position is set, unlike the chains, which also copy the hull's rotation. The
    // turret's orientation belongs to Aim, and copying the hull's would wipe out its yaw steps.
    if (turret) turret->SetPosition(e + r * VisVector_cl(0.0f, 0.0f, kTurretHeight));
  }
  if (turret) {
    const float dt = FrameTime();
    VisVector_cl centre;
    float radius;
    if (block->m_iTurretState == cTankState::TURRET_FLYING) {
      // The move uses the speed from before gravity is taken off: at 0.02 seconds the first step
      // is 20 units up and leaves a speed of 980.
      turret->IncPosition(0.0f, 0.0f, block->m_fTurretSpeed * dt);
      turret->IncOrientation(10.0f * dt, -13.0f * dt, 31.0f * dt);
      block->m_fTurretSpeed -= kGravity * dt;
      BoxCentreAndRadius(*turret, centre, radius);
      ExplosionBurst(centre, 0.33f * radius, static_cast<int>(100.0f * dt), true);
      const VisVector_cl p = turret->GetPosition();
      // The turret lands at 100 units above the terrain or lower. Because the test is negated, a
      // height that is not a number also ends the flight.
      if (!(TerrainHeight(p.x, p.y) + kTurretRestHeight < p.z)) block->m_iTurretState = cTankState::TURRET_LANDED;
    } else if (block->m_iTurretState == cTankState::TURRET_LANDED) {
      BoxCentreAndRadius(*turret, centre, radius);
      // The floor of 2 keeps the fire going at normal frame rates: 0.02 seconds would give 0.2,
      // which truncates to nothing. Half a second gives 5.
      FireBurst(centre, 0.33f * radius, static_cast<int>(std::max(2.0f, 10.0f * dt)));
    }
  }
  if (block->m_iTurretState == cTankState::TURRET_FLYING) UpdateInstanceTransform();
}

// --- the boss tank --------------------------------------------------------------


void cEnemyBossTankEntity::ResetStatics() {
  // This hides the tank's function of the same name and does not call it, so the shared hit
  // callout has to be reset separately.
  for (int& v : g_BossVoices) v = -1;
  g_bVoiceClockStarted = false;
  g_fNextVoiceTime = 0.0f;
}

void cEnemyBossTankEntity::Init() {
  if (!GetState()) return;
  // Set before TankInit, so the flag is already on the record when the shared set-up and the
  // script loading run.
  SetRecordFlag(kFlagBoss);
  TankInit("scripts/enemyBossTank.script");
  for (int i = 0; i < kVoices; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "enemies/rebelboss_%02d", i + 1);
    LoadEffect(g_BossVoices[i], name, 0, 1);
  }
}

void cEnemyBossTankEntity::PreThinkFunction() {
  cEnemyTankEntity::PreThinkFunction();
  // The boss taunts whenever the player is near, even from its wreck.
  VisBaseEntity_cl* player = Player();
  if (!player || IsRemoved() || (player->GetPosition() - GetPosition()).GetLength() >= kTauntRange) return;
  // The clock starts when the player first comes near any boss, so the first taunt follows after a
  // wait and not at once.
  if (!g_bVoiceClockStarted) {
    g_bVoiceClockStarted = true;
    g_fNextVoiceTime = NextVoiceTime();
  }
  // The clock is not moved on while the player is away. If the next time was 16 and the player
  // returns at 40, a taunt comes at once and a new wait begins.
  if (g_fNextVoiceTime < GameTime()) {
    g_fNextVoiceTime = NextVoiceTime();
    PlayEffect(g_BossVoices[crt_rand() % kVoices], false);
  }
}
