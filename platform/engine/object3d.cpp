/*
 * Links children to a parent through a back pointer and a child list, which connecting and
 * disconnecting change together. Every placement setter stores its values first, then calls
 * OnObject3DChanged, which by default tells the connected children. The increment methods go
 * through the setters, so they notify too.
 */
#include "platform/engine/object3d.h"

#include <algorithm>

#include "platform/engine/vis_math.h"

VisModuleSystemParent_cl::~VisModuleSystemParent_cl() { ModSysNotifyChildrenDestroyed(); }

void VisModuleSystemParent_cl::ModSysNotifyChildrenDestroyed() {
  // A child may disconnect others or itself while told; take them one by one.
  while (!m_Children.empty()) {
    VisModuleSystemChild_cl* child = m_Children.front();
    m_Children.erase(m_Children.begin());
    // Cleared before the callback, so a disconnect made from inside it returns at once.
    child->m_pModSysParent = nullptr;
    child->ModSysNotifyFunctionParentDestroyed();
  }
}

void VisModuleSystemParent_cl::ModSysNotifyChildrenAltered() {
  // A copy: a child may disconnect while it is told.
  const auto children = m_Children;
  // The parent check skips a child that an earlier callback disconnected or moved to another
  // parent.
  for (auto* child : children)
    if (child->m_pModSysParent == this) child->ModSysNotifyFunctionParentAltered(0);
}

void VisModuleSystemParent_cl::ModSysSendCommand(int command) {
  const auto children = m_Children;
  for (auto* child : children)
    if (child->m_pModSysParent == this) child->ModSysNotifyFunctionCommand(command);
}

VisModuleSystemChild_cl::~VisModuleSystemChild_cl() { ModSysDisConnect(); }

void VisModuleSystemChild_cl::ModSysConnect(VisModuleSystemParent_cl* parent) {
  // Reconnecting to the same parent keeps the child's place in the notification order.
  if (parent == m_pModSysParent) return;
  ModSysDisConnect();
  if (!parent) return;
  m_pModSysParent = parent;
  parent->m_Children.push_back(this);
}

void VisModuleSystemChild_cl::ModSysDisConnect() {
  if (!m_pModSysParent) return;
  auto& list = m_pModSysParent->m_Children;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  m_pModSysParent = nullptr;
}

void VisObject3D_cl::SetPosition(const VisVector_cl& p) {
  m_vPosition = p;
  OnObject3DChanged();
}

void VisObject3D_cl::IncPosition(const VisVector_cl& delta) { SetPosition(m_vPosition + delta); }

void VisObject3D_cl::SetOrientation(const VisVector_cl& degrees) {
  m_vOrientation = degrees;
  m_Rotation = VisMath_cl::EulerToMatrix(degrees);
  // Comes last, so children reading the parent see angles and matrix that match.
  OnObject3DChanged();
}

// Adds angles without wrapping: 350 plus 20 is stored as 370.
void VisObject3D_cl::IncOrientation(const VisVector_cl& degrees) { SetOrientation(m_vOrientation + degrees); }

void VisObject3D_cl::SetRotationMatrix(const VisMatrix3x3_cl& m) {
  m_Rotation = m;
  m_vOrientation = VisMath_cl::MatrixToEuler(m);
  OnObject3DChanged();
}

VisMatrix4x4_cl VisObject3D_cl::GetWorldMatrix() const { return MakeMatrix4x4(m_Rotation, m_vPosition); }
