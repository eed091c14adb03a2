#pragma once
// Cameras, render contexts and the engine's table of 32 context slots.
#include <cstdint>
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/resource_manager.h"

class IVisRenderLoop_cl;
class VisTextureObject_cl;

class VisContextCamera_cl {
 public:
  VisVector_cl& GetPositionRef() { return m_vPosition; }
  const VisVector_cl& GetPosition() const { return m_vPosition; }
  void SetPosition(const VisVector_cl& p) { m_vPosition = p; }
  VisMatrix3x3_cl& GetRotationRef() { return m_Rotation; }
  const VisMatrix3x3_cl& GetRotation() const { return m_Rotation; }
  void Set(const VisMatrix3x3_cl& rotation, const VisVector_cl& position) {
    m_Rotation = rotation;
    m_vPosition = position;
  }

 private:
  VisVector_cl m_vPosition;
  VisMatrix3x3_cl m_Rotation;
};

class VisRenderContext_cl {
 public:
  explicit VisRenderContext_cl(std::string name = "context") : m_Name(std::move(name)) {}
  // A context with its camera, field of view, viewport size, clip planes
  // and render flags in one go.
  VisRenderContext_cl(VisContextCamera_cl* camera, float fovX, float fovY, int width, int height, float nearPlane,
                      float farPlane, uint32_t renderFlags)
      : m_Name("context"), m_pCamera(camera), m_fFovX(fovX), m_fFovY(fovY), m_fNear(nearPlane), m_fFar(farPlane),
        m_iRenderFlags(renderFlags) {
    m_iViewport[2] = width;
    m_iViewport[3] = height;
  }
  VisRenderContext_cl(const VisRenderContext_cl&) = delete;
  VisRenderContext_cl& operator=(const VisRenderContext_cl&) = delete;
  // A context that goes away stops being the current one.
  virtual ~VisRenderContext_cl();

  // The context the engine renders the main view into.
  static VisRenderContext_cl* GetMainRenderContext();
  // The context most recently activated.
  static VisRenderContext_cl* GetCurrentContext();

  void Activate();
  // The caller keeps ownership of the camera; the context only uses it.
  void SetCamera(VisContextCamera_cl* camera) { m_pCamera = camera; }
  VisContextCamera_cl* GetCamera() const { return m_pCamera; }
  const std::string& GetName() const { return m_Name; }

  // What the context renders with, kept for the renderer. The caller keeps
  // the target texture and the render loop; none for either means the
  // screen and the application's loop.
  void SetRenderTarget(VisTextureObject_cl* target) { m_pTarget = target; }
  VisTextureObject_cl* GetRenderTarget() const { return m_pTarget; }
  void SetViewport(int x, int y, int width, int height) {
    m_iViewport[0] = x;
    m_iViewport[1] = y;
    m_iViewport[2] = width;
    m_iViewport[3] = height;
  }
  // x, y, width, height.
  const int* GetViewport() const { return m_iViewport; }
  void SetFOV(float fovX, float fovY) {
    m_fFovX = fovX;
    m_fFovY = fovY;
  }
  float GetFOVX() const { return m_fFovX; }
  float GetFOVY() const { return m_fFovY; }
  void SetClipPlanes(float nearPlane, float farPlane) {
    m_fNear = nearPlane;
    m_fFar = farPlane;
  }
  float GetNearClipDistance() const { return m_fNear; }
  float GetFarClipDistance() const { return m_fFar; }
  void SetRenderFlags(uint32_t flags) { m_iRenderFlags = flags; }
  uint32_t GetRenderFlags() const { return m_iRenderFlags; }
  void SetRenderLoop(IVisRenderLoop_cl* loop) { m_pRenderLoop = loop; }
  IVisRenderLoop_cl* GetRenderLoop() const { return m_pRenderLoop; }
  // The context holds a reference to its user data.
  void SetUserData(VRefCounter* data) {
    if (data) data->AddRef();
    if (m_pUserData) m_pUserData->Release();
    m_pUserData = data;
  }
  VRefCounter* GetUserData() const { return m_pUserData; }
  // Three filter masks: what the context shows of entities, visibility
  // objects and lights (0..2); a renderer draws an object when its visible
  // bitmask shares a bit with the matching mask.
  static constexpr int kMasks = 3;
  void SetMask(int index, uint32_t bits) {
    if (index >= 0 && index < kMasks) m_iMasks[index] = bits;
  }
  uint32_t GetMask(int index) const { return index >= 0 && index < kMasks ? m_iMasks[index] : 0u; }
  // A per-context flag the render loop sets while it clears the context's
  // target, so the renderer knows the clear belongs to this view alone.
  void SetFlagByte(uint8_t value) { m_iFlagByte = value; }
  uint8_t GetFlagByte() const { return m_iFlagByte; }

 private:
  std::string m_Name;
  VisContextCamera_cl* m_pCamera = nullptr;
  VisTextureObject_cl* m_pTarget = nullptr;
  int m_iViewport[4] = {0, 0, 0, 0};
  float m_fFovX = 90.0f, m_fFovY = 0.0f;
  float m_fNear = 5.0f, m_fFar = 32000.0f;
  uint32_t m_iRenderFlags = 0;
  IVisRenderLoop_cl* m_pRenderLoop = nullptr;
  VRefCounter* m_pUserData = nullptr;
  uint32_t m_iMasks[kMasks] = {0, 0, 0};
  uint8_t m_iFlagByte = 0;
};

class VisContextTable_cl {
 public:
  static constexpr int kSlots = 32;
  void SetContext(int index, VisRenderContext_cl* context);
  VisRenderContext_cl* GetContext(int index) const;
  // The number of slots that hold a context.
  int GetContextCount() const;
  // Set: contexts are visited from the highest index down.
  void SetReverseOrder(bool reverse) { m_bReverseOrder = reverse; }
  bool IsReverseOrder() const { return m_bReverseOrder; }
  // One bit per slot; a context is rendered only while its bit is set.
  void SetActiveMask(uint32_t mask) { m_iActiveMask = mask; }
  uint32_t GetActiveMask() const { return m_iActiveMask; }
  // One bit per slot that holds a context.
  uint32_t GetUsedMask() const;
  // The lowest slot without a context, -1 when all 32 are taken.
  int GetFirstFreeSlot() const;
  // Switches one slot's bit in the active mask.
  void SetSlotActive(int index, bool on) {
    if (index < 0 || index >= kSlots) return;
    if (on)
      m_iActiveMask |= 1u << index;
    else
      m_iActiveMask &= ~(1u << index);
  }
  // The table's leading flag: set, the contexts render their own targets
  // and views rather than one shared screen pass.
  void SetLeadingFlag(uint8_t value) { m_iLeadingFlag = value; }
  uint8_t GetLeadingFlag() const { return m_iLeadingFlag; }
  // Every slot set to none (and the order and mask back to their defaults).
  void Clear();

 private:
  VisRenderContext_cl* m_pSlots[kSlots] = {};
  bool m_bReverseOrder = false;
  uint32_t m_iActiveMask = 0xFFFFFFFFu;
  uint8_t m_iLeadingFlag = 0;
};
