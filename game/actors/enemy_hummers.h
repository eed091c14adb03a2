#pragma once
// The enemy jeeps: the machine-gun jeep, whose gunner and gun turn towards
// the target and whose every shot costs the helicopter armour, and the
// rocket jeeps with four or eight rockets on a turning launcher. An
// explosion leaves a burning wreck.
#include <memory>

#include "game/actors/enemy_entity.h"
#include "platform/engine/bone.h"

class cHummerState : public cEnemyState {
 public:
  bool m_bEnemySpotted = false;  // the first 1102 of a life
  int32_t m_iWreckState = 0;     // 0 intact; 1 (machine-gun jeep) or 2 (rocket jeep) after 999
  bool m_bFiring = false;        // a shot left this frame (machine-gun jeep)
  int32_t m_iRocketsLeft = 0;    // rocket jeeps
};

// What both kinds share: the first 1102 of a life, the explosion, fire
// and aim on their messages (also once dead), 1200 dropped.
class cHummerBase : public cEnemyEntity {
 public:
  cHummerState* GetHummerState() const { return static_cast<cHummerState*>(GetClassState()); }

 protected:
  cEnemyState* NewState() const override { return new cHummerState(); }
  bool IsClassState(cEntityState* block) const override { return dynamic_cast<cHummerState*>(block) != nullptr; }
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;
  // The wreck state of the class after 999, and its explosion sound.
  virtual int WreckState() const = 0;
  virtual void PlayExplosionSound() {}
  virtual void Fire(cHummerState* block) = 0;
  virtual void Aim() = 0;
};

class cEnemyHummerEntity : public cHummerBase {
 public:
  // Armour one shot costs, whatever the trace met.
  static constexpr double kShotDamage = 1.0;

  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;

  // Class statics (tests): the eleven sound slots in load order and the
  // next radio callout.
  static const int* Sounds() { return s_Sounds; }
  static void ResetStaticsForTesting();

 protected:
  int WreckState() const override { return 1; }
  void PlayExplosionSound() override;
  void Fire(cHummerState* block) override;
  void Aim() override;
  void ThinkBeforeScript(cEnemyState* block) override;
  void ThinkAfterScript(cEnemyState* block) override;

 private:
  void Callout();

  std::unique_ptr<VisBone_cl> m_pGunnerBone;  // "gunner"
  std::unique_ptr<VisBone_cl> m_pMgBone;      // "mg"
  bool m_bWasFiring = false;

  // Explosions 0-4, engines 5-6, machine-gun loops 7-10.
  static int s_Sounds[11];
  static bool s_bCalloutClock;
  static float s_fNextCallout;
};

// The rocket jeeps; the bones belong to the entity object, made once for
// its model and serving every record it is bound to.
class cHummerRocketEntity : public cHummerBase {
 public:
  void InitFunction() override;
  void DeInitFunction() override;
  void Init() override;

  static const int* LaunchSounds() { return s_LaunchSounds; }
  static void ResetStaticsForTesting();

 protected:
  virtual int Rockets() const = 0;
  int WreckState() const override { return 2; }
  void Fire(cHummerState* block) override;
  void Aim() override;
  void ThinkAfterScript(cEnemyState* block) override;

 private:
  std::unique_ptr<VisBone_cl> m_pRotationBone;   // "rotation_x"
  std::unique_ptr<VisBone_cl> m_pElevationBone;  // "noweight2"
  std::unique_ptr<VisBone_cl> m_pRocketBones[8];  // "rocket1" .. "rocket8"

  static int s_LaunchSounds[3];
};

class cEnemyHummerRocket4Entity : public cHummerRocketEntity {
 protected:
  int Rockets() const override { return 4; }
};

class cEnemyHummerRocket8Entity : public cHummerRocketEntity {
 protected:
  int Rockets() const override { return 8; }
};
