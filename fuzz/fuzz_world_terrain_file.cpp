// Terrain files from arbitrary bytes: no read past the input, no allocation
// beyond what the configuration limits allow, no crash on a hostile layout.
// Each loaded terrain is also asked for heights and traces at hostile
// positions; placed objects are read into the terrain's own store.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "game/entities/decoration_model.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_collision.h"
#include "platform/engine/file_stream.h"

namespace {
class FuzzIn : public IVFileInStream {
 public:
  FuzzIn(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
  size_t Read(void* buffer, size_t size) override {
    const size_t n = size < m_Size - m_Pos ? size : m_Size - m_Pos;
    if (n) std::memcpy(buffer, m_Data + m_Pos, n);
    m_Pos += n;
    return n;
  }
  int64_t GetSize() override { return static_cast<int64_t>(m_Size); }
  bool SetPos(int64_t p) override {
    if (p < 0 || static_cast<size_t>(p) > m_Size) return false;
    m_Pos = static_cast<size_t>(p);
    return true;
  }
  int64_t GetPos() override { return static_cast<int64_t>(m_Pos); }
  void Close() override { delete this; }
  const char* GetFileName() override { return "fuzz"; }

 private:
  const std::uint8_t* m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cCustomTerrain terrain;
  terrain.GetObjects();
  terrain.LoadFromStream(new FuzzIn(data, size));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float probes[] = {0.0f, -1e30f, 1e30f, nan, 12345.0f};
  for (float x : probes)
    for (float y : probes) {
      VisVector_cl p(x, y, 0.0f), n;
      (void)terrain.GetHeightAt(p, false);
      terrain.GetNormalAt(p, &n);
      int tx = 0, ty = 0;
      terrain.WorldToTile(p, &tx, &ty);
      terrain.WorldToCluster(p, &tx, &ty);
      VisTraceLineInfo_t hit;
      terrain.TraceLineWithObjects(VisVector_cl(x, y, 1e4f), VisVector_cl(y, x, -1e4f), &hit, 0x300);
    }
  terrain.Clear();
  g_TerrainModels.Clear();
  return 0;
}
