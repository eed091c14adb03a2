#pragma once
// Placed objects of the engine and the module system that links children
// (bound entities, particle groups) to a parent. Notifications reach the
// children at once, in the order they connected.
#include <vector>

#include "platform/engine/math.h"

class VisModuleSystemChild_cl;

// Commands a parent sends through the module system.
enum VisModSysCommand {
  VIS_MODSYSCMD_RECOMPUTEVISIBILITY = 1,
};

class VisModuleSystemParent_cl {
 public:
  VisModuleSystemParent_cl() = default;
  VisModuleSystemParent_cl(const VisModuleSystemParent_cl&) = delete;
  VisModuleSystemParent_cl& operator=(const VisModuleSystemParent_cl&) = delete;
  // Tells every child that the parent is gone and drops the links.
  virtual ~VisModuleSystemParent_cl();

  int ModSysGetChildCount() const { return static_cast<int>(m_Children.size()); }
  // The parent moved or turned.
  void ModSysNotifyChildrenAltered();
  void ModSysSendCommand(int command);
  // Tells every child that the parent goes away and drops the links; owners
  // call it while the parent is still whole, the destructor once more.
  void ModSysNotifyChildrenDestroyed();

 private:
  friend class VisModuleSystemChild_cl;
  std::vector<VisModuleSystemChild_cl*> m_Children;
};

class VisModuleSystemChild_cl {
 public:
  VisModuleSystemChild_cl() = default;
  VisModuleSystemChild_cl(const VisModuleSystemChild_cl&) = delete;
  VisModuleSystemChild_cl& operator=(const VisModuleSystemChild_cl&) = delete;
  virtual ~VisModuleSystemChild_cl();

  // Connects to a parent (dropping an earlier one); none disconnects.
  void ModSysConnect(VisModuleSystemParent_cl* parent);
  void ModSysDisConnect();
  VisModuleSystemParent_cl* ModSysGetParent() const { return m_pModSysParent; }

  virtual void ModSysNotifyFunctionParentAltered(int /*flags*/) {}
  // The link is already gone when this runs.
  virtual void ModSysNotifyFunctionParentDestroyed() {}
  virtual void ModSysNotifyFunctionCommand(int /*command*/) {}

 private:
  friend class VisModuleSystemParent_cl;
  VisModuleSystemParent_cl* m_pModSysParent = nullptr;
};

// Position, orientation (Euler degrees, see vis_math.h) and the matching
// rotation matrix, kept in step. Every change notifies the children.
class VisObject3D_cl : public VisModuleSystemParent_cl, public VisModuleSystemChild_cl {
 public:
  const VisVector_cl& GetPosition() const { return m_vPosition; }
  void GetPosition(VisVector_cl& out) const { out = m_vPosition; }
  void SetPosition(const VisVector_cl& p);
  void SetPosition(float x, float y, float z) { SetPosition(VisVector_cl(x, y, z)); }
  void IncPosition(const VisVector_cl& delta);
  void IncPosition(float x, float y, float z) { IncPosition(VisVector_cl(x, y, z)); }

  const VisVector_cl& GetOrientation() const { return m_vOrientation; }
  void GetOrientation(VisVector_cl& out) const { out = m_vOrientation; }
  void SetOrientation(const VisVector_cl& degrees);
  void SetOrientation(float yaw, float pitch, float roll) { SetOrientation(VisVector_cl(yaw, pitch, roll)); }
  void IncOrientation(const VisVector_cl& degrees);
  void IncOrientation(float yaw, float pitch, float roll) { IncOrientation(VisVector_cl(yaw, pitch, roll)); }

  const VisMatrix3x3_cl& GetRotationMatrix() const { return m_Rotation; }
  void GetRotationMatrix(VisMatrix3x3_cl& out) const { out = m_Rotation; }
  // The orientation follows the matrix.
  void SetRotationMatrix(const VisMatrix3x3_cl& m);
  // Rotation and position as one 4x4 matrix.
  VisMatrix4x4_cl GetWorldMatrix() const;

 protected:
  // Runs after any change of the placement.
  virtual void OnObject3DChanged() { ModSysNotifyChildrenAltered(); }

 private:
  VisVector_cl m_vPosition;
  VisVector_cl m_vOrientation;
  VisMatrix3x3_cl m_Rotation;
};
