#pragma once
// The shape every enemy class shares: a state block of its own type on the
// placed object's record (it outlives the live entity), a once-per-mission
// Init and DeInit, the message convention (997 kills once, 998 goes to the
// script, class ids natively, the rest to the base entity) and the fixed
// per-frame order. Each class fills in its own Init steps and, later, the
// native parts of its family through the hooks below.
#include <cstdint>

#include "game/entities/base_enemy_entity.h"
#include "game/entities/entity_state.h"

struct cEntityListPair;

// The part of the state block that every enemy class adds. Families that
// keep more derive from it.
class cEnemyState : public cEntityState {
 public:
  // Set by Init once the entity joined its lists; cleared by the first 997.
  // While clear the script gets no update.
  bool m_bAlive = false;
};

class cEnemyEntity : public cBaseEnemyEntity {
 public:
  // The lists a class joins in Init and leaves again (997, DeInit).
  static constexpr unsigned kEnemyList = 0x1;
  static constexpr unsigned kConvoyList = 0x2;
  static constexpr unsigned kNamedList = 0x4;

  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void DeInit() override;
  bool AllocState() override;
  bool GetState() override;
  bool FreeState() override;

  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;

  // The block cached by the last AllocState or GetState; none without one.
  cEnemyState* GetClassState() const { return m_pClassState; }

 protected:
  // A fresh block of the class's own type, every class field zero.
  virtual cEnemyState* NewState() const { return new cEnemyState(); }
  // Whether a block found on the record is of the class's type.
  virtual bool IsClassState(cEntityState* block) const { return dynamic_cast<cEnemyState*>(block) != nullptr; }
  virtual unsigned ClassLists() const { return kEnemyList; }
  // Rebel family: the script's deinit runs before the lists are left;
  // vehicles leave their lists first.
  virtual bool DeInitScriptFirst() const { return false; }
  // The convoy classes drop an entity whose block is not theirs.
  virtual bool RemovesOnForeignState() const { return false; }
  // After the first 997 has taken the entity out of play.
  virtual void OnDeactivated(cEnemyState* /*block*/) {}
  // Native handling of a class id; false passes it on to the base entity.
  virtual bool ClassMessage(cEnemyState* /*block*/, int /*id*/, intptr_t /*a*/, intptr_t /*b*/) { return false; }
  virtual void ThinkBeforeScript(cEnemyState* /*block*/) {}
  virtual void ThinkAfterScript(cEnemyState* /*block*/) {}
  // DeInit's class clean-up, after the lists and the script.
  virtual void CleanUp(cEnemyState* /*block*/) {}

  // Init steps shared by the classes.
  void SetRecordFlag(uint32_t flag);
  void JoinList(unsigned list);
  void LeaveClassLists();
  // The convoy classes' set-up: the enemy base's Init, properties, alive,
  // callout, the record name "CONVOY", the class's lists, the script.
  void ConvoySetUp(const char* script);
  // Loads the script file of the install folder into the block.
  void LoadClassScript(cEnemyState* block, const char* relative);
  // Whether the model's file name holds the text (exact case).
  bool ModelNameContains(const char* text) const;

 private:
  cEntityListPair* ListPair(unsigned list) const;

  cEnemyState* m_pClassState = nullptr;
};
