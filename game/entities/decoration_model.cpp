/*
 * Keeps the table of models that placed objects share, recycles their live entities and stores the
 * table in chunks or archives. ObtainEntity takes an entity from the cache of the record's class
 * or creates one, and ReturnEntity puts it back under the same class id. The manager owns the
 * models and keeps a name index beside the list, which PurgeUnused marks stale and the next lookup
 * rebuilds.
 */
#include "game/entities/decoration_model.h"

#include <cstdio>
#include <optional>
#include <string>

#include "game/entities/collision_mesh_builders.h"
#include "game/entities/decoration_entity.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/base/case_fold.h"
#include "platform/engine/archive.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"
#include "platform/engine/vis_file.h"

cDecorationModelManager g_TerrainModels;

namespace {
// Sum of m_iCachedCount over the models; wherever one changes, the other must change by the same
// amount.
int g_GlobalCached = 0;

void WriteText(byte_io::ByteWriter& out, const std::string& text) {
  out.I32(static_cast<int32_t>(text.size()));
  out.Text(text);
}
bool ReadText(byte_io::ByteReader& in, std::string& out) {
  int32_t n = 0;
  // The length is checked against the bytes left before the string is sized, so a damaged length
  // cannot ask for more memory than the input holds.
  if (!in.I32(n) || n < 0 || static_cast<size_t>(n) > in.Remaining()) return false;
  out.assign(static_cast<size_t>(n), '\0');
  return n == 0 || in.Bytes(out.data(), out.size());
}
}  // namespace

cDecorationModel::cDecorationModel(std::string fileName, int flags) : m_FileName(std::move(fileName)), m_iFlags(flags) {
  m_Box.Reset();
}

// Without the Unload, cached entities would stay in the engine with nothing left that knows their
// numbers.
cDecorationModel::~cDecorationModel() { Unload(); }

int cDecorationModel::GetGlobalCachedCount() { return g_GlobalCached; }

bool cDecorationModel::Reload() {
  // The model table is the terrain's: a refused name is named with the
  // terrain file, once, though every object placed with it asks again.
  const std::string& terrain = cTerrainObjectInstance::SourceFile();
  // Optional, so that the scope opens only when a terrain file is known, yet lasts until the
  // function returns and so covers the load.
  std::optional<VisFileNamingScope> naming;
  if (!terrain.empty()) naming.emplace(terrain.c_str(), VisFileNamingScope::kOncePerName);
  VisModelInterface_cl* model = Vision::ModelManager.LoadModel(m_FileName.c_str());
  // Reset runs before the null test, so a failed reload also drops the model held before. The box
  // keeps its last value.
  m_spModel.Reset(model);
  if (!model) return false;
  m_Box = model->GetModelBoundingBox();
  return true;
}

bool cDecorationModel::Unload() {
  m_spCollisionMesh.reset();
  for (auto& [cls, numbers] : m_Caches) {
    for (int n : numbers)
      if (VisBaseEntity_cl* e = Vision::Game.GetEntityByNumber(n)) e->Remove();
    // Numbers whose entity is already gone are subtracted too, since they were counted when they
    // were cached.
    m_iCachedCount -= static_cast<int>(numbers.size());
    g_GlobalCached -= static_cast<int>(numbers.size());
    numbers.clear();
  }
  m_spModel.Reset();
  return true;
}

cEntityInterface* cDecorationModel::CreateEntity(cTerrainObjectInstance* record) {
  // A plain decoration (no class, or "Decoration_cl") is a decoration
  // entity.
  const std::string& name = record->GetClassName();
  const bool plain = name.empty() || case_fold::CompareCp1252NoCase(name, "Decoration_cl") == 0;
  const char* cls = plain ? "DecorationEntity_cl" : name.c_str();
  // When the engine model could not be loaded the entity is still created, with no model name.
  VisBaseEntity_cl* e =
      Vision::Game.CreateEntity(cls, VisVector_cl(0, 0, 0), nullptr, m_spModel.Get() ? m_FileName.c_str() : nullptr);
  cEntityInterface* game = e ? AsGameEntity(e) : nullptr;
  if (e && !game) e->Remove();  // an engine-only class cannot stand for a record
  if (game) e->SetCacheability(true);
  return game;
}

cEntityInterface* cDecorationModel::ObtainEntity(cTerrainObjectInstance* record) {
  EnsureLoaded();
  cEntityInterface* entity = nullptr;
  auto& cache = m_Caches[record->GetClassId()];
  // Takes the most recently returned number first. With 7 and 9 cached and 9 gone from the engine,
  // 9 is dropped, 7 is used, and both counters fall by two.
  while (!cache.empty() && !entity) {
    VisBaseEntity_cl* e = Vision::Game.GetEntityByNumber(cache.back());
    cache.pop_back();
    --m_iCachedCount;
    --g_GlobalCached;
    entity = e ? AsGameEntity(e) : nullptr;
  }
  if (!entity) entity = CreateEntity(record);
  if (entity) entity->Activate(record);
  return entity;
}

bool cDecorationModel::ReturnEntity(cEntityInterface* entity) {
  // Read before Deactivate, which is virtual and could unbind the record. The record's id comes
  // first because ObtainEntity searches by it; an unbound entity falls back on its own.
  const int cls = entity->GetInstance() ? entity->GetInstance()->GetClassId() : entity->GetInstanceClassId();
  entity->Deactivate();
  VisBaseEntity_cl* e = entity->GetEngineEntity();
  if (e && !e->IsRemoved()) {
    m_Caches[cls].push_back(e->GetNumber());
    ++m_iCachedCount;
    ++g_GlobalCached;
  }
  return true;
}

// The mesh is kept until Unload, which ends the returned pointer. CreateCollisionMesh adds one
// mesh on every path, so even a model that cannot load yields a mesh, possibly an empty one.
cModelCollisionMesh* cDecorationModel::GetCollisionMesh() {
  if (!m_spCollisionMesh) {
    std::vector<std::shared_ptr<cModelCollisionMesh>> list;
    CreateCollisionMesh(list);
    m_spCollisionMesh = list.empty() ? nullptr : list.front();
  }
  return m_spCollisionMesh.get();
}

void cDecorationModel::CreateCollisionMesh(std::vector<std::shared_ptr<cModelCollisionMesh>>& meshes) {
  auto mesh = std::make_shared<cModelCollisionMesh>();
  mesh->m_bCreatedByModel = true;
  EnsureLoaded();
  VisModelInterface_cl* model = m_spModel.Get();
  const VisBoundingBox_cl box = model ? model->GetModelBoundingBox() : m_Box;
  const bool hasBox = box.IsValid();
  // The product decides, not the single sides: 100 x 100 x 300 gives 3,000,000, below the limit of
  // 3,375,000, so the box is used although one side exceeds 150. Exactly 150 cubed goes on to the
  // triangles. An invalid box counts as volume 0.
  const float volume = hasBox ? box.GetSizeX() * box.GetSizeY() * box.GetSizeZ() : 0.0f;
  // Small models and models without triangles trace against their box.
  if (!model || volume < kBoxMeshVolume || !BuildCollisionMeshFromModel(model, *mesh)) {
    // A failed triangle build leaves the mesh untouched, so the box is built into a fresh one. The
    // flag is set even without a valid box, and the mesh then stays empty.
    mesh->m_bIsBox = true;
    if (hasBox) BuildCollisionMeshFromBox(box, *mesh);
  }
  meshes.push_back(mesh);
}

std::string cDecorationModel::GetShortFileName() const {
  const size_t at = m_FileName.find_last_of("\\/");
  return at == std::string::npos ? m_FileName : m_FileName.substr(at + 1);
}

std::string cDecorationModel::GetStatsText() const {
  char text[512];
  // A long file name is cut so that the text fits in 511 characters.
  std::snprintf(text, sizeof text, "'%s' : %i cached", m_FileName.c_str(), m_iCachedCount);
  return text;
}

cDecorationModel* cDecorationModelManager::GetModel(int type, const char* name, int flags) {
  if (!name || type == -1) return nullptr;
  if (cDecorationModel* m = FindModel(type, name, flags)) return m;
  return LoadModel(type, name, flags);
}

namespace {
std::string FoldedName(std::string_view name) {
  std::string out(name);
  // The cast to unsigned char keeps bytes above 127 from becoming negative before the lookup.
  for (char& c : out) c = static_cast<char>(case_fold::Cp1252Lower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// The index holds plain pointers to models owned through unique_ptr, so they stay good when the
// list grows but not when a model is erased. The returned list is valid only until the index next
// changes.
const std::vector<cDecorationModel*>* cDecorationModelManager::FindNamed(std::string_view name) const {
  if (m_bByNameStale) {
    m_ByName.clear();
    for (const auto& m : m_Models) m_ByName[FoldedName(m->GetFileName())].push_back(m.get());
    m_bByNameStale = false;
  }
  const auto it = m_ByName.find(FoldedName(name));
  return it == m_ByName.end() ? nullptr : &it->second;
}

cDecorationModel* cDecorationModelManager::FindModel(int type, const char* name, int flags) const {
  if (!name) return nullptr;
  if (const auto* named = FindNamed(name))
    for (cDecorationModel* m : *named)
      if (m->GetType() == type && m->GetFlags() == flags) return m;
  return nullptr;
}

// Adds an entry without looking for an equal one, which GetModel does first. The engine model is
// not loaded here but at the first EnsureLoaded.
cDecorationModel* cDecorationModelManager::LoadModel(int type, const char* name, int flags) {
  if (type != 0 || !name) return nullptr;
  m_Models.push_back(std::make_unique<cDecorationModel>(name, flags));
  m_Models.back()->SetIndex(static_cast<int>(m_Models.size()) - 1);
  // A stale index needs no entry, because the next lookup rebuilds it from the list, this model
  // included.
  if (!m_bByNameStale) m_ByName[FoldedName(name)].push_back(m_Models.back().get());
  return m_Models.back().get();
}

cDecorationModel* cDecorationModelManager::FindModelByName(const char* name) const {
  if (!name) return nullptr;
  const auto* named = FindNamed(name);
  // The front always exists: a name enters the index only together with a model.
  return named ? named->front() : nullptr;
}

// Searches by stored number, not position, as the two part after a purge: if model 0 of three
// goes, number 1 sits at position 0.
cDecorationModel* cDecorationModelManager::FindModelByIndex(int index) const {
  for (const auto& m : m_Models)
    if (m->GetIndex() == index) return m.get();
  return nullptr;
}

void cDecorationModelManager::RenumberModels() {
  for (size_t i = 0; i < m_Models.size(); ++i) m_Models[i]->SetIndex(static_cast<int>(i));
}

// ReadChunk refuses an entry whose number differs from its position, so the numbers must run
// without gaps here; RenumberModels restores that. The vectors are always written, so this output
// must be read with withVector set.
void cDecorationModelManager::WriteChunk(byte_io::ByteWriter& out) const {
  out.I32(static_cast<int32_t>(m_Models.size()));
  for (const auto& m : m_Models) {
    out.I32(m->GetIndex());
    out.I32(m->GetType());
    WriteText(out, m->GetFileName());
    out.I32(m->GetFlags());
    out.F32(m->m_vStored.x);
    out.F32(m->m_vStored.y);
    out.F32(m->m_vStored.z);
    WriteText(out, m->m_LoadClass);
  }
}

bool cDecorationModelManager::ReadChunk(byte_io::ByteReader& in, bool withVector, std::string* error) {
  int32_t count = 0;
  if (!in.I32(count) || count < 0 || count > kMaxModels) return false;
  for (int32_t j = 0; j < count; ++j) {
    int32_t index = 0;
    if (!in.I32(index)) return false;
    // A negative index marks an empty slot that has no further fields, yet still uses up a
    // position. Indices 0, -1, 2 are accepted, while 0, 2 fails at the second entry.
    if (index < 0) continue;
    if (index != j) return false;
    int32_t type = 0;
    if (!in.I32(type)) return false;
    if (type != 0) {
      if (error) *error = "Invalid model type";
      return false;
    }
    std::string name;
    std::string loadClass;
    int32_t flags = 0;
    float v[3] = {0, 0, 0};
    if (!ReadText(in, name) || !in.I32(flags)) return false;
    if (withVector && (!in.F32(v[0]) || !in.F32(v[1]) || !in.F32(v[2]))) return false;
    if (!ReadText(in, loadClass)) return false;
    // An equal type, name and flags returns the existing model, so a repeated entry renumbers it
    // and overwrites its vector and class. Entries read before a later failure stay in the table.
    cDecorationModel* m = GetModel(type, name.c_str(), flags);
    if (!m) return false;
    m->SetIndex(j);
    m->m_vStored = VisVector_cl(v[0], v[1], v[2]);
    m->m_LoadClass = loadClass;
  }
  return true;
}

void cDecorationModelManager::Clear() {
  // Destroying the models also removes their cached entities. The index goes with them, since its
  // pointers would dangle.
  m_Models.clear();
  m_ByName.clear();
  m_bByNameStale = false;
}

bool cDecorationModelManager::SerializeArchive(VArchive& ar, std::string& error) {
  if (ar.IsSaving()) {
    ar.WriteInt(static_cast<int32_t>(m_Models.size()));
    for (const auto& m : m_Models) {
      ar.WriteInt(m->GetIndex());
      ar.WriteInt(m->GetType());
      ar.WriteCString(m->GetFileName().c_str());
      ar.WriteInt(m->GetFlags());
      ar.WriteVector(m->m_vStored);
      ar.WriteString(m->m_LoadClass);
    }
    return !ar.HasError();
  }
  const int32_t count = ar.ReadInt();
  if (ar.HasError() || count < 0 || count > kMaxModels) return false;
  for (int32_t j = 0; j < count; ++j) {
    // Unlike in ReadChunk, a negative index skips nothing: every record is stored whole, and its
    // index need not match its position.
    const int32_t index = ar.ReadInt();
    const int32_t type = ar.ReadInt();
    if (ar.HasError()) return false;
    if (type != 0) {
      error = "Invalid model type";
      return false;
    }
    std::string name, loadClass;
    if (!ar.ReadCString(name)) return false;
    const int32_t flags = ar.ReadInt();
    const VisVector_cl v = ar.ReadVector();
    if (!ar.ReadString(loadClass) || ar.HasError()) return false;
    cDecorationModel* m = GetModel(type, name.c_str(), flags);
    if (!m) return false;
    m->SetIndex(index);
    m->m_vStored = v;
    m->m_LoadClass = loadClass;
  }
  return true;
}

namespace {
VisEffect_cl* KeptEffect(VSmartPtr<VisEffect_cl>& kept, const char* technique) {
  if (!kept) kept.Reset(Vision::Shaders.CreateEffect(technique, nullptr, 1, nullptr));
  return kept.Get();
}
}  // namespace

VisEffect_cl* cDecorationModelManager::GetTransparencyEffect() {
  return KeptEffect(m_spTransparencyEffect, "ObjectTransparency");
}

VisEffect_cl* cDecorationModelManager::GetHighlightEffect() {
  return KeptEffect(m_spHighlightEffect, "ObjectHighlight");
}

// Every model belongs to the one manager of the placed objects.
VisEffect_cl* cDecorationModel::ApplyTransparency() const { return g_TerrainModels.GetTransparencyEffect(); }
VisEffect_cl* cDecorationModel::ApplyHighlight() const { return g_TerrainModels.GetHighlightEffect(); }

void cDecorationModelManager::ReleaseEffects() {
  m_spTransparencyEffect.Reset();
  m_spHighlightEffect.Reset();
  PurgeUnused();
}

int cDecorationModelManager::PurgeUnused() {
  // A model no placed object uses any more goes, with the entities in its
  // caches, so the models of one mission do not stay for all the next.
  const size_t before = m_Models.size();
  std::erase_if(m_Models, [](const std::unique_ptr<cDecorationModel>& m) {
    return !m || !cTerrainObjectInstance::IsModelInUse(m.get());
  });
  // Until the next FindNamed the index still holds pointers to the erased models, so nothing may
  // read m_ByName without checking this flag first.
  if (m_Models.size() != before) m_bByNameStale = true;
  return static_cast<int>(before - m_Models.size());
}

void cDecorationModelManager::Tick(float frameTime) {
  for (const auto& m : m_Models) m->Tick(frameTime);
}
