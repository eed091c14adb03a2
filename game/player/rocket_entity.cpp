/*
 * Flies an enemy rocket as an entity and keeps a shared list of the entity numbers of those in
 * flight. InitFunction sets speed, lifetime and list membership; ThinkFunction then moves the
 * rocket in each unpaused frame until its time runs out or its path meets the player, where
 * ExplodeOnPlayer deals the damage. InitFunction also clears the flight vector and resets the
 * damage scale, so LookAt and SetDamageScale must be called after it to have an effect. Both
 * endings call Remove.
 */
#include "game/player/rocket_entity.h"

#include <algorithm>

#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/app/app_globals.h"
#include "game/entities/base_entity.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "game/player/particle_pools.h"
#include "game/player/player_env.h"
#include "game/player/weapon_effects.h"
#include "platform/engine/collision_mesh.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vis_math.h"

namespace {
std::vector<int>& Rockets() {
  static std::vector<int> rockets;
  return rockets;
}
}  // namespace

const std::vector<int>& cRocketEntity::GetRocketList() { return Rockets(); }
void cRocketEntity::ClearRocketList() { Rockets().clear(); }

cRocketEntity::~cRocketEntity() { LeaveRocketList(); }

// The flag makes a second call return at once, as when the destructor follows DeInitFunction.
// After ClearRocketList the flag is still set but the number is gone, which the test against end()
// covers.
void cRocketEntity::LeaveRocketList() {
  if (!m_bListed) return;
  m_bListed = false;
  auto& list = Rockets();
  auto it = std::find(list.begin(), list.end(), GetNumber());
  if (it != list.end()) list.erase(it);
}

void cRocketEntity::LookAt(const VisVector_cl& direction) {
  // The length of this vector multiplies the speed: with a unit direction the rocket starts at 2.6
  // x 1200 = 3120 units a second.
  m_vFlight = direction * (1.3f * 2.0f);
  SetRotationMatrix(VisMath_cl::MatrixLookAt(VisVector_cl(), m_vFlight));
}

void cRocketEntity::InitFunction() {
  m_fSpeed = kStartSpeed;
  m_fLifetime = kLifetime;
  m_vFlight = VisVector_cl();
  m_fTrailClock = 1000.0f;
  if (VisEffect_cl* effect = EntitiesEnv::Get().LightEffect(false, false))
    Vision::Shaders.AssignFXToEntity(this, nullptr, effect);
  if (!m_bListed) {
    Rockets().push_back(GetNumber());
    m_bListed = true;
  }
  if (VisionPhysicsObject_cl* physics = CreatePhysicsObject(false)) {
    physics->SetCollision(0, 2, 0);
    physics->SetPhysFlags(0x80);
  }
  m_fDamageScale = 1.0f;
}

void cRocketEntity::DeInitFunction() {
  DeletePhysicsObject();
  LeaveRocketList();
}

void cRocketEntity::ThinkFunction() {
  if (g_App.m_Timer.IsPaused()) return;
  const float dt = static_cast<float>(g_App.m_Timer.GetFrameTime());
  m_fTrailClock += dt;
  m_fLifetime -= dt;
  // This one step serves the trail, the trace and the move, so the tested path is exactly the path
  // flown. It uses the speed from before this frame's acceleration.
  const VisVector_cl move = m_vFlight * (m_fSpeed * dt);
  const VisVector_cl position = GetPosition();
  if (m_fTrailClock > 0.025f) SpawnRocketTrail(position, position + move);
  // Expiry is tested before the trace, so a rocket whose time ends in this frame no longer hits.
  if (m_fLifetime <= 0.0f) {
    PlayerEnv::Get().PlaySound("properties/rocket_miss");
    Remove();
    return;
  }
  m_fSpeed += kAcceleration * dt;
  // The rocket bursts where its path crosses the helicopter as it is drawn.
  // The helicopter's box, rotor disc and tail included, reaches up to a
  // thousand units beyond the cabin, and a rocket bursting there blasts
  // whoever stands below. A path test also cannot miss a helicopter the
  // rocket was launched inside.
  VisBaseEntity_cl* player = WorldQueries::Get().Player();
  VisTraceLineInfo_t hit;
  if (player && !player->IsRemoved() &&
      VisCollisionToolkit_cl::TraceLineEntityPosed(*player, position, position + move, hit)) {
    ExplodeOnPlayer(hit.touchPoint);
    return;
  }
  IncPosition(move);
}

void cRocketEntity::ExplodeOnPlayer(const VisVector_cl& touchPoint) {
  PlayExplosionSound();
  if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnBurst(touchPoint, 10.0f, 5, false);
  // At scale 1 the listed objects are sent 700, while the player takes 240 through DamagePlayer
  // further down.
  const intptr_t a = TruncToMessageInt(700.0f * m_fDamageScale);
  const intptr_t b = TruncToMessageInt(touchPoint.y);
  SendMessageInRadius(g_App.m_EntityLists.m_DestroyableList.m_List, touchPoint, 100.0f, OBJ_MSG_HIT, a, b);
  SendMessageInRadius(g_App.m_EntityLists.m_FriendList.m_List, touchPoint, 100.0f, OBJ_MSG_HIT, a, b);
  MissionEnv::Services& mission = MissionEnv::Get();
  mission.SetCameraShake(mission.CameraShake() + 3.0f);
  mission.DamagePlayer(240.0 * static_cast<double>(m_fDamageScale));
  PlayerEnv::Get().AddHitPush(m_vFlight);
  Remove();
}
