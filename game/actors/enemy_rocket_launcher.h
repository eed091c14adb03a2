#pragma once
// The turning rocket launcher: a base that yaws and an arm that pitches two
// tubes towards the nearest target, one step per aim message, and eight
// rockets for the whole mission, launched from the right and the left tube
// in turn.
#include <memory>

#include "game/actors/enemy_entity.h"
#include "platform/engine/bone.h"

class cRocketLauncherState : public cEnemyState {
 public:
  // Kept on the record, so a launcher released and realised again does not
  // reload.
  int32_t m_iRocketsLeft = 0;
};

class cEnemyRocketLauncherEntity : public cEnemyEntity {
 public:
  static constexpr int kRockets = 8;

  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;

  cRocketLauncherState* GetLauncherState() const { return static_cast<cRocketLauncherState*>(GetClassState()); }
  // The launch sounds (tests).
  static const int* LaunchSounds() { return s_LaunchSounds; }
  static void ResetSoundsForTesting();

 protected:
  cEnemyState* NewState() const override { return new cRocketLauncherState(); }
  bool IsClassState(cEntityState* block) const override {
    return dynamic_cast<cRocketLauncherState*>(block) != nullptr;
  }
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;

 private:
  void Launch(cRocketLauncherState* block);

  std::unique_ptr<VisBone_cl> m_pBase;       // "rotation_x"
  std::unique_ptr<VisBone_cl> m_pArm;        // "noweight2"
  std::unique_ptr<VisBone_cl> m_pLeftTube;   // "l_rl", fires along its +y
  std::unique_ptr<VisBone_cl> m_pRightTube;  // "r_rl", fires along its -y

  static int s_LaunchSounds[3];
};
