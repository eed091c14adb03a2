// The terrain's traces: a segment against the ground's tile meshes, and
// against the placed objects listed in the tiles it crosses, with the tile
// meshes those traces build.
#include <cmath>
#include <cstdint>

#include "game/entities/terrain_object_instance.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_collision.h"
#include "game/world/terrain_collision_testing.h"
#include "game/world/terrain_object_lists.h"

namespace {
int g_iObjectTests = 0;
}  // namespace

int terrain_collision_testing::ObjectTestsInLastTrace() { return g_iObjectTests; }

namespace {
// One walk over the tile grid from the start's tile to the end's. Each step
// goes to the neighbour across the tile edge the segment reaches first
// (both at once through a corner), compared by where along the segment the
// edges lie, so tiles that are not square are walked as exactly as square
// ones. An axis on which the end tile is already reached takes no further
// step, so the walk always arrives at the end tile.
template <class VisitTile>
bool WalkTiles(const cCustomTerrain& terrain, const VisVector_cl& start, const VisVector_cl& end, VisitTile visit) {
  const VisVector_cl d = end - start;
  int tx, ty, ex, ey;
  terrain.WorldToTile(start, &tx, &ty);
  terrain.WorldToTile(end, &ex, &ey);
  const int stepX = start.x < end.x ? 1 : -1;
  const int stepY = start.y < end.y ? 1 : -1;
  const float sizeX = terrain.TileToWorldX(1, 0.0f) - terrain.TileToWorldX(0, 0.0f);
  const float sizeY = terrain.TileToWorldY(1, 0.0f) - terrain.TileToWorldY(0, 0.0f);
  const float farX = stepX > 0 ? sizeX : 0.0f;
  const float farY = stepY > 0 ? sizeY : 0.0f;
  const bool movesX = std::fabs(d.x) > 0.0001f;
  const bool movesY = std::fabs(d.y) > 0.0001f;
  for (int steps = 0; steps < 10000; ++steps) {
    if (tx < 0 || ty < 0 || tx >= terrain.GetTileCountX() || ty >= terrain.GetTileCountY()) return false;
    const bool last = tx == ex && ty == ey;
    if (visit(tx, ty, last)) return true;
    if (last) return false;
    int mx = 0, my = 0;
    if (!movesX) {
      my = stepY;
    } else if (!movesY) {
      mx = stepX;
    } else {
      // Where along the segment the next x edge and the next y edge lie.
      const float atX = (terrain.TileToWorldX(tx, 0.0f) + farX - start.x) / d.x;
      const float atY = (terrain.TileToWorldY(ty, 0.0f) + farY - start.y) / d.y;
      if (atX <= atY) mx = stepX;
      if (atY <= atX) my = stepY;
    }
    if (tx == ex) mx = 0;
    if (ty == ey) my = 0;
    if (mx == 0 && my == 0) {
      // Only one axis is left to walk.
      if (tx != ex)
        mx = stepX;
      else
        my = stepY;
    }
    tx += mx;
    ty += my;
  }
  return false;
}
}  // namespace

cTileCollisionMeshManager& cCustomTerrain::GetTileMeshes() {
  if (!m_spTileMeshes) m_spTileMeshes = std::make_shared<cTileCollisionMeshManager>();
  return *m_spTileMeshes;
}

VisResourceManager_cl& cCustomTerrain::GetTileCollisionMeshManager() { return GetTileMeshes(); }

int cCustomTerrain::PurgeCollisionMeshes() { return m_spTileMeshes ? m_spTileMeshes->PurgeUnusedResources() : 0; }

void cCustomTerrain::ReleaseCollisionMeshes() {
  if (m_spTileMeshes) m_spTileMeshes->PurgeAll();
}

bool cCustomTerrain::TraceLine(const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t* hit, int flags) {
  if (hit) hit->detected = false;
  const float len = (end - start).GetLength();
  if (!(len > 0.0001f)) return false;
  cTileCollisionMeshManager& meshes = GetTileMeshes();
  return WalkTiles(*this, start, end, [&](int tx, int ty, bool) {
    cTileCollisionMesh* mesh = meshes.GetCollisionMesh(*this, tx, ty);
    if (!mesh || !mesh->GetTraceIntersection(start, end, flags, hit)) return false;
    if (hit) {
      hit->detected = true;
      hit->distance *= len;
    }
    return true;
  });
}

cTerrainObjectInstance* cCustomTerrain::TraceLineWithObjects(const VisVector_cl& start, const VisVector_cl& end,
                                                             VisTraceLineInfo_t* hit, int flags) {
  if (hit) hit->detected = false;
  const float len = (end - start).GetLength();
  if (!(len > 0.0001f)) return nullptr;
  cTileCollisionMeshManager& meshes = GetTileMeshes();
  cTerrainObjects& objects = GetObjects();
  // An object listed in several tiles is tested once per trace.
  static std::uint64_t s_uTraces = 0;
  const std::uint64_t trace = ++s_uTraces;
  g_iObjectTests = 0;
  float best = 2.0f;
  bool groundHit = false;
  cTerrainObjectInstance* result = nullptr;
  WalkTiles(*this, start, end, [&](int tx, int ty, bool) {
    bool endHere = false;
    if (flags & TERRAIN_TRACE_GROUND) {
      VisTraceLineInfo_t record;
      cTileCollisionMesh* mesh = meshes.GetCollisionMesh(*this, tx, ty);
      if (mesh && mesh->GetTraceIntersection(start, end, flags, &record)) {
        endHere = true;
        if (record.distance < best) {
          best = record.distance;
          if (hit) *hit = record;
          groundHit = true;
          result = nullptr;
        }
      }
    }
    if (cTerrainTileObjectList* list = objects.GetTileList(tx, ty)) {
      for (int i = 0; i < list->GetCount(); ++i) {
        cTerrainObjectInstance* object = list->Get(i);
        if (!object->IsTraceable() || !object->MarkTraced(trace)) continue;
        VisTraceLineInfo_t record;
        ++g_iObjectTests;
        // An object behind a ground hit already found is hidden by it.
        if (!TraceInstance(start, end, flags, &record, *object) || record.distance >= best) continue;
        if (flags & TERRAIN_TRACE_NEAREST_OBJECT) {
          best = record.distance;
          if (hit) *hit = record;
          result = object;
        } else {
          // Without the nearest-object flag the first object hit ends it.
          best = record.distance;
          if (hit) *hit = record;
          result = object;
          return true;
        }
      }
    }
    return endHere;
  });
  if (!result) {
    if (groundHit && hit) {
      hit->detected = true;
      hit->distance = best * len;
    }
    return nullptr;
  }
  if (hit) {
    hit->detected = true;
    hit->touchPoint = start * (1.0f - best) + end * best;
    hit->distance = best * len;
  }
  return result;
}
