/*
 * Keeps a group of terrain records realised and highlighted for as long as they belong to it, and
 * saves or loads that group as a chunk. Add takes a realisation through Realize, and RemoveAt and
 * Clear give it back with Release, so every way out of the list must pay back what Add took.
 */
#include "game/world/active_instance_set.h"

#include <algorithm>

#include "game/entities/decoration_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/terrain_object_instance.h"
#include "game/world/terrain_chunk_file.h"
#include "platform/base/byte_io.h"
#include "platform/engine/archive.h"

int cActiveInstanceSet::IndexOf(const cTerrainObjectInstance* record) const {
  auto it = std::find(m_Records.begin(), m_Records.end(), record);
  return it == m_Records.end() ? -1 : static_cast<int>(it - m_Records.begin());
}

void cActiveInstanceSet::Highlight(cTerrainObjectInstance* record, bool on) {
  cEntityInterface* e = record->GetEntity();
  if (!e) return;
  cDecorationModel* model = record->GetDecorationModel();
  e->SetModelEffect(on && model ? model->ApplyHighlight() : nullptr);
}

// Clear runs before the lookup, so with exclusive a record already in the set is released and
// realised anew, and toggle cannot take it out.
void cActiveInstanceSet::Add(cTerrainObjectInstance* record, bool toggle, bool exclusive) {
  if (!record) return;
  if (exclusive) Clear();
  const int at = IndexOf(record);
  if (at < 0) {
    // A record that cannot be realised is not kept: the set holds
    // realisations.
    if (!record->Realize(false)) return;
    if (cEntityInterface* e = record->GetEntity()) e->OnRealize(false);
    Highlight(record, true);
    m_Records.push_back(record);
  } else if (toggle) {
    RemoveAt(at);
  }
}

void cActiveInstanceSet::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  cTerrainObjectInstance* record = m_Records[static_cast<size_t>(index)];
  // The effect is removed and the entity told while the set still holds its realisation; Release
  // comes last.
  Highlight(record, false);
  if (cEntityInterface* e = record->GetEntity()) e->OnRealize(true);
  record->Release();
  m_Records[static_cast<size_t>(index)] = m_Records.back();
  m_Records.pop_back();
}

void cActiveInstanceSet::Clear() {
  for (cTerrainObjectInstance* record : m_Records) {
    if (cEntityInterface* e = record->GetEntity()) {
      e->OnRealize(true);
      e->SetModelEffect(nullptr);
    }
    record->Release();
  }
  m_Records.clear();
}

bool cActiveInstanceSet::Serialize(VArchive& archive) {
  cTerrainChunkFile file(m_Terrain, this);
  if (archive.IsLoading()) return file.Open(archive, 0) && file.ParseFile() && file.Close();

  if (!file.Create(archive, 0)) return false;
  // The entries go to a buffer first, so a record that fails to write ends the save before the
  // chunk is started.
  std::vector<uint8_t> bytes;
  byte_io::ByteWriter out(bytes);
  out.I32(static_cast<int32_t>(m_Records.size()));
  for (const cTerrainObjectInstance* r : m_Records)
    if (!r->Write(out)) return false;
  file.StartChunk(kChunkId, -1);
  file.Write(bytes.data(), static_cast<int>(bytes.size()));
  file.EndChunk();
  return file.Close();
}
