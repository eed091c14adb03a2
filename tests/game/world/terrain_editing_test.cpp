// The terrain editing operations: the height brush and its painting, the
// ground-layer pick, scattering decoration, and the collision mesh
// builders.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "game/entities/collision_mesh_builders.h"
#include "game/world/terrain_brush.h"
#include "game/world/terrain_cluster.h"
#include "game/world/terrain_collision.h"
#include "game/world/world_manager.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/keys.h"
#include "tests/game/world/terrain_world.h"
#include "tests/game/world/terrain_world_support.h"

namespace {

// A cell at distance d from the centre weighs peak / 2 * (cos(pi * d / radius) + 1), and 0 from
// the radius outwards.
TEST(TerrainBrush, IsARaisedCosineBumpOfItsPeak) {
  cTerrainBrush brush;
  // Radius 4 and peak 2: half the peak is 1, which is why the expected weights below are simply a
  // cosine plus 1.
  brush.Build(4, 2.0f);
  // The side is twice the radius, so the cells run from 0 to 7 with the centre at 4. The offset of
  // -4 leads from the centre cell back to cell 0.
  ASSERT_EQ(brush.GetSize(), 8);
  EXPECT_EQ(brush.GetOffsetX(), -4);
  EXPECT_EQ(brush.GetOffsetY(), -4);
  struct Case {
    int i, j;
    float weight;
  } cases[] = {
      {4, 4, 2.0f},                                                                       // the centre
      {5, 4, static_cast<float>(std::cos(std::numbers::pi / 4) + 1.0)},                  // one cell off
      {6, 6, static_cast<float>(std::cos(std::sqrt(8.0) * std::numbers::pi / 4) + 1.0)},  // diagonal
      {0, 4, 0.0f},                                                                       // exactly the radius
      {0, 0, 0.0f},                                                                       // a corner
  };
  // Worked out, (5, 4) is one cell off, cos(45 degrees) + 1 = 1.707, and (6, 6) is 2.83 cells off,
  // cos(127.3 degrees) + 1 = 0.394.
  for (const Case& c : cases) EXPECT_NEAR(brush.GetWeight(c.i, c.j), c.weight, 1e-5f) << c.i << "," << c.j;

  // Scales all weights so that the peak becomes 0.5. Half of that is the 0.25 in the check of the
  // neighbouring cell.
  brush.Normalize(0.5f);
  EXPECT_NEAR(brush.GetWeight(4, 4), 0.5f, 1e-6f);
  EXPECT_NEAR(brush.GetWeight(5, 4), 0.25f * (std::cos(std::numbers::pi / 4) + 1.0), 1e-6f);

  // A brush too faint to scale keeps its weights; radius 0 has no cells.
  brush.Build(2, 0.00005f);
  // Scaling would divide by a peak close to zero, so the call leaves the weights as they are.
  brush.Normalize(1.0f);
  EXPECT_NEAR(brush.GetWeight(2, 2), 0.00005f, 1e-9f);
  brush.Build(0, 1.0f);
  EXPECT_EQ(brush.GetSize(), 0);
  EXPECT_TRUE(brush.GetWeights().empty());
}

// The world manager's terrain set up flat at height 50 (normalised 0.5)
// over 800 x 800 units, 33 x 33 samples of 25 units.
class TerrainEditing : public world_test::TerrainFixture {
 protected:
  // Sets up the manager's own terrain in addition to what the base fixture prepares; the base goes
  // first here and last in TearDown.
  void SetUp() override {
    TerrainFixture::SetUp();
    const cTerrainConfig config = world_test::FlatConfig();
    ASSERT_TRUE(world.GetTerrain().Setup(&config, true));
  }
  void TearDown() override {
    world.GetTerrain().Clear();
    TerrainFixture::TearDown();
  }
  // Samples lie row by row: with 33 to a row, (16, 16) is at 16 * 33 + 16 = 544.
  float Sample(int sx, int sy) {
    cCustomTerrain& t = world.GetTerrain();
    return t.GetHeightData()[sy * t.GetHeightfieldWidth() + sx];
  }
  // Returns a copy, so a snapshot taken before a stroke is not changed by it.
  std::vector<float> Heights() {
    cCustomTerrain& t = world.GetTerrain();
    return std::vector<float>(t.GetHeightData(), t.GetHeightData() + t.GetHeightfieldWidth() * t.GetHeightfieldHeight());
  }
  cWorldManager world;
};

TEST_F(TerrainEditing, PaintHeightRaisesAndLowersByTheBrushAtTheCentreCell) {
  // (400, 400) is heightfield cell (16, 16).
  world.PaintHeight(400, 400, 4, 50.0f);
  // On this terrain a strength of 50 moves the centre by 0.01 in normalised height, that is
  // strength / 5000.
  EXPECT_NEAR(Sample(16, 16), 0.5f + 0.01f, 1e-6f);
  // One cell off, the cosine gives 0.854 of the centre's change.
  EXPECT_NEAR(Sample(17, 16), 0.5f + 0.01f * 0.5f * (std::cos(std::numbers::pi / 4) + 1.0), 1e-6f);
  EXPECT_FLOAT_EQ(Sample(20, 16), 0.5f);  // at the radius
  EXPECT_FLOAT_EQ(Sample(16, 21), 0.5f);  // beyond it

  world.PaintHeight(400, 400, 4, -100.0f);
  // Strokes add up: 0.5 + 0.01 - 0.02 = 0.49.
  EXPECT_NEAR(Sample(16, 16), 0.5f + 0.01f - 0.02f, 1e-6f);
}

TEST_F(TerrainEditing, PaintHeightSkipsCellsOutsideAndKeepsSamplesWithinRange) {
  const std::vector<float> before = Heights();
  world.PaintHeight(400, 400, 0, 50.0f);
  EXPECT_EQ(Heights(), before) << "radius 0 paints nothing";

  // A brush over the corner: only the cells on the heightfield change.
  world.PaintHeight(0, 0, 6, 50.0f);
  // The brush reaches six cells to the negative side of cell (0, 0). Those have to be skipped, or
  // the stroke would write outside the height data.
  EXPECT_NEAR(Sample(0, 0), 0.51f, 1e-6f);
  // Far outside the terrain, or at no position at all, nothing changes.
  const std::vector<float> painted = Heights();
  world.PaintHeight(-5000, -5000, 6, 50.0f);
  // NaN has no defined conversion to an integer, so it must be turned away before it becomes a
  // cell index.
  world.PaintHeight(NAN, 400, 6, 50.0f);
  EXPECT_EQ(Heights(), painted);

  // Strong strokes are clamped to 0..1.
  for (int i = 0; i < 20; ++i) world.PaintHeight(400, 400, 3, 5000.0f);
  // One stroke of 5000 moves the centre by 1.0, so unclamped the first would already take it from
  // 0.5 to 1.5.
  EXPECT_FLOAT_EQ(Sample(16, 16), 1.0f);
  for (int i = 0; i < 40; ++i) world.PaintHeight(400, 400, 3, -5000.0f);
  EXPECT_FLOAT_EQ(Sample(16, 16), 0.0f);
}

TEST_F(TerrainEditing, PaintedTilesAreTracedAnewAndTheirObjectsSetOnTheGround) {
  cCustomTerrain& t = world.GetTerrain();
  cTerrainObjectInstance* crate = t.GetObjects().CreateInstanceAt(0);
  ASSERT_TRUE(crate->SetModel(world_test::kCrate));
  crate->SetPosition(400, 400, 50);
  // Comes after the crate has its position, so that it is listed in the tiles it now stands on.
  t.GetObjects().RebuildTileObjectLists();

  VisTraceLineInfo_t hit;
  // This first trace also builds the tile's collision mesh from the old heights. Painting has to
  // drop that mesh, or the trace after it would meet the ground at 50 again.
  ASSERT_TRUE(t.TraceLine({400, 400, 500}, {400, 400, -500}, &hit, 0));
  EXPECT_NEAR(hit.touchPoint.z, 50.0f, 1e-3f);
  // Strength 2500 lifts the centre by 0.5 of the 100-unit height range.
  world.PaintHeight(400, 400, 8, 2500.0f);
  // The centre goes from 0.5 to 1.0 of the 100-unit range, so the ground is now met at 100.
  ASSERT_TRUE(t.TraceLine({400, 400, 500}, {400, 400, -500}, &hit, 0));
  EXPECT_NEAR(hit.touchPoint.z, 100.0f, 1e-3f) << "the tile's old collision mesh was kept";
  // Set on the new ground again: tilted onto the bump's flank, so its
  // centre stands lower than the top but far above the old ground.
  const float placed = crate->GetPosition().z;
  EXPECT_GT(placed, 80.0f);
  // Placing the crate once more must not move it, which shows that painting had already set it
  // down on the new ground.
  EXPECT_TRUE(crate->PlaceOnGround(t.GetObjects().GetGround(), true));
  EXPECT_NEAR(crate->GetPosition().z, placed, 1e-3f);
}

TEST_F(TerrainEditing, ScatteringFillsTheSlotsWithinTheAreaOnDryGround) {
  // The scattered plants' models, as the terrain names them.
  for (const char* name : {"treeanim", "gras", "fern50", "bushrodo", "huette_300", "fir"})
    Write(std::string("models/") + name + ".v3o", entity_test::kBoxModel);
  cCustomTerrain& t = world.GetTerrain();
  // Zero objects is a valid request and leaves the slots empty.
  t.ScatterDecoration(0, 300.0f);
  EXPECT_EQ(t.GetObjects().GetCount(), 0);

  // A fixed seed makes positions, scales and models the same on every run.
  crt_srand(7);
  t.ScatterDecoration(40, 300.0f);
  ASSERT_EQ(t.GetObjects().GetCount(), 40);
  std::set<std::string> models;
  for (int i = 0; i < 40; ++i) {
    const cTerrainObjectInstance* r = t.GetObjects().GetInstance(i);
    // Slots 0 to 39 must all be filled, without gaps.
    ASSERT_NE(r, nullptr);
    // The area is a square reaching 300 units from the origin along each axis, not a circle.
    EXPECT_LE(std::fabs(r->GetPosition().x), 300.0f);
    EXPECT_LE(std::fabs(r->GetPosition().y), 300.0f);
    // Scales lie within 1 plus or minus 0.4, with a little room for float rounding.
    EXPECT_GE(r->GetScale(), 0.6f - 1e-6f);
    EXPECT_LE(r->GetScale(), 1.4f + 1e-6f);
    models.insert(r->GetModelName());
    // Every record is listed in the tile that holds its position.
    int tx = 0, ty = 0;
    // The test never rebuilds the tile lists itself, so scattering must have done it; IndexOf is
    // negative for a record that is not listed.
    t.WorldToTile(r->GetPosition(), &tx, &ty);
    EXPECT_GE(t.GetObjects().GetTileList(tx, ty)->IndexOf(r), 0);
  }
  // Three different models among forty objects are enough to show that the choice varies.
  EXPECT_GE(models.size(), 3u);
  for (const std::string& m : models)
    EXPECT_TRUE(m == "models\\treeanim" || m == "models\\gras" || m == "models\\fern50" || m == "models\\bushrodo" ||
                m == "models\\fir" || m == "models\\huette_300")
        << m;
}

TEST_F(TerrainEditing, ScatteringOverWaterEverywhereEndsWithoutPlacingAnything) {
  cCustomTerrain& t = world.GetTerrain();
  // The ground is at 50 and the water at 1000, so no spot is dry. The search for one has to give
  // up after a while instead of trying for ever.
  t.SetWaterLevel(1000.0f, true);
  t.ScatterDecoration(5, 300.0f);
  EXPECT_EQ(t.GetObjects().GetCount(), 0);
}

class GroundLayerPick : public world_test::TerrainWorld {};

TEST_F(GroundLayerPick, WeightsFollowTheClusterTexelAndTheLayersAreReported) {
  // 24 x 24 tiles of 2 quads in 6 x 6 clusters of 400 x 400 units.
  cTerrainConfig config = world_test::GridConfig(49, 2, 4, 6);
  // 2400 units over 6 clusters make 400 each, which the cluster width and depth below have to
  // match.
  config.m_Bounds.m_vMin.SetVector3(-1200, -1200, 0);
  config.m_Bounds.m_vMax.SetVector3(1200, 1200, 100);
  config.m_fClusterWidth = config.m_fClusterDepth = 400.0f;
  cWorldManager world;
  cCustomTerrain& terrain = world.GetTerrain();
  // The terrain is brought up by Init, Setup and Reset in this order and taken down at the end by
  // Clear, then DeInit.
  terrain.Init();
  ASSERT_TRUE(terrain.Setup(&config, true));
  terrain.Reset();
  cTerrainCluster* cluster = terrain.GetCluster(3, 5);
  // The colour map is written to directly below, so the cluster must be loaded first.
  cluster->EnsureLoaded();
  cBitmap& map = cluster->GetColorMap();
  ASSERT_NE(map.GetData(), nullptr);
  // Three different numbers, so that layers reported in the wrong order would show.
  cluster->m_iLayers[0] = 4;
  cluster->m_iLayers[1] = 9;
  cluster->m_iLayers[2] = 2;
  // (100, 200) into cluster (3, 5) is texel (64, 128).
  const float x = -1200 + 3 * 400 + 100, y = -1200 + 5 * 400 + 200;
  // 100 of 400 units is a quarter of the map's width and 200 is half its height, hence column 64
  // and row 128.
  std::uint8_t* texel = map.GetData() + (128 * map.GetWidth() + 64) * map.GetBytesPerPixel();
  // The colour sets the third weight and the alpha divides the rest between the first two. In the
  // last case the colour gives 0.4 (102 of 255) and leaves 0.6; alpha 51 / 255 = 0.2 splits that
  // into 0.48 and 0.12, and the three add up to 1. With a white texel nothing is left to divide,
  // whatever the alpha.
  struct Case {
    std::uint8_t r, g, b, a;
    float w0, w1, w2;
  } cases[] = {
      {0, 0, 0, 0, 1, 0, 0},
      {0, 0, 0, 255, 0, 1, 0},
      {255, 255, 255, 0, 0, 0, 1},
      {255, 255, 255, 128, 0, 0, 1},
      {51, 102, 153, 51, 0.8f * 0.6f, 0.2f * 0.6f, 0.4f},
  };
  for (const Case& c : cases) {
    texel[0] = c.r;
    texel[1] = c.g;
    texel[2] = c.b;
    // In a map of three bytes per texel, index 3 would be the first byte of the next texel.
    if (map.GetBytesPerPixel() == 4) texel[3] = c.a;
    // Starting from -1 shows that each output is really written.
    float w[3] = {-1, -1, -1};
    int layers[3] = {-1, -1, -1};
    world.PickGroundLayers(x, y, &w[0], &w[1], &w[2], layers);
    EXPECT_NEAR(w[0], c.w0, 1e-5f) << int(c.r) << " a" << int(c.a);
    EXPECT_NEAR(w[1], c.w1, 1e-5f) << int(c.r) << " a" << int(c.a);
    EXPECT_NEAR(w[2], c.w2, 1e-5f) << int(c.r) << " a" << int(c.a);
    EXPECT_EQ(layers[0], 4);
    EXPECT_EQ(layers[1], 9);
    EXPECT_EQ(layers[2], 2);
  }
  // Outside the cluster grid: all of the first layer, layers untouched.
  float w[3] = {-1, -1, -1};
  // The call leaves these alone outside the grid, so a caller has to preset them to tell that no
  // layers were reported.
  int layers[3] = {-1, -1, -1};
  world.PickGroundLayers(5000, 5000, &w[0], &w[1], &w[2], layers);
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(layers[0], -1);
  terrain.Clear();
  terrain.DeInit();
}

// ---- collision mesh builders ----

TEST(CollisionMeshBuilders, ABoxMeshIsClosedAndFacesOutwards) {
  // The three half sizes differ, so mixed-up axes cannot go unnoticed.
  VisBoundingBox_cl box;
  box.m_vMin.SetVector3(-1, -2, -3);
  box.m_vMax.SetVector3(1, 2, 3);
  VCollisionMesh mesh;
  ASSERT_TRUE(BuildCollisionMeshFromBox(box, mesh));
  ASSERT_EQ(mesh.GetVertexCount(), 8);
  // Six faces of two triangles, three indices each: 36.
  ASSERT_EQ(mesh.GetIndexCount(), 36);
  // 5 is binary 101, which fits a numbering where bit 0 picks the larger x, bit 1 the larger y and
  // bit 2 the larger z.
  EXPECT_EQ(mesh.GetVertexPtr()[5].x, 1.0f);
  EXPECT_EQ(mesh.GetVertexPtr()[5].y, -2.0f);
  EXPECT_EQ(mesh.GetVertexPtr()[5].z, 3.0f);
  // Every face's normal points away from the centre.
  for (int t = 0; t < 12; ++t) {
    VVertex3f a, b, c;
    ASSERT_TRUE(mesh.GetTriangle(t, a, b, c));
    const VisVector_cl e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
    // The cross product of two edges, whose sign depends on the winding. The box is centred on the
    // origin, so a triangle's own centre serves as its outward direction and the dot product must
    // be positive; one reversed triangle would make it negative.
    const VisVector_cl n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const VisVector_cl centre((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
    EXPECT_GT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << "triangle " << t;
  }
}

// Builds a buffer with vertices in a zigzag band and, if indices are given, an index list. It is
// created with new, and the tests hand it straight to a smart pointer.
VisMeshBuffer_cl* StripBuffer(int primitive, std::vector<std::uint16_t> indices, int vertices = 5) {
  auto* buffer = new VisMeshBuffer_cl();
  buffer->AllocateVertices(VisMBSimpleVertex_t::VertexDescriptor, vertices);
  auto* v = static_cast<VisMBSimpleVertex_t*>(buffer->LockVertices());
  for (int i = 0; i < vertices; ++i) {
    // Integer division: vertices 0 to 4 get x 0, 0, 1, 1, 2 and y 0, 1, 0, 1, 0. z is the vertex's
    // own number, which makes each one recognisable.
    v[i].pos[0] = static_cast<float>(i / 2);
    v[i].pos[1] = static_cast<float>(i % 2);
    v[i].pos[2] = static_cast<float>(i);
  }
  buffer->UnLockVertices();
  // No indices means no index list at all, so the vertices are used in their stored order.
  if (!indices.empty()) {
    buffer->AllocateIndexList(static_cast<int>(indices.size()));
    std::uint16_t* idx = buffer->LockIndices();
    for (std::size_t i = 0; i < indices.size(); ++i) idx[i] = indices[i];
    buffer->UnLockIndices();
  }
  buffer->SetPrimitiveType(primitive);
  return buffer;
}

std::vector<int> Indices(VCollisionMesh& mesh) {
  return std::vector<int>(mesh.GetIndexPtr(), mesh.GetIndexPtr() + mesh.GetIndexCount());
}

TEST(CollisionMeshBuilders, MeshBuffersGiveTheirTrianglesWithStripsUnrolled) {
  struct Case {
    const char* name;
    int primitive;
    std::vector<std::uint16_t> indices;
    bool built;
    // A strip of n entries gives n - 2 triangles, with the last two corners of every second one
    // swapped to keep the winding: 0 1 2, then 1 3 2, then 2 3 4. A plain list of five vertices
    // gives one triangle, and the two left over are dropped.
    std::vector<int> triangles;
  } cases[] = {
      {"list", MB_PRIMTYPE_TRILIST, {}, true, {0, 1, 2}},
      {"indexed list", MB_PRIMTYPE_INDEXED_TRILIST, {4, 3, 2, 0, 1, 2}, true, {4, 3, 2, 0, 1, 2}},
      {"strip", MB_PRIMTYPE_TRISTRIP, {}, true, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
      {"indexed strip", MB_PRIMTYPE_TRISTRIP, {4, 3, 2, 1}, true, {4, 3, 2, 3, 1, 2}},
      {"lines", MB_PRIMTYPE_LINELIST, {}, false, {}},
      {"index past the vertices", MB_PRIMTYPE_INDEXED_TRILIST, {0, 1, 9}, false, {}},
  };
  for (const Case& c : cases) {
    VSmartPtr<VisMeshBuffer_cl> buffer(StripBuffer(c.primitive, c.indices));
    VCollisionMesh mesh;
    EXPECT_EQ(BuildCollisionMeshFromMeshBuffer(*buffer.Get(), mesh), c.built) << c.name;
    // For a refused buffer this list is empty: index 9 with only five vertices must not leave a
    // half-built mesh.
    EXPECT_EQ(Indices(mesh), c.triangles) << c.name;
    if (c.built) {
      ASSERT_EQ(mesh.GetVertexCount(), 5) << c.name;
      EXPECT_EQ(mesh.GetVertexPtr()[3].x, 1.0f);
      EXPECT_EQ(mesh.GetVertexPtr()[3].z, 3.0f);
    }
  }
  VSmartPtr<VisMeshBuffer_cl> buffer(StripBuffer(MB_PRIMTYPE_TRILIST, {}));
  VisBoundingBox_cl box;
  box.m_vMin.SetVector3(-10, 0, 0);
  box.m_vMax.SetVector3(-9, 0, 0);
  // With false the box grows to take in the vertices: x still starts at -10, and z now reaches
  // vertex 4.
  ExtendBoxByMeshBuffer(*buffer.Get(), box, false);
  EXPECT_EQ(box.m_vMin.x, -10.0f);
  EXPECT_EQ(box.m_vMax.z, 4.0f);
  // With true the old extent is thrown away first, so the box fits the vertices alone and x starts
  // at 0.
  ExtendBoxByMeshBuffer(*buffer.Get(), box, true);
  EXPECT_EQ(box.m_vMin.x, 0.0f);
  EXPECT_EQ(box.m_vMax.x, 2.0f);
  EXPECT_EQ(box.m_vMax.y, 1.0f);
}

}  // namespace

TEST(TerrainNudge, TheKeyStepsTheValueAndKeyTwoTurnsItRound) {
  struct Case {
    bool keyDown, reverseDown;
    float expected;
  } cases[] = {{false, false, 5.0f}, {false, true, 5.0f}, {true, false, 5.25f}, {true, true, 4.75f}};
  constexpr int kKey = 0x41;
  for (const Case& c : cases) {
    // Stands in for the real keyboard. It refers to the current case, so each round installs its
    // own.
    SetAsyncKeyStateSource([&](int vk) -> int16_t {
      const bool down = (vk == kKey && c.keyDown) || (vk == 2 && c.reverseDown);
      // The top bit means "held down", as in the Windows call GetAsyncKeyState.
      return down ? static_cast<int16_t>(0x8000) : 0;
    });
    float value = 5.0f;
    // A held key adds the step, 5 + 0.25, or takes it away while key 2 is held as well, 5 - 0.25.
    // Key 2 alone does nothing.
    cCustomTerrain::NudgeByKey(&value, kKey, 0.25f);
    EXPECT_FLOAT_EQ(value, c.expected) << c.keyDown << c.reverseDown;
  }
  // No value to change: nothing happens.
  cCustomTerrain::NudgeByKey(nullptr, kKey, 1.0f);
  // The source is global, so the test's one is removed before the test ends.
  SetAsyncKeyStateSource({});
}
