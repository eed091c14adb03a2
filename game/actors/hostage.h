#pragma once
// The people the player lifts with the winch and carries to a rescue
// platform. A waiting hostage offers itself to the winch hook when it comes
// close and the helicopter has room; its script decides whether to take
// it. Wound in, it goes on board (the in-game screen counts it and the
// hostage leaves the world); let go on the way, it waits again where it
// was set down. A hostage its script lets die fails the objective it
// stands for and costs score.
#include <cstdint>

#include "game/entities/base_entity.h"
#include "game/entities/entity_state.h"

class cHostageState : public cEntityState {
 public:
  // Set by Init once the hostage joined its list; cleared when it goes on
  // board or dies (997).
  bool m_bAlive = false;
};

class cHostageEntity : public cBaseEntity {
 public:
  // The hook counts as near within this distance in the playfield plane.
  static constexpr float kHookReach = 75.0f;
  // Score lost when a hostage dies.
  static constexpr std::int32_t kDeathCost = 25;

  // How many hostages fit on board a helicopter with the given number of
  // gun barrels; negative: no limit.
  static int Capacity(int barrelCount);

  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;
  void DeInit() override;
  bool AllocState() override;
  bool GetState() override;
  bool FreeState() override;

  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;

  cHostageState* GetClassState() const { return m_pClassState; }

 protected:
  // A ground hostage placed at one particular spot is left out of play; the
  // roof hostage has no such exception.
  virtual bool SkipsPlacedSpot() const { return true; }

 private:
  // Out of every list, untraceable, no longer alive.
  void Leave(cHostageState* block);
  void CopyTransformToRecord();

  cHostageState* m_pClassState = nullptr;
};

class cHostageRoofEntity : public cHostageEntity {
 protected:
  bool SkipsPlacedSpot() const override { return false; }
};
