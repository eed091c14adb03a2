/*
 * Keeps an entity placed relative to a parent's origin or one of its bones. The attach calls store
 * a mode (1 for the origin, 2 for a bone), the relative rotation, offset and flags, then connect
 * to the parent through ModSys and place the entity at once. From then on, parent-altered
 * notifications lead back to UpdateTransform. Mode 0 means unattached; Detach and the
 * parent-destroyed notification both return to it, leaving the entity where it last stood.
 */
#include "game/entities/bind_entity.h"

#include "platform/engine/vis_math.h"

namespace {
// The translation is the last element of each of the first three groups of four, not elements 12
// to 14.
VisVector_cl TranslationPart(const VisMatrix4x4_cl& m) { return VisVector_cl(m.m[3], m.m[7], m.m[11]); }
}  // namespace


VisBindEntity_cl::~VisBindEntity_cl() {
  ModSysDisConnect();
  m_pParent = nullptr;
}

void VisBindEntity_cl::InitFunction() {
  m_pParent = nullptr;
  m_pBone.reset();
  m_iMode = 0;
  m_iFlags = 0;
}

bool VisBindEntity_cl::AttachToParent(VisBaseEntity_cl* parent, const VisMatrix3x3_cl& rotation,
                                      const VisVector_cl& offset, int flags) {
  if (!parent) return false;
  // Detach zeroes the mode, offset, rotation and flags, so it must run before the new values are
  // stored.
  Detach();
  m_iMode = 1;
  m_RelRotation = rotation;
  m_vRelOffset = offset;
  m_iFlags = flags;
  m_pBone.reset();
  m_pParent = parent;
  ModSysConnect(parent);
  UpdateTransform();
  return true;
}

bool VisBindEntity_cl::AttachToParentMatrix(VisBaseEntity_cl* parent, const VisMatrix4x4_cl& matrix, int flags) {
  return AttachToParent(parent, RotationPart(matrix), TranslationPart(matrix), flags);
}

// Inverts UpdateTransform: the combined rotation comes out as re again, so the offset, stored in
// the entity's own axes, turns back into the present distance. That holds with flags 0 or
// kOffsetOwn, but not with kOffsetWorld, which skips the turn.
bool VisBindEntity_cl::AttachToParentKeepTransform(VisBaseEntity_cl* parent, int flags) {
  if (!parent) return false;
  const VisMatrix3x3_cl rpT = Transposed(parent->GetRotationMatrix());
  const VisMatrix3x3_cl& re = GetRotationMatrix();
  const VisMatrix3x3_cl reT = Transposed(re);
  return AttachToParent(parent, rpT * re, reT * (GetPosition() - parent->GetPosition()), flags);
}

bool VisBindEntity_cl::AttachToBone(VisBaseEntity_cl* parent, const char* boneName, const VisMatrix3x3_cl& rotation,
                                    const VisVector_cl& offset, int flags) {
  if (!parent || !boneName) return false;
  // The bone is looked up before Detach, so an unknown name fails with the old attachment intact.
  auto bone = std::make_unique<VisBone_cl>(parent, boneName, 0);
  if (!bone->IsValid()) return false;
  Detach();
  m_pBone = std::move(bone);
  m_iMode = 2;
  m_RelRotation = rotation;
  m_vRelOffset = offset;
  m_iFlags = flags;
  m_pParent = parent;
  ModSysConnect(parent);
  UpdateTransform();
  return true;
}

bool VisBindEntity_cl::AttachToBoneMatrix(VisBaseEntity_cl* parent, const char* boneName,
                                          const VisMatrix4x4_cl& matrix, int flags) {
  return AttachToBone(parent, boneName, RotationPart(matrix), TranslationPart(matrix), flags);
}

bool VisBindEntity_cl::AttachToBoneKeepTransform(VisBaseEntity_cl* parent, const char* boneName, int flags) {
  if (!parent || !boneName) return false;
  // This local bone only supplies the current pose; AttachToBone creates the one that is kept.
  VisBone_cl bone(parent, boneName, 0);
  if (!bone.IsValid()) return false;
  VisMatrix4x4_cl b;
  bone.GetNormalizedGlobalBoneMatrix(b);
  const VisMatrix3x3_cl rbT = Transposed(RotationPart(b));
  const VisMatrix3x3_cl& re = GetRotationMatrix();
  return AttachToBone(parent, boneName, rbT * re, Transposed(re) * (GetPosition() - TranslationPart(b)), flags);
}

bool VisBindEntity_cl::GetAttachment(VisMatrix3x3_cl& rotation, VisVector_cl& offset, int& flags) const {
  if (m_iMode == 0) return false;
  rotation = m_RelRotation;
  offset = m_vRelOffset;
  flags = m_iFlags;
  return true;
}

// A null argument keeps the stored value, and the entity moves at once.
bool VisBindEntity_cl::SetAttachment(const VisMatrix3x3_cl* rotation, const VisVector_cl* offset, const int* flags) {
  if (m_iMode == 0) return false;
  if (rotation) m_RelRotation = *rotation;
  if (offset) m_vRelOffset = *offset;
  if (flags) m_iFlags = *flags;
  if (m_pParent) UpdateTransform();
  return true;
}

bool VisBindEntity_cl::Detach() {
  if (m_iMode == 0) return false;
  m_iMode = 0;
  m_iFlags = 0;
  m_vRelOffset = VisVector_cl(0, 0, 0);
  m_RelRotation.Identity();
  m_pBone.reset();
  if (m_pParent) ModSysDisConnect();
  m_pParent = nullptr;
  return true;
}

void VisBindEntity_cl::UpdateTransform() {
  if (!m_pParent) return;
  VisMatrix3x3_cl r;
  VisVector_cl t;
  if (m_iMode == 1) {
    r = m_pParent->GetRotationMatrix() * m_RelRotation;
    t = m_pParent->GetPosition();
  } else if (m_iMode == 2 && m_pBone) {
    VisMatrix4x4_cl b;
    m_pBone->GetNormalizedGlobalBoneMatrix(b);
    r = RotationPart(b) * m_RelRotation;
    t = TranslationPart(b);
  } else {
    return;
  }
  // With a parent turned 90 degrees from x to y, no relative rotation and offset (1,0,0), the
  // default lands at (0,1,0) from the parent, while kOffsetWorld keeps (1,0,0). kOffsetOwn wins
  // over kOffsetWorld and uses the rotation from before this update, since the new one is set
  // afterwards.
  VisVector_cl p = m_vRelOffset;
  if (m_iFlags & kOffsetOwn)
    p = GetRotationMatrix() * p;
  else if (!(m_iFlags & kOffsetWorld))
    p = r * p;
  SetPosition(t + p);
  SetRotationMatrix((m_iFlags & kRotationWorld) ? m_RelRotation : r);
  UpdateEntityChangedStatus();
}

void VisBindEntity_cl::ModSysNotifyFunctionParentAltered(int /*flags*/) { UpdateTransform(); }

void VisBindEntity_cl::ModSysNotifyFunctionParentDestroyed() {
  // The link is already gone; forget the parent without touching it again.
  m_pParent = nullptr;
  // Mode 0 makes a later Detach return early, before it could disconnect again.
  m_iMode = 0;
  m_iFlags = 0;
  m_vRelOffset = VisVector_cl(0, 0, 0);
  m_RelRotation.Identity();
  m_pBone.reset();
}

void VisBindEntity_cl::ModSysNotifyFunctionCommand(int command) {
  if (command == VIS_MODSYSCMD_RECOMPUTEVISIBILITY) ReComputeVisibility();
}
