#pragma once
// Mesh buffers (vertex and 16-bit index storage with a vertex layout,
// textures, transparency and an effect) and the mesh-buffer objects that
// place them in the scene (order, index range, position, visibility). The
// headless renderer keeps all of it as given so tests read it back and a
// renderer can draw it; creation and object changes are recorded in the
// render journal:
//   "mb-create <id>", "mbo-create <id> mb=<mesh id or 0>",
//   "mbo-range <id> <first> <count>", "mbo-order <id> <order> <suborder>",
//   "mbo-visible <id> <mask>", "mbo-delete <id>".
#include <cstdint>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/resource.h"
#include "platform/engine/resource_manager.h"

class VisTextureObject_cl;
class VisEffect_cl;

// Where each vertex component lies inside a vertex, in bytes; -1: absent.
struct VisMBVertexDescriptor_t {
  static constexpr int kTexCoordSets = 16;
  int m_iStride = 0;
  int m_iPosOfs = -1;
  int m_iColorOfs = -1;
  int m_iNormalOfs = -1;
  int m_iTexCoordOfs[kTexCoordSets] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // A stride above 0 that holds the position and every component present.
  bool IsValid() const;
  bool operator==(const VisMBVertexDescriptor_t&) const = default;
};

// The engine's simple vertex: position, colour (red, green, blue, alpha
// bytes), one set of texture coordinates. 24 bytes.
struct VisMBSimpleVertex_t {
  float pos[3];
  uint8_t color[4];
  float texcoord[2];
  static const VisMBVertexDescriptor_t VertexDescriptor;
};
static_assert(sizeof(VisMBSimpleVertex_t) == 24);

enum VisMBPrimitiveType_e {
  MB_PRIMTYPE_TRILIST = 0,
  MB_PRIMTYPE_TRISTRIP = 1,
  MB_PRIMTYPE_INDEXED_TRILIST = 2,
  MB_PRIMTYPE_LINELIST = 3,
};

enum VIS_TransparencyType_MB {
  VIS_MB_TRANSP_NONE = 0,
  VIS_MB_TRANSP_MULTIPLICATIVE = 1,
  VIS_MB_TRANSP_ALPHA = 2,
  VIS_MB_TRANSP_ADDITIVE = 3,
};

class VisMeshBuffer_cl : public VRefCounter {
 public:
  static constexpr int kTextureSlots = 4;
  // Largest vertex or index store accepted, in bytes.
  static constexpr int64_t kMaxBytes = int64_t{256} << 20;

  explicit VisMeshBuffer_cl(int usage = 0);
  // A buffer allocated at once: vertices in the layout, the primitive type,
  // an index list (0: none). The last three are usage hints kept as given.
  VisMeshBuffer_cl(const VisMBVertexDescriptor_t& layout, int vertexCount, int primitiveType, int indexCount,
                   int primitiveCount = -1, int usage = 1, int bindFlags = 2);
  ~VisMeshBuffer_cl() override;

  // Replaces the vertex store with count zeroed vertices of the layout.
  // False (store unchanged) for an invalid layout, a negative count or a
  // store above kMaxBytes.
  bool AllocateVertices(const VisMBVertexDescriptor_t& layout, int count, int usage = 0);
  // Replaces the index store with count zeroed 16-bit indices.
  bool AllocateIndexList(int count, int usage = 0);

  int GetVertexCount() const { return m_iVertexCount; }
  int GetIndexCount() const { return static_cast<int>(m_Indices.size()); }
  const VisMBVertexDescriptor_t& GetVertexDescriptor() const { return m_Layout; }
  // The raw stores, to fill and to read back (LockVertices / LockIndices
  // give the same with a lock count).
  uint8_t* GetVertexData() { return m_Vertices.data(); }
  const uint8_t* GetVertexData() const { return m_Vertices.data(); }
  uint16_t* GetIndexData() { return m_Indices.data(); }
  const uint16_t* GetIndexData() const { return m_Indices.data(); }
  void* LockVertices();
  void UnLockVertices();
  uint16_t* LockIndices();
  void UnLockIndices();
  // The vertex at an index as a float triple at the position offset.
  VisVector_cl GetVertexPosition(int index) const;
  // Index of a vertex at an index; -1 outside.
  int GetIndex(int index) const;
  // How often a store was filled: allocations plus unlocks.
  int GetUpdateCount() const { return m_iUpdates; }

  void SetPrimitiveType(int type) { m_iPrimitiveType = type; }
  int GetPrimitiveType() const { return m_iPrimitiveType; }
  int GetUsage() const { return m_iUsage; }

  // Slot 0 is the base texture. The buffer holds a reference to each.
  void SetBaseTexture(VisTextureObject_cl* texture) { SetChannelTexture(texture, 0); }
  // Loads the texture by name through the texture manager; an empty name
  // or a missing file leaves slot 0 empty, but the name is kept.
  void SetBaseTexture(const char* fileName);
  const char* GetBaseTextureName() const { return m_BaseTextureName.c_str(); }
  VisTextureObject_cl* GetBaseTexture() const { return GetChannelTexture(0); }
  // False for a slot outside 0..3.
  bool SetChannelTexture(VisTextureObject_cl* texture, int slot);
  VisTextureObject_cl* GetChannelTexture(int slot) const;

  void SetTransparency(int type) { m_iTransparency = type; }
  int GetTransparency() const { return m_iTransparency; }
  void SetEffect(VisEffect_cl* effect);
  VisEffect_cl* GetEffect() const;
  // The order objects of this buffer are drawn in unless they set their own.
  void SetOrder(int order) { m_iOrder = order; }
  int GetOrder() const { return m_iOrder; }

  int64_t GetMemSize() const;
  int GetId() const { return m_iId; }
  // Mesh buffers alive now.
  static int GetLiveCount();

 private:
  int m_iId;
  int m_iUsage;
  int m_iPrimitiveType = MB_PRIMTYPE_INDEXED_TRILIST;
  VisMBVertexDescriptor_t m_Layout;
  int m_iVertexCount = 0;
  std::vector<uint8_t> m_Vertices;
  std::vector<uint16_t> m_Indices;
  int m_iVertexLocks = 0, m_iIndexLocks = 0, m_iUpdates = 0;
  VSmartPtr<VisTextureObject_cl> m_Textures[kTextureSlots];
  std::string m_BaseTextureName;
  int m_iTransparency = VIS_MB_TRANSP_NONE;
  VisEffect_cl* m_pEffect = nullptr;
  int m_iOrder = 0;
};

class VisMeshBufferObject_cl : public VRefCounter {
 public:
  explicit VisMeshBufferObject_cl(VisMeshBuffer_cl* meshBuffer = nullptr);
  ~VisMeshBufferObject_cl() override;

  void SetMeshBuffer(VisMeshBuffer_cl* meshBuffer);
  VisMeshBuffer_cl* GetMeshBuffer() const { return m_pMeshBuffer; }
  void SetOrder(int order, int subOrder = 0);
  int GetOrder() const { return m_iOrder; }
  int GetSubOrder() const { return m_iSubOrder; }
  // For all objects: whether objects of the same order are drawn by their
  // sub-order (on) or in creation order (off, the start):
  // "mbo-suborder-sorting <0|1>" on a change.
  static void SetEnableSubOrderSorting(bool on);
  static bool IsSubOrderSortingEnabled();
  // The indices drawn: count from first (-1 count: to the end).
  void SetRenderRange(int first, int count);
  int GetRenderRangeFirst() const { return m_iRangeFirst; }
  int GetRenderRangeCount() const { return m_iRangeCount; }
  void SetPosition(const VisVector_cl& position) { m_vPosition = position; }
  void SetPosition(float x, float y, float z) { m_vPosition = VisVector_cl(x, y, z); }
  const VisVector_cl& GetPosition() const { return m_vPosition; }
  // Drawn in the contexts whose mask shares a bit with this one; 0: hidden.
  void SetVisibleBitmask(uint32_t mask);
  uint32_t GetVisibleBitmask() const { return m_iVisibleMask; }
  bool IsVisible() const { return m_iVisibleMask != 0 && m_pMeshBuffer; }
  int GetId() const { return m_iId; }

  // Every object alive, in creation order; what a renderer draws from.
  static const std::vector<VisMeshBufferObject_cl*>& GetAll();
  // The visible ones, sorted by order, then sub-order, then creation.
  static std::vector<VisMeshBufferObject_cl*> GetVisible();

 private:
  int m_iId;
  VisMeshBuffer_cl* m_pMeshBuffer = nullptr;
  int m_iOrder = 0, m_iSubOrder = 0;
  int m_iRangeFirst = 0, m_iRangeCount = -1;
  VisVector_cl m_vPosition;
  uint32_t m_iVisibleMask = 0xFFFFFFFFu;
};
