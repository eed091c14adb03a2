#pragma once
// A placed power-up the player collects with the winch or shoots. A resting
// one hooks itself onto the winch when the hook comes within 75 units; once
// wound in it applies its kind (gun, ammunition, rockets, fuel or a special
// weapon) and leaves the playfield, or drops back when the kind cannot be
// applied. Special kinds also act when shot; one without a kind is an
// explosive. A destroyed power-up waits, flies up, lands and burns.
#include <cstdint>

#include "game/entities/base_entity.h"
#include "game/entities/entity_state.h"

// The power-up's state block: the base block and its own fields. It stays
// on the record while live entities come and go.
class cPowerUpState : public cEntityState {
 public:
  float m_fStrength = 0.0f;       // above 0 intact
  bool m_bListed = false;         // in the power-up list, so hookable
  bool m_bFalling = false;
  float m_fHookFreeTime = 0.0f;   // game time before which the winch cannot hook it
  float m_fThrow = 0.0f;          // side and strength of the destroyed flight
  int32_t m_iPhase = 0;           // destroyed: 0 waiting, 1 flying, 2 burning
  float m_fPhaseTimer = 0.0f;     // delay, upward speed or burning time by phase
};

// What a kind keyword does.
struct cPowerUpKind {
  const char* m_szKeyword;
  bool m_bListed;
  enum eCollect { COLLECT_GUN, COLLECT_AMMO, COLLECT_ROCKETS, COLLECT_FUEL, COLLECT_SPECIAL } m_eCollect;
  float m_fRefill;          // share of the gauge's maximum
  int m_iSpecialWeapon;     // 0: none
  const char* m_szCollectSound;
  const char* m_szHitSound;  // special kinds only
};
// The kind of a "PowerUp" keyword (any case); none for an unknown word.
const cPowerUpKind* FindPowerUpKind(const char* keyword);

class cPowerUpEntity : public cBaseEntity {
 public:
  static constexpr float kHookDistance = 75.0f;
  static constexpr float kFallSpeed = 1000.0f;
  static constexpr float kHookFreeDelay = 2.0f;

  cPowerUpEntity() = default;

  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;
  void DeInit() override;
  bool AllocState() override;
  bool GetState() override;
  bool FreeState() override;

  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;

  // The block of the bound record; none without one.
  cPowerUpState* Block() const;

 private:
  void OnHit(cPowerUpState* block, int damage, intptr_t fromY);
  void OnCollected(cPowerUpState* block);
  void Drop(cPowerUpState* block);
  bool ApplyCollected(const cPowerUpKind& kind);
  void Fall(cPowerUpState* block, float dt);
  void TryHook(cPowerUpState* block);
  void RunDestroyed(cPowerUpState* block, float dt);
  void TakeTransform();
  void StartPowerUpIdle();
};
