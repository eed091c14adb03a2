#pragma once
// The world's services for its tests: models that count what the terrain
// asks of them, and a log of the tiles shown and hidden.
#include <vector>

#include "game/world/world_env.h"

class cRecordingWorldServices : public WorldEnv::Services {
 public:
  struct cTileEvent {
    int tx, ty;
    bool shown;
    bool operator==(const cTileEvent&) const = default;
  };
  // What the terrain asked of the shared models.
  struct cModels : cCustomTerrain::cModelSet {
    void Tick(float frameTime) override {
      ++m_iTicks;
      m_fTicked += frameTime;
    }
    int PurgeUnused() override {
      ++m_iPurges;
      return 0;
    }
    void ReleaseEffects() override { ++m_iEffectReleases; }

    int m_iTicks = 0;
    float m_fTicked = 0.0f;
    int m_iPurges = 0;
    int m_iEffectReleases = 0;
  };

  cCustomTerrain::cModelSet* Models() override { return &m_Models; }
  void ShowTileObjects(cCustomTerrain&, int tx, int ty, bool shown) override { m_Tiles.push_back({tx, ty, shown}); }

  cModels m_Models;
  std::vector<cTileEvent> m_Tiles;
};
