#pragma once
// A set of placed objects kept realised and highlighted while they are in
// it (the objects picked in the terrain), storable as a DECS chunk.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/byte_io.h"

class cTerrainObjectInstance;

class cActiveInstanceSet {
 public:
  static constexpr uint32_t kChunkId = 0x44454353;  // "DECS"

  cActiveInstanceSet() = default;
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

  // The chunk payload: an int32 count and the entries, in the set's order.
  void Write(byte_io::ByteWriter& out) const;
  // Reads the entries into new records (owned by the caller's list) and
  // adds them to the set. At most kMaxEntries entries.
  static constexpr int32_t kMaxEntries = 1 << 20;
  bool Read(byte_io::ByteReader& in, std::vector<std::unique_ptr<cTerrainObjectInstance>>& records,
            std::string* error);

 private:
  void Highlight(cTerrainObjectInstance* record, bool on);
  std::vector<cTerrainObjectInstance*> m_Records;
};
