#include "game/actors/enemy_stingers.h"

void cEnemyRebelStingerEntity::StingerInit(const char* script) {
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  if (!IsInstanceValid()) return;
  JoinList(kEnemyList);
  block->m_bAlive = true;
  LoadClassScript(block, script);
}

void cEnemyRebelStingerEntity::Init() { StingerInit("scripts/enemyRebelStinger.script"); }

void cEnemyRebelStingerGuardEntity::Init() { StingerInit("scripts/enemyStingerGuard.script"); }

void cEnemyRebelStingerRoofEntity::Init() {
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  SetRecordFlag(kFlagKeepsHeight);
  if (!IsInstanceValid()) return;
  JoinList(kEnemyList);
  block->m_bAlive = true;
  LoadClassScript(block, "scripts/enemyRebelStinger.script");
}
