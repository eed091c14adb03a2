#pragma once
// A world of plain values for tests: flat ground at one height (or a shape
// the test gives), water at another, a world box when given, borders, a player and a winch, each an
// answer the test sets. It records the traces and the winch's changes it
// is asked for, so a test can read back what a class asked of the world.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "game/entities/world_queries.h"

class cRecordingWorldQueries : public cWorldQueries {
 public:
  bool HasWorld() const override { return m_bWorld; }
  bool TerrainHeight(float x, float y, float& height) const override {
    if (!m_bWorld) return false;
    height = m_Height ? m_Height(x, y) : m_fGround;
    return true;
  }
  bool TerrainNormal(float, float, VisVector_cl& normal) const override {
    if (!m_bWorld) return false;
    normal = m_vNormal;
    return true;
  }
  bool WaterHeight(float& height) const override {
    if (!m_bWorld || !m_bWater) return false;
    height = m_fWater;
    return true;
  }
  bool WorldBox(VisBoundingBox_cl& box) const override {
    if (!m_bWorld || !m_WorldBox) return false;
    box = *m_WorldBox;
    return true;
  }
  // m_Trace answers when set; else a line that passes the ground plane
  // from above to below hits it, and no object is hit.
  bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                 cTerrainObjectInstance** object) override {
    m_TraceFlags.push_back(flags);
    if (object) *object = nullptr;
    if (m_Trace) return m_Trace(start, end, flags, hit, object);
    if (!m_bWorld) return false;
    const float a = start.z - m_fGround;
    const float b = end.z - m_fGround;
    if (a < 0.0f || b > 0.0f || a == b) return false;
    if (hit) {
      const float t = a / (a - b);
      hit->detected = true;
      hit->distance = (end - start).GetLength() * t;
      hit->touchPoint = start + (end - start) * t;
      hit->touchPoint.z = m_fGround;
    }
    return true;
  }
  const std::uint8_t* BorderFlags() const override { return m_pBorderFlags; }
  // m_Borders answers when set; else m_fBorderMin and m_fBorderMax.
  void BorderLimits(float& minY, float& maxY) const override {
    if (m_Borders) return m_Borders(minY, maxY);
    minY = m_fBorderMin;
    maxY = m_fBorderMax;
  }
  // m_Lanes answers when set; else the limits stay.
  void LaneLimits(const VisBaseEntity_cl* entity, float y, float& left, float& right) const override {
    if (m_Lanes) m_Lanes(entity, y, left, right);
  }
  VisBaseEntity_cl* Player() const override { return m_pPlayer; }
  VisBaseEntity_cl* WinchTarget() const override { return m_bWinch ? m_pWinchTarget : nullptr; }
  bool SetWinchTarget(VisBaseEntity_cl* entity) override {
    if (!m_bWinch) return false;
    m_WinchTargetsSet.push_back(entity);
    m_pWinchTarget = entity;
    return true;
  }
  bool WinchHook(VisVector_cl& position) const override {
    if (!m_bWinch) return false;
    position = m_vHook;
    return true;
  }

  // ---- The answers --------------------------------------------------------
  // No world until a test makes one: every terrain answer then fails.
  bool m_bWorld = false;
  // The ground's height, flat unless m_Height shapes it (traces keep to the
  // flat plane).
  float m_fGround = 0.0f;
  std::function<float(float x, float y)> m_Height;
  VisVector_cl m_vNormal{0.0f, 0.0f, 1.0f};
  bool m_bWater = true;
  float m_fWater = -1000.0f;
  std::optional<VisBoundingBox_cl> m_WorldBox;
  std::function<bool(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                     cTerrainObjectInstance** object)>
      m_Trace;
  const std::uint8_t* m_pBorderFlags = nullptr;
  float m_fBorderMin = std::numeric_limits<float>::lowest();
  float m_fBorderMax = std::numeric_limits<float>::max();
  std::function<void(float& minY, float& maxY)> m_Borders;
  std::function<void(const VisBaseEntity_cl* entity, float y, float& left, float& right)> m_Lanes;
  VisBaseEntity_cl* m_pPlayer = nullptr;
  bool m_bWinch = false;
  VisVector_cl m_vHook;
  VisBaseEntity_cl* m_pWinchTarget = nullptr;

  // A world box from minY to maxY along the playfield, wide across it.
  void SetWorldBoxY(float minY, float maxY) {
    VisBoundingBox_cl box;
    box.m_vMin = VisVector_cl(-1.0e6f, minY, -1.0e6f);
    box.m_vMax = VisVector_cl(1.0e6f, maxY, 1.0e6f);
    m_WorldBox = box;
  }

  // ---- What was asked -------------------------------------------------------
  std::vector<int> m_TraceFlags;  // each trace's flags, in order
  std::vector<VisBaseEntity_cl*> m_WinchTargetsSet;
};

namespace WorldQueries {

// The tests' shared recording world.
inline cRecordingWorldQueries& Recording() {
  static cRecordingWorldQueries recording;
  return recording;
}

// The shared recording world made fresh and installed; the reset table's
// Reset takes it out again.
inline cRecordingWorldQueries& InstallRecording() {
  cRecordingWorldQueries& recording = Recording();
  recording = cRecordingWorldQueries();
  Install(&recording);
  return recording;
}

}  // namespace WorldQueries
