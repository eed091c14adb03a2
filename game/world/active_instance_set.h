#pragma once
// A set of a terrain's placed objects kept realised and highlighted while
// they are in it (the objects picked in the terrain), storable as a chunk
// file of one DECS chunk.
#include <cstddef>
#include <cstdint>
#include <vector>

class cCustomTerrain;
class cTerrainObjectInstance;
class VArchive;

class cActiveInstanceSet {
 public:
  static constexpr uint32_t kChunkId = 0x44454353;  // "DECS"

  explicit cActiveInstanceSet(cCustomTerrain& terrain) : m_Terrain(terrain) {}
  ~cActiveInstanceSet() { Clear(); }
  cActiveInstanceSet(const cActiveInstanceSet&) = delete;
  cActiveInstanceSet& operator=(const cActiveInstanceSet&) = delete;

  // Exclusive empties the set first. A record not in the set is realised
  // and added; one already in it is taken out when toggle is set.
  void Add(cTerrainObjectInstance* record, bool toggle, bool exclusive);
  // Takes the element out; the last element moves into its place.
  void RemoveAt(int index);
  void Clear();
  int GetCount() const { return static_cast<int>(m_Records.size()); }
  cTerrainObjectInstance* Get(int index) const { return m_Records[static_cast<size_t>(index)]; }
  int IndexOf(const cTerrainObjectInstance* record) const;

  // Saving writes the set as one DECS chunk (an int32 count and the
  // entries, in the set's order). Loading reads the archive's chunks with
  // the terrain's reader bound to this set: each DECS entry becomes a new
  // record of the terrain, entered in its tiles and added to the set.
  // False when the chunk file cannot be made, opened or read.
  bool Serialize(VArchive& archive);

 private:
  void Highlight(cTerrainObjectInstance* record, bool on);
  cCustomTerrain& m_Terrain;
  std::vector<cTerrainObjectInstance*> m_Records;
};
