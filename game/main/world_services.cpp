/*
 * Supplies the world manager with the steps that set up, run and tear down a terrain. Setup gives
 * the terrain its models and a hook that turns a tile's placed objects into live ones or releases
 * them, then initialises it. The other steps forward straight to the terrain.
 */
#include "game/main/world_services.h"

#include <limits>

#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/entities/decoration_model.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_block_mesh.h"
#include "game/world/terrain_tile.h"
#include "game/world/terrain_object_lists.h"
#include "game/world/world_manager.h"
#include "platform/engine/collision_mesh.h"

namespace {

void TileObjects(cCustomTerrain& terrain, int tx, int ty, bool shown, void*) {
  cTerrainTileObjectList* list = terrain.GetObjects().GetTileList(tx, ty);
  // A tile may have no object list, and then there is nothing to realise or release.
  if (!list) return;
  if (shown) {
    list->RealizeAll();
  } else {
    list->ReleaseAll();
  }
}

bool IsTileShown(cCustomTerrain& terrain, int tx, int ty) {
  // A tile without a slot counts as hidden, as does a missing tile.
  const cTerrainTile* tile = terrain.GetTile(tx, ty);
  return tile && tile->m_pSlot && tile->m_pSlot->m_bShown;
}

cTerrainModelSetOf<cDecorationModelManager> g_TerrainModelSet(g_TerrainModels);

}  // namespace

void ConnectWorldServices() {
  cTerrainLifecycle steps;
  // The model set and both callbacks are in place before Init, so whatever Init loads can already
  // use them. The tile-shown lambda keeps a reference to this terrain and must not outlive it.
  steps.m_pInit = [](cCustomTerrain& terrain, bool useShaderTerrain) {
    terrain.SetShaderTerrain(useShaderTerrain);
    terrain.SetModelSet(&g_TerrainModelSet);
    terrain.SetTileObjectsHook(&TileObjects, nullptr);
    // A record that joins or leaves a tile is realised or released there
    // only while the tile's objects are realised, that is while it is shown.
    terrain.GetObjects().SetTileShownFn([&terrain](int tx, int ty) { return IsTileShown(terrain, tx, ty); });
    terrain.Init();
  };
  steps.m_pReset = [](cCustomTerrain& terrain) { terrain.Reset(); };
  steps.m_pTick = [](cCustomTerrain& terrain, float seconds) { terrain.Tick(seconds); };
  steps.m_pPurgeClusters = [](cCustomTerrain& terrain) { terrain.PurgeClusters(); };
  steps.m_pDeInit = [](cCustomTerrain& terrain) { terrain.DeInit(); };
  cWorldManager::SetTerrainLifecycle(steps);
}
