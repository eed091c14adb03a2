#include "game/actors/enemy_rebels.h"

#include "game/entities/terrain_object_instance.h"

void cEnemyRebelEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  block->m_bAlive = true;
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyRebel.script");
}

void cEnemyGuardEntity::Init() {
  if (!GetState()) return;
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  if (!IsInstanceValid()) return;
  JoinList(kEnemyList);
  block->m_bAlive = true;
  if (!GetModel()) return;
  const bool mg =
      ModelNameContains("mg") || ModelNameContains("mG") || ModelNameContains("Mg") || ModelNameContains("MG");
  LoadClassScript(block, mg ? "scripts/enemyGuardMG.script" : "scripts/enemyGuard.script");
}

void cEnemyBoatEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  block->m_bAlive = true;
  JoinList(kEnemyList);
  LoadClassScript(block, ModelNameContains("patrol") ? "scripts/enemyPatrolBoat.script" : "scripts/enemyBoat.script");
}

void cEnemyRebelRoofEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  SetRecordFlag(kFlagKeepsHeight);
  block->m_bAlive = true;
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyRebel.script");
}

void cEnemyBossMgEntity::Init() {
  SetRecordFlag(kFlagBoss);
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  EnableInRangeCallout();
  block->m_bAlive = true;
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/enemyBossMg.script");
}
