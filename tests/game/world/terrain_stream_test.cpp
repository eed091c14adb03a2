// The terrain in the running game: the visible window, tile meshes and
// water read back from the recorded buffers, the linger, shaders and the
// scene settings a terrain brings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/world/terrain_block_mesh.h"
#include "game/world/terrain_cluster.h"
#include "game/world/terrain_collision.h"
#include "game/world/world_manager.h"
#include "platform/engine/game.h"
#include "platform/engine/services.h"
#include "platform/engine/texture.h"
#include "tests/game/world/memory_streams.h"
#include "tests/game/world/terrain_world.h"

using world_test::GridConfig;
using world_test::TerrainWorld;

namespace {

// The tiles expected on screen for a camera row: the terrain's own window with the cells off the
// grid dropped. Tests compare it with ShownTiles, so a wrong window formula would pass there
// unnoticed; the literal numbers in the VisibleWindow test are what pin the formula down.
std::set<std::pair<int, int>> ClippedWindow(int tilesX, int tilesY, int cameraTileY) {
  int x0, x1, y0, y1;
  // The bounds are inclusive and may run past the grid. With 64 columns and the camera on row 40
  // they are x 28 .. 64 and y 8 .. 72, of which x 28 .. 63 and y 8 .. 63 survive the range test
  // below.
  cCustomTerrain::GetVisibleWindow(tilesX, cameraTileY, &x0, &x1, &y0, &y1);
  std::set<std::pair<int, int>> cells;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (x >= 0 && y >= 0 && x < tilesX && y < tilesY) cells.insert({x, y});
  return cells;
}

// Reads the raw vertex bytes as cTerrainVertex. This holds only for ground buffers; the stride of
// 44 and the texture coordinate offsets checked further down guard the layout the cast relies on.
const cTerrainVertex* GroundVertices(const VisMeshBuffer_cl* mesh) {
  return reinterpret_cast<const cTerrainVertex*>(mesh->GetVertexData());
}
// Water buffers use the engine's simple vertex instead of the terrain's, so the two helpers must
// not be swapped.
const VisMBSimpleVertex_t* WaterVertices(const VisMeshBuffer_cl* mesh) {
  return reinterpret_cast<const VisMBSimpleVertex_t*>(mesh->GetVertexData());
}

}  // namespace

// Needs no fixture: the window is a static function of two numbers, and the camera's column is not
// one of them. The rows reach equally far to both sides of the camera row, 32 with 64 columns, 5
// with 8 and 4 with 9, and are not clipped to the grid.
TEST(VisibleWindow, IsAFunctionOfTheTileCountAndTheCameraRow) {
  struct Case {
    int tilesX, cameraRow;
    int x0, x1, y0, y1;
  };
  const Case cases[] = {
      {64, 40, 28, 64, 8, 72},                        // the columns stay put whatever the camera does
      {64, 0, 28, 64, -32, 32}, {8, 2, 0, 8, -3, 7},  // small grids show every column, 11 rows
      {8, 7, 0, 8, 2, 12},      {9, 4, 0, 9, 0, 8},   // h = 4: from column 0
  };
  for (const Case& c : cases) {
    int x0, x1, y0, y1;
    cCustomTerrain::GetVisibleWindow(c.tilesX, c.cameraRow, &x0, &x1, &y0, &y1);
    EXPECT_EQ(x0, c.x0) << c.tilesX << " " << c.cameraRow;
    EXPECT_EQ(x1, c.x1) << c.tilesX << " " << c.cameraRow;
    EXPECT_EQ(y0, c.y0) << c.tilesX << " " << c.cameraRow;
    EXPECT_EQ(y1, c.y1) << c.tilesX << " " << c.cameraRow;
  }
}

TEST_F(TerrainWorld, TheShownTilesAreTheWindowAroundTheCamera) {
  // 64 x 64 tiles, camera over tile (10, 40): x 28 .. 63, y 8 .. 63.
  cCustomTerrain& terrain = Build(GridConfig(513, 8, 8, 8));
  terrain.Reset();
  // Must come after Build, because the tile is turned into a world position by the built terrain.
  // Column 10 itself lies outside the expected columns, which shows that the window does not
  // follow the camera sideways.
  CameraOverTile(10, 40);
  terrain.Tick(0.1f);
  const auto shown = ShownTiles();
  EXPECT_EQ(shown, ClippedWindow(64, 64, 40));
  // Plain numbers beside the ClippedWindow comparison, so that an error shared by the terrain and
  // the helper still shows.
  EXPECT_EQ(shown.size(), 36u * 56u);
  // The set sorts by x and then y, so its first and last entries are opposite corners of the
  // window.
  EXPECT_EQ(*shown.begin(), std::make_pair(28, 8));
  EXPECT_EQ(*shown.rbegin(), std::make_pair(63, 63));
  // Clusters of the window are resident and marked, the others never made.
  EXPECT_TRUE(terrain.FindCluster(3, 1)->IsLoaded());
  // With 8 tiles to a cluster side, cluster (3, 1) holds columns 24 .. 31 and rows 8 .. 15, so it
  // counts as in view although only columns 28 .. 31 are shown. Clusters (0, 0) and (2, 5) end at
  // column 23 at the latest.
  EXPECT_TRUE(terrain.FindCluster(3, 1)->IsInView());
  EXPECT_EQ(terrain.FindCluster(0, 0), nullptr);
  EXPECT_EQ(terrain.FindCluster(2, 5), nullptr);
}

TEST_F(TerrainWorld, ASmallGridShowsEveryColumnAndElevenRows) {
  cCustomTerrain& terrain = Build(GridConfig(65, 8, 8, 1));
  terrain.Reset();
  // The rows cover both edges and the inside of the grid: row 0 gives -5 .. 5 and keeps six rows,
  // row 2 gives -3 .. 7 and keeps all eight, row 7 gives 2 .. 12 and keeps six.
  for (int row : {0, 2, 7}) {
    CameraOverTile(3, row);
    terrain.Tick(5.0f);  // long frames: tiles out of the window are hidden at once
    EXPECT_EQ(ShownTiles(), ClippedWindow(8, 8, row)) << row;
  }
}

// Follows a tile through the frame times: one that was last seen at time t stays shown until the
// accumulated time minus two seconds exceeds t. The shown and hidden events check that each change
// is reported once per tile.
TEST_F(TerrainWorld, ATileLingersTwoSecondsAfterLeavingTheWindow) {
  cCustomTerrain& terrain = Build(GridConfig(65, 8, 8, 1));
  // Set before Reset and the first tick, so the tile is never realised. It lies in row 1, one of
  // the rows that later leave the window, so both the shown and the hidden counts come out one
  // short of full rows.
  terrain.GetTile(4, 1)->m_iFlags = cTerrainTile::kFlagHidden;
  terrain.Reset();
  CameraOverTile(0, 0);
  terrain.Tick(0.5f);  // rows 0 .. 5, seen at 0.5
  EXPECT_EQ(ShownEvents().size(), 6u * 8u - 1u);
  EXPECT_EQ(ShownTiles().count({4, 1}), 0u) << "a hidden tile is never shown";
  // Drops the events of the first frame, so the count at the end holds only what came into view
  // after the camera moved.
  ShownEvents().clear();

  CameraOverTile(0, 7);  // rows 2 .. 7: rows 0 and 1 left
  const struct {
    float dt;
    // The steps bring the clock to 1.5, 2.5 and 2.75. Less two seconds that is -0.5, 0.5 and 0.75,
    // and only the last is past the 0.5 at which row 0 was last seen. The times are exact in
    // binary, so the equal case is a real one.
    bool row0Shown;
  } steps[] = {{1.0f, true}, {1.0f, true} /* at 2.5: 0.5 is not below 0.5 */, {0.25f, false}};
  for (const auto& step : steps) {
    terrain.Tick(step.dt);
    EXPECT_EQ(ShownTiles().count({0, 0}), step.row0Shown ? 1u : 0u) << terrain.GetAccumulatedTime();
  }
  EXPECT_EQ(ShownTiles(), ClippedWindow(8, 8, 7));
  // Rows 0 and 1 are 16 tiles, less the flagged tile (4, 1), which was never shown and so is not
  // reported hidden. The list was not cleared, so this also proves that nothing was hidden
  // earlier.
  EXPECT_EQ(HiddenEvents().size(), 2u * 8u - 1u);
  // Rows 6 and 7 came into view: their objects were realised once.
  EXPECT_EQ(ShownEvents().size(), 2u * 8u);
}

TEST_F(TerrainWorld, GroundVerticesAndIndicesFollowTheTileOrder) {
  // 17 samples, 4 quads per tile: one cluster, one block of 4 x 4 tiles.
  cTerrainConfig config = GridConfig(17, 4, 4, 1);
  // Far below the lowest ground, so the block gets no water buffer and only the ground is
  // examined.
  config.m_fWaterLevel = -100000.0f;
  cCustomTerrain& terrain = Build(config);
  // A ramp along x, from 0 in the first column to 1 in the last, the same in every row. Height
  // therefore tells the columns apart, and a mix-up of x and y would change the values read below.
  for (int i = 0; i < 17 * 17; ++i) terrain.GetHeightData()[i] = static_cast<float>(i % 17) / 16.0f;
  terrain.CopyHeights();
  terrain.Reset();
  CameraOverTile(0, 0);
  terrain.Tick(0.1f);

  cTerrainTileSlot* slot = terrain.GetTile(0, 0)->m_pSlot;
  ASSERT_NE(slot, nullptr);
  cTerrainBlockMesh* block = slot->m_spBlock.Get();
  // Opposite corner tiles share one block, so the vertex and index counts below are those of all
  // 16 tiles.
  EXPECT_EQ(terrain.GetTile(3, 3)->m_pSlot->m_spBlock.Get(), block);
  const VisMeshBuffer_cl* mesh = block->GetGroundBuffer();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetVertexDescriptor(), cCustomTerrain::GetTileVertexDescriptor());
  EXPECT_EQ(mesh->GetVertexDescriptor().m_iStride, 44);
  EXPECT_EQ(mesh->GetVertexDescriptor().m_iTexCoordOfs[0], 32);
  EXPECT_EQ(mesh->GetVertexDescriptor().m_iTexCoordOfs[1], 24);
  ASSERT_EQ(mesh->GetVertexCount(), 17 * 17);
  ASSERT_EQ(mesh->GetIndexCount(), 16 * 16 * 6);
  EXPECT_EQ(mesh->GetEffect(), cCustomTerrain::GetTerrainEffect());
  EXPECT_EQ(block->GetWaterBuffer(), nullptr) << "no water below the ground";

  const cTerrainVertex* v = GroundVertices(mesh);
  // Vertices run row by row with 17 to a row, so this is number 288, the last one, at the far
  // corner in both directions.
  const cTerrainVertex& corner = v[16 * 17 + 16];
  EXPECT_FLOAT_EQ(corner.pos[0], 32000.0f);
  EXPECT_FLOAT_EQ(corner.pos[1], 32000.0f);
  EXPECT_FLOAT_EQ(corner.pos[2], terrain.GetHeightBilinear(16, 16, false));
  EXPECT_FLOAT_EQ(corner.clusterUV[0], 1.0f);
  EXPECT_FLOAT_EQ(corner.detailUV[0], 4.0f * 2.0f);  // 4 tiles x texture scale 2
  EXPECT_EQ(corner.color[0], 112);
  EXPECT_EQ(corner.color[3], 255);
  // Vertex 5 of the first row has the ramp value 5/16, and -2200 + 4000 * 5/16 = -950.
  EXPECT_FLOAT_EQ(v[5].pos[2], -2200.0f + 4000.0f * 5.0f / 16.0f);

  // Quad (0, 0) of tile 0, then tile 1 begins at its first quad (v = 4);
  // the second quad row of tile 0 starts at v = 17.
  const uint16_t* idx = mesh->GetIndexData();
  // Being a constant, it lets the sums in the braces below convert to uint16_t; with a variable
  // they would be narrowing conversions and would not compile.
  const int nx = 16;
  const std::vector<uint16_t> firstQuad(idx, idx + 6);
  // The triangles are 18, 17, 0 and 1, 18, 0. The third index of a quad is its own first vertex,
  // so the checks below read the start of quad n at idx[n * 6 + 2].
  EXPECT_EQ(firstQuad, (std::vector<uint16_t>{nx + 2, nx + 1, 0, 1, nx + 2, 0}));
  // Tile 0 is 4 quads wide, so its quad 4 opens the second quad row, one vertex row of 17 further
  // on.
  EXPECT_EQ(idx[4 * 6 + 2], 17);
  EXPECT_EQ(idx[16 * 6 + 2], 4) << "tile 1's triangles follow tile 0's";
  // Four tiles of 16 quads come first, so this is quad 64. It starts four vertex rows down, at
  // vertex 68.
  EXPECT_EQ(idx[16 * 6 * 4 + 2], 4 * 17) << "tile (0, 1) follows the first tile row";

  // Every tile shown: one object drawing the whole block.
  ASSERT_NE(block->GetGroundObject(), nullptr);
  EXPECT_EQ(block->GetUseCount(), 16);
  EXPECT_EQ(block->GetGroundObject()->GetRenderRangeFirst(), 0);
  EXPECT_EQ(block->GetGroundObject()->GetRenderRangeCount(), 16 * 16 * 6);
  EXPECT_EQ(block->GetGroundObject()->GetOrder(), cTerrainBlockMesh::kGroundOrder);
}

// Works because a block's indices are stored tile after tile: the shown tiles from first to last
// become a single index range, and changing what is drawn needs no new buffers.
TEST_F(TerrainWorld, TheRenderRangeCoversOnlyTheShownTilesOfABlock) {
  // 8 x 8 tiles of 8 quads; camera on row 0 shows rows 0 .. 5, so the
  // blocks of rows 4 .. 7 draw their first two tile rows.
  cCustomTerrain& terrain = Build(GridConfig(65, 8, 8, 1));
  terrain.Reset();
  CameraOverTile(0, 0);
  terrain.Tick(0.1f);
  // Tile (4, 4) is the first of the block's 4 x 4 tiles. The plain pointer is used until the end,
  // so the block has to outlive the purge below.
  cTerrainBlockMesh* lower = terrain.GetTile(4, 4)->m_pSlot->m_spBlock.Get();
  const int perTile = 8 * 8 * 6;
  EXPECT_EQ(lower->GetUseCount(), 8);
  // Tile numbers within the block, not in the grid: grid rows 4 and 5 are the block's tiles 0 ..
  // 7.
  EXPECT_EQ(lower->GetFirstShown(), 0);
  EXPECT_EQ(lower->GetLastShown(), 7);
  EXPECT_EQ(lower->GetGroundObject()->GetRenderRangeFirst(), 0);
  EXPECT_EQ(lower->GetGroundObject()->GetRenderRangeCount(), 8 * perTile);

  // Rows 6 and 7 join the range; when every tile is hidden the block lets
  // go of its objects and keeps its buffers.
  CameraOverTile(0, 7);
  terrain.Tick(0.1f);
  EXPECT_EQ(lower->GetUseCount(), 16);
  EXPECT_EQ(lower->GetGroundObject()->GetRenderRangeCount(), 16 * perTile);
  // All 8 x 8 tiles are given back: rows 2 .. 7 are in the window, and rows 0 and 1 left it only
  // 0.1 seconds ago and still linger.
  EXPECT_EQ(terrain.GetClusterManager().Purge(true), 64);
  EXPECT_EQ(lower->GetUseCount(), 0);
  EXPECT_EQ(lower->GetGroundObject(), nullptr);
  EXPECT_NE(lower->GetGroundBuffer(), nullptr);
}

TEST_F(TerrainWorld, WaterAlphaFollowsTheDepth) {
  struct Case {
    float depth;
    int alpha;
  };
  // depth x 1.5 truncated, clamped to 0 .. 255, taken from 255.
  const Case cases[] = {{0.0f, 255}, {10.0f, 240}, {100.0f, 105}, {170.0f, 0}, {5000.0f, 0}};
  for (const Case& c : cases) {
    cTerrainConfig config = GridConfig(17, 4, 4, 1);
    config.m_fWaterLevel = 0.0f;
    config.m_Bounds.m_vMin.z = -1000.0f;
    config.m_Bounds.m_vMax.z = 1000.0f;
    cCustomTerrain& terrain = Build(config);
    // The ground at -depth; the block's lowest point must lie below the
    // water for a water buffer, so one far corner dips.
    for (int i = 0; i < 17 * 17; ++i) terrain.GetHeightData()[i] = (1000.0f - c.depth) / 2000.0f;
    // The last sample drops to -1000. Without it the depth 0 case would have no ground below the
    // water. Vertex 0, which is examined, is in the opposite corner and keeps the wanted depth.
    terrain.GetHeightData()[17 * 17 - 1] = 0.0f;
    terrain.CopyHeights();
    terrain.Reset();
    CameraOverTile(0, 0);
    terrain.Tick(0.1f);
    cTerrainBlockMesh* block = terrain.GetTile(0, 0)->m_pSlot->m_spBlock.Get();
    const VisMeshBuffer_cl* water = block->GetWaterBuffer();
    ASSERT_NE(water, nullptr) << c.depth;
    EXPECT_EQ(water->GetVertexCount(), 17 * 17);
    EXPECT_EQ(water->GetIndexCount(), 16 * 16 * 6);
    EXPECT_EQ(water->GetTransparency(), VIS_MB_TRANSP_ALPHA);
    EXPECT_STREQ(water->GetBaseTextureName(), "WaterSurface.tex");
    EXPECT_EQ(water->GetEffect(), cCustomTerrain::GetWaterEffect());
    const VisMBSimpleVertex_t& v = WaterVertices(water)[0];
    EXPECT_EQ(v.color[3], c.alpha) << c.depth;
    EXPECT_NEAR(v.texcoord[1], c.depth * 0.005f, 1e-3f);
    EXPECT_FLOAT_EQ(v.pos[2], 0.0f);
    ASSERT_NE(block->GetWaterObject(), nullptr);
    EXPECT_EQ(block->GetWaterObject()->GetOrder(), cTerrainBlockMesh::kWaterOrder);
    EXPECT_FLOAT_EQ(block->GetWaterObject()->GetPosition().z, 0.0f);
  }
}

// A level change only marks the tile slots dirty, and the next tick rebuilds the buffers inside
// the same block. The block pointer taken here therefore stays good across the change.
TEST_F(TerrainWorld, RaisingTheWaterAboveABlockGivesItWaterAtTheNextBuild) {
  cTerrainConfig config = GridConfig(17, 4, 4, 1);
  config.m_fWaterLevel = -100000.0f;
  cCustomTerrain& terrain = Build(config);
  terrain.Reset();
  CameraOverTile(0, 0);
  terrain.Tick(0.1f);
  cTerrainBlockMesh* block = terrain.GetTile(0, 0)->m_pSlot->m_spBlock.Get();
  EXPECT_EQ(block->GetWaterBuffer(), nullptr);
  EXPECT_EQ(block->GetUseCount(), 16);

  // A small change below the threshold refreshes nothing.
  terrain.SetWaterLevel(-99999.0f, false);
  EXPECT_FALSE(terrain.GetTile(0, 0)->m_pSlot->m_bDirty);

  terrain.SetWaterLevel(1000.0f, false);
  EXPECT_TRUE(terrain.GetTile(0, 0)->m_pSlot->m_bDirty);
  EXPECT_EQ(terrain.GetTile(0, 0)->m_iMaxHeight, 1000) << "water tiles reach up to the surface";
  terrain.Tick(0.1f);
  EXPECT_NE(block->GetWaterBuffer(), nullptr);
  // Counting the 16 tiles again would give 32, and hiding them once would no longer bring the
  // block down to zero.
  EXPECT_EQ(block->GetUseCount(), 16) << "a dirty re-add keeps the use count";
  EXPECT_FALSE(terrain.GetTile(0, 0)->m_pSlot->m_bDirty);
}

TEST_F(TerrainWorld, WithoutTheTerrainEffectClustersUsePremadeTextures) {
  // Set before the terrain is built, so no earlier load of the effect can succeed. The fixture
  // resets the shaders around each test, which keeps the failure from reaching the others.
  shader_faults::FailEffect("terrain");
  cCustomTerrain& terrain = Build(GridConfig(17, 4, 4, 1));
  terrain.Reset();
  EXPECT_FALSE(terrain.IsShaderTerrain());
  EXPECT_NE(cCustomTerrain::GetWaterEffect(), nullptr);
  CameraOverTile(0, 0);
  terrain.Tick(0.1f);
  cTerrainCluster* cluster = terrain.FindCluster(0, 0);
  ASSERT_NE(cluster, nullptr);
  EXPECT_NE(cluster->GetPremadeTexture(), nullptr);
  EXPECT_EQ(cluster->GetPremadeTextureName(), "Clusters\\c0_0.tex");
  const VisMeshBuffer_cl* mesh = terrain.GetTile(0, 0)->m_pSlot->m_spBlock->GetGroundBuffer();
  EXPECT_EQ(mesh->GetEffect(), nullptr);
  EXPECT_STREQ(mesh->GetBaseTextureName(), "Clusters\\c0_0.tex");
  // Vertex 16 ends the first row, where the two coordinates would differ with the shader: 8 for
  // the detail and 1 for the cluster. At vertex 0 both could be 0 and the check would prove
  // nothing.
  const cTerrainVertex& v = GroundVertices(mesh)[16];
  EXPECT_FLOAT_EQ(v.detailUV[0], v.clusterUV[0]) << "detail coordinates are the cluster's";
}

TEST_F(TerrainWorld, TheShadersLoadWithTheirLibrariesAndExclusionTags) {
  cCustomTerrain& terrain = Build(GridConfig(17, 4, 4, 1));
  terrain.Reset();
  EXPECT_TRUE(terrain.IsShaderTerrain());
  ASSERT_NE(cCustomTerrain::GetTerrainEffect(), nullptr);
  EXPECT_STREQ(cCustomTerrain::GetTerrainEffect()->GetName(), "terrain");
  EXPECT_STREQ(cCustomTerrain::GetWaterEffect()->GetName(), "water");
  EXPECT_EQ(Vision::Shaders.GetLoadedLibraryCount(), 2);
  EXPECT_STREQ(Vision::Shaders.GetShaderExclusionTagString(), "noDepthShadows;");
  terrain.Clear();
  // The effects are static and shared by all terrains, so Clear has to let go of them explicitly.
  EXPECT_EQ(cCustomTerrain::GetTerrainEffect(), nullptr);
  EXPECT_EQ(cCustomTerrain::GetWaterEffect(), nullptr);
}

TEST_F(TerrainWorld, EffectsInUseSurviveTheLoadsDeleteAllEffects) {
  cCustomTerrain& source = Build(GridConfig(17, 4, 4, 1));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(source.SaveToStream(new world_test::MemOut(bytes)));

  // Build destroys the previous terrain, so the reference source is dead from here on; only the
  // saved bytes carry over.
  cCustomTerrain& terrain = Build(GridConfig(17, 4, 4, 1));
  terrain.Reset();
  const int effectsBefore = VisEffect_cl::GetLiveCount();
  ASSERT_TRUE(terrain.LoadFromStream(new world_test::MemIn(bytes))) << g_sTerrainFileError;
  EXPECT_EQ(Vision::Shaders.GetEffectCount(), 0) << "the shader system let go of its own";
  // The shader system holds no effects any more, yet as many are alive as before, so those in use
  // are kept by their users.
  EXPECT_EQ(VisEffect_cl::GetLiveCount(), effectsBefore);
  ASSERT_NE(cCustomTerrain::GetTerrainEffect(), nullptr);
  EXPECT_STREQ(cCustomTerrain::GetTerrainEffect()->GetName(), "terrain");
  CameraOverTile(0, 0);
  // Ticks straight after the load, without a Reset, so the loaded terrain must be ready to build
  // its meshes.
  terrain.Tick(0.1f);
  const VisMeshBuffer_cl* mesh = terrain.GetTile(0, 0)->m_pSlot->m_spBlock->GetGroundBuffer();
  ASSERT_NE(mesh->GetEffect(), nullptr);
  EXPECT_STREQ(mesh->GetEffect()->GetName(), "terrain");
}

TEST_F(TerrainWorld, InitRegistersTheManagersAndMakesTheCacheFolder) {
  // Taken before Build, so the final comparison shows that DeInit removes what Init added,
  // whatever else is registered.
  const int registered = Vision::ResourceSystem.GetRegisteredManagerCount();
  cCustomTerrain& terrain = Build(GridConfig(17, 4, 4, 1));
  EXPECT_TRUE(Vision::ResourceSystem.IsRegistered(&terrain.GetClusterManager()));
  EXPECT_TRUE(Vision::ResourceSystem.IsRegistered(&terrain.GetTileCollisionMeshManager()));
  EXPECT_STREQ(terrain.GetClusterManager().GetManagerName(), "Cluster");
  EXPECT_STREQ(terrain.GetTileCollisionMeshManager().GetManagerName(), "TileCollisionMesh");
  // Registered is the manager the traces fill, not an empty one beside it.
  EXPECT_EQ(&terrain.GetTileCollisionMeshManager(), static_cast<VisResourceManager_cl*>(&terrain.GetTileMeshes()));
  // One cache folder, "cache" in the data folder, shared with the scripts'.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(DataPath()) / "cache"));
  EXPECT_EQ(Vision::Renderer.GetDefaultLightColor().r, 0);
  // The fixture's destructor calls Clear and DeInit again, so DeInit has to accept a second call.
  terrain.DeInit();
  EXPECT_EQ(Vision::ResourceSystem.GetRegisteredManagerCount(), registered);
}

TEST_F(TerrainWorld, SetupAppliesSkyGlareAndFog) {
  cTerrainConfig config = GridConfig(17, 4, 4, 1);
  // Length 5, so the normalised direction is (0, 0.6, -0.8). The glare points the opposite way,
  // towards the sun, which gives the -0.6 and 0.8 below.
  config.m_vSunDirection = VisVector_cl(0.0f, 3.0f, -4.0f);
  cCustomTerrain& terrain = Build(config);
  ASSERT_NE(terrain.GetSky(), nullptr);
  EXPECT_TRUE(terrain.GetSky()->IsActive());
  EXPECT_TRUE(terrain.GetSky()->IsAlwaysVisible());
  const VisSkyLayer_cl* layer = terrain.GetSky()->GetLayer(0);
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->GetFaceName(VisSkyLayer_cl::Right), "sky\\c2b_nos3tc_right.tex");
  EXPECT_STREQ(layer->GetFaceName(VisSkyLayer_cl::Front), "sky\\c2b_nos3tc_front.tex");
  EXPECT_STREQ(layer->GetFaceName(VisSkyLayer_cl::Bottom), "");
  EXPECT_EQ(layer->GetLayerSetting(1), 2);
  ASSERT_NE(cCustomTerrain::GetSunGlare(), nullptr);
  EXPECT_FLOAT_EQ(cCustomTerrain::GetSunGlare()->GetDirection().y, -0.6f);
  EXPECT_FLOAT_EQ(cCustomTerrain::GetSunGlare()->GetDirection().z, 0.8f);
  // When the sun turns, the glare turns with it, towards the sun.
  terrain.SetSunDirection(VisVector_cl(4.0f, 0.0f, -3.0f));
  EXPECT_FLOAT_EQ(cCustomTerrain::GetSunGlare()->GetDirection().x, -0.8f);
  EXPECT_FLOAT_EQ(cCustomTerrain::GetSunGlare()->GetDirection().y, 0.0f);
  EXPECT_FLOAT_EQ(cCustomTerrain::GetSunGlare()->GetDirection().z, 0.6f);
  EXPECT_TRUE(Vision::World.IsDepthFogEnabled());
  EXPECT_EQ(Vision::World.GetFogStart(), 5000);
  EXPECT_EQ(Vision::World.GetFogEnd(), 20000);
  EXPECT_EQ(Vision::World.GetFogColor().g, 220);

  // A second build keeps one sky and one glare; fog end at start is off;
  // no glare flag, no glare.
  config.m_fFogEnd = config.m_fFogStart;
  config.m_bSunGlare = false;
  // Runs on the same terrain without a Clear in between, so Setup itself must replace the old sky
  // and drop the old glare.
  ASSERT_TRUE(terrain.Setup(&config, true));
  EXPECT_EQ(VisSky_cl::GetLiveCount(), 1);
  EXPECT_EQ(cCustomTerrain::GetSunGlare(), nullptr);
  EXPECT_FALSE(Vision::World.IsDepthFogEnabled());
}

TEST_F(TerrainWorld, ClearFreesTheSkyGlareAndGroundTextures) {
  // The live counts are global, so the test compares against the numbers before Build.
  const int skies = VisSky_cl::GetLiveCount();
  const int glares = VisVolumetricGlare_cl::GetLiveCount();
  cCustomTerrain& terrain = Build(GridConfig(17, 4, 4, 1));
  terrain.Reset();
  CameraOverTile(0, 0);
  terrain.Tick(0.1f);
  EXPECT_EQ(VisSky_cl::GetLiveCount(), skies + 1);
  EXPECT_EQ(VisVolumetricGlare_cl::GetLiveCount(), glares + 1);
  terrain.Clear();
  EXPECT_EQ(VisSky_cl::GetLiveCount(), skies);
  EXPECT_EQ(VisVolumetricGlare_cl::GetLiveCount(), glares);
  EXPECT_EQ(VisSky_cl::GetActiveSky(), nullptr);
  EXPECT_EQ(terrain.GetTileCountX(), 0);
  EXPECT_EQ(terrain.GetClusterManager().GetPresentResourceCount(), 0);
  EXPECT_EQ(VisMeshBufferObject_cl::GetVisible().size(), 0u);
  for (int i = 0; i < cTerrainTile::kGroundTextures; ++i) EXPECT_EQ(terrain.GetGroundTexture(i), nullptr);
}

TEST_F(TerrainWorld, TheTickDrivesTheModelsAndClearRepeatsUntilNothingIsFreed) {
  struct Models {
    float ticked = 0.0f;
    // Goes up once per Clear, not once per pass: it ends at 2 after two Clears, although the purge
    // ran three times in them.
    int released = 0;
    void Tick(float dt) { ticked += dt; }
    void ReleaseEffects() { ++released; }
  } models;
  struct CountingSet : cTerrainModelSetOf<Models> {
    using cTerrainModelSetOf<Models>::cTerrainModelSetOf;
    int purges = 0;
    // Always reports nothing freed, so any repeat of the loop in Clear comes from the terrain's
    // own resources.
    int PurgeUnused() override {
      ++purges;
      return 0;
    }
  } set(models);

  // Declared after the set it uses, so it is destroyed before it.
  cCustomTerrain empty;
  empty.SetModelSet(&set);
  empty.Clear();
  EXPECT_EQ(set.purges, 1) << "an empty terrain needs one pass";
  EXPECT_EQ(models.released, 1);

  cCustomTerrain& terrain = Build(GridConfig(17, 4, 4, 1));
  terrain.SetModelSet(&set);
  terrain.Reset();
  CameraOverTile(0, 0);
  terrain.Tick(0.25f);
  terrain.Tick(0.5f);
  EXPECT_FLOAT_EQ(models.ticked, 0.75f);
  EXPECT_FLOAT_EQ(terrain.GetAccumulatedTime(), 0.75f);
  set.purges = 0;
  terrain.Clear();
  // The first pass frees the terrain's resources, so a second is needed to find nothing left.
  EXPECT_EQ(set.purges, 2);
  EXPECT_EQ(models.released, 2);
  // The set and the models are locals, while the terrain lives until TearDown and is cleared
  // there; left attached, that Clear would call into destroyed objects.
  terrain.SetModelSet(nullptr);
}

namespace {
// The fixture's ShownTiles looks at the terrain made by Build, but here the terrain belongs to a
// world manager.
std::set<std::pair<int, int>> Shown(cCustomTerrain& terrain) {
  std::set<std::pair<int, int>> shown;
  for (int y = 0; y < terrain.GetTileCountY(); ++y)
    for (int x = 0; x < terrain.GetTileCountX(); ++x) {
      const cTerrainTile* tile = terrain.GetTile(x, y);
      if (tile->m_pSlot && tile->m_pSlot->m_bShown) shown.insert({x, y});
    }
  return shown;
}
}  // namespace

TEST_F(TerrainWorld, SwitchingTheWorldOffAndOnBringsTheGroundBack) {
  {
    // The inner scope ends the manager before TearDown takes away the camera and the data folders.
    // CameraOverTile cannot be used here, as it needs a terrain from Build; the camera stays where
    // it is, which makes the window before and after comparable.
    cWorldManager world;
    ASSERT_TRUE(world.Init(true));
    cCustomTerrain& terrain = world.GetTerrain();
    const cTerrainConfig config = GridConfig(49, 2, 4, 6);
    ASSERT_TRUE(terrain.Setup(&config, true));
    // Registered for the engine's per-frame call.
    world.SetEnabled(false);
    world.SetEnabled(true);
    Vision::Game.TickGlobalListeners();
    const std::set<std::pair<int, int>> before = Shown(terrain);
    // With nothing shown, the final comparison would pass without proving anything.
    ASSERT_FALSE(before.empty());

    world.SetEnabled(false);
    // Checked before any tick: switching off hides the tiles at once, without the linger.
    EXPECT_TRUE(Shown(terrain).empty()) << "every cluster gave back its tiles";
    int clusters = 0;
    for (int cy = 0; cy < terrain.GetClusterCountY(); ++cy)
      for (int cx = 0; cx < terrain.GetClusterCountX(); ++cx)
        if (cTerrainCluster* c = terrain.FindCluster(cx, cy)) {
          ++clusters;
          EXPECT_FALSE(c->IsInView()) << cx << "," << cy;
        }
    // FindCluster gives null for clusters never made, so without this count the loop could pass
    // having checked none.
    EXPECT_GT(clusters, 0) << "the clusters stay";
    Vision::Game.TickGlobalListeners();
    EXPECT_TRUE(Shown(terrain).empty()) << "off: no tick";

    world.SetEnabled(true);
    Vision::Game.TickGlobalListeners();
    EXPECT_EQ(Shown(terrain), before);
    world.DeInit();
  }
}
