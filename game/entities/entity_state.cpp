#include "game/entities/entity_state.h"

#include "game/entities/entity_script.h"
#include "platform/base/case_fold.h"

// A script still held when the block goes (a record freed without its
// DeInit) is released with it, so the module does not outlive its record.
cEntityState::~cEntityState() { delete m_pScript; }

void cEntityState::Reset() {
  m_pScript = nullptr;
  m_bHeld = false;
  m_Properties.clear();
  m_iMarker = 0;
  m_bPropertiesRead = false;
  m_bHasScript = false;
  m_fHealth = 0.0f;
  m_fMaxHealth = 0.0f;
  m_bBurning = false;
  m_iSmokeCounter = 0;
  m_fNextSmokeTime = 0.0f;
  m_fFireTimer = 0.0f;
  m_DamageTextureSurface.clear();
  m_iDamageTextureCount = 0;
  for (auto& t : m_DamageTextures) t.Reset();
  m_iTextureVariant = 0;
  m_iDamageModelCount = 0;
  for (auto& m : m_DamageModels) m.clear();
  m_iModelVariant = 0;
  m_bTargetActive = false;
  m_iDyingState = 0;
  m_fFallSpeed = 0.0f;
  m_fMarkerTimer = 0.0f;
  m_iSavedSequence = 0;
  m_iSavedKind = 0;
  m_fSavedPhase = 0.0f;
  m_iSavedFlags = 0;
}

const char* cEntityState::GetProperty(const char* key) const {
  if (!key) return nullptr;
  for (const cEntityProperty& p : m_Properties)
    if (case_fold::CompareCp1252NoCase(p.m_Key, key) == 0) return p.m_Value.c_str();
  return nullptr;
}
