/*
 * Finds where a line segment first meets triangles or boxes. Hits are expressed as a fraction of
 * the segment, 0 at its start and 1 at its end, and searches begin with a best of 2, beyond any
 * real hit. A mesh answers traces through a tree of bounding boxes, built by the first trace that
 * needs it, and fetches corners through GetTriangle. The entity traces work on model triangles, or
 * on the model's box when it has none: one moves the segment into each entity's space, the other
 * moves posed vertices into the world.
 */
#include "platform/engine/collision_mesh.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/vis_math.h"

namespace {
VisVector_cl V(const VVertex3f& v) { return {v.x, v.y, v.z}; }
float Component(const VisVector_cl& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
}  // namespace

// Solves start + t * dir = a + u * e1 + v * e2 by the Möller-Trumbore method. The point lies in
// the triangle when u and v are not negative and u + v is at most 1, so edges and corners count as
// hits. t is written only on a hit.
bool IntersectSegmentTriangle(const VisVector_cl& start, const VisVector_cl& end, const VVertex3f& a,
                              const VVertex3f& b, const VVertex3f& c, bool doubleSided, float& t) {
  const VisVector_cl dir = end - start;
  const VisVector_cl e1 = V(b) - V(a);
  const VisVector_cl e2 = V(c) - V(a);
  const VisVector_cl p = dir.Cross(e2);
  const float det = e1.Dot(p);
  // det > 0: the segment runs against the triangle's normal (front side).
  constexpr float kEps = 1e-12f;
  // Near zero the segment is parallel to the triangle, or one of them has next to no extent, and
  // the division below would be meaningless. The determinant grows with both the segment's length
  // and the triangle's area.
  if (std::fabs(det) < kEps) return false;
  if (det < 0.0f && !doubleSided) return false;
  const float inv = 1.0f / det;
  const VisVector_cl s = start - V(a);
  const float u = s.Dot(p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const VisVector_cl q = s.Cross(e1);
  const float v = dir.Dot(q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float tt = e2.Dot(q) * inv;
  // The line meets the triangle, but before the segment's start or beyond its end.
  if (tt < 0.0f || tt > 1.0f) return false;
  t = tt;
  return true;
}

// Clips the segment against the box's three pairs of planes in turn. enter is the latest entry and
// leave the earliest exit; once they cross, the box is missed. The normal belongs to the face
// through which the segment entered last.
bool IntersectSegmentBox(const VisVector_cl& start, const VisVector_cl& end, const VisBoundingBox_cl& box, float& t,
                         VisVector_cl& normal) {
  const VisVector_cl d = end - start;
  float enter = 0.0f, leave = 1.0f;
  int enterAxis = -1;
  float enterSide = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float s = Component(start, a), dd = Component(d, a);
    const float lo = Component(box.m_vMin, a), hi = Component(box.m_vMax, a);
    // Parallel to this pair of planes: dividing by zero is avoided, and the segment either lies
    // between them all along or misses the box.
    if (dd == 0.0f) {
      if (s < lo || s > hi) return false;
      continue;
    }
    // For x from -3 to 1 against a box from -1 to 1, dd is 4, t0 is 0.5 and t1 is 1: the segment
    // enters halfway, through the low face, so the normal is -x.
    float t0 = (lo - s) / dd, t1 = (hi - s) / dd;
    float side = -1.0f;
    // A segment running toward lower values meets the high face first, so the normal's sign turns
    // with the swap.
    if (t0 > t1) {
      std::swap(t0, t1);
      side = 1.0f;
    }
    // Strictly greater, so a start exactly on a face (t0 = 0) sets no axis and is treated as a
    // start inside.
    if (t0 > enter) {
      enter = t0;
      enterAxis = a;
      enterSide = side;
    }
    if (t1 < leave) leave = t1;
    if (enter > leave) return false;
  }
  t = enter;
  normal = VisVector_cl();
  // A start inside the box hits at once; the normal then points back.
  if (enterAxis < 0) {
    normal = d * -1.0f;
    normal.Normalize();
    return true;
  }
  if (enterAxis == 0) normal.x = enterSide;
  if (enterAxis == 1) normal.y = enterSide;
  if (enterAxis == 2) normal.z = enterSide;
  return true;
}

// Discards the old vertices; a count of zero or less leaves the mesh without any.
void VCollisionMeshBase::AllocateVertices(int count) {
  Touch();
  m_Vertices.assign(count > 0 ? static_cast<size_t>(count) : 0, VVertex3f());
}

VisBoundingBox_cl VCollisionMeshBase::GetBoundingBox() const {
  VisBoundingBox_cl box;
  box.Reset();
  for (const auto& v : m_Vertices) box.Add(V(v));
  return box;
}

namespace {
// A node with at most this many triangles is not split further.
constexpr int kLeafTriangles = 4;

bool Finite(const VisVector_cl& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether the segment meets the box before the fraction limit.
bool SegmentMeetsBox(const VisVector_cl& start, const VisVector_cl& d, const VisBoundingBox_cl& box, float limit) {
  // Starting leave at the limit discards boxes that begin beyond the nearest hit found so far.
  float enter = 0.0f, leave = limit;
  for (int a = 0; a < 3; ++a) {
    const float s = Component(start, a), dd = Component(d, a);
    const float lo = Component(box.m_vMin, a), hi = Component(box.m_vMax, a);
    if (dd == 0.0f) {
      if (s < lo || s > hi) return false;
      continue;
    }
    float t0 = (lo - s) / dd, t1 = (hi - s) / dd;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    // A box entered exactly at the limit still counts. The trace needs this to find a triangle
    // with a lower index at the same distance.
    if (enter > leave) return false;
  }
  return true;
}

// Boxes grow by a hair so that a segment grazing a triangle on a box's face
// is not turned away by rounding.
void Pad(VisBoundingBox_cl& box) {
  const float big = std::max({std::fabs(box.m_vMin.x), std::fabs(box.m_vMin.y), std::fabs(box.m_vMin.z),
                              std::fabs(box.m_vMax.x), std::fabs(box.m_vMax.y), std::fabs(box.m_vMax.z)});
  // One part grows with the coordinates, as rounding does, and one is fixed for boxes near the
  // origin: a largest coordinate of 1000 gives a pad of 0.0101.
  const float pad = big * 1e-5f + 1e-4f;
  box.m_vMin = box.m_vMin - VisVector_cl(pad, pad, pad);
  box.m_vMax = box.m_vMax + VisVector_cl(pad, pad, pad);
}
}  // namespace

// Builds the node for order[first] up to order[first + count - 1] and returns its index. In a
// leaf, first and count give the range in m_Tree.order. In an inner node, first is the right
// child's index and the left child is the node directly after it.
int VCollisionMeshBase::BuildNode(int first, int count, const std::vector<VisVector_cl>& centres,
                                  const std::vector<VisBoundingBox_cl>& boxes) const {
  const int index = static_cast<int>(m_Tree.nodes.size());
  // Reached by index from here on, since the recursion adds nodes and may move the array. The
  // reserve in BuildTree does not rule that out: 10 triangles make 7 nodes with 6 reserved.
  m_Tree.nodes.emplace_back();
  VisBoundingBox_cl box, centreBox;
  box.Reset();
  centreBox.Reset();
  for (int i = first; i < first + count; ++i) {
    const int tri = m_Tree.order[static_cast<size_t>(i)];
    box.Add(boxes[static_cast<size_t>(tri)].m_vMin);
    box.Add(boxes[static_cast<size_t>(tri)].m_vMax);
    centreBox.Add(centres[static_cast<size_t>(tri)]);
  }
  Pad(box);
  m_Tree.nodes[static_cast<size_t>(index)].box = box;
  if (count <= kLeafTriangles) {
    m_Tree.nodes[static_cast<size_t>(index)].first = first;
    m_Tree.nodes[static_cast<size_t>(index)].count = count;
    return index;
  }
  // Split at the median along the axis where the centres spread most.
  const float sx = centreBox.GetSizeX(), sy = centreBox.GetSizeY(), sz = centreBox.GetSizeZ();
  const int axis = sx >= sy && sx >= sz ? 0 : (sy >= sz ? 1 : 2);
  // Splitting by count and not by position makes progress even when all centres coincide, and
  // keeps the depth logarithmic: 5 triangles become 2 and 3.
  const int half = count / 2;
  auto begin = m_Tree.order.begin() + first;
  // Puts the lower half in front without sorting either side, which is all the split needs.
  // Breaking ties by triangle index makes the order strict and the halves the same on each build.
  std::nth_element(begin, begin + half, begin + count, [&](int a, int b) {
    const float ca = Component(centres[static_cast<size_t>(a)], axis);
    const float cb = Component(centres[static_cast<size_t>(b)], axis);
    return ca < cb || (ca == cb && a < b);
  });
  // The left half has to be built first: that places it at index + 1, where the trace looks for it
  // without a stored link.
  BuildNode(first, half, centres, boxes);
  const int right = BuildNode(first + half, count - half, centres, boxes);
  m_Tree.nodes[static_cast<size_t>(index)].first = right;
  return index;
}

// Called from a const trace, so a trace changes m_Tree as long as the tree is not valid.
void VCollisionMeshBase::BuildTree() const {
  m_Tree = Tree();
  const int triangles = GetTriangleCount();
  // Both arrays are indexed by triangle number, with unused entries for skipped triangles; only
  // m_Tree.order is compact.
  std::vector<VisVector_cl> centres(static_cast<size_t>(std::max(triangles, 0)));
  std::vector<VisBoundingBox_cl> boxes(centres.size());
  VVertex3f a, b, c;
  for (int i = 0; i < triangles; ++i) {
    // Triangles whose indices leave the vertex array, or that hold no
    // finite point, are never hit and stay out of the tree.
    if (!GetTriangle(i, a, b, c) || !Finite(V(a)) || !Finite(V(b)) || !Finite(V(c))) continue;
    VisBoundingBox_cl& box = boxes[static_cast<size_t>(i)];
    box.Reset();
    box.Add(V(a));
    box.Add(V(b));
    box.Add(V(c));
    centres[static_cast<size_t>(i)] = (V(a) + V(b) + V(c)) * (1.0f / 3.0f);
    m_Tree.order.push_back(i);
  }
  if (!m_Tree.order.empty()) {
    m_Tree.nodes.reserve(m_Tree.order.size() / 2 + 1);
    BuildNode(0, static_cast<int>(m_Tree.order.size()), centres, boxes);
  }
  // Set for an empty tree too, or a mesh without usable triangles would be rebuilt at every trace.
  m_Tree.valid = true;
}

// Walks the tree depth first and shrinks the search to the nearest hit so far. On a miss, hit is
// left as the caller passed it.
bool VCollisionMeshBase::GetTraceIntersection(const VisVector_cl& start, const VisVector_cl& end, int flags,
                                              VisTraceLineInfo_t* hit) const {
  const bool doubleSided = (flags & VIS_TRACE_DOUBLESIDED) != 0;
  float best = 2.0f;
  int bestIndex = -1;
  VVertex3f a, b, c, ba, bb, bc;
  // The nearest crossing; at equal distance the first triangle, whatever
  // order the search visits them in.
  const auto consider = [&](int i) {
    float t;
    if (!GetTriangle(i, a, b, c) || !IntersectSegmentTriangle(start, end, a, b, c, doubleSided, t)) return;
    // If triangles 3 and 7 both cross at 0.5, 3 is kept whichever is visited first, so the answer
    // matches a plain loop over all triangles.
    if (t > best || (t == best && i > bestIndex)) return;
    best = t;
    bestIndex = i;
    // The winner's corners are kept so that the normal is worked out once, after the search.
    ba = a;
    bb = b;
    bc = c;
  };
  if (!Finite(start) || !Finite(end)) {
    // Nothing sensible can be pruned for such a segment: every triangle.
    for (int i = 0; i < GetTriangleCount(); ++i) consider(i);
  } else {
    if (!m_Tree.valid) BuildTree();
    const VisVector_cl d = end - start;
    // Each inner node takes one entry off and puts two on, so the stack grows by one per level.
    // Halving an int count gives fewer than 32 levels, well within 64 entries.
    int stack[64];
    int top = 0;
    if (!m_Tree.nodes.empty()) stack[top++] = 0;
    while (top > 0) {
      const TreeNode& node = m_Tree.nodes[static_cast<size_t>(stack[--top])];
      // best starts at 2, so it is capped at 1 to leave out boxes beyond the segment's end.
      if (!SegmentMeetsBox(start, d, node.box, std::min(best, 1.0f))) continue;
      if (node.count > 0) {
        for (int k = node.first; k < node.first + node.count; ++k) consider(m_Tree.order[static_cast<size_t>(k)]);
      } else if (top + 2 <= 64) {
        // The node's own index is recovered from its address; the left child follows it directly.
        // Pushed last, it is visited first.
        const int left = static_cast<int>(&node - m_Tree.nodes.data()) + 1;
        stack[top++] = node.first;
        stack[top++] = left;
      }
    }
  }
  if (bestIndex < 0) return false;
  if (hit) {
    *hit = VisTraceLineInfo_t();
    hit->detected = true;
    // A fraction of the segment, not a length in world units.
    hit->distance = best;
    hit->touchPoint = start + (end - start) * best;
    // Follows the winding of the corners, so with a double-sided trace it may point along the
    // segment instead of against it.
    hit->normal = (V(bb) - V(ba)).Cross(V(bc) - V(ba));
    hit->normal.Normalize();
    hit->primitiveIndex = bestIndex;
  }
  return true;
}

// Sets every index to zero, whatever was there before.
void VCollisionMesh::AllocateIndices(int count) {
  Touch();
  m_Indices.assign(count > 0 ? static_cast<size_t>(count) : 0, 0);
}

// Unlike the Allocate methods, this keeps the existing elements that fit the new sizes.
void VCollisionMesh::Resize(int vertexCount, int indexCount) {
  Touch();
  m_Vertices.resize(vertexCount > 0 ? static_cast<size_t>(vertexCount) : 0);
  m_Indices.resize(indexCount > 0 ? static_cast<size_t>(indexCount) : 0);
}

// Triangle 2 uses indices 6, 7 and 8. Vertices and indices are sized separately, so each index is
// checked against the vertex count; on failure a, b and c stay untouched.
bool VCollisionMesh::GetTriangle(int index, VVertex3f& a, VVertex3f& b, VVertex3f& c) const {
  if (index < 0 || index >= GetTriangleCount()) return false;
  const size_t i = static_cast<size_t>(index) * 3;
  const size_t n = m_Vertices.size();
  if (m_Indices[i] >= n || m_Indices[i + 1] >= n || m_Indices[i + 2] >= n) return false;
  a = m_Vertices[m_Indices[i]];
  b = m_Vertices[m_Indices[i + 1]];
  c = m_Vertices[m_Indices[i + 2]];
  return true;
}

// Tries every entity in the game and keeps the nearest hit. Entities that are removed, have no
// model or have an empty visibility mask are passed over. hit is cleared first, so after a miss it
// holds default values.
bool VisCollisionToolkit_cl::TraceLineEntities(const VisGame_cl& game, const VisVector_cl& start,
                                               const VisVector_cl& end, VisTraceLineInfo_t& hit,
                                               const VisBaseEntity_cl* ignore) {
  hit = VisTraceLineInfo_t();
  float best = 2.0f;
  for (VisBaseEntity_cl* e : game.GetEntities()) {
    if (e == ignore || e->IsRemoved() || !e->GetModel() || e->GetVisibleBitmask() == 0) continue;
    const VisVector_cl& s = e->GetScaling();
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) continue;  // a flat entity has no inside to hit
    // Into the entity's own space: p_local = S^-1 R^T (p - pos).
    const VisMatrix3x3_cl rt = Transposed(e->GetRotationMatrix());
    auto toLocal = [&](const VisVector_cl& p) {
      VisVector_cl l = rt * (p - e->GetPosition());
      return VisVector_cl(l.x / s.x, l.y / s.y, l.z / s.z);
    };
    // The change of space is affine, so a fraction found on the local segment marks the same point
    // on the world segment. Distances of differently scaled entities can therefore be compared
    // directly.
    const VisVector_cl ls = toLocal(start), le = toLocal(end);
    const VisModelInterface_cl* model = e->GetModel();
    float t = 0.0f;
    VisVector_cl localNormal;
    int primitive = -1;
    bool found = false;
    // Triangles are tested from both sides, and the first one wins at equal distance. A model
    // without triangles is tested by its box.
    if (model->GetTriangleCount() > 0) {
      const auto& verts = model->GetVertices();
      const auto& idx = model->GetIndices();
      float bestLocal = 2.0f;
      for (int i = 0; i < model->GetTriangleCount(); ++i) {
        const VVertex3f& a = verts[idx[static_cast<size_t>(i) * 3]];
        const VVertex3f& b = verts[idx[static_cast<size_t>(i) * 3 + 1]];
        const VVertex3f& c = verts[idx[static_cast<size_t>(i) * 3 + 2]];
        float tt;
        if (IntersectSegmentTriangle(ls, le, a, b, c, true, tt) && tt < bestLocal) {
          bestLocal = tt;
          primitive = i;
          localNormal = (V(b) - V(a)).Cross(V(c) - V(a));
        }
      }
      found = primitive >= 0;
      t = bestLocal;
    } else {
      found = IntersectSegmentBox(ls, le, model->GetModelBoundingBox(), t, localNormal);
    }
    // At equal distance the entity found earlier is kept.
    if (!found || t >= best) continue;
    best = t;
    hit.detected = true;
    hit.distance = t;
    hit.touchPoint = start + (end - start) * t;
    // Normals go back to world space with the inverse transpose: R S^-1 n.
    VisVector_cl n(localNormal.x / s.x, localNormal.y / s.y, localNormal.z / s.z);
    hit.normal = e->GetRotationMatrix() * n;
    // Dividing by the scale changes the length: with scale (2, 1, 1), a local normal (1, 1, 0)
    // becomes (0.5, 1, 0) before the rotation.
    hit.normal.Normalize();
    // Stays -1 when the hit is on a model's box.
    hit.primitiveIndex = primitive;
    hit.entity = e;
  }
  return hit.detected;
}

// Traces one entity in its current joint pose. It applies no removal or visibility test, so that
// choice is the caller's. All vertices are placed in the world at each call and every triangle is
// tried, without a tree.
bool VisCollisionToolkit_cl::TraceLineEntityPosed(const VisBaseEntity_cl& entity, const VisVector_cl& start,
                                                  const VisVector_cl& end, VisTraceLineInfo_t& hit) {
  hit = VisTraceLineInfo_t();
  const VisModelInterface_cl* model = entity.GetModel();
  if (!model) return false;
  if (model->GetTriangleCount() == 0) {
    // A model that is only a box: the box in the entity's own space, where
    // a segment starting inside hits at once.
    const VisVector_cl& s = entity.GetScaling();
    // The local conversion divides by each scale component.
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) return false;
    const VisMatrix3x3_cl rt = Transposed(entity.GetRotationMatrix());
    auto toLocal = [&](const VisVector_cl& p) {
      const VisVector_cl l = rt * (p - entity.GetPosition());
      return VisVector_cl(l.x / s.x, l.y / s.y, l.z / s.z);
    };
    float t = 0.0f;
    VisVector_cl n;
    if (!IntersectSegmentBox(toLocal(start), toLocal(end), model->GetModelBoundingBox(), t, n)) return false;
    hit.detected = true;
    hit.distance = t;
    hit.touchPoint = start + (end - start) * t;
    hit.normal = entity.GetRotationMatrix() * VisVector_cl(n.x / s.x, n.y / s.y, n.z / s.z);
    hit.normal.Normalize();
    hit.entity = const_cast<VisBaseEntity_cl*>(&entity);
    return true;
  }
  // Each bone's turn away from its rest pose in model space, then into the
  // world: the same placement the renderer gives the vertices.
  const int boneCount = model->GetBoneCount();
  const VisMatrix4x4_cl world = entity.GetScaledWorldMatrix();
  std::vector<VisMatrix4x4_cl> posed(static_cast<size_t>(boneCount)), rest(static_cast<size_t>(boneCount)),
      toWorld(static_cast<size_t>(boneCount));
  for (int b = 0; b < boneCount; ++b) {
    const VisModelBone_t* bone = model->GetBone(b);
    // The joint's turn stands to the right of the bind rotation, so it acts first, in the bone's
    // own frame.
    VisMatrix4x4_cl p =
        MakeMatrix4x4(bone->bindRotation * VisMath_cl::EulerToMatrix(entity.GetJointRotation(b)), bone->bindPosition);
    VisMatrix4x4_cl r = MakeMatrix4x4(bone->bindRotation, bone->bindPosition);
    // Bones are handled in one pass, so a parent must come before its children. A bone whose
    // parent index is not lower than its own is placed as a root, because the parent's matrices do
    // not exist yet.
    if (bone->parent >= 0 && bone->parent < b) {
      p = posed[static_cast<size_t>(bone->parent)] * p;
      r = rest[static_cast<size_t>(bone->parent)] * r;
    }
    posed[static_cast<size_t>(b)] = p;
    rest[static_cast<size_t>(b)] = r;
    // The inverse of a rigid rest transform: R^T and -R^T t.
    const VisMatrix3x3_cl rt = Transposed(RotationPart(r));
    const VisMatrix4x4_cl restInverse = MakeMatrix4x4(rt, rt * (r.GetTranslation() * -1.0f));
    // Read from the right: the vertex goes from its rest place into the bone's frame, out again
    // through the posed bone, then into the world. Where no joint in the chain is turned, p equals
    // r and just the world matrix remains.
    toWorld[static_cast<size_t>(b)] = world * p * restInverse;
  }
  const auto& verts = model->GetVertices();
  const auto& bones = model->GetVertexBones();
  std::vector<VVertex3f> placed(verts.size());
  for (size_t i = 0; i < verts.size(); ++i) {
    // A vertex with no bone entry, or one outside the bone range, follows the entity's world
    // matrix alone.
    const int bone = i < bones.size() ? bones[i] : -1;
    const VisVector_cl v = TransformPoint(bone >= 0 && bone < boneCount ? toWorld[static_cast<size_t>(bone)] : world,
                                          VisVector_cl(verts[i].x, verts[i].y, verts[i].z));
    placed[i].x = v.x;
    placed[i].y = v.y;
    placed[i].z = v.z;
  }
  const auto& idx = model->GetIndices();
  float best = 2.0f;
  for (int i = 0; i < model->GetTriangleCount(); ++i) {
    const size_t k = static_cast<size_t>(i) * 3;
    // A triangle that refers to a vertex the model does not have is skipped; the others are still
    // tested.
    if (idx[k] >= placed.size() || idx[k + 1] >= placed.size() || idx[k + 2] >= placed.size()) continue;
    const VVertex3f& a = placed[idx[k]];
    const VVertex3f& b = placed[idx[k + 1]];
    const VVertex3f& c = placed[idx[k + 2]];
    float t;
    if (!IntersectSegmentTriangle(start, end, a, b, c, true, t) || t >= best) continue;
    best = t;
    hit.detected = true;
    hit.distance = t;
    hit.touchPoint = start + (end - start) * t;
    // The corners are already in world space with scale and pose applied, so their cross product
    // needs no inverse transpose.
    hit.normal = (V(b) - V(a)).Cross(V(c) - V(a));
    hit.normal.Normalize();
    hit.primitiveIndex = i;
    hit.entity = const_cast<VisBaseEntity_cl*>(&entity);
  }
  return hit.detected;
}
