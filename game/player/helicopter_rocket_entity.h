#pragma once
// The player's unguided rocket. The helicopter keeps pairs of them: a rack
// rocket bound to a bone shows a loaded slot, and a flying copy, hidden
// until launched, flies straight on from the rack's placement. The in-game
// screen also launches free ones at a point. A flying rocket trails smoke,
// traces its path one step behind and one ahead, and on impact explodes
// and hits everything of six entity lists within its blast radius.
#include "game/entities/bind_entity.h"
#include "platform/engine/math.h"

class cHelicopterRocketEntity : public VisBindEntity_cl {
 public:
  static constexpr float kSpeed = 4000.0f;
  static constexpr int kTraceFlags = 0x300;

  cHelicopterRocketEntity() = default;

  // Launches along the rack rocket's local x axis from its place, or along
  // this rocket's own x axis from where it is when no rack is given.
  void LaunchFromRack(float lifetime, VisBaseEntity_cl* rack);
  // Launches from 'position' along the unit vector of 'aim'.
  void LaunchAt(float lifetime, VisVector_cl position, VisVector_cl aim);

  void InitFunction() override;
  void PreThinkFunction() override;
  void MessageFunction(int, intptr_t, intptr_t) override {}

  bool IsFlying() const { return m_fLifetime > 0.0f; }
  float GetLifetime() const { return m_fLifetime; }
  const VisVector_cl& GetDirection() const { return m_vDirection; }

 private:
  void Show() { SetVisibleBitmask(0xFFFFFFFFu); }
  void Explode();

  VisVector_cl m_vDirection;
  float m_fLifetime = 0.0f;
  float m_fTrailClock = 100.0f;
};
