/*
 * Flies a rocket in a straight line until its lifetime runs out or its path hits something. A
 * launch sets the lifetime, direction and visibility; PreThinkFunction then moves it each frame
 * and ends the flight with a small burst or a full explosion. A positive lifetime is the sole mark
 * of flight, and a spent rocket is only hidden, so it can be launched again.
 */
#include "game/player/helicopter_rocket_entity.h"

#include <string>

#include "game/entities/world_queries.h"
#include "game/app/app_globals.h"
#include "game/entities/base_entity.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "game/player/particle_pools.h"
#include "game/player/player_env.h"
#include "game/player/weapon_effects.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vis_math.h"

void cHelicopterRocketEntity::LaunchFromRack(float lifetime, VisBaseEntity_cl* rack) {
  m_fLifetime = lifetime;
  if (rack) {
    SetOrientation(rack->GetOrientation());
    SetPosition(rack->GetPosition());
  }
  // Read after the rack's orientation has been copied, so the direction is the rack's when one is
  // given.
  m_vDirection = LocalXAxis(GetRotationMatrix());
  Show();
}

void cHelicopterRocketEntity::LaunchAt(float lifetime, VisVector_cl position, VisVector_cl aim) {
  m_fLifetime = lifetime;
  SetPosition(position);
  // Only the direction is turned towards the aim; the rocket's own orientation is left alone.
  m_vDirection = LocalXAxis(VisMath_cl::MatrixLookAt(VisVector_cl(), aim));
  Show();
}

void cHelicopterRocketEntity::InitFunction() {
  m_fLifetime = 0.0f;
  m_fTrailClock = 100.0f;
  if (VisEffect_cl* effect = EntitiesEnv::Get().LightEffect(false, false))
    Vision::Shaders.AssignFXToEntity(this, nullptr, effect);
  VisBindEntity_cl::InitFunction();
}

void cHelicopterRocketEntity::PreThinkFunction() {
  // A paused game holds the rocket where it is; with no frame time it
  // would only stack trail puffs on one spot.
  if (m_fLifetime <= 0.0f || g_App.m_Timer.IsPaused()) return;
  const float dt = static_cast<float>(g_App.m_Timer.GetFrameTime());
  m_fLifetime -= dt;
  m_fTrailClock += dt;
  const VisVector_cl move = m_vDirection * (kSpeed * dt);
  const VisVector_cl position = GetPosition();
  if (m_fTrailClock > 0.125f) SpawnRocketTrail(position, position + move);
  if (m_fLifetime > 0.0f) {
    if (WorldQueries::Get().TraceLine(position - move, position + move, kTraceFlags, nullptr, nullptr)) Explode();
  } else {
    // Out of fuel: a small burst where it is.
    VisBoundingBox_cl box;
    GetCurrentVisBoundingBox(box);
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnInBox(box, 10, 1);
    SetVisibleBitmask(0);
  }
  // Also runs in the frame of a burst, after the effects and blast have used the position before
  // the step.
  IncPosition(move);
}

void cHelicopterRocketEntity::Explode() {
  PlayExplosionSound();
  // Ends the flight, so the next PreThinkFunction returns at once and the rocket explodes only
  // once.
  m_fLifetime = 0.0f;
  SetVisibleBitmask(0);
  VisBoundingBox_cl box;
  GetCurrentVisBoundingBox(box);
  // The widened box serves twice: it spreads the explosion particles and, through its radius, sets
  // the base for the blast range.
  box.m_vMin -= VisVector_cl(200.0f, 200.0f, 200.0f);
  box.m_vMax += VisVector_cl(200.0f, 200.0f, 200.0f);
  if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnInBox(box, 50, 1);
  const float blast = g_App.m_Random.RandomFloat(2.0f, 3.5f) * cBaseEntity::BoxRadius(box);
  HitBlastLists(GetPosition(), blast, 40, 80);
}
