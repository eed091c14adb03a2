#pragma once
// The per-instance state block: everything an entity must remember about
// its placed object while live entities come and go. It hangs on the
// record, which owns it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/resource.h"
#include "platform/engine/texture.h"

class cEntityScript;

struct cEntityProperty {
  std::string m_Key;
  std::string m_Value;
};

class cEntityState {
 public:
  static constexpr uint32_t kMarker = 0x42415345;
  static constexpr int kMaxDamageVariants = 8;

  cEntityState() = default;
  virtual ~cEntityState();
  cEntityState(const cEntityState&) = delete;
  cEntityState& operator=(const cEntityState&) = delete;

  // Back to the zero state (no properties, no damage variants, nothing
  // saved). The script must have been released before.
  void Reset();

  // The value of the first property whose key matches ignoring case; none
  // for a null key or when there is no such property.
  const char* GetProperty(const char* key) const;
  bool HasProperty(const char* key) const { return GetProperty(key) != nullptr; }

  // The script (module, Object and hooks); none until one is loaded. The
  // block owns it.
  cEntityScript* m_pScript = nullptr;
  // Set while a barrack keeps the object inside: its script gets no
  // update until it is let out.
  bool m_bHeld = false;
  std::vector<cEntityProperty> m_Properties;
  uint32_t m_iMarker = 0;
  bool m_bPropertiesRead = false;
  bool m_bHasScript = false;
  float m_fHealth = 0.0f;
  float m_fMaxHealth = 0.0f;
  bool m_bBurning = false;
  int32_t m_iSmokeCounter = 0;
  float m_fNextSmokeTime = 0.0f;
  float m_fFireTimer = 0.0f;
  std::string m_DamageTextureSurface;  // at most 255 characters
  int32_t m_iDamageTextureCount = 0;
  VSmartPtr<VisTextureObject_cl> m_DamageTextures[kMaxDamageVariants];
  int32_t m_iTextureVariant = 0;
  int32_t m_iDamageModelCount = 0;
  std::string m_DamageModels[kMaxDamageVariants];  // each at most 259 characters
  int32_t m_iModelVariant = 0;
  bool m_bTargetActive = false;
  int32_t m_iDyingState = 0;
  float m_fFallSpeed = 0.0f;
  float m_fMarkerTimer = 0.0f;
  int32_t m_iSavedSequence = 0;
  int32_t m_iSavedKind = 0;
  float m_fSavedPhase = 0.0f;
  int32_t m_iSavedFlags = 0;
};
