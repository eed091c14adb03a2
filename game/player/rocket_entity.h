#pragma once
// The rocket enemies fire at the player helicopter. Its creator places it,
// points it with LookAt and may scale its damage. It accelerates along its
// flight vector, trails smoke, passes through terrain and every object but
// the helicopter, and explodes only there: it costs the helicopter energy,
// hits destroyable and friendly objects near the impact, shakes the camera
// and pushes the helicopter. One that misses fizzles out after 10 s.
#include <vector>

#include "platform/engine/entity.h"
#include "platform/engine/math.h"

class cRocketEntity : public VisBaseEntity_cl {
 public:
  static constexpr float kStartSpeed = 1200.0f;
  static constexpr float kAcceleration = 200.0f;
  static constexpr float kLifetime = 10.0f;

  cRocketEntity() = default;
  ~cRocketEntity() override;

  // Flight vector := 2.6 x direction; the rocket turns to face it.
  virtual void LookAt(const VisVector_cl& direction);
  virtual void SetDamageScale(float scale) { m_fDamageScale = scale; }

  void InitFunction() override;
  void DeInitFunction() override;
  void ThinkFunction() override;
  void PreThinkFunction() override { SetPreThinkFunctionStatus(false); }
  void MessageFunction(int, intptr_t, intptr_t) override {}

  float GetSpeed() const { return m_fSpeed; }
  float GetLifetime() const { return m_fLifetime; }
  const VisVector_cl& GetFlightVector() const { return m_vFlight; }
  float GetDamageScale() const { return m_fDamageScale; }

  // The enemy rockets in flight, as entity numbers (VisGame_cl handles),
  // oldest first. A rocket joins in its initialisation and leaves when it
  // is deinitialised or deleted, so the list never names a freed entity.
  static const std::vector<int>& GetRocketList();
  // Mission start.
  static void ClearRocketList();

 private:
  void LeaveRocketList();
  void ExplodeOnPlayer(const VisVector_cl& touchPoint);

  float m_fSpeed = 0.0f;
  float m_fLifetime = 0.0f;
  VisVector_cl m_vFlight;
  float m_fTrailClock = 0.0f;
  float m_fDamageScale = 1.0f;
  bool m_bListed = false;
};
