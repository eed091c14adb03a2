#pragma once
// Triangle meshes for traces, built from a model, a box or a mesh buffer.
#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"

class VisMeshBuffer_cl;
class VisModelInterface_cl;

// The model's compact vertices and triangles; false (the mesh untouched)
// without a model or when it has no vertex or no triangle.
bool BuildCollisionMeshFromModel(VisModelInterface_cl* model, VCollisionMesh& mesh);
// The box's eight corners (vertex n takes the maximum in x, y, z for its
// bits 0, 1, 2) and its twelve outward-facing triangles.
bool BuildCollisionMeshFromBox(const VisBoundingBox_cl& box, VCollisionMesh& mesh);
// The buffer's positions and triangles: a list is copied, a strip (with or
// without index list) unrolled with every second triangle reversed so all
// face one way. False (the mesh untouched) for lines, no triangles, or an
// index past the vertices.
bool BuildCollisionMeshFromMeshBuffer(const VisMeshBuffer_cl& buffer, VCollisionMesh& mesh);
// Widens the box by every vertex position of the buffer; reset starts
// from an empty box.
void ExtendBoxByMeshBuffer(const VisMeshBuffer_cl& buffer, VisBoundingBox_cl& box, bool reset);
