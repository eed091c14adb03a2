#pragma once
// An engine entity that rides on a parent entity, at its origin or at one
// of its bones, with a fixed relative rotation and offset; it places itself
// again whenever the parent changes.
#include <memory>

#include "platform/engine/bone.h"
#include "platform/engine/entity.h"

class VisBindEntity_cl : public VisBaseEntity_cl {
 public:
  // Binding flags.
  static constexpr int kRotationWorld = 1;  // rotation is the relative one, in world axes
  static constexpr int kOffsetWorld = 2;    // offset not rotated (unless kOffsetOwn)
  static constexpr int kOffsetOwn = 4;      // offset rotated by the entity's own rotation

  VisBindEntity_cl() = default;
  ~VisBindEntity_cl() override;

  void InitFunction() override;
  void ThinkFunction() override { SetThinkFunctionStatus(false); }
  void PreThinkFunction() override { SetPreThinkFunctionStatus(false); }

  bool AttachToParent(VisBaseEntity_cl* parent, const VisMatrix3x3_cl& rotation, const VisVector_cl& offset,
                      int flags);
  bool AttachToParentMatrix(VisBaseEntity_cl* parent, const VisMatrix4x4_cl& matrix, int flags);
  bool AttachToParentKeepTransform(VisBaseEntity_cl* parent, int flags);
  bool AttachToBone(VisBaseEntity_cl* parent, const char* boneName, const VisMatrix3x3_cl& rotation,
                    const VisVector_cl& offset, int flags);
  bool AttachToBoneMatrix(VisBaseEntity_cl* parent, const char* boneName, const VisMatrix4x4_cl& matrix, int flags);
  bool AttachToBoneKeepTransform(VisBaseEntity_cl* parent, const char* boneName, int flags);
  bool GetAttachment(VisMatrix3x3_cl& rotation, VisVector_cl& offset, int& flags) const;
  bool SetAttachment(const VisMatrix3x3_cl* rotation, const VisVector_cl* offset, const int* flags);
  bool Detach();
  void UpdateTransform();

  VisBaseEntity_cl* GetBindParent() const { return m_pParent; }
  int GetBindMode() const { return m_iMode; }

  void ModSysNotifyFunctionParentAltered(int flags) override;
  void ModSysNotifyFunctionParentDestroyed() override;
  void ModSysNotifyFunctionCommand(int command) override;

 private:
  VisMatrix3x3_cl m_RelRotation;
  VisVector_cl m_vRelOffset;
  VisBaseEntity_cl* m_pParent = nullptr;
  std::unique_ptr<VisBone_cl> m_pBone;
  int m_iMode = 0;
  int m_iFlags = 0;
};
