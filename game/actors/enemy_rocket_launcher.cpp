#include "game/actors/enemy_rocket_launcher.h"

void cEnemyRocketLauncherEntity::Init() {
  cBaseEnemyEntity::Init();
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  EnableInRangeCallout();
  block->m_bAlive = true;
  JoinList(kEnemyList);
  LoadClassScript(block, "scripts/EnemyRocketLauncher.script");
}
