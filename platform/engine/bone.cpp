/*
 * Computes where a named bone stands in the world, from the model's bind pose, the entity's joint
 * rotations and its placement. Only the name is stored: each call looks the index up again and
 * builds the matrix anew, so a changed model or joint rotation shows at once. The public matrix
 * and position getters all go through Compute.
 */
#include "platform/engine/bone.h"

#include "platform/engine/entity.h"
#include "platform/engine/vis_math.h"

VisBone_cl::VisBone_cl(VisBaseEntity_cl* entity, const char* name, int flags)
    : m_pEntity(entity), m_Name(name ? name : ""), m_iFlags(flags) {}

int VisBone_cl::GetBoneIndex() const {
  const VisModelInterface_cl* model = m_pEntity ? m_pEntity->GetModel() : nullptr;
  return model ? model->GetBoneIndex(m_Name.c_str()) : -1;
}

bool VisBone_cl::IsValid() const { return GetBoneIndex() >= 0; }

// On false, out is left as it was.
bool VisBone_cl::Compute(VisMatrix4x4_cl& out, bool normalized) const {
  const int index = GetBoneIndex();
  if (index < 0) return false;
  const VisModelInterface_cl* model = m_pEntity->GetModel();
  // Model-space transform: parents first. Bones only name earlier parents,
  // so the chain ends.
  VisMatrix4x4_cl local;
  for (int b = index; b >= 0;) {
    const VisModelBone_t* bone = model->GetBone(b);
    const VisMatrix3x3_cl rot = bone->bindRotation * VisMath_cl::EulerToMatrix(m_pEntity->GetJointRotation(b));
    // Each ancestor is multiplied on the left while walking up. For a bone C under B under A,
    // local grows from C to B * C to A * B * C, which takes a point from the bone's space to the
    // model's.
    local = MakeMatrix4x4(rot, bone->bindPosition) * local;
    b = bone->parent;
  }
  if (normalized) {
    // The bone's position is scaled with the entity; its axes are not.
    const VisVector_cl& s = m_pEntity->GetScaling();
    VisVector_cl p = local.GetTranslation();
    p.SetVector3(p.x * s.x, p.y * s.y, p.z * s.z);
    VisMatrix4x4_cl world = m_pEntity->GetWorldMatrix();
    // p already carries the scale, so it goes through the world matrix and not the scaled one,
    // which would apply it twice. With scale (2, 1, 1), a bone at (3, 0, 0) is placed at (6, 0, 0)
    // before the entity's rotation and position.
    out = MakeMatrix4x4(m_pEntity->GetRotationMatrix() * RotationPart(local), TransformPoint(world, p));
  } else {
    out = m_pEntity->GetScaledWorldMatrix() * local;
  }
  return true;
}

bool VisBone_cl::GetGlobalBoneMatrix(VisMatrix4x4_cl& out) const { return Compute(out, false); }
bool VisBone_cl::GetNormalizedGlobalBoneMatrix(VisMatrix4x4_cl& out) const { return Compute(out, true); }

VisVector_cl VisBone_cl::GetGlobalPosition() const {
  VisMatrix4x4_cl m;
  // An unknown bone falls back to the entity's own position, so the result alone does not show
  // that the bone is missing; IsValid does.
  if (!Compute(m, true)) return m_pEntity ? m_pEntity->GetPosition() : VisVector_cl();
  return m.GetTranslation();
}

void VisBone_cl::SetJointRotation(float yaw, float pitch, float roll, int) {
  if (m_pEntity) m_pEntity->SetJointRotation(GetBoneIndex(), VisVector_cl(yaw, pitch, roll));
}

void VisBone_cl::IncJointRotation(float yaw, float pitch, float roll, int) {
  if (!m_pEntity) return;
  const int index = GetBoneIndex();
  // Adds to the stored angles one by one and does not compose two rotations: yaw 30 plus yaw 15 is
  // stored as 45.
  m_pEntity->SetJointRotation(index, m_pEntity->GetJointRotation(index) + VisVector_cl(yaw, pitch, roll));
}
