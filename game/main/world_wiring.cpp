#include "game/main/world_wiring.h"

#include "game/entities/decoration_model.h"
#include "game/world/terrain_object_lists.h"
#include "game/world/world_env.h"

namespace {

// The running game's answers: the models are the entities' decoration
// model manager, and a tile's placed objects are live entities exactly
// while the tile is shown.
class cGameWorldServices final : public WorldEnv::Services {
 public:
  cCustomTerrain::cModelSet* Models() override { return &m_Models; }

  void ShowTileObjects(cCustomTerrain& terrain, int tx, int ty, bool shown) override {
    cTerrainTileObjectList* list = terrain.GetObjects().GetTileList(tx, ty);
    if (!list) return;
    if (shown) {
      list->RealizeAll();
    } else {
      list->ReleaseAll();
    }
  }

 private:
  cTerrainModelSetOf<cDecorationModelManager> m_Models{g_TerrainModels};
};

cGameWorldServices g_WorldServices;

}  // namespace

void ConnectWorldEnv() { WorldEnv::Install(&g_WorldServices); }
