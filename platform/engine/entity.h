#pragma once
// The engine's entity: a placed object with a model, per-frame functions,
// messages, status flags, animation and physics components. Entities are
// made and owned by VisGame_cl; Remove only marks one, and the game frees
// marked entities in FreeRemovedEntities.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/model.h"
#include "platform/engine/object3d.h"
#include "platform/engine/resource.h"

class VisAnimation_cl;
class VisionPhysicsObject_cl;
class VisGame_cl;

// Status flags: a set bit switches the function off.
constexpr uint32_t VIS_ENTITYSTATUS_NOTHINKFUNCTION = 0x40000;
constexpr uint32_t VIS_ENTITYSTATUS_NOPRETHINKFUNCTION = 0x1000000;

class VisBaseEntity_cl : public VisObject3D_cl {
 public:
  static constexpr int kAnimSlots = 8;

  VisBaseEntity_cl();
  ~VisBaseEntity_cl() override;

  // Called once after creation (model, parent and position set) and once
  // before the entity is freed.
  virtual void InitFunction() {}
  virtual void DeInitFunction() {}
  virtual void PreThinkFunction() {}
  virtual void ThinkFunction() {}
  // Addresses travel in the parameters, so they are pointer-sized.
  virtual void MessageFunction(int /*id*/, intptr_t /*a*/, intptr_t /*b*/) {}
  // After SetModel gave the entity another model (or none).
  virtual void OnModelChanged() {}

  const std::string& GetTypeName() const { return m_TypeName; }
  // The registered class id (0 for the base class, -1 outside the game).
  int GetClassIdField() const { return m_iClassID; }
  // Unique for the game's lifetime; a freed entity's number is never reused,
  // so it serves as a handle (VisGame_cl::GetEntityByNumber).
  int GetNumber() const { return m_iNumber; }
  const char* GetEntityKey() const { return m_Key.c_str(); }
  void SetEntityKey(const char* key) { m_Key = key ? key : ""; }
  // The parent given at creation; cleared when that entity is freed.
  VisBaseEntity_cl* GetParentEntity() const { return m_pParentEntity; }
  // The parameter text given at creation.
  const std::string& GetCreationParams() const { return m_Params; }
  VisGame_cl* GetGame() const { return m_pGame; }

  uint32_t GetStatusFlags() const { return m_iStatus; }
  void SetThinkFunctionStatus(bool on);
  bool GetThinkFunctionStatus() const { return !(m_iStatus & VIS_ENTITYSTATUS_NOTHINKFUNCTION); }
  void SetPreThinkFunctionStatus(bool on);
  bool GetPreThinkFunctionStatus() const { return !(m_iStatus & VIS_ENTITYSTATUS_NOPRETHINKFUNCTION); }

  // Marks the entity for removal: it neither thinks nor collides any more,
  // and the game frees it (DeInitFunction first) in FreeRemovedEntities.
  void Remove() { m_bRemoved = true; }
  bool IsRemoved() const { return m_bRemoved; }

  void SetVisibleBitmask(uint32_t mask) { m_iVisibleMask = mask; }
  uint32_t GetVisibleBitmask() const { return m_iVisibleMask; }

  void SetScaling(float s) { SetScaling(VisVector_cl(s, s, s)); }
  void SetScaling(const VisVector_cl& s);
  const VisVector_cl& GetScaling() const { return m_vScaling; }

  // Loads the model through the model manager; false (and no model) when it
  // cannot be loaded. The scaling stays as it is.
  bool SetModel(const char* fileName);
  void SetModel(VisModelInterface_cl* model);
  VisModelInterface_cl* GetModel() const { return m_spModel.Get(); }
  // The world box around the model box as placed (rotation, scale,
  // position); a point box at the position without a model.
  bool GetCurrentVisBoundingBox(VisBoundingBox_cl& out) const;
  // Model space to world space, scale included.
  VisMatrix4x4_cl GetScaledWorldMatrix() const;

  // Set by the game's visibility pass (VisGame_cl::UpdateVisibility);
  // tests may set it directly.
  bool WasVisibleLastFrame() const { return m_bVisibleLastFrame; }
  void SetWasVisibleLastFrame(bool visible) { m_bVisibleLastFrame = visible; }

  // Tells the bound children that the entity changed.
  void UpdateEntityChangedStatus() { ModSysNotifyChildrenAltered(); }
  void ReComputeVisibility() { ++m_iVisibilityUpdates; }
  int GetVisibilityUpdateCount() const { return m_iVisibilityUpdates; }

  // Settings that only the renderer reads.
  void SetTraceAccuracy(int accuracy) { m_iTraceAccuracy = accuracy; }
  int GetTraceAccuracy() const { return m_iTraceAccuracy; }
  void SetCacheability(bool on) { m_bCacheable = on; }
  bool GetCacheability() const { return m_bCacheable; }
  void SetCastShadows(bool on) { m_bCastShadows = on; }
  bool GetCastShadows() const { return m_bCastShadows; }
  void SetReceivesNoWorldShadows(bool on) { m_bNoWorldShadows = on; }
  // Recorded in the render journal: "coronas entity=<number> block=<b> mask=<m>".
  void SetBlockCoronas(int block, int mask);
  int GetBlockCoronas() const { return m_iBlockCoronas; }
  void SetAmbientColor(uint32_t argb) { m_iAmbientColor = argb; }
  uint32_t GetAmbientColor() const { return m_iAmbientColor; }

  // Animation slot 'slot' (0..7), made on first use with the kind; none for
  // a slot outside the range.
  VisAnimation_cl* CreateAnimComponent(int slot, int kind);
  VisAnimation_cl* GetAnimComponent(int slot) const;

  // The entity's physics object, made on first use.
  VisionPhysicsObject_cl* CreatePhysicsObject(bool staticObject = false);
  VisionPhysicsObject_cl* GetPhysicsObject() const { return m_pPhysics.get(); }
  VisionPhysicsObject_cl* GetEntityPhysics() const { return m_pPhysics.get(); }
  // Deletes the physics object; the entity then takes no part in collision.
  void DeletePhysicsObject();

  // Joint rotations of the model's bones (Euler degrees), reset with the
  // model. Out-of-range indices are ignored / give zero.
  VisVector_cl GetJointRotation(int bone) const;
  void SetJointRotation(int bone, const VisVector_cl& degrees);

 private:
  friend class VisGame_cl;
  std::string m_TypeName;
  int m_iClassID = -1;
  int m_iNumber = 0;
  std::string m_Key;
  std::string m_Params;
  VisGame_cl* m_pGame = nullptr;
  VisBaseEntity_cl* m_pParentEntity = nullptr;
  uint32_t m_iStatus = 0;
  bool m_bRemoved = false;
  bool m_bInitDone = false;
  uint32_t m_iVisibleMask = 0xFFFFFFFFu;
  VisVector_cl m_vScaling{1, 1, 1};
  VSmartPtr<VisModelInterface_cl> m_spModel;
  std::vector<VisVector_cl> m_JointRotations;
  bool m_bVisibleLastFrame = false;
  int m_iVisibilityUpdates = 0;
  int m_iTraceAccuracy = 0;
  bool m_bCacheable = true;
  bool m_bCastShadows = false;
  bool m_bNoWorldShadows = false;
  int m_iBlockCoronas = 0;
  int m_iBlockCoronaMask = 0;
  uint32_t m_iAmbientColor = 0;
  std::unique_ptr<VisAnimation_cl> m_Anim[kAnimSlots];
  std::unique_ptr<VisionPhysicsObject_cl> m_pPhysics;
};
