#include "game/world/terrain_object_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "game/entities/decoration_entity.h"
#include "game/entities/decoration_model.h"
#include "game/world/active_instance_set.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_chunk_file.h"
#include "platform/base/byte_io.h"
#include "platform/engine/collision_mesh.h"
#include "platform/engine/game.h"

namespace {
constexpr const char* kPlainDecoration = "Decoration_cl";
constexpr const char* kFallbackClass = "cBaseEntity";

// Records of these classes have no entity of their own to set up or tear
// down: an empty class name or the plain decoration.
bool HasEntityClass(const cTerrainObjectInstance& record) {
  const std::string& cls = record.GetClassName();
  return !cls.empty() && cls != kPlainDecoration;
}

// n bytes of the current chunk appended to out; false when the chunk holds
// fewer.
bool TakeBytes(VChunkFile& file, int32_t n, std::vector<std::uint8_t>& out) {
  if (n < 0 || file.GetRemainingChunkBytes() < n) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  return n == 0 || file.Read(out.data() + at, n) == n;
}
}  // namespace

// ---- cTerrainTileObjectList ----

bool cTerrainGround::TerrainNormal(float x, float y, VisVector_cl& normal) const {
  m_Terrain.GetNormalAt(VisVector_cl(x, y, 0.0f), &normal);
  return true;
}

bool cTerrainGround::TraceLine(const VisVector_cl& start, const VisVector_cl& end, int, VisTraceLineInfo_t* hit,
                               cTerrainObjectInstance** object) {
  if (object) *object = nullptr;
  VisTraceLineInfo_t info;
  if (!m_Terrain.TraceLine(start, end, &info, 0)) return false;
  if (hit) *hit = info;
  return true;
}

void cTerrainTileObjectList::Clear() {
  // The storage stays: the next load lists about as many records here.
  m_Entries.clear();
}

int cTerrainTileObjectList::IndexOf(const cTerrainObjectInstance* record) const {
  const auto it = std::find(m_Entries.begin(), m_Entries.end(), record);
  return it == m_Entries.end() ? -1 : static_cast<int>(it - m_Entries.begin());
}

void cTerrainTileObjectList::Reserve(int n) {
  if (n <= m_iCapacity) return;
  n = std::min(n, kMaxEntries);
  m_Entries.reserve(static_cast<std::size_t>(n));
  m_iCapacity = n;
}

bool cTerrainTileObjectList::Add(cTerrainObjectInstance* record) {
  if (!record || IndexOf(record) >= 0 || GetCount() >= kMaxEntries) return false;
  record->AddTile();
  Reserve(GetCount() + 1);
  m_Entries.push_back(record);
  return true;
}

bool cTerrainTileObjectList::Remove(cTerrainObjectInstance* record, bool release) {
  const int i = IndexOf(record);
  if (i < 0) return false;
  if (release) record->Release();
  record->DropTile();
  m_Entries[static_cast<std::size_t>(i)] = m_Entries.back();
  m_Entries.pop_back();
  return true;
}

void cTerrainTileObjectList::Append(cTerrainObjectInstance* record) {
  if (GetCount() >= kMaxEntries) return;
  record->AddTile();
  Reserve(GetCount() + 1);
  m_Entries.push_back(record);
}

void cTerrainTileObjectList::SetAll(int n, cTerrainObjectInstance* const* records) {
  Clear();
  if (n < 1 || !records) return;
  n = std::min(n, kMaxEntries);
  Reserve(n);
  m_Entries.assign(records, records + n);
}

void cTerrainTileObjectList::RealizeAll() {
  for (cTerrainObjectInstance* r : m_Entries) r->Realize(true);
}

void cTerrainTileObjectList::ReleaseAll() {
  for (cTerrainObjectInstance* r : m_Entries) r->Release();
}

void cTerrainTileObjectList::PlaceAllOnGround(cWorldQueries& ground, bool align) {
  for (cTerrainObjectInstance* r : m_Entries) r->PlaceOnGround(ground, align);
}

bool cTerrainTileObjectList::IsValid() const {
  for (std::size_t i = 0; i < m_Entries.size(); ++i) {
    if (!m_Entries[i]) return false;
    for (std::size_t j = i + 1; j < m_Entries.size(); ++j)
      if (m_Entries[i] == m_Entries[j]) return false;
  }
  return true;
}

// ---- cTerrainObjects: slots ----

cTerrainObjects::cTerrainObjects(cCustomTerrain& terrain) : m_Terrain(terrain) {}

cTerrainObjects::~cTerrainObjects() {
  // The lists point into the records: empty them before the records go.
  for (auto& list : m_Lists) list.Clear();
  m_Slots.clear();
}

bool cTerrainObjects::IsInUse(const cTerrainObjectInstance* record) {
  return record && (record->GetTileCount() > 0 || record->GetRealizeCount() > 0);
}

cTerrainObjectInstance* cTerrainObjects::GetInstance(int slot) const {
  if (slot < 0 || slot >= GetCount()) return nullptr;
  return m_Slots[static_cast<std::size_t>(slot)].get();
}

cTerrainObjectInstance* cTerrainObjects::AllocateInstanceSlot(int* index) {
  for (int i = 0; i < GetCount(); ++i) {
    auto& slot = m_Slots[static_cast<std::size_t>(i)];
    if (!slot) {
      slot = std::make_unique<cTerrainObjectInstance>();
    } else if (IsInUse(slot.get())) {
      continue;
    }
    if (index) *index = i;
    return slot.get();
  }
  if (GetCount() >= cTerrainChunkFile::kMaxSlots) return nullptr;
  if (index) *index = GetCount();
  m_Slots.push_back(std::make_unique<cTerrainObjectInstance>());
  return m_Slots.back().get();
}

cTerrainObjectInstance* cTerrainObjects::CreateInstanceAt(int slot) {
  if (slot < 0 || slot >= cTerrainChunkFile::kMaxSlots) return nullptr;
  if (slot >= GetCount()) m_Slots.resize(static_cast<std::size_t>(slot) + 1);
  auto& entry = m_Slots[static_cast<std::size_t>(slot)];
  // A slot named twice in a file replaces its record; the old one must
  // leave every list before it is freed.
  if (entry) DropFromAllLists(entry.get());
  entry = std::make_unique<cTerrainObjectInstance>();
  return entry.get();
}

int cTerrainObjects::CompactInstances() {
  int deleted = 0;
  int last = -1;
  for (int i = 0; i < GetCount(); ++i) {
    auto& slot = m_Slots[static_cast<std::size_t>(i)];
    if (slot && !IsInUse(slot.get())) {
      slot.reset();
      ++deleted;
    }
    if (slot) last = i;
  }
  m_Slots.resize(static_cast<std::size_t>(last + 1));
  return deleted;
}

int cTerrainObjects::ReleaseInstances() {
  const int count = GetCount();
  for (auto& list : m_Lists) list.Clear();
  for (auto& slot : m_Slots) {
    if (!slot) continue;
    // Only records with an entity class were set up at load; the others
    // have no state to tear down.
    if (HasEntityClass(*slot) && slot->Realize(true)) {
      if (cEntityInterface* entity = slot->GetEntity()) {
        entity->DeInit();
        entity->FreeState();
      }
      slot->Release();
    }
    slot.reset();
  }
  m_Slots.clear();
  m_Slots.shrink_to_fit();
  return count;
}

// ---- cTerrainObjects: tile lists ----

void cTerrainObjects::ResetTileLists() {
  for (auto& list : m_Lists) list.Clear();
  const int columns = std::max(m_Terrain.GetTileCountX(), 0), rows = std::max(m_Terrain.GetTileCountY(), 0);
  // A grid of the same size keeps its lists (emptied, with their storage).
  if (columns == m_iListColumns && rows == m_iListRows &&
      m_Lists.size() == static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
    return;
  m_iListColumns = columns;
  m_iListRows = rows;
  m_Lists.assign(static_cast<std::size_t>(m_iListColumns) * static_cast<std::size_t>(m_iListRows),
                 cTerrainTileObjectList{});
}

cTerrainTileObjectList* cTerrainObjects::GetTileList(int tx, int ty) {
  // The grid changes only when the terrain is set up anew.
  if (m_iListColumns != m_Terrain.GetTileCountX() || m_iListRows != m_Terrain.GetTileCountY()) ResetTileLists();
  if (tx < 0 || ty < 0 || tx >= m_iListColumns || ty >= m_iListRows) return nullptr;
  return &m_Lists[static_cast<std::size_t>(ty) * static_cast<std::size_t>(m_iListColumns) +
                  static_cast<std::size_t>(tx)];
}

bool cTerrainObjects::GetTileRange(const cTerrainObjectInstance& record, int range[4]) const {
  VisModelInterface_cl* model = record.GetModel();
  if (!model) return false;
  const VisBoundingBox_cl& b = model->GetModelBoundingBox();
  const float r =
      0.5f * std::sqrt(b.GetSizeX() * b.GetSizeX() + b.GetSizeY() * b.GetSizeY() + b.GetSizeZ() * b.GetSizeZ());
  const VisVector_cl& p = record.GetPosition();
  WorldToTile(p.x - r, p.y - r, range[0], range[2]);
  WorldToTile(p.x + r, p.y + r, range[1], range[3]);
  return true;
}

void cTerrainObjects::RebuildTileObjectLists() {
  ResetTileLists();
  if (GetCount() < 1 || m_Lists.empty()) return;
  // The lists are rebuilt from scratch: the counts start over too, so a
  // second rebuild does not count a record's tiles twice.
  for (auto& slot : m_Slots)
    if (slot)
      while (slot->GetTileCount() > 0) slot->DropTile();
  // Two passes: the entries per list are counted first, so each list is
  // given its size once and filled in place.
  auto listIndex = [this](int tx, int ty) {
    return static_cast<std::size_t>(ty) * static_cast<std::size_t>(m_iListColumns) + static_cast<std::size_t>(tx);
  };
  std::vector<int> counts(m_Lists.size(), 0);
  // Which records have a range: the second pass takes it from the record.
  std::vector<std::uint8_t> ranged(m_Slots.size(), 0);
  for (std::size_t i = 0; i < m_Slots.size(); ++i) {
    auto& slot = m_Slots[i];
    int range[4];
    if (!slot || !GetTileRange(*slot, range)) continue;
    // The record knows the tiles it is entered in, so that its first move
    // leaves them for the tiles where it then stands.
    slot->SetTileRange(range);
    ranged[i] = 1;
    for (int ty = range[2]; ty <= range[3]; ++ty)
      for (int tx = range[0]; tx <= range[1]; ++tx) ++counts[listIndex(tx, ty)];
  }
  for (std::size_t i = 0; i < m_Lists.size(); ++i)
    if (counts[i] > 0) m_Lists[i].Reserve(counts[i]);
  for (std::size_t i = 0; i < m_Slots.size(); ++i) {
    auto& slot = m_Slots[i];
    if (!ranged[i]) continue;
    const int* range = slot->GetTileRange();
    for (int ty = range[2]; ty <= range[3]; ++ty)
      for (int tx = range[0]; tx <= range[1]; ++tx) m_Lists[listIndex(tx, ty)].Append(slot.get());
  }
}

void cTerrainObjects::DropFromAllLists(cTerrainObjectInstance* record) {
  if (record->GetTileCount() == 0) return;
  for (int ty = 0; ty < m_iListRows; ++ty)
    for (int tx = 0; tx < m_iListColumns; ++tx) GetTileList(tx, ty)->Remove(record, IsTileShown(tx, ty));
}

bool cTerrainObjects::IsTileShown(int tx, int ty) const { return m_Terrain.TileObjectsShown(tx, ty); }

void cTerrainObjects::WorldToTile(float x, float y, int& column, int& row) const {
  m_Terrain.WorldToTile(VisVector_cl(x, y, 0.0f), &column, &row);
}

int cTerrainObjects::GetColumnCount() const { return m_Terrain.GetTileCountX(); }
int cTerrainObjects::GetRowCount() const { return m_Terrain.GetTileCountY(); }

void cTerrainObjects::AddToTile(int column, int row, cTerrainObjectInstance* record) {
  cTerrainTileObjectList* list = GetTileList(column, row);
  if (list && list->Add(record) && IsTileShown(column, row)) record->Realize(false);
}

void cTerrainObjects::DropFromTile(int column, int row, cTerrainObjectInstance* record) {
  if (cTerrainTileObjectList* list = GetTileList(column, row)) list->Remove(record, IsTileShown(column, row));
}

// ---- cTerrainObjects: the terrain file ----

bool cTerrainObjects::SerializeModels(cTerrainChunkFile& file) {
  if (file.IsSaving()) {
    g_TerrainModels.RenumberModels();
    std::vector<std::uint8_t> bytes;
    byte_io::ByteWriter out(bytes);
    g_TerrainModels.WriteChunk(out);
    return file.Write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }
  // The file's indices are the only numbering that holds while its
  // entries are read: models kept from an earlier terrain must not answer
  // to them.
  for (int i = 0; i < g_TerrainModels.GetModelCount(); ++i) g_TerrainModels.GetModelAt(i)->SetIndex(-1);
  std::vector<std::uint8_t> bytes;
  if (!TakeBytes(file, file.GetRemainingChunkBytes(), bytes)) return false;
  byte_io::ByteReader in(bytes);
  std::string error;
  if (g_TerrainModels.ReadChunk(in, file.GetVersion() >= 1, &error)) return true;
  // The reason the list was refused is the load's error text.
  if (!error.empty()) file.SetError(error.c_str());
  return false;
}

void cTerrainObjects::ReleaseObjects() { ReleaseInstances(); }

void cTerrainObjects::ResizeSlots(int count) {
  count = std::clamp(count, 0, cTerrainChunkFile::kMaxSlots);
  if (count < GetCount())
    for (int i = count; i < GetCount(); ++i)
      if (auto& slot = m_Slots[static_cast<std::size_t>(i)]) DropFromAllLists(slot.get());
  m_Slots.resize(static_cast<std::size_t>(count));
}

bool cTerrainObjects::ReadEntry(cTerrainChunkFile& file, cTerrainObjectInstance& record) {
  // The entry is read where it lies in the file. Its length is found from
  // its two texts first, so the record reads exactly its own entry and the
  // chunk is left positioned at the next one.
  const std::uint8_t* entry = file.ReadBytes(0);
  if (!entry) return false;
  const auto avail = static_cast<std::size_t>(file.GetRemainingChunkBytes());
  std::size_t size = 0;
  auto take = [&](std::size_t n) {
    if (avail - size < n) return false;
    size += n;
    return true;
  };
  auto text = [&] {
    if (!take(4)) return false;
    const auto n = static_cast<std::int32_t>(byte_io::LoadU32(entry + size - 4));
    return n >= 0 && take(static_cast<std::size_t>(n));
  };
  if (!take(4) || !text() || !take(4) || !text() || !take(28)) return false;
  file.ReadBytes(static_cast<int>(size));
  byte_io::ByteReader in(entry, size);
  std::string error;
  if (!record.Read(in, &error)) {
    // The entry's own reason ("Invalid object model") comes first; the
    // chunk's reader adds its general one.
    if (!error.empty()) file.SetError(error.c_str());
    return false;
  }
  // A record off every axis would still be listed in the edge tiles and
  // handed to the playfield as a barrier or border.
  const VisVector_cl& p = record.GetPosition();
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool cTerrainObjects::ReadSlot(cTerrainChunkFile& file, int slot) {
  cTerrainObjectInstance* record = CreateInstanceAt(slot);
  if (!record || !ReadEntry(file, *record)) return false;
  if (!HasEntityClass(*record)) return true;
  // Classes the engine does not know (and the retired wind entity) load as
  // the base entity.
  if (record->GetClassId() == -1 || record->GetClassName() == "cWindEntity") record->SetClassName(kFallbackClass);
  // Realised once so its entity makes the state block and initialises.
  if (record->Realize(true)) {
    if (cEntityInterface* entity = record->GetEntity()) {
      entity->AllocState();
      entity->Init();
    }
    record->Release();
  }
  return true;
}

bool cTerrainObjects::ReadUnslotted(cTerrainChunkFile& file) {
  int index = -1;
  if (!AllocateInstanceSlot(&index)) return false;
  // A record handed back is not in use; a fresh one keeps none of its old
  // state block or links.
  cTerrainObjectInstance* record = CreateInstanceAt(index);
  if (!record || !ReadEntry(file, *record)) return false;
  // Entered in its tiles right away so it is in use and the next entry
  // takes a slot of its own.
  int range[4];
  if (GetTileRange(*record, range)) {
    for (int ty = range[2]; ty <= range[3]; ++ty)
      for (int tx = range[0]; tx <= range[1]; ++tx) AddToTile(tx, ty, record);
    record->SetTileRange(range);
  }
  if (cActiveInstanceSet* set = file.GetBoundSet())
    set->Add(record, false, false);
  else if (cEntityInterface* entity = record->GetEntity())
    entity->OnRealize(true);
  return true;
}

void cTerrainObjects::LoadedObjects() { RebuildTileObjectLists(); }

bool cTerrainObjects::IsSlotInUse(int slot) const { return IsInUse(GetInstance(slot)); }

bool cTerrainObjects::WriteSlot(cTerrainChunkFile& file, int slot) {
  cTerrainObjectInstance* record = GetInstance(slot);
  if (!record) return false;
  std::vector<std::uint8_t> bytes;
  byte_io::ByteWriter out(bytes);
  if (!record->Write(out)) return false;
  return file.Write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}
