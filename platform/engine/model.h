#pragma once
// Models: the engine's ".v3o" names load our own XML model description
// (see README.md in this folder). A model is a shared, reference-counted
// resource; the model manager hands out one object per name while it lives.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/resource.h"
#include "platform/engine/transparency.h"

class VisSurface_cl {
 public:
  const char* GetName() const { return m_Name.c_str(); }
  const char* GetBaseTexture() const { return m_Texture.c_str(); }
  void SetBaseTexture(const char* name) { m_Texture = name ? name : ""; }
  VIS_TransparencyType GetTransparencyType() const { return m_Transparency; }
  // The free text an effect assigned to the surface is configured with.
  const char* GetEffectParams() const { return m_EffectParams.c_str(); }

 private:
  friend class VisModelManager_cl;
  std::string m_Name;
  std::string m_Texture;
  VIS_TransparencyType m_Transparency = VIS_TRANSP_NONE;
  std::string m_EffectParams;
};

struct VisModelBone_t {
  std::string name;
  int parent = -1;               // index of an earlier bone, -1 for a root
  VisVector_cl bindPosition;     // relative to the parent, model units
  VisMatrix3x3_cl bindRotation;  // relative to the parent
};

class VisAnimSequence_cl {
 public:
  const char* GetName() const { return m_Name.c_str(); }
  int GetKind() const { return m_iKind; }
  // Seconds the sequence runs at speed 1.
  float GetLength() const { return m_fLength; }
  int GetID() const { return m_iID; }

 private:
  friend class VisModelInterface_cl;
  friend class VisModelManager_cl;
  std::string m_Name;
  int m_iKind = 1;
  float m_fLength = 1.0f;
  int m_iID = -1;
};

class VisModelInterface_cl : public VisResource_cl {
 public:
  explicit VisModelInterface_cl(std::string fileName) : VisResource_cl(std::move(fileName)) {}

  const char* GetModelFileName() const { return GetFilename(); }
  const VisBoundingBox_cl& GetModelBoundingBox() const { return m_Box; }
  void GetModelBoundingBox(VisBoundingBox_cl& out) const { out = m_Box; }

  int GetSurfaceCount() const { return static_cast<int>(m_Surfaces.size()); }
  VisSurface_cl* GetSurface(int index);
  VisSurface_cl* GetSurfaceByName(const char* name);
  bool HasTranslucentSurfaces() const;
  float GetAlphaThreshold() const { return m_fAlphaThreshold; }
  // A number per model object in order of creation, so passes can group
  // what they draw by model.
  int GetNumber() const { return m_iNumber; }
  // A custom threshold for this model (shared by everyone who holds it).
  void SetAlphaThreshold(float threshold) { m_fAlphaThreshold = threshold; }

  int GetBoneCount() const { return static_cast<int>(m_Bones.size()); }
  const VisModelBone_t* GetBone(int index) const;
  // -1 when the model has no bone of that name (exact spelling).
  int GetBoneIndex(const char* name) const;

  // Sequences are looked up by kind and name (case-blind); ids are their
  // positions in the model.
  bool DoesSequenceExist(int kind, const char* name) const;
  // The id of the sequence, -1 when there is none.
  int GetSequenceByName(int kind, const char* name) const;
  // The id of the sequence, made with length 1 when the model has none of
  // that name. The looping, speed and blend values belong to the player of
  // the sequence and are not kept here.
  int GetSequence(int kind, const char* name, int looped, float speed, int flags, float weight, int reserved);
  const VisAnimSequence_cl* GetSequenceByID(int id) const;
  int GetSequenceCount() const { return static_cast<int>(m_Sequences.size()); }
  // The id the next new sequence gets.
  int GetAvailableSequenceID() const { return GetSequenceCount(); }

  // Compact copies of the geometry: with a null target only the count. The
  // vertex copy takes up to maxCount positions (-1: all); the triangle copy
  // writes three 16-bit indices per triangle.
  int CopyCompactModelVertices(VVertex3f* target, int maxCount = -1) const;
  int CopyCompactModelTriangles(uint16_t* target, int maxCount = -1) const;
  int GetVertexCount() const { return static_cast<int>(m_Vertices.size()); }
  int GetTriangleCount() const { return static_cast<int>(m_Indices.size() / 3); }
  const std::vector<VVertex3f>& GetVertices() const { return m_Vertices; }
  const std::vector<uint16_t>& GetIndices() const { return m_Indices; }
  // The surface each triangle is drawn with.
  const std::vector<int>& GetTriangleSurfaces() const { return m_TriangleSurfaces; }
  // The bone each vertex moves with (-1: the model itself), one entry per
  // vertex; empty when the file assigns none, and then no vertex follows a
  // bone.
  const std::vector<int>& GetVertexBones() const { return m_VertexBones; }

  // Size of the bounding box along each axis.
  VisVector_cl GetSize() const { return {m_Box.GetSizeX(), m_Box.GetSizeY(), m_Box.GetSizeZ()}; }

 protected:
  ~VisModelInterface_cl() override;

 private:
  friend class VisModelManager_cl;
  VisBoundingBox_cl m_Box;
  std::vector<VisSurface_cl> m_Surfaces;
  std::vector<VisModelBone_t> m_Bones;
  std::vector<VisAnimSequence_cl> m_Sequences;
  std::vector<VVertex3f> m_Vertices;
  std::vector<uint16_t> m_Indices;
  std::vector<int> m_TriangleSurfaces;
  std::vector<int> m_VertexBones;
  float m_fAlphaThreshold = 0.5f;
  bool m_bCached = false;
  inline static int s_iNextNumber = 0;
  int m_iNumber = s_iNextNumber++;
};

class TiXmlDocument;

class VisModelManager_cl {
 public:
  // Upper bounds a model file may not pass; larger ones are load errors.
  static constexpr int kMaxVertices = 65536;
  static constexpr int kMaxTriangles = 1 << 20;
  static constexpr int kMaxNamedItems = 4096;

  ~VisModelManager_cl();
  // The model of a file, found through Vision::File; a name without an
  // extension also tries ".v3o". None when the file is missing or is not a
  // valid description (GetLastError says why); a file that is there but
  // refused is named in the engine's log with what was wrong, once. The same name gives the same
  // object while it is cached; the manager keeps one reference of its own.
  VisModelInterface_cl* LoadModel(const char* name);
  // Drops the cached models that nobody else holds; returns how many.
  int PurgeUnusedModels();
  // Forgets a model even while it is held: the next load reads the file
  // again. Holders keep their object. False when the name is not cached.
  bool EvictModel(const char* name);
  // Forgets every model, and which files were refused.
  void EvictAll();
  int GetCachedCount() const { return static_cast<int>(m_Cache.size()); }
  const std::string& GetLastError() const { return m_LastError; }

  // Parses a description held in memory (the name is only recorded, the
  // model is not cached). None on error; the new model has no references.
  VisModelInterface_cl* ParseModel(const char* name, const char* xmlText, std::string* error);

 private:
  friend class VisModelInterface_cl;
  void Forget(VisModelInterface_cl* model);
  // Builds the model of a parsed description; none, with what was wrong
  // in `error`, when it is not a valid one.
  VisModelInterface_cl* BuildModel(const char* name, const TiXmlDocument& doc, std::string* error);
  std::unordered_map<std::string, VisModelInterface_cl*> m_Cache;
  // Files already named in the engine's log as refused, by cache key.
  std::unordered_set<std::string> m_Refused;
  std::string m_LastError;
};

namespace Vision {
extern VisModelManager_cl ModelManager;
}  // namespace Vision
