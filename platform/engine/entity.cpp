/*
 * Implements an entity's status switches, model, placement box, components and joint rotations.
 * Setting a model resizes the joint rotations to its bones, and the world box is later worked out
 * from that model's box and the scaled matrix. Animation and physics components are made on first
 * request and belong to the entity, so the pointers handed out are borrowed.
 */
#include "platform/engine/entity.h"

#include "platform/engine/animation.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/vis_math.h"

VisBaseEntity_cl::VisBaseEntity_cl() = default;
VisBaseEntity_cl::~VisBaseEntity_cl() = default;

void VisBaseEntity_cl::SetThinkFunctionStatus(bool on) {
  if (on)
    m_iStatus &= ~VIS_ENTITYSTATUS_NOTHINKFUNCTION;
  else
    m_iStatus |= VIS_ENTITYSTATUS_NOTHINKFUNCTION;
}

void VisBaseEntity_cl::SetPreThinkFunctionStatus(bool on) {
  if (on)
    m_iStatus &= ~VIS_ENTITYSTATUS_NOPRETHINKFUNCTION;
  else
    m_iStatus |= VIS_ENTITYSTATUS_NOPRETHINKFUNCTION;
}

void VisBaseEntity_cl::SetScaling(const VisVector_cl& s) {
  m_vScaling = s;
  OnObject3DChanged();
}

bool VisBaseEntity_cl::SetModel(const char* fileName) {
  VisModelInterface_cl* model = (fileName && *fileName) ? Vision::ModelManager.LoadModel(fileName) : nullptr;
  // Runs for a null result as well, so a missing name or a failed load takes away the previous
  // model.
  SetModel(model);
  return model != nullptr;
}

void VisBaseEntity_cl::SetModel(VisModelInterface_cl* model) {
  m_spModel.Reset(model);
  // Sized before OnModelChanged, so an override already sees one zeroed rotation per bone of the
  // new model, or none without a model.
  m_JointRotations.assign(model ? static_cast<size_t>(model->GetBoneCount()) : 0, VisVector_cl());
  OnModelChanged();
}

VisMatrix4x4_cl VisBaseEntity_cl::GetScaledWorldMatrix() const {
  VisMatrix4x4_cl m = GetWorldMatrix();
  // Each column gets one axis's factor, so the scale acts along the model's own axes before the
  // rotation. The fourth column is left alone, which keeps the position unscaled.
  for (int row = 0; row < 3; ++row) {
    m.m[row * 4 + 0] *= m_vScaling.x;
    m.m[row * 4 + 1] *= m_vScaling.y;
    m.m[row * 4 + 2] *= m_vScaling.z;
  }
  return m;
}

bool VisBaseEntity_cl::GetCurrentVisBoundingBox(VisBoundingBox_cl& out) const {
  out.Reset();
  if (!m_spModel) {
    out.Add(GetPosition());
    return true;
  }
  const VisBoundingBox_cl& box = m_spModel->GetModelBoundingBox();
  const VisMatrix4x4_cl m = GetScaledWorldMatrix();
  // The bits of i choose min or max for each axis: i = 5 (binary 101) takes max x, min y, max z.
  // All eight corners are needed because under rotation any of them can become an extreme.
  for (int i = 0; i < 8; ++i) {
    VisVector_cl corner((i & 1) ? box.m_vMax.x : box.m_vMin.x, (i & 2) ? box.m_vMax.y : box.m_vMin.y,
                        (i & 4) ? box.m_vMax.z : box.m_vMin.z);
    out.Add(TransformPoint(m, corner));
  }
  return true;
}

VisAnimation_cl* VisBaseEntity_cl::CreateAnimComponent(int slot, int kind) {
  if (slot < 0 || slot >= kAnimSlots) return nullptr;
  // The kind counts only when the slot is empty; a later call with another kind returns the
  // existing component unchanged.
  if (!m_Anim[slot]) m_Anim[slot] = std::make_unique<VisAnimation_cl>(this, kind);
  return m_Anim[slot].get();
}

VisAnimation_cl* VisBaseEntity_cl::GetAnimComponent(int slot) const {
  if (slot < 0 || slot >= kAnimSlots) return nullptr;
  return m_Anim[slot].get();
}

VisionPhysicsObject_cl* VisBaseEntity_cl::CreatePhysicsObject(bool staticObject) {
  if (!m_pPhysics) m_pPhysics = std::make_unique<VisionPhysicsObject_cl>(this, staticObject);
  return m_pPhysics.get();
}

void VisBaseEntity_cl::DeletePhysicsObject() { m_pPhysics.reset(); }

VisVector_cl VisBaseEntity_cl::GetJointRotation(int bone) const {
  if (bone < 0 || bone >= static_cast<int>(m_JointRotations.size())) return {};
  return m_JointRotations[static_cast<size_t>(bone)];
}

void VisBaseEntity_cl::SetJointRotation(int bone, const VisVector_cl& degrees) {
  if (bone < 0 || bone >= static_cast<int>(m_JointRotations.size())) return;
  m_JointRotations[static_cast<size_t>(bone)] = degrees;
  ModSysNotifyChildrenAltered();
}

void VisBaseEntity_cl::SetBlockCoronas(int block, int mask) {
  m_iBlockCoronas = block;
  m_iBlockCoronaMask = mask;
  if (render_journal::Recording())
    render_journal::Record("coronas entity=" + std::to_string(m_iNumber) + " block=" + std::to_string(block) +
                           " mask=" + std::to_string(mask));
}
