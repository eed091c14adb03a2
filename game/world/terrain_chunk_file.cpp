#include "game/world/terrain_chunk_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "game/world/custom_terrain.h"
#include "game/world/terrain_object_store.h"
#include "platform/base/byte_io.h"
#include "platform/engine/application.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"
#include "platform/win32/time.h"

bool ReportLoadingProgress(bool force) {
  static bool started = false;
  static DWORD due = 0;
  // Called for every tile and object: the clock is looked at only every
  // 32nd time, a small part of the second between reports.
  static unsigned calls = 0;
  if (!force && started && (++calls & 31u) != 0) return false;
  const DWORD now = GetTickCount();
  if (!started) {
    started = true;
    due = now;
  }
  // Compared as a signed distance so the tick's wrap at 2^32 does no harm.
  if (!force && static_cast<std::int32_t>(now - due) < 0) return false;
  if (IVisApp_cl* app = Vision::GetApplication()) app->OnEngineEvent(256, 50.0f, nullptr);
  due = now + 1000;
  return true;
}

bool cTerrainChunkFile::ReadInt(int32_t& value) {
  if (GetRemainingChunkBytes() < 4) return false;
  return Read(&value, 4, "i") == 4;
}

void cTerrainChunkFile::OnError(const char* text, uint32_t chunkID, int64_t position) {
  Vision::Error.Warning("Chunk File Error (ID:0x%08X, pos%i) : %s", static_cast<unsigned>(chunkID),
                        static_cast<int>(position), text);
}

namespace {
// Every chunk a writer makes has an id of four printable characters.
bool IsChunkId(uint32_t id) {
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = (id >> shift) & 0xFFu;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}
}  // namespace

void cTerrainChunkFile::OnChunk(uint32_t id) {
  // Anything else ends the chunks: what follows (zeros a copy or a disk
  // left, say) is not walked eight bytes at a time as empty chunks.
  if (!IsChunkId(id)) {
    m_nIgnoredBytes = StopParsing();
    return;
  }
  ReportLoadingProgress(true);
  // A set's file may name its entries and nothing else: a terrain chunk in
  // it would set the loaded terrain up anew under the set's records.
  if (m_pSet && id != kDECS) return;
  switch (id) {
    case kVERS:
      if (!ReadInt(m_iVersion)) Fail("Failed to read the version.");
      return;
    case kCONF: {
      cTerrainConfig config;
      if (!config.Serialize(*this)) {
        Fail("failed to load terrain config");
        return;
      }
      if (!m_Terrain.Setup(&config, true)) {
        Fail("Failed to initialize terrain");
        return;
      }
      m_bHeightfieldInitialized = true;
      m_bHeightsAsMade = config.m_sHeightmapFile.empty();
      return;
    }
    case kHVAL:
    case kSMOD:
    case kDECO:
    case kTILE:
    case kCLST:
      if (!m_bHeightfieldInitialized) {
        Fail("Invalid Chunk. Heightfield has not been initialized.");
        return;
      }
      break;
    case kDECS: break;
    default: return;  // unknown chunks are skipped
  }
  switch (id) {
    case kHVAL: ReadHeights(); return;
    case kSMOD: {
      cTerrainObjectStore* store = m_Terrain.GetObjectStore();
      if (store && !store->SerializeModels(*this)) Fail("Failed to load static list of models.");
      return;
    }
    case kTILE: ReadTiles(); return;
    case kCLST: ReadClusters(); return;
    case kDECO: ReadPlacedObjects(true); return;
    case kDECS: ReadPlacedObjects(false); return;
    default: return;
  }
}

bool cTerrainChunkFile::ReadHeights() {
  int32_t width = 0, height = 0;
  if (!ReadInt(width) || !ReadInt(height) || width != m_Terrain.GetHeightfieldWidth() ||
      height != m_Terrain.GetHeightfieldHeight()) {
    Fail("Mismatching number of heightfield values.");
    return false;
  }
  // Every value must be there: a short chunk would leave part of the field
  // at its defaults without anyone knowing.
  const int64_t bytes = static_cast<int64_t>(width) * height * 4;
  if (GetRemainingChunkBytes() < bytes) {
    Fail("Mismatching number of heightfield values.");
    return false;
  }
  // Read from the file straight into the field when what it holds can be
  // put back (a field made by CONF); else into a buffer first. Checked and
  // folded into the tiles' ranges in one pass.
  std::vector<float> buffer;
  const bool intoField = m_bHeightsAsMade;
  if (!intoField) buffer.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  float* values = intoField ? m_Terrain.HeightStorage() : buffer.data();
  bool ok = Read(values, static_cast<int>(bytes)) == static_cast<int>(bytes);
  if constexpr (std::endian::native == std::endian::big) {
    if (ok)
      for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i)
        values[i] = std::bit_cast<float>(byte_io::LoadU32(reinterpret_cast<const std::uint8_t*>(values + i)));
  }
  if (ok && !m_Terrain.TakeHeights(values)) {
    Fail("Invalid heightfield values.");
    ok = false;
  }
  if (!ok && intoField) m_Terrain.CreateHeightfield(width, height, true);
  if (ok) m_bHeightsAsMade = false;
  return ok;
}

bool cTerrainChunkFile::ReadTiles() {
  // Two bytes a tile, row after row, taken where they lie.
  const std::uint8_t* stored = ReadBytes(0);
  if (!stored) return false;
  const auto avail = static_cast<std::size_t>(GetRemainingChunkBytes());
  std::size_t at = 0;
  // The tiles lie row after row, as the file has them.
  const int count = m_Terrain.GetTileCountX() * m_Terrain.GetTileCountY();
  cTerrainTile* tiles = count > 0 ? m_Terrain.GetTile(0, 0) : nullptr;
  for (int i = 0; i < count; ++i, at += 2) {
    ReportLoadingProgress(false);
    const char* error = avail - at < 2 ? "" : tiles[i].SetStored(stored[at], stored[at + 1]);
    if (error) {
      if (*error) SetError(error);
      Fail("Failed to load tile information.");
      return false;
    }
  }
  ReadBytes(static_cast<int>(at));
  // Taken already when the heights came first, as they are written.
  m_Terrain.UpdateTileRanges();
  return true;
}

bool cTerrainChunkFile::ReadClusters() {
  for (int cy = 0; cy < m_Terrain.GetClusterCountY(); ++cy)
    for (int cx = 0; cx < m_Terrain.GetClusterCountX(); ++cx) {
      ReportLoadingProgress(false);
      m_Terrain.RemoveCluster(cx, cy);
      uint8_t present = 0;
      if (GetRemainingChunkBytes() < 1 || Read(&present, 1) != 1) {
        Fail("Failed to load cluster.");
        return false;
      }
      if (!present) continue;
      cTerrainCluster* cluster = m_Terrain.GetCluster(cx, cy);
      if (!cluster || !cluster->SerializeChunk(*this)) {
        m_Terrain.RemoveCluster(cx, cy);
        Fail("Failed to load cluster.");
        return false;
      }
    }
  return true;
}

bool cTerrainChunkFile::ReadPlacedObjects(bool slotted) {
  cTerrainObjectStore* store = m_Terrain.GetObjectStore();
  if (!store) return true;  // nobody keeps placed objects: the chunk is skipped
  int32_t count = 0;
  // Every entry takes at least its four-byte slot number (or more), so the
  // count cannot exceed what the chunk holds.
  if (!ReadInt(count) || count < 0 || count > kMaxSlots || count > GetRemainingChunkBytes() / 4) {
    Fail("Failed to load decoration object.");
    return false;
  }
  if (slotted) store->ResizeSlots(count);
  for (int32_t i = 0; i < count; ++i) {
    ReportLoadingProgress(false);
    if (slotted) {
      int32_t slot = 0;
      if (!ReadInt(slot) || slot >= kMaxSlots) {
        Fail("Failed to load decoration object.");
        return false;
      }
      if (slot < 0) continue;
      if (!store->ReadSlot(*this, slot)) {
        Fail("Failed to load decoration object.");
        return false;
      }
    } else if (!store->ReadUnslotted(*this)) {
      Fail("Failed to load decoration object.");
      return false;
    }
  }
  // The legacy list entered each record in its tiles as it went.
  if (slotted) store->LoadedObjects();
  return true;
}

void cTerrainChunkFile::WriteTerrain() {
  auto writeInt = [this](int32_t v) { Write(&v, 4, "i"); };

  StartChunk(kVERS);
  writeInt(1);
  EndChunk();

  StartChunk(kCONF);
  cTerrainConfig config;
  config.CopyFrom(m_Terrain.GetActiveConfig());
  config.m_sHeightmapFile.clear();  // the heights travel in HVAL
  config.Serialize(*this);
  EndChunk();

  StartChunk(kHVAL);
  const int width = m_Terrain.GetHeightfieldWidth();
  const int height = m_Terrain.GetHeightfieldHeight();
  writeInt(width);
  writeInt(height);
  if (width > 0 && height > 0) Write(std::as_const(m_Terrain).GetHeightData(), width * height * 4, "f");
  EndChunk();

  cTerrainObjectStore* store = m_Terrain.GetObjectStore();
  StartChunk(kSMOD);
  if (store) {
    if (!store->SerializeModels(*this)) SetError("Failed to save the list of models.");
  } else {
    writeInt(0);
  }
  EndChunk();

  StartChunk(kTILE);
  for (int ty = 0; ty < m_Terrain.GetTileCountY(); ++ty)
    for (int tx = 0; tx < m_Terrain.GetTileCountX(); ++tx) m_Terrain.GetTile(tx, ty)->SerializeChunk(*this);
  EndChunk();

  StartChunk(kCLST);
  for (int cy = 0; cy < m_Terrain.GetClusterCountY(); ++cy)
    for (int cx = 0; cx < m_Terrain.GetClusterCountX(); ++cx) {
      cTerrainCluster* cluster = m_Terrain.FindCluster(cx, cy);
      const uint8_t present = cluster ? 1 : 0;
      Write(&present, 1);
      if (cluster) cluster->SerializeChunk(*this);
    }
  EndChunk();

  StartChunk(kDECO);
  const int slots = store ? store->GetSlotCount() : 0;
  writeInt(slots);
  for (int i = 0; i < slots; ++i) {
    if (store->IsSlotInUse(i)) {
      writeInt(i);
      if (!store->WriteSlot(*this, i)) SetError("Failed to save decoration object.");
    } else {
      writeInt(-1);
    }
  }
  EndChunk();
}
