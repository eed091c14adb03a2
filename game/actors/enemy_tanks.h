#pragma once
// The anti-aircraft tank and the boss tank. The placed object is the hull;
// Init adds three part entities of the tank's own (two chain sets and the
// turret) that follow the hull every frame. The script drives the hull,
// steers turret and gun towards the player one step per aim message and
// fires bursts from four gun mounts in turn; an explosion blows the turret
// off, which flies, falls back and burns. The boss tank has boss models and
// taunts the player.
#include "game/actors/enemy_entity.h"

class VisBone_cl;

// The tank's block. The parts are held by their entity numbers, so a part
// the engine has freed reads as none; the turret's bones are looked up on
// the turret when used.
class cTankState : public cEnemyState {
 public:
  static constexpr int kMounts = 4;
  enum { TURRET_ON_HULL = 0, TURRET_FLYING = 1, TURRET_LANDED = 2 };

  int m_iChains1 = 0;
  int m_iChains2 = 0;
  int m_iTurret = 0;
  int m_iGunMount = 0;  // the mount that fired last, 0..3
  int m_iTurretState = TURRET_ON_HULL;
  float m_fTurretSpeed = 0.0f;  // upward, while flying
};

class cEnemyTankEntity : public cEnemyEntity {
 public:
  static constexpr float kChainOffset = 100.0f;
  static constexpr float kTurretHeight = 160.0f;
  static constexpr float kSteerPerUnit = 1.0f / 200.0f;  // degrees per unit of offset
  static constexpr float kGunPitchMin = -75.0f;
  static constexpr float kGunPitchMax = 0.0f;
  static constexpr float kBurstLength = 2000.0f;
  static constexpr float kFlashAhead = 230.0f;
  static constexpr float kFlashSize = 1.0f;
  static constexpr float kDamagePerBurst = 4.0f;
  static constexpr float kTurretLaunchSpeed = 1000.0f;
  static constexpr float kGravity = 1000.0f;
  static constexpr float kTurretRestHeight = 100.0f;

  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;

  // The part entities of the block, none when missing or freed.
  static VisBaseEntity_cl* Part(int number);
  static void ResetStatics();

 protected:
  // The models of the chains and the turret.
  virtual const char* ChainsModel() const { return "gfx/terrain/models/zsu_chains"; }
  virtual const char* TurretModel() const { return "gfx/terrain/models/zsu_top"; }
  // The tank's steps from the enemy base's Init on, with the class's script.
  void TankInit(const char* script);

  cEnemyState* NewState() const override { return new cTankState(); }
  bool IsClassState(cEntityState* block) const override { return dynamic_cast<cTankState*>(block) != nullptr; }
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;
  void OnDeactivated(cEnemyState* block) override;
  void ThinkBeforeScript(cEnemyState* block) override;
  void ThinkAfterScript(cEnemyState* block) override;
  void CleanUp(cEnemyState* block) override;

 private:
  VisBaseEntity_cl* MakePart(const char* model);
  void ShowParts(cTankState* block, bool visible);
  void Aim(cTankState* block);
  void Burst(cTankState* block);
  void Explode(cTankState* block);
};

class cEnemyBossTankEntity : public cEnemyTankEntity {
 public:
  static constexpr float kTauntRange = 4000.0f;

  void Init() override;
  void PreThinkFunction() override;

  static void ResetStatics();

 protected:
  const char* ChainsModel() const override { return "gfx/terrain/models/zsu_boss_chains"; }
  const char* TurretModel() const override { return "gfx/terrain/models/zsu_boss_top"; }
};
