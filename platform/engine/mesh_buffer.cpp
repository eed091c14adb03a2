/*
 * Stores mesh data and the objects that place it in the scene; it draws nothing itself. A buffer
 * checks layout and size before it allocates, and counts allocations and final unlocks as updates.
 * An object holds a reference to its buffer and enters itself in one process-wide list, from which
 * GetVisible builds the sorted draw list. Creation and changes of order, range and visibility go
 * to the render journal while it records. The id counters, the live count and the list are shared
 * without locks, so creation and destruction must not run on several threads at once.
 */
#include "platform/engine/mesh_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/engine/render_journal.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"

namespace {
// Ids start at 1, which leaves 0 free to mean "no mesh" in the journal's mbo-create line. They are
// not reused after a buffer is gone.
int g_nextMeshId = 1;
int g_liveMeshBuffers = 0;
int g_nextObjectId = 1;

// Built on first use, so an object constructed during static initialisation finds the list ready.
// The list is then also destroyed after such an object, whose destructor still needs it.
std::vector<VisMeshBufferObject_cl*>& Objects() {
  static std::vector<VisMeshBufferObject_cl*> objects;
  return objects;
}

// A negative offset means the component is absent, which always fits. In a 24-byte vertex, 8 bytes
// at offset 16 just fit (16 + 8 = 24); at offset 17 they do not.
bool Fits(int ofs, int size, int stride) { return ofs < 0 || (ofs + size <= stride); }
}  // namespace

bool VisMBVertexDescriptor_t::IsValid() const {
  // The position is the one component that must be present; the rest may stay at -1.
  if (m_iStride <= 0 || m_iPosOfs < 0) return false;
  if (!Fits(m_iPosOfs, 12, m_iStride) || !Fits(m_iColorOfs, 4, m_iStride) || !Fits(m_iNormalOfs, 12, m_iStride))
    return false;
  for (int ofs : m_iTexCoordOfs)
    if (!Fits(ofs, 8, m_iStride)) return false;
  return true;
}

// The offsets come to 0 for the position, 12 for the colour and 16 for the texture coordinates,
// with a stride of 24. The normal and the other texture sets keep their -1.
const VisMBVertexDescriptor_t VisMBSimpleVertex_t::VertexDescriptor = [] {
  VisMBVertexDescriptor_t d;
  d.m_iStride = sizeof(VisMBSimpleVertex_t);
  d.m_iPosOfs = offsetof(VisMBSimpleVertex_t, pos);
  d.m_iColorOfs = offsetof(VisMBSimpleVertex_t, color);
  d.m_iTexCoordOfs[0] = offsetof(VisMBSimpleVertex_t, texcoord);
  return d;
}();

// The other constructor delegates here, so the id, the live count and the journal line are handled
// once per buffer.
VisMeshBuffer_cl::VisMeshBuffer_cl(int usage) : m_iId(g_nextMeshId++), m_iUsage(usage) {
  ++g_liveMeshBuffers;
  if (render_journal::Recording()) render_journal::Record("mb-create " + std::to_string(m_iId));
}

VisMeshBuffer_cl::VisMeshBuffer_cl(const VisMBVertexDescriptor_t& layout, int vertexCount, int primitiveType,
                                   int indexCount, int /*primitiveCount*/, int usage, int /*bindFlags*/)
    : VisMeshBuffer_cl(usage) {
  m_iPrimitiveType = primitiveType;
  // The result is not passed on: after a refused layout or count the buffer exists with 0
  // vertices, which GetVertexCount shows.
  AllocateVertices(layout, vertexCount);
  if (indexCount > 0) AllocateIndexList(indexCount);
}

VisMeshBuffer_cl::~VisMeshBuffer_cl() {
  // The effect is held by a raw pointer, so its reference has to be dropped by hand; the textures
  // sit in smart pointers that release themselves.
  SetEffect(nullptr);
  --g_liveMeshBuffers;
}

int VisMeshBuffer_cl::GetLiveCount() { return g_liveMeshBuffers; }

bool VisMeshBuffer_cl::AllocateVertices(const VisMBVertexDescriptor_t& layout, int count, int /*usage*/) {
  // The product is taken in 64 bits because it can exceed an int: 100,000,000 vertices of 24 bytes
  // are 2,400,000,000 bytes. At that stride the limit allows 11,184,810 vertices.
  if (!layout.IsValid() || count < 0 || int64_t{count} * layout.m_iStride > kMaxBytes) return false;
  m_Layout = layout;
  m_iVertexCount = count;
  // Refilling the store may move it, so pointers from an earlier LockVertices or GetVertexData
  // must not be used after this.
  m_Vertices.assign(static_cast<size_t>(count) * static_cast<size_t>(layout.m_iStride), 0);
  ++m_iUpdates;
  return true;
}

bool VisMeshBuffer_cl::AllocateIndexList(int count, int /*usage*/) {
  // Two bytes an index, so at most 134,217,728 indices. A refusal leaves the old indices in place.
  if (count < 0 || int64_t{count} * 2 > kMaxBytes) return false;
  m_Indices.assign(static_cast<size_t>(count), 0);
  ++m_iUpdates;
  return true;
}

// Locks only count and exclude nobody. With an empty store the pointer may be null.
void* VisMeshBuffer_cl::LockVertices() {
  ++m_iVertexLocks;
  return m_Vertices.data();
}

void VisMeshBuffer_cl::UnLockVertices() {
  // Nested locks count as one update, made when the last is undone: lock, lock, unlock, unlock
  // adds 1. An unlock without a lock changes nothing.
  if (m_iVertexLocks > 0 && --m_iVertexLocks == 0) ++m_iUpdates;
}

uint16_t* VisMeshBuffer_cl::LockIndices() {
  ++m_iIndexLocks;
  return m_Indices.data();
}

void VisMeshBuffer_cl::UnLockIndices() {
  if (m_iIndexLocks > 0 && --m_iIndexLocks == 0) ++m_iUpdates;
}

VisVector_cl VisMeshBuffer_cl::GetVertexPosition(int index) const {
  if (index < 0 || index >= m_iVertexCount) return VisVector_cl(0, 0, 0);
  float p[3];
  // Copied bytewise because the layout may put the position at an offset that is not aligned for a
  // float.
  std::memcpy(p, m_Vertices.data() + static_cast<size_t>(index) * m_Layout.m_iStride + m_Layout.m_iPosOfs, sizeof p);
  return VisVector_cl(p[0], p[1], p[2]);
}

int VisMeshBuffer_cl::GetIndex(int index) const {
  return index >= 0 && index < GetIndexCount() ? m_Indices[static_cast<size_t>(index)] : -1;
}

void VisMeshBuffer_cl::SetBaseTexture(const char* fileName) {
  m_BaseTextureName = fileName ? fileName : "";
  SetChannelTexture(m_BaseTextureName.empty() ? nullptr : Vision::TextureManager.Load2DTexture(fileName), 0);
}

bool VisMeshBuffer_cl::SetChannelTexture(VisTextureObject_cl* texture, int slot) {
  if (slot < 0 || slot >= kTextureSlots) return false;
  m_Textures[slot].Reset(texture);
  return true;
}

VisTextureObject_cl* VisMeshBuffer_cl::GetChannelTexture(int slot) const {
  return slot >= 0 && slot < kTextureSlots ? m_Textures[slot].Get() : nullptr;
}

void VisMeshBuffer_cl::SetEffect(VisEffect_cl* effect) {
  // The new effect is referenced before the old one is released, so setting the same effect again
  // cannot drop its last reference in between.
  if (effect) effect->AddRef();
  if (m_pEffect) m_pEffect->Release();
  m_pEffect = effect;
}

VisEffect_cl* VisMeshBuffer_cl::GetEffect() const { return m_pEffect; }

int64_t VisMeshBuffer_cl::GetMemSize() const {
  return static_cast<int64_t>(sizeof(*this) + m_Vertices.size() + m_Indices.size() * sizeof(uint16_t));
}

VisMeshBufferObject_cl::VisMeshBufferObject_cl(VisMeshBuffer_cl* meshBuffer) : m_iId(g_nextObjectId++) {
  Objects().push_back(this);
  if (render_journal::Recording())
    render_journal::Record("mbo-create " + std::to_string(m_iId) +
                           " mb=" + std::to_string(meshBuffer ? meshBuffer->GetId() : 0));
  SetMeshBuffer(meshBuffer);
}

VisMeshBufferObject_cl::~VisMeshBufferObject_cl() {
  auto& all = Objects();
  // Erasing keeps the rest in creation order, which GetVisible relies on for ties.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (render_journal::Recording()) render_journal::Record("mbo-delete " + std::to_string(m_iId));
  SetMeshBuffer(nullptr);
}

// References are taken and dropped in the same order as in SetEffect, for the same reason. A
// change of buffer is not journalled; the log names just the one given at creation.
void VisMeshBufferObject_cl::SetMeshBuffer(VisMeshBuffer_cl* meshBuffer) {
  if (meshBuffer) meshBuffer->AddRef();
  if (m_pMeshBuffer) m_pMeshBuffer->Release();
  m_pMeshBuffer = meshBuffer;
}

void VisMeshBufferObject_cl::SetOrder(int order, int subOrder) {
  m_iOrder = order;
  m_iSubOrder = subOrder;
  if (render_journal::Recording())
    render_journal::Record("mbo-order " + std::to_string(m_iId) + " " + std::to_string(order) + " " +
                           std::to_string(subOrder));
}

void VisMeshBufferObject_cl::SetRenderRange(int first, int count) {
  // Out-of-range input is normalised before it is stored and journalled: (-5, -7) becomes first 0,
  // count -1. The range is not compared with the buffer's index count.
  m_iRangeFirst = std::max(first, 0);
  m_iRangeCount = count < 0 ? -1 : count;
  if (render_journal::Recording())
    render_journal::Record("mbo-range " + std::to_string(m_iId) + " " + std::to_string(m_iRangeFirst) + " " +
                           std::to_string(m_iRangeCount));
}

void VisMeshBufferObject_cl::SetVisibleBitmask(uint32_t mask) {
  m_iVisibleMask = mask;
  if (render_journal::Recording())
    render_journal::Record("mbo-visible " + std::to_string(m_iId) + " " + std::to_string(mask));
}

// This is the live list itself: creating or deleting an object while iterating over it invalidates
// the iterators. GetVisible returns a separate copy.
const std::vector<VisMeshBufferObject_cl*>& VisMeshBufferObject_cl::GetAll() { return Objects(); }

namespace {
bool g_subOrderSorting = false;
}  // namespace

void VisMeshBufferObject_cl::SetEnableSubOrderSorting(bool on) {
  if (on == g_subOrderSorting) return;
  g_subOrderSorting = on;
  if (render_journal::Recording()) render_journal::Record(std::string("mbo-suborder-sorting ") + (on ? "1" : "0"));
}

bool VisMeshBufferObject_cl::IsSubOrderSortingEnabled() { return g_subOrderSorting; }

std::vector<VisMeshBufferObject_cl*> VisMeshBufferObject_cl::GetVisible() {
  std::vector<VisMeshBufferObject_cl*> visible;
  for (auto* o : Objects())
    if (o->IsVisible()) visible.push_back(o);
  const bool bySubOrder = g_subOrderSorting;
  // The stable sort leaves ties in creation order. Take objects created with (order, sub-order) of
  // (5,2), (5,1), (3,0): with sub-order sorting off the result is (3,0), (5,2), (5,1); with it on,
  // (3,0), (5,1), (5,2).
  std::stable_sort(visible.begin(), visible.end(), [bySubOrder](const auto* a, const auto* b) {
    if (a->m_iOrder != b->m_iOrder) return a->m_iOrder < b->m_iOrder;
    return bySubOrder && a->m_iSubOrder < b->m_iSubOrder;
  });
  return visible;
}
