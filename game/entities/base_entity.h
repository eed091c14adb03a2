#pragma once
// The base game entity: reads its placed object's parameters into the
// state block, joins the entity lists, answers messages and damage, burns
// and is destroyed, runs its script, and shows markers and health bars.
#include <cstdint>

#include "game/entities/decoration_entity.h"

class cEntityList;
class cEntityState;
struct cEntityListPair;

class cBaseEntity : public DecorationEntity_cl {
 public:
  // The most health a placed object's "health" key can give. The demo's
  // toughest object has 1200 and no hit takes off more than 1000, so a
  // million is beyond any mission; a kill then scores at most a hundred
  // thousand, which the score can add up thousands of times before it
  // saturates.
  static constexpr int kMaxHealth = 1000000;

  // Record flags.
  static constexpr uint32_t kFlagPrimary = 0x1;
  static constexpr uint32_t kFlagSecondary = 0x2;
  static constexpr uint32_t kFlagDestroyable = 0x4;
  static constexpr uint32_t kFlagFriend = 0x8;
  static constexpr uint32_t kFlagSmokeOnHit = 0x10;
  static constexpr uint32_t kFlagBurning = 0x20;
  static constexpr uint32_t kFlagCarrier = 0x40;
  static constexpr uint32_t kFlagCarried = 0x80;
  static constexpr uint32_t kFlagSelfDestruct = 0x100;
  static constexpr uint32_t kFlagSpecialForce = 0x200;
  static constexpr uint32_t kFlagHealthBar = 0x400;
  static constexpr uint32_t kFlagSubmission0 = 0x800;
  static constexpr uint32_t kFlagSubmission1 = 0x1000;
  static constexpr uint32_t kFlagBoss = 0x10000;
  static constexpr uint32_t kFlagKeepsHeight = 0x40000;

  cBaseEntity() = default;
  ~cBaseEntity() override = default;

  // Game interface.
  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;
  void DeInit() override;
  bool AllocState() override;
  bool GetState() override;
  bool FreeState() override;
  virtual void OnDestroyed();

  // Engine interface.
  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;

  void ReadProperties(cEntityState* block);
  static const char* GetProperty(const cEntityState* block, const char* key);
  static bool HasProperty(const cEntityState* block, const char* key);

  void SetHealth(float health, float maximum);
  bool IsInstanceValid();
  void UpdateInstanceTransform();
  void EnableInRangeCallout();
  void SetMarker() {}

  // Scripts.
  void LoadScript(cEntityState* block, const char* path);
  void ScriptUpdate(cEntityState* block, float frameTime);
  void ScriptOnMessage(cEntityState* block, int id, int a, int b);
  void ScriptDeInit(cEntityState* block);

  // Lists (the entity's own record).
  void AddToList(cEntityList& list);
  void RemoveFromOneList(cEntityList& list);
  void RemoveFromList(cEntityListPair& pair);
  void UnregisterFromLists(cEntityState* block);

  cEntityState* GetCachedState() const { return m_pState; }
  // The block of the bound record, when the record is still live.
  cEntityState* RecordState() const;

  // The sequence-id cache of the animation-prepare message (tests).
  static void ClearSequenceCache();
  // Half the diagonal of a box.
  static float BoxRadius(const VisBoundingBox_cl& box);
  static VisVector_cl BoxCenter(const VisBoundingBox_cl& box);

  // Targets call out within this distance of the player.
  static constexpr float kCalloutDistance = 3000.0f;
  // The first of the three "target in range" radio calls.
  static constexpr int kTargetInRangeRadio = 24;

 protected:
  // The record is live and its class id within [lo, hi].
  bool RecordValid(int lo, int hi) const;
  void ApplyModelVariant(cEntityState* block, bool refreshEffects);
  // The directional light's effect on the model, and its object variant on
  // the damage-texture surface when the block names one.
  void ApplyLightEffects(const cEntityState* block);
  void Damage(cEntityState* block, float amount);
  void Burn(cEntityState* block);
  void ChooseDamageTexture(cEntityState* block, struct cShaderPassTexture* pass);
  void PrepareSequence(const char* name, int* id);
  void StartIdleAnimation();
  bool CanStartIdle() const;
  void DrawHealthBar(const cEntityState* block, float halfLength, uint32_t background, uint32_t fill);
  // A target's in-range radio call and its marker bracket.
  void CalloutAndMarker(cEntityState* block);

  cEntityState* m_pState = nullptr;
};

// Sending to placed objects: a record without a live entity is realised for
// the call and released after it.
void SendMessageToRecord(cTerrainObjectInstance* record, int id, intptr_t a, intptr_t b);
// To every record of the named list and its companion whose name matches
// ignoring case.
void SendMessageToName(const char* name, int id, intptr_t a, intptr_t b);
// To every record of the list whose world box grown by radius holds the
// position.
void SendMessageInRadius(const cEntityList& list, const VisVector_cl& position, float radius, int id, intptr_t a,
                         intptr_t b);
// To the entity when its world box grown by radius holds the position; true
// when the message was sent.
bool SendMessageIfInRadius(VisBaseEntity_cl* entity, const VisVector_cl& position, float radius, int id, intptr_t a,
                           intptr_t b);
