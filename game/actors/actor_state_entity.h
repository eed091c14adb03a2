#pragma once
// The state-block handling that the ally and scenery classes share: each
// class keeps a block of its own type on the placed object's record (it
// outlives the live entity) and caches it typed while bound to that record.
#include "game/app/app_globals.h"
#include "game/entities/base_entity.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/physics.h"

template <class State>
class cActorStateEntity : public cBaseEntity {
 public:
  bool Activate(cTerrainObjectInstance* record) override {
    // The cache belongs to one realisation.
    m_pBlock = nullptr;
    return cBaseEntity::Activate(record);
  }
  bool Deactivate() override {
    const bool ok = cBaseEntity::Deactivate();
    // A released object waits in the pool for another record.
    m_pBlock = nullptr;
    return ok;
  }

  // Creates the block only on a record that holds none.
  bool AllocState() override {
    m_pBlock = nullptr;
    if (!m_pInstance || m_pInstance->GetEntityState()) return false;
    m_pBlock = new State();
    m_pInstance->SetEntityState(m_pBlock);
    return true;
  }
  // A block of another type (made by another class for this record) is
  // never read as ours.
  bool GetState() override {
    m_pBlock = nullptr;
    if (!cTerrainObjectInstance::IsLive(m_pInstance)) return false;
    m_pBlock = dynamic_cast<State*>(m_pInstance->GetEntityState());
    return m_pBlock != nullptr;
  }
  bool FreeState() override {
    m_pBlock = nullptr;
    if (!GetState()) return false;
    m_pInstance->DeleteEntityState();
    m_pBlock = nullptr;
    return true;
  }

  State* GetClassState() const { return m_pBlock; }

 protected:
  // Scripted classes: an update only with a module, so an entity whose
  // script could not be built simply stands.
  void UpdateScript(State* block) {
    if (block->m_pScript) ScriptUpdate(block, static_cast<float>(g_App.m_Timer.GetFrameTime()));
  }
  // Gives the live entity a solid body of its model's box.
  void CreateSolidBody() {
    if (VisionPhysicsObject_cl* physics = CreatePhysicsObject(false)) physics->SetCollision(0, 2, 0);
  }

  State* m_pBlock = nullptr;
};
