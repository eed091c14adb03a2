#pragma once
// cWorldManager: the one long-lived object of the world side. It owns the
// terrain and holds the time of day; while a terrain is loaded it is ticked
// by the engine once per frame, and it answers the trace, world-box and
// height queries of the game.
#include <string>

#include "game/world/custom_terrain.h"
#include "game/world/terrain_brush.h"
#include "platform/engine/game.h"

class cTimeOfDay;
class cTerrainObjectInstance;
struct VisTraceLineInfo_t;

// The world manager's terrain: a tile's placed objects are live entities
// exactly while the tile is shown.
class cWorldTerrain : public cCustomTerrain {
 public:
  void ShowTileObjects(int tx, int ty, bool shown) override;
  bool TileObjectsShown(int tx, int ty) override;
};

class cWorldManager : public VisGlobalListener_cl {
 public:
  cWorldManager();
  ~cWorldManager() override;
  cWorldManager(const cWorldManager&) = delete;
  cWorldManager& operator=(const cWorldManager&) = delete;

  // Once, before the frame loop: sets the terrain up, ticking the
  // entities' decoration models and realising the placed objects of each
  // tile while it is shown; always true.
  bool Init(bool useShaderTerrain);
  // Unloads, then tears the terrain down.
  void DeInit();

  // Loads "<missionPath>.PCTerrain" with its placed objects, reporting
  // progress to the application. False with the terrain's error text in
  // error when the file cannot be found or read; the terrain is then left
  // empty. The manager stays registered for its per-frame tick either way.
  bool LoadTerrain(const char* missionPath, std::string& error);
  // Unregisters and clears the terrain with its placed objects.
  void UnloadTerrain();
  // Whether a terrain is loaded (the last load succeeded and no unload
  // came since).
  bool IsTerrainLoaded() const { return m_bLoaded; }

  void OnTick() override;
  void SetEnabled(bool on);
  bool IsEnabled() const { return m_bEnabled; }

  // The placed object hit (ground and objects), none when none.
  cTerrainObjectInstance* TraceLine(const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t* hit,
                                    int flags);
  // The ground only.
  bool TraceTerrainLine(const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t* hit, int flags);
  VisBoundingBox_cl GetWorldBox() const { return m_Terrain.GetWorldBox(); }
  cCustomTerrain& GetTerrain() { return m_Terrain; }
  float GetTerrainHeight(float x, float y, bool useCopy) const {
    return m_Terrain.GetHeightAt(VisVector_cl(x, y, 0.0f), useCopy);
  }

  // Editing operations of a terrain editor; the game itself never calls
  // them. Raises (strength > 0) or lowers the heights within radius
  // heightfield cells of a world position by a raised-cosine bump whose
  // peak is 0.01 x |strength| / 50, then sets the touched tiles' objects on
  // the ground again.
  void PaintHeight(float x, float y, int radius, float strength);
  // The three ground-layer weights (summing to 1) that the colour map of
  // the cluster under a world position holds there, and that cluster's
  // three layer indices.
  void PickGroundLayers(float x, float y, float* w0, float* w1, float* w2, int* layers);

  // The time of day is made and driven by the render side; the manager
  // only keeps it for the screens.
  void SetTimeOfDay(cTimeOfDay* timeOfDay) { m_pTimeOfDay = timeOfDay; }
  cTimeOfDay* GetTimeOfDay() const { return m_pTimeOfDay; }

 private:
  // The terrain's shared models.
  void ConnectTerrain();

  cTimeOfDay* m_pTimeOfDay = nullptr;
  cTerrainBrush m_Brush;
  bool m_bEnabled = true;
  cWorldTerrain m_Terrain;
  bool m_bLoaded = false;
};
