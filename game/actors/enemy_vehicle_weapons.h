#pragma once
// What the enemy helicopters and tanks share: the hooks of actors_env.h
// called only when set, the shot line traced against the player helicopter
// alone, and the throttled armoured-enemy radio callout.
#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace VehicleWeapons {

void DamagePlayer(float amount);
void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size);
void FireBurst(const VisVector_cl& position, float speed, int count);
void ExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark);
void ExplosionInBox(const VisBoundingBox_cl& box, int bursts, int count);
void Sparkle(const VisVector_cl& position, const VisVector_cl& direction);
float TerrainHeight(float x, float y);

// The game clock in seconds.
float GameTime();
float FrameTime();

// The centre of the entity's current world box and half its diagonal.
void BoxCentreAndRadius(const VisBaseEntity_cl& entity, VisVector_cl& centre, float& radius);

// The line against one entity's model (its triangles, else its box), in
// the entity's own space; nothing else can stand in the way. False for no
// entity or no hit.
bool TraceEntity(const VisBaseEntity_cl* entity, const VisVector_cl& start, const VisVector_cl& end,
                 VisTraceLineInfo_t& hit);

// The armoured-enemy callout on a hit: one of three radio lines at most
// every 5 to 8 seconds, for all the enemies that share one callout. The
// first hit only starts the clock.
class cHitCallout {
 public:
  void OnHit();
  void Reset() {
    m_bStarted = false;
    m_fNext = 0.0f;
  }
  bool IsStarted() const { return m_bStarted; }
  float GetNextTime() const { return m_fNext; }

 private:
  bool m_bStarted = false;
  float m_fNext = 0.0f;
};

}  // namespace VehicleWeapons
