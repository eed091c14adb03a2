#pragma once
// A destroyable stone bridge. At mission load it builds four loose parts on
// its bones part1 to part4; heavy hits wear it down, and once its strength
// is gone it collapses a single time: dust rises, the parts tumble down to
// the ground, every convoy hears that the bridge is down, and the bridge
// is destroyed like any destroyable object.
#include "game/actors/actor_state_entity.h"
#include "platform/engine/entity.h"

class cBridgeState : public cEntityState {
 public:
  static constexpr int kParts = 4;
  // Set once, when the bridge collapses.
  bool m_bCollapsed = false;
  // Lowered by heavy hits on a destroyable bridge.
  float m_fStrength = 0.0f;
  // The parts by entity number (0: none), so a part the engine has freed
  // is never reached through a stale pointer.
  int m_Parts[kParts] = {};
};

class cBridgeEntity : public cActorStateEntity<cBridgeState> {
 public:
  static constexpr float kStartStrength = 20.0f;
  // Hits below this do nothing to a bridge.
  static constexpr float kHeavyHit = 10.0f;

  void Init() override;
  void DeInit() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;

  // The live part of a slot (0..3), none when there is none.
  VisBaseEntity_cl* GetPart(int slot);

 private:
  void Collapse(cBridgeState* block);
};

// A loose piece of the bridge: rests where it was made until it starts
// falling, then spins and drops ever faster until its origin is below the
// ground.
class cBridgePartEntity : public VisBaseEntity_cl {
 public:
  void InitFunction() override;
  void ThinkFunction() override;
  void PreThinkFunction() override { SetPreThinkFunctionStatus(false); }
  void MessageFunction(int /*id*/, intptr_t /*a*/, intptr_t /*b*/) override {}

  void StartFalling();

  bool IsFalling() const { return m_bFalling; }
  const VisVector_cl& GetSpin() const { return m_vSpin; }
  const VisVector_cl& GetVelocity() const { return m_vVelocity; }

 private:
  bool m_bFalling = true;
  bool m_bLit = false;
  VisVector_cl m_vSpin;
  VisVector_cl m_vVelocity;
};
