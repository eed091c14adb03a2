/*
 * Carries out what the soldiers' scripts ask for. Aim queries the nearest target, which also
 * updates the target the script object remembers, and stores an elevation in the state block;
 * Shoot turns that elevation into a direction, tests the line and hands over to Hit, which damages
 * the remembered friend or else the player. The classes vary this path through Gun, Sounds,
 * AimSequence and ThinkVoices, and each sets itself up in its own Init. Sound handles, aim
 * sequence ids and the boss's voice clock are file statics, so soldiers share them.
 */
#include "game/actors/enemy_rebels.h"
#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/actors/combat_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/actors/actor_services.h"
#include "game/actors/actors_env.h"
#include "game/actors/infantry_testing.h"
#include "game/app/app_globals.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_script.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/animation.h"
#include "platform/engine/bone.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kGroupMission = 4;

cInfantrySounds g_RebelSounds;  // rebel, guard, boat, boss gunner, stingers
cInfantrySounds g_RoofSounds;
// A cache holds the id for one model at a time. Classes with different models sharing one would
// overwrite each other's entry and look the sequence up again and again, so the boat, the boss and
// the roof rebel have their own.
cAimSequence g_RebelAim;  // the rebel's, also the guard's
cAimSequence g_BoatAim;
cAimSequence g_BossAim;
cAimSequence g_RoofAim;
int g_BossVoices[cEnemyBossMgEntity::kBossVoices] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
bool g_bBossVoiceTimeSet = false;
int g_iNextBossVoice = 0;  // whole seconds of game time

// A hit's impact height as the message carries it; a value without an
// integer part gives 0.
intptr_t ImpactHeight(float y) {
  // Converting a float that does not fit an int is undefined in C++, so infinities, NaN and huge
  // values are sorted out first. The fraction is cut towards zero: 81.7 gives 81 and -81.7 gives
  // -81.
  return (std::isfinite(y) && std::fabs(y) < 2147483647.0f) ? static_cast<intptr_t>(static_cast<int>(y)) : 0;
}

}  // namespace

// --- services ----------------------------------------------------------------

bool cInfantryEntity::LineBlocked(const VisVector_cl& start, const VisVector_cl& end) {
  return WorldQueries::Get().TraceLine(start, end, cWorldQueries::kTraceGround | cWorldQueries::kTraceAnyObject,
                                       nullptr, nullptr);
}

// --- sounds ------------------------------------------------------------------

void cInfantrySounds::Load() {
  char name[64];
  for (int i = 0; i < kGunSounds; ++i) {
    std::snprintf(name, sizeof name, "enemies/rebel_mg_loop%02d", i + 1);
    ActorServices::LoadEffect(m_MachineGun[i], name, kGroupMission, 4);
  }
  for (int i = 0; i < kDeathVoices; ++i) {
    std::snprintf(name, sizeof name, "enemies/rebel_death%02d", i + 1);
    ActorServices::LoadEffect(m_Death[i], name, kGroupMission, 2);
  }
}

void cInfantrySounds::PlayMachineGun() { ActorServices::PlayEffect(m_MachineGun[crt_rand() % kGunSounds]); }

void cInfantrySounds::PlayDeathVoice() {
  // The step is never a multiple of 14, so a voice does not follow itself: from 13, a step of 2
  // gives 15 % 14 = 1.
  m_iDeathCounter =
      static_cast<int>((static_cast<uint32_t>(m_iDeathCounter) + g_App.m_Random.RandomInt(1, 3)) % kDeathVoices);
  ActorServices::PlayEffect(m_Death[m_iDeathCounter]);
}

// --- the common soldier -------------------------------------------------------

cInfantryEntity::cInfantryEntity() = default;
// Defined here because the header only declares VisBone_cl, and the unique_ptr needs the complete
// type to delete it.
cInfantryEntity::~cInfantryEntity() = default;

cInfantrySounds& cInfantryEntity::Sounds() const { return g_RebelSounds; }
cAimSequence& cInfantryEntity::AimSequence() const { return g_RebelAim; }

VisVector_cl cInfantryEntity::GunDirection(float angle) {
  // 0 degrees points along +y and 90 along +z; 30 gives about (0, 0.87, 0.5). x is always 0, so a
  // shot does not turn sideways.
  const float r = angle * kPi / 180.0f;
  return VisVector_cl(0.0f, std::cos(r), std::sin(r));
}

bool cInfantryEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cEnemyEntity::Activate(record);
  // The proxy belongs to this realisation; a model without the bone gets
  // none and the muzzle stays at the soldier.
  m_pWeaponBone = ActorServices::MakeBone(this, "weapon", 0);
  return ok;
}

bool cInfantryEntity::Deactivate() {
  m_pWeaponBone.reset();
  return cEnemyEntity::Deactivate();
}

void cInfantryEntity::OnDeactivated(cEnemyState* /*block*/) { Sounds().PlayDeathVoice(); }

bool cInfantryEntity::ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) {
  auto* rb = static_cast<cRebelState*>(block);
  switch (id) {
    case OBJ_MSG_FIRE: Shoot(rb); return true;
    case OBJ_MSG_AIM: Aim(rb, a); return true;
    case OBJ_MSG_ENEMYSPOTTED: EnemySpotted(rb, a, b); return true;
    default: return false;
  }
}

void cInfantryEntity::ThinkBeforeScript(cEnemyState* block) {
  auto* rb = static_cast<cRebelState*>(block);
  m_bWasFiring = rb->m_bFiring;
  rb->m_bFiring = false;
}

void cInfantryEntity::ThinkAfterScript(cEnemyState* block) {
  auto* rb = static_cast<cRebelState*>(block);
  // The dead boss returns false here, which also skips the gun sound below.
  if (!ThinkVoices(rb)) return;
  // One gun sound per burst: only on the frame firing starts.
  if (rb->m_bFiring && !m_bWasFiring) Sounds().PlayMachineGun();
}

// --- target --------------------------------------------------------------------

namespace {
// Gives the address of the script object's slot rather than its content, so the nearest-target
// query can be handed the place while RememberedTarget reads it. Null without a block or a script.
cTerrainObjectInstance** TargetSlotOf(const cEnemyState* block) {
  return block && block->m_pScript ? block->m_pScript->TargetSlot() : nullptr;
}
}  // namespace

VisVector_cl cInfantryEntity::NearestTarget() {
  return ActorServices::NearestTarget(this, TargetSlotOf(GetClassState()));
}

cTerrainObjectInstance* cInfantryEntity::RememberedTarget() const {
  cTerrainObjectInstance** slot = TargetSlotOf(GetClassState());
  return slot ? *slot : nullptr;
}

VisVector_cl cInfantryEntity::ShotTarget() const {
  // Follows the remembered pointer, so Hit calls this only after its IsLive test.
  if (cTerrainObjectInstance* r = RememberedTarget()) return r->GetPosition();
  VisVector_cl player = ActorServices::kFarAway;
  ActorServices::PlayerPosition(player);
  return player;
}

// --- aim -------------------------------------------------------------------------

void cInfantryEntity::Aim(cRebelState* block, intptr_t spread) {
  const VisVector_cl target = NearestTarget();
  // A target 300 further along y and 400 higher gives a y part of 0.6 and an angle of about 53.1
  // degrees. A sideways distance in x makes the y part smaller and draws the angle towards 90.
  VisVector_cl to = target - GetPosition();
  to.Normalize();
  // The angle to +y: the side of the horizontal the target lies on does
  // not count, so a target below aims at its mirror image above.
  float angle = std::acos(std::clamp(to.y, -1.0f, 1.0f)) * 180.0f / kPi;
  // The spread comes in hundredths: 100 scatters the angle by up to 2 degrees either way, 250 by
  // up to 5.
  const float s = static_cast<float>(static_cast<int32_t>(spread)) / 100.0f;
  angle += g_App.m_Random.RandomFloat(-2.0f * s, 2.0f * s);
  // Written as a negated comparison so that a NaN angle also ends up at 179. The limits keep an
  // aimed gun inside the range that Shoot accepts.
  if (!(angle < 179.0f)) angle = 179.0f;
  if (angle <= 1.0f) angle = 1.0f;
  block->m_fAimAngle = angle;
  SetAimPose(angle);
}

void cInfantryEntity::SetAimPose(float angle) {
  cAimSequence& aim = AimSequence();
  VisModelInterface_cl* model = GetModel();
  const std::string file = model && model->GetModelFileName() ? model->GetModelFileName() : "";
  if (aim.m_iId == -1 || aim.m_Model != file) {
    // Cleared before the lookup, so a failed one cannot leave another model's id behind; at -1 the
    // next aim tries again.
    aim.m_iId = -1;
    aim.m_Model = file;
    // The base entity looks the sequence up (and reports a missing one).
    MessageFunction(OBJ_MSG_ANIM_PREPARE, reinterpret_cast<intptr_t>("aim"), reinterpret_cast<intptr_t>(&aim.m_iId));
    // The lookup may have ended the realisation.
    if (!GetModel()) return;
  }
  VisAnimation_cl* anim = GetAnimComponent(0);
  if (!anim) anim = CreateAnimComponent(0, 2);
  if (!anim) return;
  // Started only when it is not already running, so repeated aims just move the phase.
  if (!anim->IsRunning() || anim->GetCurrentSequenceID() != aim.m_iId)
    anim->Start(aim.m_iId, 0x100, -1.0f, -1.0f, -1.0f);
  // The pose follows the elevation: a tenth of the angle, in seconds of
  // the sequence.
  const VisAnimSequence_cl* seq = GetModel()->GetSequenceByID(aim.m_iId);
  // A missing or empty sequence gives 0 and skips the division. At 90 degrees the pose sits at
  // second 9, which is phase 0.5 in a sequence of 18 seconds.
  const float length = seq ? seq->GetLength() : 0.0f;
  if (length > 0.0f) anim->SetCurrentPhase(angle / 10.0f / length);
}

// --- shot ------------------------------------------------------------------------

void cInfantryEntity::Shoot(cRebelState* block) {
  const cGun gun = Gun();
  const VisVector_cl own = GetPosition();
  const float angle = block->m_fAimAngle;
  if (gun.m_Shot == SHOT_ROOF) {
    // The roof gun fires at the target of the last query, before any aim
    // along +y.
    if (!(angle >= 0.0f && angle < 180.0f)) return;
  } else {
    // The query also refreshes the remembered target, which Hit reads further down.
    const VisVector_cl target = NearestTarget();
    if (!(own.z < target.z)) return;
    // An angle of 0 means the soldier has not aimed yet in this life, so no shot leaves.
    if (!(angle > 0.0f && angle < 180.0f)) return;
  }
  const VisVector_cl d = GunDirection(angle);
  // A provisional muzzle, measured from the soldier's position; the line test uses it even when
  // the weapon bone supplies the final one.
  VisVector_cl muzzle = own + d * gun.m_fMuzzleOffset;
  // With the default offset of 80 the traced stretch runs from 280 to 10080 units from the
  // soldier, so an obstacle nearer than that does not stop the shot.
  if (gun.m_Shot == SHOT_GROUND && LineBlocked(muzzle + d * 200.0f, muzzle + d * 10000.0f)) return;
  // Set before Hit, so the gun is heard even when Hit returns without damage.
  block->m_bFiring = true;
  if (m_pWeaponBone) {
    VisMatrix4x4_cl m;
    // If the bone gives no matrix, the provisional muzzle stays in use.
    if (m_pWeaponBone->GetGlobalBoneMatrix(m)) muzzle = m.GetTranslation() + d * 15.0f;
  }
  Hit(muzzle, d, gun.m_fDamage);
}

void cInfantryEntity::Hit(const VisVector_cl& muzzle, const VisVector_cl& d, float damage) {
  // Null means the player is the target.
  cTerrainObjectInstance* remembered = RememberedTarget();
  // A remembered record that went away hurts nobody.
  if (remembered && !cTerrainObjectInstance::IsLive(remembered)) return;
  const VisVector_cl target = ShotTarget();
  // Every shot that gets here hits: the impact is the point of the line of
  // fire at the target's distance.
  const VisVector_cl impact = muzzle + d * (target - muzzle).GetLength();
  if (Gun().m_Shot == SHOT_ROOF) {
    // A target level with the muzzle still passes; only a lower one is refused.
    if (target.z < muzzle.z) return;
    // The first 100 units are left out, so what stands right at the gun does not block it.
    if (LineBlocked(muzzle + d * 100.0f, impact)) return;
  }
  if (remembered) {
    // A friend that is not realised takes nothing, and the player is not
    // hurt in its place.
    if (auto* e = dynamic_cast<VisBaseEntity_cl*>(remembered->GetEntity()))
      e->MessageFunction(OBJ_MSG_HIT, static_cast<intptr_t>(damage), ImpactHeight(impact.y));
  } else {
    MissionEnv::Get().DamagePlayer(damage);
    CombatLog::NoteHit();
  }
  MissionEnv::Get().MuzzleFlash(muzzle, impact, 0.3f, 0xFFFFFFFFu, 0);
}

// --- enemy spotted ---------------------------------------------------------------

void cInfantryEntity::EnemySpotted(cRebelState* block, intptr_t range, intptr_t sender) {
  // Once per life, whether or not the sender was in range.
  if (block->m_bEnemySpotted) return;
  // Set before the sender is looked up, so an unknown sender also uses up the one reaction.
  block->m_bEnemySpotted = true;
  VisBaseEntity_cl* from = ActorServices::LiveEntity(sender);
  if (!from) return;
  const float reach = static_cast<float>(static_cast<int32_t>(range));
  // A negative range needs no test of its own, because a length is never below zero.
  if ((from->GetPosition() - GetPosition()).GetLength() <= reach) ScriptOnMessage(block, OBJ_MSG_ENEMYSPOTTED, 0, 0);
}

// --- classes ---------------------------------------------------------------------

void cEnemyRebelEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  block->m_bAlive = true;
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyRebel.script");
  Sounds().Load();
}

void cEnemyGuardEntity::Init() {
  // The state is tested before the base Init and again after it, since that call may take it away.
  if (!GetState()) return;
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  // A guard stopped here is neither in the enemy list nor marked alive, and has no script.
  if (!IsInstanceValid()) return;
  JoinList(kEnemyList);
  block->m_bAlive = true;
  if (!GetModel()) return;
  // The four spellings together cover "mg" in every mix of upper and lower case.
  const bool mg =
      ModelNameContains("mg") || ModelNameContains("mG") || ModelNameContains("Mg") || ModelNameContains("MG");
  // The guard plays the rebels' sounds and loads none of its own.
  LoadClassScript(block, mg ? "scripts/enemyGuardMG.script" : "scripts/enemyGuard.script");
}

cAimSequence& cEnemyBoatEntity::AimSequence() const { return g_BoatAim; }

void cEnemyBoatEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  block->m_bAlive = true;
  JoinList(kEnemyList);
  Sounds().Load();
  LoadClassScript(block, ModelNameContains("patrol") ? "scripts/enemyPatrolBoat.script" : "scripts/enemyBoat.script");
}

cInfantrySounds& cEnemyRebelRoofEntity::Sounds() const { return g_RoofSounds; }
cAimSequence& cEnemyRebelRoofEntity::AimSequence() const { return g_RoofAim; }

void cEnemyRebelRoofEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  SetRecordFlag(kFlagKeepsHeight);
  block->m_bAlive = true;
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyRebel.script");
  Sounds().Load();
}

cAimSequence& cEnemyBossMgEntity::AimSequence() const { return g_BossAim; }

void cEnemyBossMgEntity::Init() {
  // Comes before the state test, so the record is marked as a boss even when the rest is skipped.
  SetRecordFlag(kFlagBoss);
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  EnableInRangeCallout();
  block->m_bAlive = true;
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyBossMg.script");
  char name[64];
  for (int i = 0; i < kBossVoices; ++i) {
    std::snprintf(name, sizeof name, "enemies/rebelboss_%02d", i + 1);
    ActorServices::LoadEffect(g_BossVoices[i], name, 0, 1);
  }
  Sounds().Load();
}

bool cEnemyBossMgEntity::ThinkVoices(cRebelState* block) {
  // A dead boss says nothing and its gun is silent.
  if (!block->m_bAlive) return false;
  VisVector_cl player;
  // Out of range returns true, so the gun can still sound. The clock is left alone meanwhile, and
  // a boss whose time ran out while the player was away speaks as soon as the player is within
  // 4000 again.
  if (!ActorServices::PlayerPosition(player) || !((player - GetPosition()).GetLength() < 4000.0f)) return true;
  const double now = g_App.m_Timer.GetTime();
  // The cast drops the fraction: at 10.6 a draw of 3.0 gives 13.6 and is stored as 13, so a pause
  // can be shorter than three seconds.
  auto next = [now] { return static_cast<int>(now + static_cast<double>(g_App.m_Random.RandomFloat(3.0f, 5.0f))); };
  // The first frame in range only sets the clock; the first voice comes after that pause.
  if (!g_bBossVoiceTimeSet) {
    g_bBossVoiceTimeSet = true;
    g_iNextBossVoice = next();
  }
  if (static_cast<double>(g_iNextBossVoice) < now) {
    g_iNextBossVoice = next();
    ActorServices::PlayEffect(g_BossVoices[crt_rand() % kBossVoices]);
  }
  return true;
}

// --- tests -----------------------------------------------------------------------

namespace InfantryTesting {
void ResetStatics() {
  // Assigning fresh objects puts the handles back to -1 and the death counter to 0, so the next
  // Init loads the sounds anew.
  g_RebelSounds = cInfantrySounds();
  g_RoofSounds = cInfantrySounds();
  g_RebelAim = g_BoatAim = g_BossAim = g_RoofAim = cAimSequence();
  for (int& h : g_BossVoices) h = -1;
  g_bBossVoiceTimeSet = false;
  g_iNextBossVoice = 0;
  StingerSounds() = cLaunchSounds();
  StingerRoofSounds() = cLaunchSounds();
}
cInfantrySounds& RebelSounds() { return g_RebelSounds; }
cInfantrySounds& RoofSounds() { return g_RoofSounds; }
int* BossVoices() { return g_BossVoices; }
}  // namespace InfantryTesting
