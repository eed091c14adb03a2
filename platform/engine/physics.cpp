#include "platform/engine/physics.h"

#include <cmath>

#include "platform/engine/entity.h"
#include "platform/engine/game.h"

namespace {
float Component(const VisVector_cl& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
void SetComponent(VisVector_cl& v, int axis, float value) {
  if (axis == 0)
    v.x = value;
  else if (axis == 1)
    v.y = value;
  else
    v.z = value;
}
bool Overlap(const VisBoundingBox_cl& a, const VisBoundingBox_cl& b) {
  // Touching faces are not an overlap: a box resting on another may leave it.
  return a.m_vMin.x < b.m_vMax.x && a.m_vMax.x > b.m_vMin.x && a.m_vMin.y < b.m_vMax.y && a.m_vMax.y > b.m_vMin.y &&
         a.m_vMin.z < b.m_vMax.z && a.m_vMax.z > b.m_vMin.z;
}
// For boxes that overlap: the face of the other box nearest to leave by
// (its axis, and the side the moving box lies on), and whether the move
// goes against it, deeper in.
bool DeeperInside(const VisBoundingBox_cl& moving, const VisVector_cl& move, const VisBoundingBox_cl& other, int& axis,
                  float& side) {
  float least = 0.0f;
  axis = -1;
  for (int a = 0; a < 3; ++a) {
    const float mMin = Component(moving.m_vMin, a), mMax = Component(moving.m_vMax, a);
    const float oMin = Component(other.m_vMin, a), oMax = Component(other.m_vMax, a);
    const float outLow = mMax - oMin, outHigh = oMax - mMin;  // way out past the low or the high face
    const float depth = std::fmin(outLow, outHigh);
    if (axis < 0 || depth < least) {
      least = depth;
      axis = a;
      side = outLow < outHigh ? -1.0f : 1.0f;
    }
  }
  return Component(move, axis) * side < 0.0f;
}
}  // namespace

bool SweepBoxes(const VisBoundingBox_cl& moving, const VisVector_cl& move, const VisBoundingBox_cl& other, float& time,
                int& axis, float& side) {
  if (Overlap(moving, other)) return false;
  // Slab test of the moving box against the other box grown by nothing:
  // per axis, the times at which the faces start and stop overlapping.
  float enter = -1.0f, leave = 2.0f;
  int enterAxis = -1;
  float enterSide = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float d = Component(move, a);
    const float mMin = Component(moving.m_vMin, a), mMax = Component(moving.m_vMax, a);
    const float oMin = Component(other.m_vMin, a), oMax = Component(other.m_vMax, a);
    if (d == 0.0f) {
      if (mMax <= oMin || mMin >= oMax) return false;  // never meets along this axis
      continue;
    }
    const float tEnter = d > 0.0f ? (oMin - mMax) / d : (oMax - mMin) / d;
    const float tLeave = d > 0.0f ? (oMax - mMin) / d : (oMin - mMax) / d;
    if (tEnter > enter) {
      enter = tEnter;
      enterAxis = a;
      enterSide = d > 0.0f ? -1.0f : 1.0f;  // the face turned towards the mover
    }
    if (tLeave < leave) leave = tLeave;
  }
  if (enterAxis < 0 || enter < 0.0f || enter > 1.0f || enter >= leave) return false;
  time = enter;
  axis = enterAxis;
  side = enterSide;
  return true;
}

void VisionPhysicsObject_cl::SetCollision(int type, int mask, int flags) {
  m_iCollisionType = type;
  m_iCollisionMask = mask;
  m_iCollisionFlags = flags;
}

bool VisionPhysicsObject_cl::CheckMove(const VisVector_cl& move, VisCollisionInfo_t& info) const {
  info = VisCollisionInfo_t();
  info.m_vMove = move;
  info.m_vAllowedMove = move;
  if (!m_pOwner || !m_pOwner->GetGame() || m_iCollisionMask == 0) return false;
  if (!std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.z)) return false;
  VisBoundingBox_cl box;
  m_pOwner->GetCurrentVisBoundingBox(box);

  float best = 2.0f;
  for (VisBaseEntity_cl* other : m_pOwner->GetGame()->GetEntities()) {
    if (other == m_pOwner || other->IsRemoved()) continue;
    VisionPhysicsObject_cl* phys = other->GetPhysicsObject();
    if (!phys || phys->m_iCollisionMask == 0) continue;
    VisBoundingBox_cl otherBox;
    other->GetCurrentVisBoundingBox(otherBox);
    float t;
    int axis;
    float side;
    if (Overlap(box, otherBox)) {
      // Already inside: the move is stopped at once when it goes deeper
      // through the nearest face, and free when it heads out of it.
      if (!DeeperInside(box, move, otherBox, axis, side) || best <= 0.0f) continue;
      t = 0.0f;
    } else if (!SweepBoxes(box, move, otherBox, t, axis, side) || t >= best) {
      continue;
    }
    best = t;
    info.m_bBlocked = true;
    info.m_pCollidedObject = phys;
    info.m_pCollidedEntity = other;
    info.m_fFraction = t;
    info.m_vAllowedMove = move * t;
    // The touch point: the middle of the moving box where it meets the
    // face, clamped into the touched face.
    VisVector_cl centre = (box.m_vMin + box.m_vMax) * 0.5f + move * t;
    for (int a = 0; a < 3; ++a) {
      float c = Component(centre, a);
      c = std::fmax(Component(otherBox.m_vMin, a), std::fmin(Component(otherBox.m_vMax, a), c));
      SetComponent(centre, a, c);
    }
    SetComponent(centre, axis, side < 0 ? Component(otherBox.m_vMin, axis) : Component(otherBox.m_vMax, axis));
    info.m_vTouchPoint = centre;
    info.m_vNormal = VisVector_cl();
    SetComponent(info.m_vNormal, axis, side);
  }
  return info.m_bBlocked;
}
