/*
 * Edits a terrain that is already set up and reads back its ground colouring. PaintHeight turns a
 * world position into a heightfield sample and rebuilds the shared m_Brush; ApplyBrush then
 * changes the heights, refreshes the tiles under the brush and can put their objects back on the
 * ground. ScatterDecoration fills the object slots from the front with random models on dry ground
 * and enters them in the tile lists at the end. PickGroundLayers changes no terrain data, but it
 * may make a cluster resident to read its colour map.
 */
#include "game/world/terrain_brush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/entities/decoration_model.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_cluster.h"
#include "game/world/terrain_object_lists.h"
#include "game/world/world_manager.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"

// Weights follow half a cosine wave, from h at the centre down to 0 at distance r. With r = 4 and
// h = 1 the brush is 8 x 8, the centre is entry (4, 4) with weight 1, two samples away it is 0.5,
// and row 0 and column 0 are zero. A radius below 1 leaves an empty brush, which ApplyBrush
// ignores.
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
      if (d < std::numbers::pi)
        m_Weights[static_cast<std::size_t>(j * m_iSize + i)] = static_cast<float>(h * 0.5 * std::cos(d) + h * 0.5);
    }
}

// Scales the weights so that the largest becomes peak. An empty brush, or one whose largest weight
// is under 0.0001, stays as it is, which also avoids dividing by zero.
void cTerrainBrush::Normalize(float peak) {
  float largest = -1e8f;
  for (float w : m_Weights) largest = std::max(largest, w);
  if (largest < 0.0001f) return;
  const float s = peak / largest;
  for (float& w : m_Weights) w *= s;
}

// Mode 0 raises and mode 1 lowers; another mode adds nothing, yet the clamping and the tile
// refresh still run. Flag 1 keeps samples within 0..1, flag 2 puts the objects of the touched
// tiles back on the ground. Parts of the brush off the grid are skipped.
void cCustomTerrain::ApplyBrush(const cTerrainBrush& brush, int cx, int cy, float scale, int mode, int flags) {
  const int size = brush.GetSize();
  if (size < 1 || m_iHeightfieldWidth < 1 || m_iHeightfieldHeight < 1) return;
  const int x0 = cx + brush.GetOffsetX();
  const int y0 = cy + brush.GetOffsetY();
  // The second array keeps the heights as they were.
  SeparateCopy();
  for (int j = 0; j < size; ++j) {
    const int row = y0 + j;
    if (row < 0 || row >= m_iHeightfieldHeight) continue;
    for (int i = 0; i < size; ++i) {
      const int column = x0 + i;
      if (column < 0 || column >= m_iHeightfieldWidth) continue;
      float& sample = m_fHeightData[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_iHeightfieldWidth) +
                                    static_cast<std::size_t>(column)];
      const float delta = scale * brush.GetWeight(i, j);
      if (mode == 0)
        sample += delta;
      else if (mode == 1)
        sample -= delta;
      if (flags & 1) sample = std::clamp(sample, 0.0f, 1.0f);
    }
  }
  // Guards the divisions below and keeps count - 1 from falling under the clamp's lower bound.
  if (m_iTileCountX < 1 || m_iTileCountY < 1 || m_iQuadsPerTileX < 1 || m_iQuadsPerTileY < 1) return;
  auto tileOf = [](int sample, int perTile, int count) { return std::clamp(sample / perTile, 0, count - 1); };
  // Samples left of or above the grid still clamp to its first tile row
  // or column, as the integer division rounds towards zero.
  const int tx0 = tileOf(x0, m_iQuadsPerTileX, m_iTileCountX);
  // With 8 quads per tile, sample 8 ends tile 0 and starts tile 1. Build gives the brush's first
  // column no weight, so when sample 8 is the first one raised, x0 is 7 and tile 0 is refreshed
  // too. The clamp puts the grid's closing sample in the last tile.
  const int tx1 = tileOf(x0 + size - 1, m_iQuadsPerTileX, m_iTileCountX);
  const int ty0 = tileOf(y0, m_iQuadsPerTileY, m_iTileCountY);
  const int ty1 = tileOf(y0 + size - 1, m_iQuadsPerTileY, m_iTileCountY);
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) {
      GetTile(tx, ty)->Refresh(*this, tx, ty);
      if (flags & 2) {
        // An object listed in several tiles is placed once for each. Its last placement comes
        // after all the refreshed tiles that list it are done.
        if (cTerrainTileObjectList* list = GetObjects().GetTileList(tx, ty))
          list->PlaceAllOnGround(GetObjects().GetGround(), true);
      }
    }
}

namespace {
// Uniform in -1..1 from the standard generator.
float SignedUnit() { return static_cast<float>(crt_rand()) * (2.0f / 32767.0f) - 1.0f; }

struct cScatterKind {
  const char* m_Name;
  int m_Flags;
};
constexpr cScatterKind kTreeAnim{"models\\treeanim", 1};
constexpr cScatterKind kGras{"models\\gras", 0};
constexpr cScatterKind kFern{"models\\fern50", 1};
constexpr cScatterKind kBush{"models\\bushrodo", 1};
constexpr cScatterKind kHut{"models\\huette_300", 1};
constexpr cScatterKind kFir{"models\\fir", 1};

// Spots are drawn until one lies on dry ground; a terrain under water
// everywhere would never give one, so the search gives up after this many.
constexpr int kMaxSpotTries = 100000;
}  // namespace

// A count of 0 or less leaves the present objects alone; otherwise slots from 0 up get new
// records. The draws from the generator happen in a fixed order, so adding or moving one changes
// every later object for the same seed.
void cCustomTerrain::ScatterDecoration(int count, float area) {
  if (count <= 0) return;
  cTerrainObjects& objects = GetObjects();
  // The count is clamped to the slot limit here; past it CreateInstanceAt returns null and ends
  // the loop.
  objects.ResizeSlots(count);
  cDecorationModel* models[6] = {};
  const cScatterKind* kinds[6] = {&kTreeAnim, &kGras, &kFern, &kBush, &kHut, &kFir};
  for (int k = 0; k < 6; ++k) models[k] = g_TerrainModels.GetModel(0, kinds[k]->m_Name, kinds[k]->m_Flags);
  cDecorationModel* const treeAnim = models[0];
  cDecorationModel* const gras = models[1];
  cDecorationModel* const fern = models[2];
  cDecorationModel* const bush = models[3];
  cDecorationModel* const hut = models[4];
  cDecorationModel* const fir = models[5];

  int placed = 0;
  for (int i = 0; i < count; ++i) {
    float x = 0.0f, y = 0.0f;
    bool dry = false;
    for (int attempt = 0; attempt < kMaxSpotTries && !dry; ++attempt) {
      x = SignedUnit() * area;
      y = SignedUnit() * area;
      // Dry means more than 100 units above the water level, so the shore stays bare.
      dry = GetHeightAt(VisVector_cl(x, y, 0.0f), false) > m_fWaterLevel + 100.0f;
    }
    if (!dry) break;
    cTerrainObjectInstance* record = objects.CreateInstanceAt(i);
    if (!record) break;
    // Of 13 equal chances the animated tree has 1, fir 2, gras 5, fern 3 and bush 2.
    const int k = crt_rand() % 13;
    cDecorationModel* model = treeAnim;
    float spread = 0.3f;
    if (k >= 1 && k <= 2) {
      model = fir;
    } else if (k >= 3 && k <= 7) {
      model = gras;
      spread = 0.2f;
    } else if (k >= 8 && k <= 10) {
      model = fern;
      spread = 0.4f;
    } else if (k >= 11) {
      model = bush;
      spread = 0.4f;
    }
    // About one object in 200 becomes a hut instead, and its spread of 0 keeps the scale at
    // exactly 1.
    if (crt_rand() % 200 == 0) {
      model = hut;
      spread = 0.0f;
    }
    if (model) model->EnsureLoaded();
    record->SetModel(model);
    record->SetScale(1.0f + SignedUnit() * spread);
    const float bottom = model && model->GetEngineModel() ? model->GetBoundingBox().m_vMin.z : 0.0f;
    // Lifts the origin so the model's lowest point meets the ground: a box bottom of -20 over
    // ground at 100 gives z = 120.
    record->SetPosition(x, y, GetHeightAt(VisVector_cl(x, y, 0.0f), false) - bottom);
    record->SetOrientation(static_cast<float>(crt_rand()) / 32767.0f * 360.0f, 0.0f, 0.0f);
    record->PlaceOnGround(objects.GetGround(), true);
    placed = i + 1;
  }
  // Slots no spot could be found for stay out of the array.
  if (placed < count) objects.ResizeSlots(placed);
  // Lists every record by its final position and model. A record without a model has no tile range
  // and enters no list.
  objects.RebuildTileObjectLists();
}

// The sign of strength picks raising or lowering, its size the amount. A strength of -100 builds a
// brush with peak 2, and the scale of 0.01 makes that 0.02 off the centre sample.
void cWorldManager::PaintHeight(float x, float y, int radius, float strength) {
  m_Brush.Build(radius, std::fabs(strength) / 50.0f);
  const VisBoundingBox_cl& box = m_Terrain.GetWorldBox();
  const float width = box.m_vMax.x - box.m_vMin.x;
  const float depth = box.m_vMax.y - box.m_vMin.y;
  if (!(width > 0.0f) || !(depth > 0.0f)) return;
  // Samples sit at both ends of the box, hence one interval fewer than samples: 65 samples over
  // 6400 units give 0.01 per unit.
  const float perUnitX = static_cast<float>(m_Terrain.GetHeightfieldWidth() - 1) / width;
  const float perUnitY = static_cast<float>(m_Terrain.GetHeightfieldHeight() - 1) / depth;
  const float fx = (x - box.m_vMin.x) * perUnitX;
  const float fy = (y - box.m_vMin.y) * perUnitY;
  // A centre far outside the grid (or not a number) touches no sample.
  constexpr float kFar = 1.0e8f;
  if (!(std::fabs(fx) < kFar) || !(std::fabs(fy) < kFar)) return;
  // The check above also keeps both casts within an int. Flags 3 clamp the heights and place the
  // objects again.
  m_Terrain.ApplyBrush(m_Brush, static_cast<int>(fx), static_cast<int>(fy), 0.01f, strength < 0.0f ? 1 : 0, 3);
}

// The three weights add up to 1. Alpha blends between the first two layers and the mean of red,
// green and blue covers both with the third: alpha 255 with a grey of 51 gives 0, 0.8 and 0.2.
void cWorldManager::PickGroundLayers(float x, float y, float* w0, float* w1, float* w2, int* layers) {
  const cTerrainConfig& config = m_Terrain.GetActiveConfig();
  const float clusterWidth = config.m_fClusterWidth;
  const float clusterDepth = config.m_fClusterDepth;
  const VisBoundingBox_cl& box = m_Terrain.GetWorldBox();
  const float px = x + std::fabs(box.m_vMin.x);
  const float py = y + std::fabs(box.m_vMin.y);
  cTerrainCluster* cluster = nullptr;
  float ox = 0.0f, oy = 0.0f;
  if (clusterWidth > 0.0f && clusterDepth > 0.0f && std::fabs(px) < 1.0e8f && std::fabs(py) < 1.0e8f) {
    const int ix = static_cast<int>(px / clusterWidth);
    const int iy = static_cast<int>(py / clusterDepth);
    cluster = m_Terrain.GetCluster(ix, iy);
    // The offset inside the cluster picks the texel. With clusters 320 wide, px = 700 is cluster 2
    // at offset 60, and a map 256 wide gives column 48.
    ox = px - static_cast<float>(ix) * clusterWidth;
    oy = py - static_cast<float>(iy) * clusterDepth;
  }
  // Outside the cluster grid there is no colour map to read: all of the
  // first layer.
  VColorRef texel(0, 0, 0, 0);
  if (cluster) {
    cluster->EnsureLoaded();
    const cBitmap& map = cluster->GetColorMap();
    texel = map.LookupTexel(static_cast<int>(static_cast<float>(map.GetWidth()) * ox / clusterWidth),
                            static_cast<int>(static_cast<float>(map.GetHeight()) * oy / clusterDepth));
    // Filled only when a cluster was found; otherwise the caller's values stay, so set them
    // beforehand.
    if (layers)
      for (int i = 0; i < cTerrainCluster::kLayers; ++i) layers[i] = cluster->m_iLayers[i];
  }
  const float a = static_cast<float>(texel.a) / 255.0f;
  const float b =
      (static_cast<float>(texel.r) + static_cast<float>(texel.g) + static_cast<float>(texel.b)) / 3.0f / 255.0f;
  if (w0) *w0 = (1.0f - a) * (1.0f - b);
  if (w1) *w1 = a * (1.0f - b);
  if (w2) *w2 = b;
}

// Adds one step per call while the key is held, so the speed of change follows how often it is
// called.
void cCustomTerrain::NudgeByKey(float* value, int key, float step) {
  if (!value || !Vision::Key.IsPressed(key)) return;
  // Key 2 turns the nudge round.
  constexpr int kReverseKey = 2;
  *value += Vision::Key.IsPressed(kReverseKey) ? -step : step;
}

void cCustomTerrain::CollisionBoxHook(VisBaseEntity_cl*, int, const VisBoundingBox_cl&) {}
