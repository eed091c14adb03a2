#pragma once
// A link to one named bone of an entity's model. The bone's world matrix
// follows the entity's placement, the bind transforms of the bone and its
// ancestors, and the joint rotations set on the entity.
#include <string>

#include "platform/engine/math.h"

class VisBaseEntity_cl;

class VisBone_cl {
 public:
  // flags are kept for the callers; they do not change the matrices.
  VisBone_cl(VisBaseEntity_cl* entity, const char* name, int flags = 0);

  // True when the entity's current model has a bone of that name.
  bool IsValid() const;
  int GetBoneIndex() const;
  VisBaseEntity_cl* GetEntity() const { return m_pEntity; }
  int GetFlags() const { return m_iFlags; }

  // Model space to world space of the bone, the entity's scale included.
  bool GetGlobalBoneMatrix(VisMatrix4x4_cl& out) const;
  // The same with an orthonormal rotation part (scale left out of the
  // rotation, kept in the position).
  bool GetNormalizedGlobalBoneMatrix(VisMatrix4x4_cl& out) const;
  VisVector_cl GetGlobalPosition() const;

  // Joint rotation in Euler degrees, applied after the bind rotation.
  void SetJointRotation(float yaw, float pitch, float roll, int flags = 0);
  void IncJointRotation(float yaw, float pitch, float roll, int flags = 0);

 private:
  bool Compute(VisMatrix4x4_cl& out, bool normalized) const;
  VisBaseEntity_cl* m_pEntity;
  std::string m_Name;
  int m_iFlags;
};
