/*
 * Keeps records realised for as long as they are members. Add realises a record and notifies its
 * entity; RemoveAt and Clear notify the entity again and then release the record, so each
 * membership pairs one Realize with one Release. The set holds bare pointers, so a record must
 * outlive its membership. Read gives the new records to the caller's list and only then adds them
 * here.
 */
#include "game/entities/active_instance_set.h"

#include <algorithm>

#include "game/entities/decoration_entity.h"
#include "game/entities/terrain_object_instance.h"

int cActiveInstanceSet::IndexOf(const cTerrainObjectInstance* record) const {
  auto it = std::find(m_Records.begin(), m_Records.end(), record);
  return it == m_Records.end() ? -1 : static_cast<int>(it - m_Records.begin());
}

// The highlight effect is not part of the engine layer yet: on and off both
// clear the model effect, which the renderer records.
void cActiveInstanceSet::Highlight(cTerrainObjectInstance* record, bool /*on*/) {
  if (cEntityInterface* e = record->GetEntity()) e->SetModelEffect(nullptr);
}

void cActiveInstanceSet::Add(cTerrainObjectInstance* record, bool toggle, bool exclusive) {
  if (!record) return;
  // Clearing comes before the lookup, so a record that was already a member is realised afresh and
  // never toggled out.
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
  Highlight(record, false);
  if (cEntityInterface* e = record->GetEntity()) e->OnRealize(true);
  record->Release();
  // Removing index 0 from A, B, C leaves C, B, so an index held for the last element is no longer
  // valid.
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

void cActiveInstanceSet::Write(byte_io::ByteWriter& out) const {
  out.I32(static_cast<int32_t>(m_Records.size()));
  for (const cTerrainObjectInstance* r : m_Records) r->Write(out);
}

bool cActiveInstanceSet::Read(byte_io::ByteReader& in, std::vector<std::unique_ptr<cTerrainObjectInstance>>& records,
                              std::string* error) {
  int32_t count = 0;
  if (!in.I32(count) || count < 0 || count > kMaxEntries) {
    if (error) *error = "bad entry count";
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<cTerrainObjectInstance>();
    // On failure the records read so far stay in the caller's list and in the set.
    if (!record->Read(in, error)) return false;
    records.push_back(std::move(record));
    // A record that cannot be realised stays in the caller's list without joining the set.
    Add(records.back().get(), false, false);
  }
  return true;
}
