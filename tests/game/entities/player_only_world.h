#pragma once
// A world with nothing in it but the player helicopter, standing where the
// test's position answer puts it; no player while that answer is false.
#include <cstdint>
#include <functional>

#include "game/entities/world_queries.h"
#include "platform/engine/entity.h"

class cPlayerOnlyWorld final : public cWorldQueries {
 public:
  std::function<bool(VisVector_cl& position)> playerPosition = [](VisVector_cl&) { return false; };

  bool HasWorld() const override { return false; }
  bool TerrainHeight(float, float, float&) const override { return false; }
  bool TerrainNormal(float, float, VisVector_cl&) const override { return false; }
  bool WaterHeight(float&) const override { return false; }
  bool WorldBox(VisBoundingBox_cl&) const override { return false; }
  bool TraceLine(const VisVector_cl&, const VisVector_cl&, int, VisTraceLineInfo_t*,
                 cTerrainObjectInstance**) override {
    return false;
  }
  const std::uint8_t* BorderFlags() const override { return nullptr; }
  void BorderLimits(float& minY, float& maxY) const override { minY = maxY = 0.0f; }
  VisBaseEntity_cl* Player() const override {
    VisVector_cl position;
    if (!playerPosition(position)) return nullptr;
    m_Player.SetPosition(position);
    return &m_Player;
  }
  VisBaseEntity_cl* WinchTarget() const override { return nullptr; }
  bool SetWinchTarget(VisBaseEntity_cl*) override { return false; }
  bool WinchHook(VisVector_cl&) const override { return false; }

 private:
  mutable VisBaseEntity_cl m_Player;
};
