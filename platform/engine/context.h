#pragma once
// Cameras, render contexts and the engine's table of 32 context slots.
#include <cstdint>
#include <string>

#include "platform/engine/math.h"

class VisContextCamera_cl {
 public:
  VisVector_cl& GetPositionRef() { return m_vPosition; }
  const VisVector_cl& GetPosition() const { return m_vPosition; }
  void SetPosition(const VisVector_cl& p) { m_vPosition = p; }
  VisMatrix3x3_cl& GetRotationRef() { return m_Rotation; }

 private:
  VisVector_cl m_vPosition;
  VisMatrix3x3_cl m_Rotation;
};

class VisRenderContext_cl {
 public:
  explicit VisRenderContext_cl(std::string name = "context") : m_Name(std::move(name)) {}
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

 private:
  std::string m_Name;
  VisContextCamera_cl* m_pCamera = nullptr;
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
  // Every slot set to none (and the order and mask back to their defaults).
  void Clear();

 private:
  VisRenderContext_cl* m_pSlots[kSlots] = {};
  bool m_bReverseOrder = false;
  uint32_t m_iActiveMask = 0xFFFFFFFFu;
};
