/*
 * Fills a collision mesh with vertices and 16-bit triangle indices taken from a model, a box or a
 * render mesh buffer, and grows a bounding box over a buffer's vertices. The model and buffer
 * builders check their input before allocating, so a false return leaves the mesh untouched.
 */
#include "game/entities/collision_mesh_builders.h"

#include <cstdint>
#include <vector>

#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"

bool BuildCollisionMeshFromModel(VisModelInterface_cl* model, VCollisionMesh& mesh) {
  if (!model) return false;
  // With a null target these calls serve only to get the counts that size the arrays below.
  const int vertices = model->CopyCompactModelVertices(nullptr);
  const int triangles = model->CopyCompactModelTriangles(nullptr);
  if (vertices < 1 || triangles < 1) return false;
  mesh.AllocateVertices(vertices);
  mesh.AllocateIndices(triangles * 3);
  model->CopyCompactModelVertices(mesh.GetVertexPtr(), vertices);
  model->CopyCompactModelTriangles(mesh.GetIndexPtr(), triangles);
  return true;
}

bool BuildCollisionMeshFromBox(const VisBoundingBox_cl& box, VCollisionMesh& mesh) {
  // Bits 0, 1 and 2 of a corner number pick the maximum x, y and z, so corner 5 is (max, min,
  // max). Each row of six holds two triangles per face, wound so that their normals point out of
  // the box.
  static constexpr std::uint16_t kFaces[36] = {0, 1, 4, 1, 5, 4, 3, 2, 6, 6, 7, 3, 1, 3, 5, 3, 7, 5,
                                               0, 4, 6, 0, 6, 2, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
  mesh.AllocateVertices(8);
  VVertex3f* v = mesh.GetVertexPtr();
  for (int n = 0; n < 8; ++n) {
    v[n].x = (n & 1) ? box.m_vMax.x : box.m_vMin.x;
    v[n].y = (n & 2) ? box.m_vMax.y : box.m_vMin.y;
    v[n].z = (n & 4) ? box.m_vMax.z : box.m_vMin.z;
  }
  mesh.AllocateIndices(36);
  for (int i = 0; i < 36; ++i) mesh.GetIndexPtr()[i] = kFaces[i];
  return true;
}

bool BuildCollisionMeshFromMeshBuffer(const VisMeshBuffer_cl& buffer, VCollisionMesh& mesh) {
  const int vertexCount = buffer.GetVertexCount();
  const int indexCount = buffer.GetIndexCount();
  const bool indexed = indexCount > 0;
  const int corners = indexed ? indexCount : vertexCount;
  auto corner = [&](int i) { return indexed ? buffer.GetIndex(i) : i; };
  std::vector<std::uint16_t> triangles;
  switch (buffer.GetPrimitiveType()) {
    case MB_PRIMTYPE_TRILIST:
    case MB_PRIMTYPE_INDEXED_TRILIST:
      // An incomplete last triangle is dropped: 7 corners give 2 triangles.
      for (int i = 0; i + 2 < corners; i += 3)
        for (int k = 0; k < 3; ++k) triangles.push_back(static_cast<std::uint16_t>(corner(i + k)));
      break;
    case MB_PRIMTYPE_TRISTRIP:
      // Every second triangle of a strip has its last two corners swapped to keep one winding:
      // corners 0 1 2 3 give (0,1,2) and (1,3,2).
      for (int i = 0; i + 2 < corners; ++i) {
        const bool odd = (i & 1) != 0;
        triangles.push_back(static_cast<std::uint16_t>(corner(i)));
        triangles.push_back(static_cast<std::uint16_t>(corner(odd ? i + 2 : i + 1)));
        triangles.push_back(static_cast<std::uint16_t>(corner(odd ? i + 1 : i + 2)));
      }
      break;
    default:
      return false;
  }
  // 65536 vertices still fit, as the highest index is then 65535.
  if (triangles.empty() || vertexCount > 65536) return false;
  for (std::uint16_t index : triangles)
    if (index >= vertexCount) return false;
  mesh.AllocateVertices(vertexCount);
  VVertex3f* v = mesh.GetVertexPtr();
  for (int i = 0; i < vertexCount; ++i) {
    const VisVector_cl p = buffer.GetVertexPosition(i);
    v[i].x = p.x;
    v[i].y = p.y;
    v[i].z = p.z;
  }
  mesh.AllocateIndices(static_cast<int>(triangles.size()));
  for (std::size_t i = 0; i < triangles.size(); ++i) mesh.GetIndexPtr()[i] = triangles[i];
  return true;
}

void ExtendBoxByMeshBuffer(const VisMeshBuffer_cl& buffer, VisBoundingBox_cl& box, bool reset) {
  if (reset) box.Reset();
  // Goes over all vertices, including those no index refers to. Without reset, repeated calls
  // gather several buffers into one box.
  for (int i = 0; i < buffer.GetVertexCount(); ++i) box.Add(buffer.GetVertexPosition(i));
}
