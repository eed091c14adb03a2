#pragma once
// The models that placed objects share: one resource per (type, file name,
// flags), numbered for the terrain file, each with a cache of released live
// entities per entity class, and the manager that finds, loads and numbers
// them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"
#include "platform/engine/model.h"
#include "platform/engine/resource.h"
#include "platform/engine/shader_effects.h"

class VArchive;

class cEntityInterface;
class cTerrainObjectInstance;
class VisBaseEntity_cl;

// A model's collision mesh: its box below 150 cubed, else its triangles.
class cModelCollisionMesh : public VCollisionMesh {
 public:
  bool m_bCreatedByModel = false;
  bool m_bIsBox = false;
  int GetMemSize() const { return GetVertexCount() * 12 + GetIndexCount() * 2; }
};

class cDecorationModel {
 public:
  static constexpr float kBoxMeshVolume = 3375000.0f;  // 150 cubed

  cDecorationModel(std::string fileName, int flags);
  ~cDecorationModel();
  cDecorationModel(const cDecorationModel&) = delete;
  cDecorationModel& operator=(const cDecorationModel&) = delete;

  // Loads the engine model and takes its box; false when it cannot load.
  bool Reload();
  // Removes every cached entity and drops the engine model.
  bool Unload();
  bool EnsureLoaded() { return m_spModel.Get() || Reload(); }

  // A live entity for the record: the one last returned for the record's
  // class, else a new one. Activated with the record; none when no entity
  // of the class can be made.
  cEntityInterface* ObtainEntity(cTerrainObjectInstance* record);
  // Deactivates the entity and keeps it for the class id of its record.
  bool ReturnEntity(cEntityInterface* entity);
  cEntityInterface* CreateEntity(cTerrainObjectInstance* record);

  // The techniques that mark this model's placed objects, from the
  // manager's (none while they cannot be made).
  VisEffect_cl* ApplyTransparency() const;
  VisEffect_cl* ApplyHighlight() const;

  // The collision mesh for this model, made on first request.
  cModelCollisionMesh* GetCollisionMesh();
  void CreateCollisionMesh(std::vector<std::shared_ptr<cModelCollisionMesh>>& meshes);

  int GetType() const { return 0; }
  int GetIndex() const { return m_iIndex; }
  void SetIndex(int index) { m_iIndex = index; }
  int GetFlags() const { return m_iFlags; }
  const std::string& GetFileName() const { return m_FileName; }
  // The part after the last '\' or '/'.
  std::string GetShortFileName() const;
  std::string GetStatsText() const;
  const VisBoundingBox_cl& GetBoundingBox() const { return m_Box; }
  VisModelInterface_cl* GetEngineModel() const { return m_spModel.Get(); }
  float GetScale() const { return m_fScale; }
  int GetCachedCount() const { return m_iCachedCount; }
  static int GetGlobalCachedCount();
  // The per-frame call; a model has nothing to do in it.
  void Tick(float /*frameTime*/) {}

  VisVector_cl m_vStored;
  std::string m_LoadClass = "DecorationEntity_cl";

 private:
  std::string m_FileName;
  int m_iIndex = -1;
  VisBoundingBox_cl m_Box;
  std::shared_ptr<cModelCollisionMesh> m_spCollisionMesh;
  int m_iFlags = 0;
  float m_fScale = 1.0f;
  // Released entities by class id, held by engine number so that one freed
  // meanwhile is skipped.
  std::map<int, std::vector<int>> m_Caches;
  int m_iCachedCount = 0;
  VSmartPtr<VisModelInterface_cl> m_spModel;
};

class cDecorationModelManager {
 public:
  // The model of that type, name and flags, made when there is none; none
  // for a null name or a type other than 0.
  cDecorationModel* GetModel(int type, const char* name, int flags);
  cDecorationModel* FindModel(int type, const char* name, int flags) const;
  cDecorationModel* LoadModel(int type, const char* name, int flags);
  cDecorationModel* FindModelByName(const char* name) const;
  cDecorationModel* FindModelByIndex(int index) const;
  void RenumberModels();
  int GetModelCount() const { return static_cast<int>(m_Models.size()); }
  cDecorationModel* GetModelAt(int i) const { return m_Models[static_cast<size_t>(i)].get(); }

  // The model chunk's payload (SMOD). Reading takes at most kMaxModels
  // entries; withVector says whether the file stores the vectors.
  static constexpr int32_t kMaxModels = 65536;
  void WriteChunk(byte_io::ByteWriter& out) const;
  bool ReadChunk(byte_io::ByteReader& in, bool withVector, std::string* error);

  // The same records through an archive: int32 count, then per model its
  // index, type, file name (C string), flags, vector and load class. A load
  // keeps the stored indices and refuses a type other than 0 with "Invalid
  // model type" in error.
  bool SerializeArchive(VArchive& ar, std::string& error);

  // The techniques that mark placed objects, made on first request and
  // kept; none while the effect cannot be made (asked again next time).
  VisEffect_cl* GetTransparencyEffect();
  VisEffect_cl* GetHighlightEffect();
  // Lets go of both effects and purges the unused models.
  void ReleaseEffects();
  // Frees every model that no live record uses (with its cached
  // entities); how many went.
  int PurgeUnused();
  // Every model's per-frame call.
  void Tick(float frameTime);

  // Forgets every model (tests and terrain unload).
  void Clear();

 private:
  // The models of that name in any case, in list order; made on first
  // use after the list lost a model.
  const std::vector<cDecorationModel*>* FindNamed(std::string_view name) const;

  std::vector<std::unique_ptr<cDecorationModel>> m_Models;
  // Models by their lowered file name, for the lookups made for every
  // model a terrain file lists.
  mutable std::unordered_map<std::string, std::vector<cDecorationModel*>> m_ByName;
  mutable bool m_bByNameStale = false;
  VSmartPtr<VisEffect_cl> m_spTransparencyEffect;
  VSmartPtr<VisEffect_cl> m_spHighlightEffect;
};

extern cDecorationModelManager g_TerrainModels;
