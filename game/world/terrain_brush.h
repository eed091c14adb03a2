#pragma once
// The height brush of the terrain editing operations: a square grid of
// weights, a raised-cosine bump around its centre.
#include <vector>

class cTerrainBrush {
 public:
  // A grid of 2r x 2r cells whose centre cell (r, r) carries the peak h,
  // falling to 0 at distance r; no cells for r < 1.
  void Build(int r, float h);
  // Scales every weight so the largest becomes peak; nothing when the
  // largest is below 0.0001.
  void Normalize(float peak);

  int GetSize() const { return m_iSize; }
  int GetRadius() const { return m_iRadius; }
  // The grid's first cell relative to the brush's centre cell.
  int GetOffsetX() const { return m_iOffsetX; }
  int GetOffsetY() const { return m_iOffsetY; }
  float GetWeight(int column, int row) const { return m_Weights[static_cast<std::size_t>(row * m_iSize + column)]; }
  const std::vector<float>& GetWeights() const { return m_Weights; }

 private:
  int m_iSize = 0;
  int m_iRadius = 0;
  int m_iOffsetX = 0;
  int m_iOffsetY = 0;
  std::vector<float> m_Weights;
};
