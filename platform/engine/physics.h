#pragma once
// Entity collision: a physics object tests the move of its entity's world
// box against the boxes of the other entities that have a physics object
// with collision on.
#include "platform/engine/math.h"

class VisBaseEntity_cl;
class VisionPhysicsObject_cl;

// The result of a move test. Value-initialised it is "no collision".
struct VisCollisionInfo_t {
  bool m_bBlocked = false;
  // The object that stopped the move, and the entity that owns it.
  VisionPhysicsObject_cl* m_pCollidedObject = nullptr;
  VisBaseEntity_cl* m_pCollidedEntity = nullptr;
  // Where the moving box first touches the other one, and the normal of the
  // touched face (pointing back at the mover).
  VisVector_cl m_vTouchPoint;
  VisVector_cl m_vNormal;
  // The part of the move that is free, and the fraction (0..1) it is of
  // the whole move.
  VisVector_cl m_vAllowedMove;
  float m_fFraction = 1.0f;
  // The move that was tested.
  VisVector_cl m_vMove;
};

class VisionPhysicsObject_cl {
 public:
  VisionPhysicsObject_cl(VisBaseEntity_cl* owner, bool staticObject) : m_pOwner(owner), m_bStatic(staticObject) {}

  VisBaseEntity_cl* GetOwnerEntity() const { return m_pOwner; }
  bool IsStatic() const { return m_bStatic; }

  // The middle value is the collision mask: 0 takes the object out of all
  // collision; any other value lets it block and be blocked. The other two
  // values are kept for the callers.
  void SetCollision(int type, int mask, int flags);
  int GetCollisionMask() const { return m_iCollisionMask; }
  void SetPhysFlags(int flags) { m_iPhysFlags = flags; }
  int GetPhysFlags() const { return m_iPhysFlags; }

  // Sweeps the owner's current world box along the move against the other
  // entities' boxes and fills the record with the first hit. An object the
  // box already overlaps when it starts blocks at once (fraction 0) when the
  // move goes deeper through the face nearest to leave by, and lets a move
  // out of that face go, so an object can leave another one it was made
  // inside but not pass through it. Removed entities and objects with
  // collision off take no part. True when the move is blocked.
  bool CheckMove(const VisVector_cl& move, VisCollisionInfo_t& info) const;

 private:
  VisBaseEntity_cl* m_pOwner;
  bool m_bStatic;
  int m_iCollisionType = 0;
  int m_iCollisionMask = 0;
  int m_iCollisionFlags = 0;
  int m_iPhysFlags = 0;
};

// The first time (0..1) at which a box moving by 'move' touches another
// box, with the axis (0..2) and side of the touched face. False when it
// never does within the move or when the boxes overlap at the start.
bool SweepBoxes(const VisBoundingBox_cl& moving, const VisVector_cl& move, const VisBoundingBox_cl& other, float& time,
                int& axis, float& side);
