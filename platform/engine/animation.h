#pragma once
// An entity's animation slot: plays one sequence of the entity's model at a
// speed, as a phase from 0 to 1 that Step advances.
class VisBaseEntity_cl;

// Start flags.
constexpr int VIS_ANIM_LOOPED = 1;

class VisAnimation_cl {
 public:
  VisAnimation_cl(VisBaseEntity_cl* owner, int kind) : m_pOwner(owner), m_iKind(kind) {}

  int GetKind() const { return m_iKind; }
  // Starts a sequence of the owner's model by id at a speed (non-positive:
  // 1) from a phase (negative: 0). The last two values are blend times the
  // headless player does not use. False for an unknown sequence.
  bool Start(int sequenceID, int flags, float speedOrPhase, float blendIn, float blendOut);
  bool Start(int sequenceID, int flags, float speed) { return Start(sequenceID, flags, speed, -1.0f, -1.0f); }
  void Stop() { m_bRunning = false; }
  bool IsRunning() const { return m_bRunning; }

  // Advances by seconds of time (layer argument kept for the callers): a
  // looped sequence wraps, another one stops at phase 1.
  void Step(float seconds, int layer = 1);
  float GetCurrentPhase(int layer = 1) const;
  void SetCurrentPhase(float phase, int layer = 1);
  // The sequence playing (or last played), -1 for none.
  int GetSequence(int layer = 1) const;
  int GetCurrentSequenceID() const { return m_iSequence; }
  int GetFlags() const { return m_iFlags; }
  float GetSpeed() const { return m_fSpeed; }

 private:
  VisBaseEntity_cl* m_pOwner;
  int m_iKind;
  int m_iSequence = -1;
  int m_iFlags = 0;
  float m_fSpeed = 1.0f;
  float m_fLength = 1.0f;
  float m_fPhase = 0.0f;
  bool m_bRunning = false;
};
