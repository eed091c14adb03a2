#pragma once
// cTerrainChunkFile: reads and writes one terrain's file. Chunks, in the
// order written: VERS, CONF, HVAL, SMOD, TILE, CLST, DECO (DECS is read
// only). CONF must come before the others and VERS before SMOD.
#include <cstdint>

#include "platform/engine/chunk_file.h"

class cActiveInstanceSet;
class cCustomTerrain;

// Tells the application how a long load goes (status 256, 50%): always when
// forced, else at most once a second; whether it told.
bool ReportLoadingProgress(bool force);

class cTerrainChunkFile : public VChunkFile {
 public:
  static constexpr uint32_t kVERS = MakeID('V', 'E', 'R', 'S');
  static constexpr uint32_t kCONF = MakeID('C', 'O', 'N', 'F');
  static constexpr uint32_t kHVAL = MakeID('H', 'V', 'A', 'L');
  static constexpr uint32_t kSMOD = MakeID('S', 'M', 'O', 'D');
  static constexpr uint32_t kTILE = MakeID('T', 'I', 'L', 'E');
  static constexpr uint32_t kCLST = MakeID('C', 'L', 'S', 'T');
  static constexpr uint32_t kDECO = MakeID('D', 'E', 'C', 'O');
  static constexpr uint32_t kDECS = MakeID('D', 'E', 'C', 'S');
  // The most placed-object slots a file may name.
  static constexpr int32_t kMaxSlots = 1 << 20;

  explicit cTerrainChunkFile(cCustomTerrain& terrain) : m_Terrain(terrain) {}
  // A reader of a set's own file: only its DECS chunk is read, and the
  // records it makes join the set.
  cTerrainChunkFile(cCustomTerrain& terrain, cActiveInstanceSet* set) : m_Terrain(terrain), m_pSet(set) {}
  cActiveInstanceSet* GetBoundSet() const { return m_pSet; }

  // The version of the VERS chunk; 0 until one is read.
  int32_t GetVersion() const { return m_iVersion; }
  // Whether a configuration chunk built the terrain.
  bool IsHeightfieldInitialized() const { return m_bHeightfieldInitialized; }
  // The bytes at the end of the file that are no chunk (a header whose id
  // is not four printable characters, such as a run of zeros) and were not
  // read; 0 when every byte was a chunk.
  size_t GetIgnoredBytes() const { return m_nIgnoredBytes; }
  // Writes every chunk of the terrain.
  void WriteTerrain();

 protected:
  void OnChunk(uint32_t id) override;
  void OnError(const char* text, uint32_t chunkID, int64_t position) override;

 private:
  bool ReadHeights();
  bool ReadTiles();
  bool ReadClusters();
  bool ReadPlacedObjects(bool slotted);
  // An int32 that must be there; false (without a message) when the chunk ends.
  bool ReadInt(int32_t& value);
  void Fail(const char* text) { SetError(text); }

  cCustomTerrain& m_Terrain;
  cActiveInstanceSet* m_pSet = nullptr;
  bool m_bHeightfieldInitialized = false;
  // The heightfield holds what CONF made of it (each value 0.5), so a
  // failed HVAL can put that back after reading into the field itself.
  bool m_bHeightsAsMade = false;
  int32_t m_iVersion = 0;
  size_t m_nIgnoredBytes = 0;
};
