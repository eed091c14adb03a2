#pragma once
// Collision meshes (vertex and 16-bit index storage with a segment test)
// and line traces through the entities of a game.
#include <cstdint>
#include <vector>

#include "platform/engine/math.h"

class VisBaseEntity_cl;
class VisGame_cl;

// The result of a trace. Value-initialised it is "nothing hit".
struct VisTraceLineInfo_t {
  bool detected = false;
  // Fraction of the segment (0 at its start, 1 at its end) where it hits.
  float distance = 0.0f;
  VisVector_cl touchPoint;
  VisVector_cl normal;                 // of the hit face, unit length
  int primitiveIndex = -1;             // the triangle hit, -1 for a box
  VisBaseEntity_cl* entity = nullptr;  // set by entity traces
};

// Trace flags.
constexpr int VIS_TRACE_DOUBLESIDED = 1;

class VCollisionMeshBase {
 public:
  virtual ~VCollisionMeshBase() = default;
  void AllocateVertices(int count);
  int GetVertexCount() const { return static_cast<int>(m_Vertices.size()); }
  // Writing through the pointer changes the mesh: take it anew for every
  // change (the trace's search tree is rebuilt after each call).
  VVertex3f* GetVertexPtr() {
    Touch();
    return m_Vertices.data();
  }
  const std::vector<VVertex3f>& GetVertices() const { return m_Vertices; }
  // Triangles are counter-clockwise seen from their front.
  virtual int GetTriangleCount() const = 0;
  // False for a triangle whose indices leave the vertex array.
  virtual bool GetTriangle(int index, VVertex3f& a, VVertex3f& b, VVertex3f& c) const = 0;

  // The nearest triangle the segment crosses. Without VIS_TRACE_DOUBLESIDED
  // only triangles seen from their front count. Fills the record when
  // given; true on a hit.
  bool GetTraceIntersection(const VisVector_cl& start, const VisVector_cl& end, int flags,
                            VisTraceLineInfo_t* hit) const;
  VisBoundingBox_cl GetBoundingBox() const;

 protected:
  // The mesh changed: the search tree is made again before the next trace.
  void Touch() { m_Tree.valid = false; }

  std::vector<VVertex3f> m_Vertices;

 private:
  // A bounding-volume tree over the triangles, made on the first trace
  // after a change, so a trace visits the few triangles near its segment
  // instead of all of them.
  struct TreeNode {
    VisBoundingBox_cl box;
    int first = 0;  // leaf: the first of its triangles in order; inner: the right child (left is next)
    int count = 0;  // triangles in a leaf, 0 for an inner node
  };
  struct Tree {
    bool valid = false;
    std::vector<TreeNode> nodes;
    std::vector<int> order;  // triangle indices, leaves' ranges
  };
  void BuildTree() const;
  int BuildNode(int first, int count, const std::vector<VisVector_cl>& centres,
                const std::vector<VisBoundingBox_cl>& boxes) const;

  mutable Tree m_Tree;
};

class VCollisionMesh : public VCollisionMeshBase {
 public:
  void AllocateIndices(int count);
  void FreeIndices() {
    Touch();
    m_Indices.clear();
  }
  // New vertex and index counts, keeping what fits.
  void Resize(int vertexCount, int indexCount);
  int GetIndexCount() const { return static_cast<int>(m_Indices.size()); }
  // As GetVertexPtr: take it anew for every change.
  uint16_t* GetIndexPtr() {
    Touch();
    return m_Indices.data();
  }
  int GetTriangleCount() const override { return static_cast<int>(m_Indices.size() / 3); }
  bool GetTriangle(int index, VVertex3f& a, VVertex3f& b, VVertex3f& c) const override;

 private:
  std::vector<uint16_t> m_Indices;
};

// The segment-triangle test behind the traces (Moeller-Trumbore): the
// fraction t along start..end where it crosses the triangle.
bool IntersectSegmentTriangle(const VisVector_cl& start, const VisVector_cl& end, const VVertex3f& a,
                              const VVertex3f& b, const VVertex3f& c, bool doubleSided, float& t);
// The segment against a box: the entering fraction and the face normal.
bool IntersectSegmentBox(const VisVector_cl& start, const VisVector_cl& end, const VisBoundingBox_cl& box, float& t,
                         VisVector_cl& normal);

class VisCollisionToolkit_cl {
 public:
  // The nearest entity the segment hits: against the model's triangles
  // when it has any (both sides), else against its model box, in the
  // entity's own space. Entities without a model, removed ones, the one to
  // ignore and those with a visible bitmask of 0 are not hit. True on a hit.
  static bool TraceLineEntities(const VisGame_cl& game, const VisVector_cl& start, const VisVector_cl& end,
                                VisTraceLineInfo_t& hit, const VisBaseEntity_cl* ignore = nullptr);
  // The segment against one entity's triangles as they are drawn: each
  // vertex carried by its bone's current turn, both sides counted. A model
  // without triangles is hit at its box; an entity without a model nowhere.
  // True on a hit.
  static bool TraceLineEntityPosed(const VisBaseEntity_cl& entity, const VisVector_cl& start, const VisVector_cl& end,
                                   VisTraceLineInfo_t& hit);
};
