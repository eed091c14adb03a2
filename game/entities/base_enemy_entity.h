#pragma once
// The common base of the enemy classes: the base entity with a traceable
// record and state operations of its own.
#include "game/entities/base_entity.h"

class cBaseEnemyEntity : public cBaseEntity {
 public:
  void Init() override;
  bool AllocState() override;
  bool GetState() override;
  bool FreeState() override;
  cEntityState* GetEnemyState() const { return m_pEnemyState; }

 private:
  cEntityState* m_pEnemyState = nullptr;
};
