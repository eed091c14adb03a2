#pragma once
// The playfield strip: invisible markers along the world's y axis. Barriers
// and car barriers cut the strip into sections that ground units and cars
// keep to; borders bound the part of the strip that the running submission
// plays in. Each class keeps the y positions of its active markers in one
// program-wide sorted list, filled at terrain load and changed by the
// activate and deactivate messages.
#include <cstdint>
#include <vector>

#include "game/entities/base_entity.h"
#include "platform/engine/math.h"

// The position the start platform records when it is set up; a single
// border is a lower or an upper limit by whether it lies at or below it.
extern VisVector_cl g_StartPlatformPosition;

class cBarrierEntity : public cBaseEntity {
 public:
  bool Activate(cTerrainObjectInstance* record) override;
  void Init() override;
  void DeInit() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;

  // Adds y unless an entry lies within 0.0001 of it; the list stays ascending.
  static void AddBarrier(float y);
  // Removes the first entry within 0.0001 of y.
  static void RemoveBarrier(float y);
  static void ClearBarriers();
  // The section around y: the nearest entry at or below y plus 5 and the
  // nearest entry above y minus 5; the world's y extent where there is none.
  static void GetBarrierLimits(float y, float& min, float& max);
  static const std::vector<float>& GetBarriers();
};

class cCarBarrierEntity : public cBaseEntity {
 public:
  bool Activate(cTerrainObjectInstance* record) override;
  void Init() override;
  void DeInit() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;

  static void AddCarBarrier(float y);
  static void RemoveCarBarrier(float y);
  static void ClearCarBarriers();
  static void GetCarBarrierLimits(float y, float& min, float& max);
  static const std::vector<float>& GetCarBarriers();
};

class cBorderEntity : public cBaseEntity {
 public:
  bool Activate(cTerrainObjectInstance* record) override;
  void Init() override;
  void DeInit() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;

  // Enters the border's y into the border list (descending, duplicates
  // kept) and the barrier list, when the running submission counts it.
  static void AddBorder(cBorderEntity* border);
  // Empties the border list; what borders added to the barrier list stays.
  static void ClearBorders();
  // The largest and smallest border; a single border is the lower limit
  // when it lies at or below the start platform, else the upper one. No
  // margin. The world's y extent stands where no border sets a limit.
  static void GetBorderLimits(float& min, float& max);
  static const std::vector<float>& GetBorders();

  uint16_t GetBorderId() const;

 private:
  // Whether the running submission counts this border.
  bool Counts() const;
  void Enter(float y);
};

// Hands the playfield classes' factories to the class registration.
void ProvidePlayfieldClasses();
