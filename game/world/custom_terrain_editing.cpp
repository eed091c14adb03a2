// The terrain's editing operations, which a terrain editor calls and the
// game itself never does: the height brush, the scattered decoration and
// the key-driven tuning aid.
#include <algorithm>

#include "game/entities/decoration_model.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_brush.h"
#include "game/world/terrain_object_lists.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"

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
  if (m_iTileCountX < 1 || m_iTileCountY < 1 || m_iQuadsPerTileX < 1 || m_iQuadsPerTileY < 1) return;
  auto tileOf = [](int sample, int perTile, int count) { return std::clamp(sample / perTile, 0, count - 1); };
  // Samples left of or above the grid still clamp to its first tile row
  // or column, as the integer division rounds towards zero.
  const int tx0 = tileOf(x0, m_iQuadsPerTileX, m_iTileCountX);
  const int tx1 = tileOf(x0 + size - 1, m_iQuadsPerTileX, m_iTileCountX);
  const int ty0 = tileOf(y0, m_iQuadsPerTileY, m_iTileCountY);
  const int ty1 = tileOf(y0 + size - 1, m_iQuadsPerTileY, m_iTileCountY);
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) {
      GetTile(tx, ty)->Refresh(*this, tx, ty);
      if (flags & 2) {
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

// A random spot within +-area of the origin whose ground lies well above
// the water; false when none was found.
bool FindDrySpot(const cCustomTerrain& terrain, float area, float& x, float& y) {
  for (int attempt = 0; attempt < kMaxSpotTries; ++attempt) {
    x = SignedUnit() * area;
    y = SignedUnit() * area;
    if (terrain.GetHeightAt(VisVector_cl(x, y, 0.0f), false) > terrain.GetWaterHeight() + 100.0f) return true;
  }
  return false;
}

// The models of the kinds above, in their order.
enum eScatterModel { kTreeAnimModel, kGrasModel, kFernModel, kBushModel, kHutModel, kFirModel, kScatterModels };

// Mostly trees and ground cover, now and then a hut; with how far the
// plant's scale may stray from 1.
cDecorationModel* PickScatterModel(cDecorationModel* const (&models)[kScatterModels], float& spread) {
  const int k = crt_rand() % 13;
  cDecorationModel* model = models[kTreeAnimModel];
  spread = 0.3f;
  if (k >= 1 && k <= 2) {
    model = models[kFirModel];
  } else if (k >= 3 && k <= 7) {
    model = models[kGrasModel];
    spread = 0.2f;
  } else if (k >= 8 && k <= 10) {
    model = models[kFernModel];
    spread = 0.4f;
  } else if (k >= 11) {
    model = models[kBushModel];
    spread = 0.4f;
  }
  if (crt_rand() % 200 == 0) {
    model = models[kHutModel];
    spread = 0.0f;
  }
  return model;
}
}  // namespace

void cCustomTerrain::ScatterDecoration(int count, float area) {
  if (count <= 0) return;
  cTerrainObjects& objects = GetObjects();
  objects.ResizeSlots(count);
  cDecorationModel* models[kScatterModels] = {};
  const cScatterKind* kinds[kScatterModels] = {&kTreeAnim, &kGras, &kFern, &kBush, &kHut, &kFir};
  for (int k = 0; k < kScatterModels; ++k) models[k] = g_TerrainModels.GetModel(0, kinds[k]->m_Name, kinds[k]->m_Flags);

  int placed = 0;
  for (int i = 0; i < count; ++i) {
    float x = 0.0f, y = 0.0f;
    if (!FindDrySpot(*this, area, x, y)) break;
    cTerrainObjectInstance* record = objects.CreateInstanceAt(i);
    if (!record) break;
    float spread = 0.0f;
    cDecorationModel* model = PickScatterModel(models, spread);
    if (model) model->EnsureLoaded();
    record->SetModel(model);
    record->SetScale(1.0f + SignedUnit() * spread);
    const float bottom = model && model->GetEngineModel() ? model->GetBoundingBox().m_vMin.z : 0.0f;
    record->SetPosition(x, y, GetHeightAt(VisVector_cl(x, y, 0.0f), false) - bottom);
    record->SetOrientation(static_cast<float>(crt_rand()) / 32767.0f * 360.0f, 0.0f, 0.0f);
    record->PlaceOnGround(objects.GetGround(), true);
    placed = i + 1;
  }
  // Slots no spot could be found for stay out of the array.
  if (placed < count) objects.ResizeSlots(placed);
  objects.RebuildTileObjectLists();
}

void cCustomTerrain::NudgeByKey(float* value, int key, float step) {
  if (!value || !Vision::Key.IsPressed(key)) return;
  // Key 2 turns the nudge round.
  constexpr int kReverseKey = 2;
  *value += Vision::Key.IsPressed(kReverseKey) ? -step : step;
}
