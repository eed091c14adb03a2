#pragma once
// The placed objects and their model list as the terrain file carries them
// (the SMOD, DECO and DECS chunks). The terrain frames those chunks (counts,
// slot numbers, their bounds) and hands each model list and entry to the
// store that owns the records; without a store the chunks are skipped on
// load and written empty.
class cTerrainChunkFile;

class cTerrainObjectStore {
 public:
  virtual ~cTerrainObjectStore() = default;

  // The whole model list, read or written by the file's direction; the
  // file's version tells whether entries carry their vector.
  virtual bool SerializeModels(cTerrainChunkFile& file) = 0;
  // Drops every placed object before a new terrain is loaded.
  virtual void ReleaseObjects() = 0;

  // DECO, loading: the slot array takes `count` slots; then each stored
  // entry is read into its slot (a slot read twice replaces its record, the
  // old one is freed); LoadedObjects once after the last entry.
  virtual void ResizeSlots(int count) = 0;
  virtual bool ReadSlot(cTerrainChunkFile& file, int slot) = 0;
  // DECS, loading: one entry into the first free slot.
  virtual bool ReadUnslotted(cTerrainChunkFile& file) = 0;
  virtual void LoadedObjects() = 0;

  // DECO, saving: slots 0 .. count - 1; those in use are written.
  virtual int GetSlotCount() const = 0;
  virtual bool IsSlotInUse(int slot) const = 0;
  virtual bool WriteSlot(cTerrainChunkFile& file, int slot) = 0;
};
