#include "game/actors/enemy_convoys.h"

#include "game/entities/terrain_object_instance.h"

void cEnemyConvoyEntity::Init() {
  ConvoySetUp("scripts/enemyConvoy.script");
  // The land convoy binds itself to its record afresh, so what Activate
  // sets up sees the finished block.
  cTerrainObjectInstance* record = m_pInstance;
  if (!record || !GetState()) return;
  Deactivate();
  Activate(record);
}

void cWaterConvoyEntity::Init() { ConvoySetUp("scripts/enemyWaterConvoy.script"); }

void cEnemyWaterBigConvoyEntity::Init() {
  ConvoySetUp("scripts/enemyBigWaterConvoy.script");
  if (GetState()) m_pInstance->SetTraceable(false);
}

void cEnemySubmarineEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  m_pInstance->SetName("CONVOY");
  block->m_bAlive = true;
  JoinList(kEnemyList);
  JoinList(kConvoyList);
  LoadClassScript(block, "scripts/enemySubmarine.script");
}

void cEnemyBossSubmarineEntity::Init() {
  if (!GetState()) return;
  SetRecordFlag(kFlagBoss);
  cBaseEnemyEntity::Init();
  EnableInRangeCallout();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  if (!IsInstanceValid()) return;
  JoinList(kEnemyList);
  block->m_bAlive = true;
  LoadClassScript(block, "scripts/enemyBossSubmarine.script");
}
