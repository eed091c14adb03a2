#pragma once
// The enemy helicopters: the gunship and the boss helicopter. Their scripts
// fly them and ask to fire; the classes spin the rotors, fire the guns from
// bones of the model with a hit test against the player helicopter, launch
// the boss's rockets from its eight rocket bones in turn, keep the boss's
// machine-gun loop going, burn the wreck and explode on 999.
#include <memory>

#include "game/actors/enemy_entity.h"
#include "platform/engine/bone.h"

class cEnemyHelicopterEntity : public cEnemyEntity {
 public:
  static constexpr float kMainRotorSpin = 280.0f;  // degrees per second
  static constexpr float kTailRotorSpin = 320.0f;
  static constexpr float kGunRange = 10000.0f;
  static constexpr float kMissFlashLength = 2000.0f;
  static constexpr float kFlashSize = 0.66f;
  static constexpr float kDamagePerHit = 1.5f;

  bool Activate(cTerrainObjectInstance* record) override;
  void Init() override;
  void InitFunction() override;
  void DeInitFunction() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;

  // Shots fired by every enemy helicopter; the next shot's side follows it.
  static int GetGunCounter();
  // Class statics back to their start (tests, a new program run).
  static void ResetStatics();

 protected:
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;
  void ThinkBeforeScript(cEnemyState* block) override;

 private:
  void FireGun();

  std::unique_ptr<VisBone_cl> m_pMainRotor, m_pTailRotor, m_pRightGun, m_pLeftGun;
};

// The boss helicopter's block: the looped machine-gun sound and the time of
// its last shot.
class cBossHelicopterState : public cEnemyState {
 public:
  bool m_bMgSoundOn = false;
  float m_fLastShotTime = 0.0f;  // game time; 0 before the first shot
};

class cEnemyBossHelicopterEntity : public cEnemyEntity {
 public:
  static constexpr float kMainRotorSpin = 600.0f;
  static constexpr float kTailRotorSpin = 555.0f;
  static constexpr float kGunRange = 10000.0f;
  static constexpr float kMissFlashLength = 2000.0f;
  static constexpr float kFlashSize = 0.66f;
  static constexpr float kDamagePerHit = 15.0f;
  static constexpr float kRocketDirectionScale = 1.6f;
  static constexpr float kRocketDamageFactor = 5.0f;
  static constexpr float kMgHold = 1.0f;  // seconds the loop outlasts the last shot
  static constexpr int kRocketBones = 8;

  bool Activate(cTerrainObjectInstance* record) override;
  void Init() override;
  void InitFunction() override;
  void DeInitFunction() override;
  void PreThinkFunction() override;

  static int GetGunCounter();
  static int GetRocketCounter();
  static void ResetStatics();

 protected:
  cEnemyState* NewState() const override { return new cBossHelicopterState(); }
  bool IsClassState(cEntityState* block) const override {
    return dynamic_cast<cBossHelicopterState*>(block) != nullptr;
  }
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;

 private:
  void FireGun(cBossHelicopterState* block);
  void FireRocket();
  void UpdateGunSound(cBossHelicopterState* block);

  std::unique_ptr<VisBone_cl> m_pRockets[kRocketBones];
  std::unique_ptr<VisBone_cl> m_pMainRotor, m_pTailRotor, m_pBarrels[2], m_pMuzzles[2];
};
