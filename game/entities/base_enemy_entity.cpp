/*
 * Makes an enemy's record traceable and keeps a pointer of its own to the state block that hangs
 * on the record.
 */
#include "game/entities/base_enemy_entity.h"

#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"

void cBaseEnemyEntity::Init() {
  cBaseEntity::Init();
  // Must follow the base Init, which switches tracing off.
  if (m_pInstance) m_pInstance->SetTraceable(true);
}

bool cBaseEnemyEntity::AllocState() {
  m_pEnemyState = nullptr;
  if (!m_pInstance || m_pInstance->GetEntityState()) return false;
  m_pEnemyState = new cEntityState();
  m_pInstance->SetEntityState(m_pEnemyState);
  return true;
}

bool cBaseEnemyEntity::GetState() {
  m_pEnemyState = m_pInstance ? m_pInstance->GetEntityState() : nullptr;
  return m_pEnemyState != nullptr;
}

// Looks the block up afresh, so an outdated cached pointer is never used.
bool cBaseEnemyEntity::FreeState() {
  m_pEnemyState = nullptr;
  if (!GetState()) return false;
  m_pInstance->DeleteEntityState();
  m_pEnemyState = nullptr;
  return true;
}
