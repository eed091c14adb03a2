#include "game/actors/enemy_convoys.h"

#include "game/entities/entity_messages.h"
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

bool ConvoyMessage(cEnemyEntity* self, cEnemyState* block, int id) {
  if (id != OBJ_MSG_BRIDGEDOWN) return false;
  if (!block->m_bAlive) return true;
  self->IncOrientation(180.0f, 0.0f, 0.0f);
  // The record keeps the heading, so the vehicle still faces back when it
  // is released and realised again.
  if (cTerrainObjectInstance* record = self->GetInstance()) record->SetTransformFromEntity(*self);
  return true;
}

bool cEnemySubmarineEntity::ClassMessage(cEnemyState*, int id, intptr_t, intptr_t) {
  switch (id) {
    case OBJ_MSG_FIRE:
    case OBJ_MSG_AIM:
    case OBJ_MSG_ENEMYSPOTTED:
    case OBJ_MSG_ANIM_PREPARE:
      return true;
    default:
      return false;
  }
}

bool cEnemyBossSubmarineEntity::ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) {
  if (id == OBJ_MSG_EXPLODE) {
    if (cTerrainObjectInstance* record = GetInstance()) {
      const VisVector_cl at = GetPosition();
      for (cTerrainObjectInstance* linked : record->GetLinkedInstances()) {
        if (!cTerrainObjectInstance::IsLive(linked)) continue;
        // SetPosition pushes the transform to a realised record's entity;
        // the orientation stays the record's own.
        linked->SetPosition(at.x, at.y, at.z);
        linked->ApplyTransform();
      }
    }
  }
  return cEnemySubmarineEntity::ClassMessage(block, id, a, b);
}
