#pragma once
// Landing platforms where the player's helicopter is serviced: while it
// hovers close with its controls at rest, a platform refuels it, reloads
// its machine-gun ammunition and takes over the hostages on board one per
// second, each counting as rescued and paying score, mission time and a
// little armour. The start platform also publishes where the helicopter
// starts from (g_StartPlatformPosition).
#include "game/entities/base_entity.h"

class cSupportPlatformEntity : public cBaseEntity {
 public:
  static constexpr float kServiceDistance = 700.0f;
  static constexpr float kControlRest = 0.05f;
  static constexpr double kFuelPerSecond = 5.0;
  static constexpr double kAmmoPerSecond = 1000.0;
  static constexpr float kUnloadSeconds = 1.0f;
  static constexpr float kTimePerHostage = 10.0f;
  static constexpr std::uint32_t kScorePerHostage = 50;

  void Init() override;
  void DeInit() override;
  void PreThinkFunction() override;

  // The unloading clock is one for every platform and carries over between
  // visits and missions.
  static float UnloadingClock();
  // Back to the start of a run: the clock at 0, the sounds not loaded
  // (tests).
  static void ResetClassState();
};

class cStartPlatformEntity : public cSupportPlatformEntity {
 public:
  void Init() override;
};

// Hands the hostages' and platforms' factories to the class registration.
void ProvideRescueClasses();
