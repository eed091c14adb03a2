#include "game/entities/world_queries.h"

namespace {

// The answers before start-up installs the running world's: nothing is
// loaded, nothing flies.
class cEmptyWorld final : public cWorldQueries {
 public:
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
  VisBaseEntity_cl* Player() const override { return nullptr; }
  VisBaseEntity_cl* WinchTarget() const override { return nullptr; }
  bool SetWinchTarget(VisBaseEntity_cl*) override { return false; }
  bool WinchHook(VisVector_cl&) const override { return false; }
};

cEmptyWorld g_EmptyWorld;
cWorldQueries* g_pQueries = &g_EmptyWorld;

}  // namespace

namespace WorldQueries {

void Install(cWorldQueries* queries) { g_pQueries = queries ? queries : &g_EmptyWorld; }
cWorldQueries& Get() { return *g_pQueries; }
bool Installed() { return g_pQueries != &g_EmptyWorld; }
void Reset() { Install(nullptr); }

}  // namespace WorldQueries
