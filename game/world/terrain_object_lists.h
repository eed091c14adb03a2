#pragma once
// The terrain's placed objects: the slot array that owns every record, the
// per-tile lists of the records whose bounding square touches a tile, and
// the terrain file's side of them (model list, DECO and DECS entries).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/entities/terrain_object_instance.h"
#include "game/entities/world_queries.h"
#include "game/world/terrain_object_store.h"

class cCustomTerrain;

// A terrain's own ground as the world queries answer it (ground traces and
// normals), so the records the terrain places itself (scattering, the
// height brush, a generator) stand on that terrain, whether or not the
// game runs it.
class cTerrainGround final : public cEmptyWorldQueries {
 public:
  explicit cTerrainGround(cCustomTerrain& terrain) : m_Terrain(terrain) {}
  bool HasWorld() const override { return true; }
  bool TerrainNormal(float x, float y, VisVector_cl& normal) const override;
  // The ground alone, whatever the flags ask.
  bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                 cTerrainObjectInstance** object) override;

 private:
  cCustomTerrain& m_Terrain;
};

// The records listed in one tile; each at most once. A record counts the
// lists it is in (its tile count).
class cTerrainTileObjectList {
 public:
  // Counters of a tile are 16-bit: a tile lists at most this many records.
  static constexpr int kMaxEntries = 65535;

  int GetCount() const { return static_cast<int>(m_Entries.size()); }
  int GetCapacity() const { return m_iCapacity; }
  cTerrainObjectInstance* Get(int i) const { return m_Entries[static_cast<std::size_t>(i)]; }

  void Clear();
  int IndexOf(const cTerrainObjectInstance* record) const;
  void Reserve(int n);
  // Appends the record (raising its tile count) unless it is listed; false
  // when it was listed already or the list is full.
  bool Add(cTerrainObjectInstance* record);
  // Appends a record known not to be listed yet (raising its tile count),
  // unless the list is full: for a rebuild, without Add's search.
  void Append(cTerrainObjectInstance* record);
  // Drops the record (released first when asked, lowering its tile count);
  // the last entry takes its place. False when it is not listed.
  bool Remove(cTerrainObjectInstance* record, bool release);
  // The list becomes exactly these records; tile counts are not touched.
  void SetAll(int n, cTerrainObjectInstance* const* records);
  void RealizeAll();
  void ReleaseAll();
  void PlaceAllOnGround(cWorldQueries& ground, bool align);
  // No null entry and no entry twice.
  bool IsValid() const;

 private:
  std::vector<cTerrainObjectInstance*> m_Entries;
  int m_iCapacity = 0;
};

class cTerrainObjects : public cTerrainObjectStore, public cTileGridInterface {
 public:
  explicit cTerrainObjects(cCustomTerrain& terrain);
  ~cTerrainObjects() override;
  cTerrainObjects(const cTerrainObjects&) = delete;
  cTerrainObjects& operator=(const cTerrainObjects&) = delete;

  // Whether a tile's objects are realised, as the terrain says
  // (cCustomTerrain::TileObjectsShown).
  bool IsTileShown(int tx, int ty) const;

  // Slots.
  int GetCount() const { return static_cast<int>(m_Slots.size()); }
  cTerrainObjectInstance* GetInstance(int slot) const;
  // The first empty slot gets a new record, or the first whose record is
  // not in use hands it back; else a new slot at the end. *index receives
  // the slot.
  cTerrainObjectInstance* AllocateInstanceSlot(int* index);
  // A new record in that slot (the array grows to reach it); an old record
  // there is taken out of every list and freed.
  cTerrainObjectInstance* CreateInstanceAt(int slot);
  // Deletes every record not in use; returns how many.
  int CompactInstances();
  // Every record with an entity class is realised once more so its entity
  // can deinitialise and free its state, then released; every record is
  // deleted. Returns the former count.
  int ReleaseInstances();

  // Tile lists.
  cTerrainTileObjectList* GetTileList(int tx, int ty);
  // Every list anew from the records' bounding squares.
  void RebuildTileObjectLists();
  // Lists as large as the terrain's tile grid now is (emptied).
  void ResetTileLists();
  // The terrain's ground as a record's PlaceOnGround sees it.
  cWorldQueries& GetGround() { return m_Ground; }

  // cTileGridInterface
  void WorldToTile(float x, float y, int& column, int& row) const override;
  int GetColumnCount() const override;
  int GetRowCount() const override;
  void AddToTile(int column, int row, cTerrainObjectInstance* record) override;
  void DropFromTile(int column, int row, cTerrainObjectInstance* record) override;

  // cTerrainObjectStore
  bool SerializeModels(cTerrainChunkFile& file) override;
  void ReleaseObjects() override;
  void ResizeSlots(int count) override;
  bool ReadSlot(cTerrainChunkFile& file, int slot) override;
  bool ReadUnslotted(cTerrainChunkFile& file) override;
  void LoadedObjects() override;
  int GetSlotCount() const override { return GetCount(); }
  bool IsSlotInUse(int slot) const override;
  bool WriteSlot(cTerrainChunkFile& file, int slot) override;

  static bool IsInUse(const cTerrainObjectInstance* record);

 private:
  // The tile range of the record's bounding square: first and last column,
  // first and last row; false without a model.
  bool GetTileRange(const cTerrainObjectInstance& record, int range[4]) const;
  bool ReadEntry(cTerrainChunkFile& file, cTerrainObjectInstance& record);
  void DropFromAllLists(cTerrainObjectInstance* record);

  cCustomTerrain& m_Terrain;
  cTerrainGround m_Ground{m_Terrain};
  std::vector<std::unique_ptr<cTerrainObjectInstance>> m_Slots;
  int m_iListColumns = 0, m_iListRows = 0;
  std::vector<cTerrainTileObjectList> m_Lists;
};
