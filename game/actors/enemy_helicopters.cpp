#include "game/actors/enemy_helicopters.h"

void cEnemyHelicopterEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  block->m_bAlive = true;
  EnableInRangeCallout();
  ReadProperties(block);
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyHelicopter.script");
}

void cEnemyBossHelicopterEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  block->m_bAlive = true;
  EnableInRangeCallout();
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyBossHelicopter.script");
}
