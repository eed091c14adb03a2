#pragma once
// The rescue winch under the player's helicopter: a rope of 51 nodes hung
// from the helicopter's cable bone, paid out and wound in at the speed the
// game screen sets, carrying one hooked entity at its end. The hooked
// entity hears OBJ_MSG_COLLECTED when it is wound all the way in and
// OBJ_MSG_PLACED when it is let go. The rope moves along the vertical only.
#include "game/entities/bind_entity.h"
#include "platform/engine/math.h"

class cCableWinchEntity : public VisBindEntity_cl {
 public:
  static constexpr int kNodes = 51;
  static constexpr float kSegment = 15.0f;      // segment length at full extension
  static constexpr float kMinExtension = 0.01f;
  static constexpr float kCollectBelow = 0.05f;
  static constexpr uint32_t kRopeColor = 0xFF7F7F7Fu;

  cCableWinchEntity();

  void InitFunction() override;
  void DeInitFunction() override;
  void PreThinkFunction() override;
  void ThinkFunction() override;
  void MessageFunction(int, intptr_t, intptr_t) override {}
  void OnModelChanged() override {}

  // Hooks an entity (none unhooks). The entity hooked before hears
  // OBJ_MSG_PLACED first, even when it is hooked again.
  void SetAttachedObject(VisBaseEntity_cl* entity);
  // The hooked entity; none once it has been removed from the game.
  VisBaseEntity_cl* GetAttachedObject() const;
  VisVector_cl GetHookPosition() const;
  void SetSpeed(float speed) { m_fSpeed = speed; }
  void SetRelease(bool release) { m_bRelease = release; }

  float GetSpeed() const { return m_fSpeed; }
  float GetExtension() const { return m_fExtension; }
  // Node positions relative to the winch; 0 the top, kNodes - 1 the hook.
  const VisVector_cl& GetNode(int i) const { return m_Nodes[i]; }

  // The four winch sounds are loaded once per run.
  static void ResetClassState();

 private:
  void Send(VisBaseEntity_cl* entity, int id);

  // Held by number, so an entity freed while hooked is simply gone.
  int m_iAttached = 0;
  VisVector_cl m_vLastPosition;
  bool m_bRelease = false;
  float m_fSpeed = 0.0f;
  float m_fExtension = kMinExtension;
  VisVector_cl m_Nodes[kNodes];
  VisVector_cl m_OldNodes[kNodes];
};
