#include "game/actors/enemy_entity.h"

#include <cstring>

#include "game/actors/combat_log.h"
#include "game/app/app_globals.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_script.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/model.h"

bool cEnemyEntity::Activate(cTerrainObjectInstance* record) {
  // The cache belongs to one realisation: the next use looks the record's
  // block up again.
  m_pClassState = nullptr;
  return cBaseEnemyEntity::Activate(record);
}

bool cEnemyEntity::Deactivate() {
  const bool ok = cBaseEnemyEntity::Deactivate();
  // A released object waits in the pool for another record: it must not
  // keep pointing into this record's block.
  m_pClassState = nullptr;
  return ok;
}

// --- state block -----------------------------------------------------------

bool cEnemyEntity::AllocState() {
  m_pClassState = nullptr;
  if (!m_pInstance || m_pInstance->GetEntityState()) return false;
  m_pClassState = NewState();
  m_pInstance->SetEntityState(m_pClassState);
  return true;
}

bool cEnemyEntity::GetState() {
  m_pClassState = nullptr;
  if (!cTerrainObjectInstance::IsLive(m_pInstance)) return false;
  cEntityState* block = m_pInstance->GetEntityState();
  // A block of another type (made by another class for this record) is
  // never read as ours.
  if (block && IsClassState(block)) m_pClassState = static_cast<cEnemyState*>(block);
  return m_pClassState != nullptr;
}

bool cEnemyEntity::FreeState() {
  m_pClassState = nullptr;
  if (!GetState()) return false;
  m_pInstance->DeleteEntityState();
  m_pClassState = nullptr;
  return true;
}

// --- set-up ----------------------------------------------------------------

void cEnemyEntity::SetRecordFlag(uint32_t flag) {
  if (m_pInstance) m_pInstance->SetFlags(m_pInstance->GetFlags() | flag);
}

cEntityListPair* cEnemyEntity::ListPair(unsigned list) const {
  auto& l = g_App.m_EntityLists;
  switch (list) {
    case kEnemyList: return &l.m_EnemyList;
    case kConvoyList: return &l.m_ConvoyList;
    case kNamedList: return &l.m_NamedList;
    default: return nullptr;
  }
}

void cEnemyEntity::JoinList(unsigned list) {
  if (cEntityListPair* pair = ListPair(list)) AddToList(pair->m_List);
}

void cEnemyEntity::LeaveClassLists() {
  const unsigned lists = ClassLists();
  for (unsigned list : {kConvoyList, kNamedList, kEnemyList})
    if (lists & list) RemoveFromList(*ListPair(list));
}

void cEnemyEntity::LoadClassScript(cEnemyState* block, const char* relative) {
  LoadScript(block, EntitiesEnv::Get().InstallPath(relative).c_str());
}

bool cEnemyEntity::ModelNameContains(const char* text) const {
  VisModelInterface_cl* model = GetModel();
  const char* file = model ? model->GetModelFileName() : nullptr;
  return file && std::strstr(file, text) != nullptr;
}

void cEnemyEntity::ConvoySetUp(const char* script) {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = m_pClassState;
  ReadProperties(block);
  block->m_bAlive = true;
  EnableInRangeCallout();
  m_pInstance->SetName("CONVOY");
  const unsigned lists = ClassLists();
  for (unsigned list : {kConvoyList, kNamedList, kEnemyList})
    if (lists & list) JoinList(list);
  LoadClassScript(block, script);
}

void cEnemyEntity::DeInit() {
  if (!GetState()) return;
  cEnemyState* block = m_pClassState;
  if (DeInitScriptFirst()) {
    ScriptDeInit(block);
    UnregisterFromLists(block);
    LeaveClassLists();
  } else {
    UnregisterFromLists(block);
    LeaveClassLists();
    ScriptDeInit(block);
  }
  CleanUp(block);
  cBaseEnemyEntity::DeInit();
}

// --- messages --------------------------------------------------------------

void cEnemyEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  if (!GetState()) return;
  cEnemyState* block = m_pClassState;
  // What the class fires while handling the message is its own.
  CombatLog::ShooterScope shooter(m_pInstance->GetClassName());
  if (id == OBJ_MSG_DEACTIVATE) {
    if (!block->m_bAlive) return;
    UnregisterFromLists(block);
    block->m_bAlive = false;
    LeaveClassLists();
    m_pInstance->SetTraceable(false);
    CombatLog::NoteKill(m_pInstance->GetClassName());
    OnDeactivated(block);
    return;
  }
  if (id == OBJ_MSG_HIT) {
    // The script decides what a hit costs. Scripts see 32-bit values; a
    // hit carries plain numbers.
    ScriptOnMessage(block, id, static_cast<int>(a), static_cast<int>(b));
    return;
  }
  if (ClassMessage(block, id, a, b)) return;
  cBaseEnemyEntity::MessageFunction(id, a, b);
}

// --- per frame -------------------------------------------------------------

void cEnemyEntity::PreThinkFunction() {
  cBaseEnemyEntity::PreThinkFunction();
  if (g_App.m_Timer.IsPaused()) return;
  if (!IsInstanceValid()) return;
  if (!GetState()) {
    if (RemovesOnForeignState() && cTerrainObjectInstance::IsLive(m_pInstance) && m_pInstance->GetEntityState())
      VisBaseEntity_cl::Remove();
    return;
  }
  cEnemyState* block = m_pClassState;
  CombatLog::ShooterScope shooter(m_pInstance->GetClassName());
  ThinkBeforeScript(block);
  // The class work may have ended the record's life.
  if (!GetState()) return;
  block = m_pClassState;
  // Without a module (scripts unavailable) the entity simply stands.
  if (block->m_bAlive && block->m_pScript) ScriptUpdate(block, static_cast<float>(g_App.m_Timer.GetFrameTime()));
  if (!GetState()) return;
  ThinkAfterScript(m_pClassState);
}
