/*
 * Fills a square grid with raised-cosine weights and can rescale them to a chosen peak.
 */
#include "game/world/terrain_brush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void cTerrainBrush::Build(int r, float h) {
  m_Weights.clear();
  m_iRadius = r;
  m_iOffsetX = m_iOffsetY = -r;
  m_iSize = r > 0 ? 2 * r : 0;
  if (m_iSize < 1) return;
  m_Weights.assign(static_cast<std::size_t>(m_iSize) * static_cast<std::size_t>(m_iSize), 0.0f);
  const double scale = std::numbers::pi / r;
  for (int j = 0; j < m_iSize; ++j)
    for (int i = 0; i < m_iSize; ++i) {
      const double d = std::sqrt(static_cast<double>((i - r) * (i - r) + (j - r) * (j - r))) * scale;
      // With r = 2 and h = 1 the cell at distance 1 gets 0.5, while corner (0, 0), 2.83 away,
      // stays 0; past pi the cosine would rise again.
      if (d < std::numbers::pi)
        m_Weights[static_cast<std::size_t>(j * m_iSize + i)] = static_cast<float>(h * 0.5 * std::cos(d) + h * 0.5);
    }
}

void cTerrainBrush::Normalize(float peak) {
  float largest = -1e8f;
  for (float w : m_Weights) largest = std::max(largest, w);
  if (largest < 0.0001f) return;
  const float s = peak / largest;
  for (float& w : m_Weights) w *= s;
}
