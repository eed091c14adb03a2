/*
 * Forwards damage, flashes and bursts to the mission environment, traces a shot line against a
 * single entity, and throttles a shared radio callout. The forwarding functions add no more than
 * fixed arguments or a log entry. The trace moves the line into the entity's unscaled local space,
 * finds the nearest hit there and turns the result back into world terms. The callout keeps its
 * own next time and compares it with the game clock from GameTime.
 */
#include "game/actors/enemy_vehicle_weapons.h"
#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/actors/combat_log.h"

#include "game/actors/actors_env.h"
#include "game/app/app_globals.h"
#include "game/entities/base_entity.h"
#include "platform/engine/entity.h"
#include "platform/engine/vis_math.h"
#include "platform/win32/crt_rand.h"

namespace VehicleWeapons {

namespace {
VisVector_cl ToVec(const VVertex3f& v) { return {v.x, v.y, v.z}; }
}  // namespace

void DamagePlayer(float amount) {
  MissionEnv::Get().DamagePlayer(amount);
  CombatLog::NoteHit();
}

void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size) {
  MissionEnv::Get().MuzzleFlash(muzzle, aim, size, 0xFFFFFFFFu, 0);
}

void FireBurst(const VisVector_cl& position, float speed, int count) {
  MissionEnv::Get().FireBurst(position, speed, count);
}

void ExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark) {
  MissionEnv::Get().ExplosionBurst(position, speed, count, mark);
}

void ExplosionInBox(const VisBoundingBox_cl& box, int bursts, int count) {
  MissionEnv::Get().ExplosionInBox(box, bursts, count);
}

void Sparkle(const VisVector_cl& position, const VisVector_cl& direction) {
  MissionEnv::Get().Sparkle(position, direction);
}

// Without a world the ground lies at 0.
float TerrainHeight(float x, float y) {
  float height = 0.0f;
  WorldQueries::Get().TerrainHeight(x, y, height);
  return height;
}

float GameTime() { return static_cast<float>(g_App.m_Timer.GetTime()); }
float FrameTime() { return static_cast<float>(g_App.m_Timer.GetFrameTime()); }

void BoxCentreAndRadius(const VisBaseEntity_cl& entity, VisVector_cl& centre, float& radius) {
  VisBoundingBox_cl box;
  entity.GetCurrentVisBoundingBox(box);
  centre = (box.m_vMin + box.m_vMax) * 0.5f;
  radius = cBaseEntity::BoxRadius(box);
}

bool TraceEntity(const VisBaseEntity_cl* e, const VisVector_cl& start, const VisVector_cl& end,
                 VisTraceLineInfo_t& hit) {
  // Reset first, so a caller reads a default record after each false return.
  hit = VisTraceLineInfo_t();
  if (!e || e->IsRemoved() || !e->GetModel()) return false;
  const VisVector_cl& s = e->GetScaling();
  // toLocal divides by each scale component, so an entity flattened to 0 on one axis counts as
  // missed.
  if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) return false;
  // The transpose of a pure rotation is its inverse, which turns world directions into local ones.
  const VisMatrix3x3_cl rt = Transposed(e->GetRotationMatrix());
  auto toLocal = [&](const VisVector_cl& p) {
    const VisVector_cl l = rt * (p - e->GetPosition());
    return VisVector_cl(l.x / s.x, l.y / s.y, l.z / s.z);
  };
  const VisVector_cl ls = toLocal(start), le = toLocal(end);
  const VisModelInterface_cl* model = e->GetModel();
  // Hits are fractions of the line from 0 to 1, so 2 lies beyond them and the first triangle hit
  // replaces it.
  float t = 2.0f;
  VisVector_cl localNormal;
  int primitive = -1;
  if (model->GetTriangleCount() > 0) {
    const auto& verts = model->GetVertices();
    const auto& idx = model->GetIndices();
    for (int i = 0; i < model->GetTriangleCount(); ++i) {
      const VVertex3f& a = verts[idx[static_cast<size_t>(i) * 3]];
      const VVertex3f& b = verts[idx[static_cast<size_t>(i) * 3 + 1]];
      const VVertex3f& c = verts[idx[static_cast<size_t>(i) * 3 + 2]];
      float tt;
      if (IntersectSegmentTriangle(ls, le, a, b, c, true, tt) && tt < t) {
        t = tt;
        primitive = i;
        localNormal = (ToVec(b) - ToVec(a)).Cross(ToVec(c) - ToVec(a));
      }
    }
    if (primitive < 0) return false;
  } else if (!IntersectSegmentBox(ls, le, model->GetModelBoundingBox(), t, localNormal)) {
    return false;
  }
  hit.detected = true;
  // A fraction, not a length: 0.25 on a line of 400 units touches 100 units from the start.
  // Scaling and rotating keep fractions along a line, so the local value also holds in the world.
  hit.distance = t;
  hit.touchPoint = start + (end - start) * t;
  // Points are multiplied by the scale but normals are divided by it, which keeps them
  // perpendicular to the stretched surface. With scale (2, 1, 1) the normal (1, 1, 0) becomes
  // (0.5, 1, 0) before it is rotated and normalised.
  VisVector_cl n(localNormal.x / s.x, localNormal.y / s.y, localNormal.z / s.z);
  hit.normal = e->GetRotationMatrix() * n;
  hit.normal.Normalize();
  hit.primitiveIndex = primitive;
  hit.entity = const_cast<VisBaseEntity_cl*>(e);
  return true;
}

void cHitCallout::OnHit() {
  const float now = GameTime();
  if (!m_bStarted) {
    m_bStarted = true;
    m_fNext = now;
  }
  // The comparison is strict, so the first hit fails against the time it has just set. A first hit
  // at 10.0 is silent, one at 10.1 calls, and the next call waits until some time between 15.1 and
  // 18.1.
  if (!(m_fNext < now)) return;
  // One of the three armoured-enemy calls, the first slots of the radio table.
  const int slot = crt_rand() % 3;
  const float delay = g_App.m_Random.RandomFloat(0.5f, 2.0f);
  MissionEnv::Get().RequestRadio(slot, delay, 1);
  m_fNext = now + g_App.m_Random.RandomFloat(5.0f, 8.0f);
}

}  // namespace VehicleWeapons
