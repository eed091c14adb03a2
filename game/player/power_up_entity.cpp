/*
 * Carries a power-up from set-up through hits, collection and falling to its burnt-out end.
 * Progress is kept in a state block held by the placed record, and Init, DeInit, the message
 * handler and the frame step do nothing of their own without it. Init looks the keyword up in a
 * fixed table to decide whether the winch may take the object. Messages then only change the block
 * and apply immediate effects, while PreThinkFunction plays the results out over time: strength
 * above zero leads to hooking, anything else to the destroyed phases. Moves are copied back to the
 * record.
 */
#include "game/player/power_up_entity.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/app/app_globals.h"
#include "game/entities/entity_messages.h"
#include "game/entities/terrain_object_instance.h"
#include "game/player/particle_pools.h"
#include "game/player/player_env.h"
#include "game/player/weapon_effects.h"
#include "platform/engine/animation.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/physics.h"

namespace {

using K = cPowerUpKind;
// The second column decides whether Init lists the kind for the winch. The UranAmmo and SuperAmmo
// rows are unlisted, so the hook passes them by and they act when shot.
const cPowerUpKind kKinds[] = {
    {"Vulcan", true, K::COLLECT_GUN, 0.0f, 0, nullptr, nullptr},
    {"Ammo25", true, K::COLLECT_AMMO, 0.25f, 0, "radio/ammo_reloaded", nullptr},
    {"Ammo50", true, K::COLLECT_AMMO, 0.5f, 0, "radio/ammo_reloaded", nullptr},
    {"Ammo75", true, K::COLLECT_AMMO, 0.75f, 0, "radio/ammo_reloaded", nullptr},
    {"Ammo100", true, K::COLLECT_AMMO, 1.0f, 0, "radio/ammo_reloaded", nullptr},
    {"Rocket25", true, K::COLLECT_ROCKETS, 0.25f, 0, "radio/ammo_reloaded", nullptr},
    {"Rocket50", true, K::COLLECT_ROCKETS, 0.5f, 0, "radio/ammo_reloaded", nullptr},
    {"Rocket75", true, K::COLLECT_ROCKETS, 0.75f, 0, "radio/ammo_reloaded", nullptr},
    {"Rocket100", true, K::COLLECT_ROCKETS, 1.0f, 0, "radio/ammo_reloaded", nullptr},
    {"Fuel25", true, K::COLLECT_FUEL, 0.25f, 0, "radio/fuel_reloaded", nullptr},
    {"Fuel50", true, K::COLLECT_FUEL, 0.5f, 0, "radio/fuel_reloaded", nullptr},
    {"Fuel75", true, K::COLLECT_FUEL, 0.75f, 0, "radio/fuel_reloaded", nullptr},
    {"Fuel100", true, K::COLLECT_FUEL, 1.0f, 0, "radio/fuel_reloaded", nullptr},
    {"UranAmmo", false, K::COLLECT_SPECIAL, 0.0f, 1, "radio/powerup1", "radio/powerup2"},
    {"UranAmmo25", false, K::COLLECT_SPECIAL, 0.0f, 1, "radio/powerup1", "radio/powerup2"},
    {"UranAmmo50", false, K::COLLECT_SPECIAL, 0.0f, 1, "radio/powerup1", "radio/powerup2"},
    {"UranAmmo75", false, K::COLLECT_SPECIAL, 0.0f, 1, "radio/powerup1", "radio/powerup2"},
    {"UranAmmo100", false, K::COLLECT_SPECIAL, 0.0f, 1, "radio/powerup1", "radio/powerup2"},
    {"SuperAmmo", false, K::COLLECT_SPECIAL, 0.0f, 2, "radio/powerup2", "radio/powerup3"},
    {"AirStrike", true, K::COLLECT_SPECIAL, 0.0f, 3, "radio/powerup2", "radio/powerup3"},
    {"Laser", true, K::COLLECT_SPECIAL, 0.0f, 4, "radio/powerup2", "radio/powerup3"},
};

float R(float a, float b) { return g_App.m_Random.RandomFloat(a, b); }
float Now() { return static_cast<float>(g_App.m_Timer.GetTime()); }

// The "health" value as an integer, the way the placed-object files mean
// it; values beyond the int range are held at its ends.
float ParseStrength(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  // strtol saturates at the ends of long, which may be wider than int, so the clamp is still
  // needed after it.
  v = std::clamp<long>(v, INT_MIN, INT_MAX);
  return static_cast<float>(v);
}

VisVector_cl BoxCentre(const VisBoundingBox_cl& box) { return (box.m_vMin + box.m_vMax) * 0.5f; }

// Adds a share of the maximum, not of the current value, and caps the sum: 170 of 200 with share
// 0.25 gives 220, stored as 200. A full gauge still returns true, so the pick-up is used up; false
// means there is no such gauge.
bool Refill(MissionEnv::eGauge gauge, float share) {
  double value = 0.0, maximum = 0.0;
  MissionEnv::Services& mission = MissionEnv::Get();
  if (!mission.GetGauge(gauge, value, maximum)) return false;
  mission.SetGauge(gauge, std::min(value + maximum * static_cast<double>(share), maximum));
  return true;
}

}  // namespace

const cPowerUpKind* FindPowerUpKind(const char* keyword) {
  if (!keyword) return nullptr;
  // Whole words are compared, so "Ammo" alone finds nothing. The result points into the static
  // table and stays valid.
  for (const cPowerUpKind& k : kKinds)
    if (::strcasecmp(k.m_szKeyword, keyword) == 0) return &k;
  return nullptr;
}

// ---------------------------------------------------------------- state block

cPowerUpState* cPowerUpEntity::Block() const { return dynamic_cast<cPowerUpState*>(RecordState()); }

// Refuses when there is no record or the record already has a block, leaving m_pState null. A new
// block belongs to the record, and FreeState deletes it through the record.
bool cPowerUpEntity::AllocState() {
  m_pState = nullptr;
  if (!m_pInstance || m_pInstance->GetEntityState()) return false;
  m_pState = new cPowerUpState();
  m_pInstance->SetEntityState(m_pState);
  return true;
}

bool cPowerUpEntity::GetState() {
  // The cast yields null for a block of another type, so FreeState never deletes a block that is
  // not a power-up's.
  m_pState = m_pInstance ? dynamic_cast<cPowerUpState*>(m_pInstance->GetEntityState()) : nullptr;
  return m_pState != nullptr;
}

bool cPowerUpEntity::FreeState() {
  m_pState = nullptr;
  if (!GetState()) return false;
  m_pInstance->DeleteEntityState();
  m_pState = nullptr;
  return true;
}

// ---------------------------------------------------------------- set-up

void cPowerUpEntity::Init() {
  cBaseEntity::Init();
  cPowerUpState* block = Block();
  if (!block) return;
  ReadProperties(block);
  const char* health = GetProperty(block, "health");
  // Without a "health" value the strength is random but at least 1, so the power-up starts intact.
  block->m_fStrength = health ? ParseStrength(health) : R(1.0f, 5.0f);
  const char* keyword = GetProperty(block, "PowerUp");
  if (!keyword) {
    block->m_bListed = true;
  } else {
    const cPowerUpKind* kind = FindPowerUpKind(keyword);
    // An unknown keyword is treated like a listed kind: it keeps its height and can be hooked. One
    // with no keyword is listed too but does not get the flag.
    if (!kind || kind->m_bListed) {
      m_pInstance->SetFlags(m_pInstance->GetFlags() | kFlagKeepsHeight);
      block->m_bListed = true;
    }
  }
  m_pInstance->SetTraceable(true);
  if (block->m_bListed) AddToList(g_App.m_EntityLists.m_PowerUpList.m_List);
}

void cPowerUpEntity::DeInit() {
  cPowerUpState* block = Block();
  if (!block) return;
  cBaseEntity::DeInit();
  UnregisterFromLists(block);
  if (block->m_bListed) {
    RemoveFromList(g_App.m_EntityLists.m_PowerUpList);
    // Cleared with the removal, as in OnHit, so the flag always matches the list and a later
    // DeInit does not remove the entry again.
    block->m_bListed = false;
  }
}

void cPowerUpEntity::StartPowerUpIdle() {
  VisModelInterface_cl* model = GetModel();
  if (!model || !model->DoesSequenceExist(2, "idle")) return;
  int seq = model->GetSequenceByName(2, "idle");
  if (seq < 0) seq = model->GetSequence(2, "idle", 1, R(0.98f, 1.02f), 0, 1.0f, 0);
  VisAnimation_cl* anim = CreateAnimComponent(0, 2);
  if (!anim || seq < 0) return;
  anim->Start(seq, 1, R(0.98f, 1.02f), -1.0f, -1.0f);
  // A random start offset, along with the slightly varied speed, keeps neighbouring power-ups from
  // moving in step.
  anim->Step(R(0.0f, 1.0f), 1);
}

bool cPowerUpEntity::Activate(cTerrainObjectInstance* record) {
  if (VisionPhysicsObject_cl* physics = CreatePhysicsObject(false)) physics->SetCollision(0, 2, 0);
  cBaseEntity::Activate(record);
  StartPowerUpIdle();
  return true;
}

bool cPowerUpEntity::Deactivate() {
  // The physics object goes with the activation whether or not the record
  // has a block, so a cached entity never keeps one.
  DeletePhysicsObject();
  return cBaseEntity::Deactivate();
}

void cPowerUpEntity::TakeTransform() {
  if (m_pInstance) m_pInstance->SetTransformFromEntity(*this);
}

// ---------------------------------------------------------------- messages

void cPowerUpEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  // These three messages are handled here and not passed on to the base class.
  if (id != OBJ_MSG_HIT && id != OBJ_MSG_COLLECTED && id != OBJ_MSG_PLACED) {
    cBaseEntity::MessageFunction(id, a, b);
    return;
  }
  cPowerUpState* block = Block();
  if (!block) return;
  if (id == OBJ_MSG_HIT) {
    // A destroyed power-up ignores further hits, so its explosion and phases cannot be started
    // twice.
    if (block->m_fStrength > 0.0f) OnHit(block, static_cast<int>(a), b);
  } else if (id == OBJ_MSG_COLLECTED) {
    OnCollected(block);
  } else {
    Drop(block);
  }
}

void cPowerUpEntity::OnHit(cPowerUpState* block, int damage, intptr_t fromY) {
  block->m_fStrength -= static_cast<float>(damage);
  // A fifth of the damage, not cut to a whole number: a gun hit throws
  // the power-up a little, a rocket far.
  const float share = static_cast<float>(damage) / 5.0f;
  const float first = R(1.0f, 1.5f);
  // Damage 5 gives share 1.0, which is kept; damage 50 gives 10, which is replaced by a fresh
  // value between 1 and 1.5. The throw therefore never exceeds 1.5.
  block->m_fThrow = share <= first ? share : R(1.0f, 1.5f);
  // A hit from the larger y side throws towards smaller y, away from its source.
  if (static_cast<float>(fromY) > GetPosition().y) block->m_fThrow = -block->m_fThrow;

  const char* keyword = GetProperty(block, "PowerUp");
  if (keyword) {
    const cPowerUpKind* kind = FindPowerUpKind(keyword);
    if (kind && kind->m_iSpecialWeapon) {
      PlayerEnv::Get().ActivatePowerUp(kind->m_iSpecialWeapon);
      PlayerEnv::Get().PlaySound(kind->m_szHitSound);
      // One hit is enough for a special kind: zero strength sends it straight into the destruction
      // below.
      block->m_fStrength = 0.0f;
    }
  }
  if (block->m_fStrength > 0.0f) return;

  // Destroyed.
  m_pInstance->SetTraceable(false);
  RemoveFromList(g_App.m_EntityLists.m_PowerUpList);
  block->m_bListed = false;
  VisBoundingBox_cl box;
  GetCurrentVisBoundingBox(box);
  const float radius = BoxRadius(box);
  if (g_MissionPools.m_pExplosionPool)
    g_MissionPools.m_pExplosionPool->SpawnBurst(BoxCentre(box), 0.75f * radius, 100, true);
  const float blast = R(6.0f, 6.5f) * radius;
  // Only a power-up without a keyword hurts its surroundings. With radius 40 the blast reaches 240
  // to 260 units, and the player is told the source only when the message reached him.
  if (!keyword) {
    const VisVector_cl position = GetPosition();
    HitBlastLists(position, blast, 40, 60);
    if (SendMessageIfInRadius(WorldQueries::Get().Player(), position, blast, OBJ_MSG_HIT,
                              static_cast<intptr_t>(g_App.m_Random.RandomInt(40, 60)), TruncToMessageInt(position.y)))
      PlayerEnv::Get().NoteHitBy(m_pInstance ? m_pInstance->GetClassName() : std::string());
  }
  // A power-up without size waits as long as a small one.
  const float sizeFactor = radius > 0.0f ? radius / 50.0f : 1.0f;
  // Larger objects go sooner: radius 100 gives factor 2 and a wait of 0.05 to 0.25 seconds, radius
  // 25 gives 0.2 to 1 second.
  block->m_fPhaseTimer = R(0.1f, 0.5f) / sizeFactor;
  block->m_iPhase = 0;
  MissionEnv::Services& mission = MissionEnv::Get();
  // Raises the present shake by a quarter but to no less than 1: 0.4 becomes 1, 2 becomes 2.5.
  mission.SetCameraShake(std::max(mission.CameraShake() * 1.25f, 1.0f));
  TakeTransform();
}

// Returns false when the helicopter lacks the gun or rack, or the gauge is missing; OnCollected
// then drops the power-up. The equipment test comes first, so a gauge is not touched in vain.
bool cPowerUpEntity::ApplyCollected(const cPowerUpKind& kind) {
  PlayerEnv::Services& env = PlayerEnv::Get();
  bool applied = false;
  switch (kind.m_eCollect) {
    case cPowerUpKind::COLLECT_GUN:
      if (env.PlayerHasMuzzle()) {
        env.SetWeaponKind(2);
        applied = true;
      }
      break;
    case cPowerUpKind::COLLECT_AMMO:
      applied = env.PlayerHasMuzzle() && Refill(MissionEnv::GAUGE_AMMO, kind.m_fRefill);
      break;
    case cPowerUpKind::COLLECT_ROCKETS:
      applied = env.PlayerHasRocketRack() && Refill(MissionEnv::GAUGE_ROCKETS, kind.m_fRefill);
      break;
    case cPowerUpKind::COLLECT_FUEL:
      applied = Refill(MissionEnv::GAUGE_FUEL, kind.m_fRefill);
      break;
    case cPowerUpKind::COLLECT_SPECIAL:
      env.ActivatePowerUp(kind.m_iSpecialWeapon);
      applied = true;
      break;
  }
  if (applied && kind.m_szCollectSound) env.PlaySound(kind.m_szCollectSound);
  return applied;
}

void cPowerUpEntity::OnCollected(cPowerUpState* block) {
  const cPowerUpKind* kind = FindPowerUpKind(GetProperty(block, "PowerUp"));
  if (kind && ApplyCollected(*kind)) {
    m_pInstance->SetFlags(m_pInstance->GetFlags() & ~kFlagKeepsHeight);
    // The entity is not deleted here, only moved far away, and the record takes over that
    // position.
    SetPosition(-1000000.0f, -1000000.0f, -1000000.0f);
    TakeTransform();
    return;
  }
  Drop(block);
}

void cPowerUpEntity::Drop(cPowerUpState* block) {
  // Bars the winch for two seconds, since the hook is still close at the moment of release.
  block->m_fHookFreeTime = Now() + kHookFreeDelay;
  TakeTransform();
  block->m_bFalling = true;
}

// ---------------------------------------------------------------- per frame

void cPowerUpEntity::PreThinkFunction() {
  cBaseEntity::PreThinkFunction();
  // Frozen while paused, like every other entity; a removed one is done.
  if (IsRemoved() || g_App.m_Timer.IsPaused()) return;
  cPowerUpState* block = Block();
  if (!block) return;
  const float dt = static_cast<float>(g_App.m_Timer.GetFrameTime());
  // Falling runs before the hook test, so a power-up that lands in this frame can be hooked in the
  // same frame.
  if (block->m_bFalling) Fall(block, dt);
  if (block->m_fStrength > 0.0f) {
    if (!block->m_bFalling && block->m_bListed) TryHook(block);
  } else {
    RunDestroyed(block, dt);
  }
}

void cPowerUpEntity::Fall(cPowerUpState* block, float dt) {
  const VisVector_cl p = GetPosition();
  float ground = 0.0f;
  if (!WorldQueries::Get().TerrainHeight(p.x, p.y, ground)) {
    // No terrain to fall onto: it stays where it is.
    block->m_bFalling = false;
    return;
  }
  // A frame of 0.02 seconds drops it 20 units. From 110 above ground at 100 that would be 90, so
  // it is held at 100 and counts as landed.
  const float z = std::max(ground, p.z - kFallSpeed * dt);
  SetPosition(p.x, p.y, z);
  if (std::fabs(z - ground) < 0.0001f) {
    block->m_bFalling = false;
    m_pInstance->PlaceOnGround(WorldQueries::Get(), false);
  } else if (VisionPhysicsObject_cl* physics = GetPhysicsObject()) {
    VisCollisionInfo_t info{};
    // The helicopter is left out, or a power-up released beneath it could stop in mid-air against
    // it.
    if (physics->CheckMove(VisVector_cl(0.0f, 0.0f, -kFallSpeed * dt), info) && info.m_pCollidedEntity &&
        info.m_pCollidedEntity->GetClassIdField() != VisGame_cl::GetClassID("cPlayerHelicopterEntity"))
      block->m_bFalling = false;  // resting on that object
  }
  UpdateInstanceTransform();
}

void cPowerUpEntity::TryHook(cPowerUpState* block) {
  cWorldQueries& world = WorldQueries::Get();
  VisBaseEntity_cl* carried = world.WinchTarget();
  if (carried == this) {
    TakeTransform();  // the winch moves the entity
    return;
  }
  // The winch carries one object at a time, and a dropped one must first wait out its delay.
  if (carried || !(block->m_fHookFreeTime < Now())) return;
  VisVector_cl hook;
  if (!world.WinchHook(hook)) return;
  VisVector_cl d = hook - GetPosition();
  d.x = 0.0f;  // only height and the distance along the playfield count
  // Strictly nearer: offsets of 60 in y and 45 in z make exactly 75 and do not hook.
  if (d.GetLength() < kHookDistance) {
    world.SetWinchTarget(this);
    TakeTransform();
  }
}

void cPowerUpEntity::RunDestroyed(cPowerUpState* block, float dt) {
  VisBoundingBox_cl box;
  GetCurrentVisBoundingBox(box);
  const float radius = BoxRadius(box);
  float& timer = block->m_fPhaseTimer;
  switch (block->m_iPhase) {
    case 0:
      timer -= dt;
      if (timer <= 0.0f) {
        // The timer changes meaning here, from seconds left to upward speed in units per second.
        timer = R(1000.0f, 2000.0f);
        PlayExplosionSound();
        block->m_iPhase = 1;
      }
      break;
    case 1: {
      const float t = block->m_fThrow;
      // Speed 1500 loses 2000 per second, so the rise ends after about 0.75 seconds and the fall
      // begins. The spin scales with the same value and reverses with it.
      IncPosition(0.0f, 800.0f * t * dt, timer * dt);
      IncOrientation(timer * t * dt, -2.0f * timer * t * dt, 0.02f * timer * t * dt);
      timer -= 2000.0f * dt;
      // The box is read again after the move so that the burst appears at the new place.
      GetCurrentVisBoundingBox(box);
      if (g_MissionPools.m_pExplosionPool)
        g_MissionPools.m_pExplosionPool->SpawnBurst(BoxCentre(box), 0.33f * radius, static_cast<int>(100.0f * dt), true);
      const VisVector_cl p = GetPosition();
      float ground = 0.0f;
      // The test follows the move, so an object starting on the ground has already risen. Without
      // terrain below, the flight goes on.
      if (WorldQueries::Get().TerrainHeight(p.x, p.y, ground) && ground >= p.z) {
        m_pInstance->PlaceOnGround(WorldQueries::Get(), false);
        timer = 5.0f;
        block->m_iPhase = 2;
      }
      UpdateInstanceTransform();
      break;
    }
    case 2:
      timer -= dt;
      // The fire thins out as time runs down: 4.5 seconds left asks for 4 particles. Long frames
      // raise the count, 0.2 seconds giving at least 2. After five seconds nothing more is
      // spawned.
      if (timer > 0.0f && g_MissionPools.m_pFirePool)
        g_MissionPools.m_pFirePool->SpawnBurst(BoxCentre(box), 0.33f * radius,
                                               static_cast<int>(std::max(timer, 10.0f * dt)));
      break;
    default:
      break;
  }
}
