/*
 * Ties an engine entity to the record of a placed object and switches it between acting and
 * waiting. Activate binds the record and copies its transform, scale and think switches into the
 * engine entity; Deactivate writes the think switches back and turns the entity off, but leaves
 * the binding in place. The record is held by plain pointer, so the destructor asks IsLive before
 * it touches it.
 */
#include "game/entities/decoration_entity.h"

#include "game/entities/entities_env.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"

bool cEntityInterface::Activate(cTerrainObjectInstance* record) {
  m_pInstance = record;
  return true;
}

DecorationEntity_cl::~DecorationEntity_cl() {
  // A record must not keep pointing at an entity that is gone.
  if (m_pInstance && cTerrainObjectInstance::IsLive(m_pInstance) && m_pInstance->GetEntity() == this)
    m_pInstance->EntityGone();
}

void DecorationEntity_cl::SetInstance(cTerrainObjectInstance* record) {
  if (record) {
    m_pInstance = record;
    SetClassName(record->GetClassName().c_str());
  } else {
    m_pInstance = nullptr;
    m_iClassId = -1;
    m_ClassName.clear();
  }
}

void DecorationEntity_cl::SetClassName(const char* name) {
  if (!name) name = "";
  // Compares pointers, not text: it catches the entity's own stored name being passed back in. An
  // equal name from elsewhere is assigned and looked up again.
  if (name == m_ClassName.c_str()) return;
  m_ClassName.assign(name, std::min<size_t>(std::char_traits<char>::length(name), 255));
  m_iClassId = VisGame_cl::GetClassID(m_ClassName.c_str());
}

void DecorationEntity_cl::SetOrientation(float x, float y, float z, float scale) {
  VisObject3D_cl::SetOrientation(x, y, z);
  SetScaling(scale);
}

// Without an effect or a model this takes the removal path. A model with no surfaces counts as
// success with nothing assigned.
bool DecorationEntity_cl::SetModelEffect(VisEffect_cl* effect) {
  VisModelInterface_cl* model = GetModel();
  if (effect && model) {
    if (model->GetSurfaceCount() == 0) return true;
    return Vision::Shaders.AssignFXToEntity(this, nullptr, effect) == 1;
  }
  return Vision::Shaders.RemoveFXFromEntity(this, nullptr, 1) == 1;
}

bool DecorationEntity_cl::Activate(cTerrainObjectInstance* record) {
  SetInstance(record);
  SetVisibleBitmask(0xFFFFFFFFu);
  if (record) {
    VisObject3D_cl::SetPosition(record->GetPosition());
    VisObject3D_cl::SetOrientation(record->GetOrientation());
  }
  SetTraceAccuracy(7);
  if (record) SetScaling(record->GetScale());
  SetBlockCoronas(1, 7);
  SetReceivesNoWorldShadows(true);
  SetCastShadows(true);
  if (record) {
    SetPreThinkFunctionStatus(record->GetPreThinkEnabled());
    SetThinkFunctionStatus(record->GetThinkEnabled());
  }
  SetModelEffect(EntitiesEnv::Get().LightEffect(false, false));
  return true;
}

bool DecorationEntity_cl::Deactivate() {
  // Must come before the switches are cleared below, or the record would store false for both.
  if (m_pInstance) m_pInstance->SetThinkSwitches(GetPreThinkFunctionStatus(), GetThinkFunctionStatus());
  // While it waits in its model's cache the entity does not act; the next
  // record it stands for switches it on again as that record says.
  SetPreThinkFunctionStatus(false);
  SetThinkFunctionStatus(false);
  SetVisibleBitmask(0);
  SetTraceAccuracy(0);
  SetModelEffect(nullptr);
  return true;
}

cEntityInterface* AsGameEntity(VisBaseEntity_cl* entity) { return dynamic_cast<cEntityInterface*>(entity); }
