#include "game/actors/enemy_tanks.h"

void cEnemyTankEntity::TankInit(const char* script) {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  block->m_bAlive = true;
  EnableInRangeCallout();
  JoinList(kEnemyList);
  LoadClassScript(block, script);
}

void cEnemyTankEntity::Init() { TankInit("scripts/enemyTank.script"); }

void cEnemyBossTankEntity::Init() {
  if (!GetState()) return;
  SetRecordFlag(kFlagBoss);
  TankInit("scripts/enemyBossTank.script");
}
