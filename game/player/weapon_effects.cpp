/*
 * Turns an explosion, a smoke puff or a blast into calls on the sound service, the smoke pool and
 * the entity lists. Blast positions pass through TruncToMessageInt because a hit message carries
 * integers only.
 */
#include "game/player/weapon_effects.h"

#include <cmath>
#include <string>

#include "game/app/app_globals.h"
#include "game/entities/base_entity.h"
#include "game/entities/entity_messages.h"
#include "game/player/particle_pools.h"
#include "game/player/player_env.h"
#include "platform/win32/crt_rand.h"

void PlayExplosionSound() {
  const std::string name = "properties/explosion_0" + std::to_string(crt_rand() % 5 + 1);
  PlayerEnv::Get().PlaySound(name.c_str());
}

void SpawnRocketTrail(const VisVector_cl& position, const VisVector_cl& backPoint) {
  static constexpr uint8_t kGrey[4] = {127, 127, 127, 255};
  if (g_MissionPools.m_pRocketSmokePool) g_MissionPools.m_pRocketSmokePool->Spawn(position, backPoint, 2.0f, kGrey);
}

void HitBlastLists(const VisVector_cl& position, float radius, int lo, int hi) {
  cEntityLists& l = g_App.m_EntityLists;
  const intptr_t b = TruncToMessageInt(position.y);
  for (cEntityListPair* list : {&l.m_PowerUpList, &l.m_HostageList, &l.m_EnemyList, &l.m_PlatformList,
                                &l.m_DestroyableList, &l.m_SmokeOnHitList}) {
    const intptr_t a = g_App.m_Random.RandomInt(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi));
    SendMessageInRadius(list->m_List, position, radius, OBJ_MSG_HIT, a, b);
  }
}

VisVector_cl LocalXAxis(const VisMatrix3x3_cl& r) {
  VisVector_cl x(r(0, 0), r(1, 0), r(2, 0));
  x.Normalize();
  return x;
}

int TruncToMessageInt(float value) {
  // The negated test also catches NaN, which fails every comparison. The limit is the largest
  // float below 2 to the power 31, so whatever passes fits an int and the cast is defined.
  if (!(std::fabs(value) < 2147483520.0f)) return 0;
  return static_cast<int>(value);
}
