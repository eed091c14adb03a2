/*
 * Turns fire messages into rockets aimed at the player, swallows aim messages and hands all others
 * to the rebel class. One static Launch serves every stinger, and the caller only chooses the
 * sound set. StingerInit sets up the ordinary soldier and the guard; the roof soldier derives from
 * the rebel directly and so has its own Init. The two sound sets are file-level objects, so their
 * handles are shared between soldiers.
 */
#include "game/actors/enemy_stingers.h"
#include "game/actors/combat_log.h"

#include <cstdio>
#include <string>

#include "game/actors/actor_services.h"
#include "game/actors/actors_env.h"
#include "game/actors/infantry_testing.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"

namespace {
cLaunchSounds g_StingerSounds;  // the stinger's, also its guard's
cLaunchSounds g_StingerRoofSounds;
}  // namespace

void cLaunchSounds::Load() {
  char name[64];
  for (int i = 0; i < kLaunchSounds; ++i) {
    // The file numbers start at one: index 0 loads the name ending in 01 and index 2 the one
    // ending in 03.
    std::snprintf(name, sizeof name, "properties/rocket_ground_to_air_%02d", i + 1);
    ActorServices::LoadEffect(m_Launch[i], name, 4, 2);
  }
}

void cLaunchSounds::Play() { ActorServices::PlayEffect(m_Launch[crt_rand() % kLaunchSounds]); }

bool cEnemyRebelStingerEntity::Launch(VisBaseEntity_cl* shooter, cLaunchSounds& sounds) {
  VisVector_cl player;
  // The player only: friends are never a stinger's target.
  if (!shooter || !ActorServices::PlayerPosition(player)) return false;
  const VisVector_cl own = shooter->GetPosition();
  VisVector_cl v = player - own;
  v.Normalize();
  if (LineBlocked(own + v * 100.0f, player)) return false;
  const std::string model = EntitiesEnv::Get().InstallPath("gfx/terrain/models/rocket");
  VisBaseEntity_cl* rocket = Vision::Game.CreateEntity("cRocketEntity", own, shooter, model.c_str(), nullptr);
  // An engine that cannot make the rocket ends the launch here, silently.
  if (!rocket) return false;
  // Reached only with a real rocket, so a blocked line or a failed creation leaves no log entry,
  // no aim call and no sound.
  CombatLog::NoteRocket();
  ActorsEnv::Get().AimRocket(rocket, v, 1.0f);
  sounds.Play();
  return true;
}

// Virtual, so a subclass can swap the set without touching ClassMessage or StingerInit.
cLaunchSounds& cEnemyRebelStingerEntity::LaunchSounds() const { return g_StingerSounds; }

bool cEnemyRebelStingerEntity::ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) {
  if (id == OBJ_MSG_FIRE) {
    // No limit and no reload: the script's calls are the only pace.
    Launch(this, LaunchSounds());
    // The result of Launch is ignored: a shot that was blocked still counts as a handled message
    // and does not reach the rebel class.
    return true;
  }
  // A stinger has no aim pose.
  if (id == OBJ_MSG_AIM) return true;
  return cEnemyRebelEntity::ClassMessage(block, id, a, b);
}

bool cEnemyRebelStingerRoofEntity::ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) {
  if (id == OBJ_MSG_FIRE) {
    cEnemyRebelStingerEntity::Launch(this, g_StingerRoofSounds);
    return true;
  }
  if (id == OBJ_MSG_AIM) return true;
  return cEnemyRebelEntity::ClassMessage(block, id, a, b);
}

// The order matters here. Sounds load before the validity test, so even a soldier whose instance
// is not valid fills the set that guards rely on. After that test an invalid instance stops: it
// joins no list, is not marked alive and gets no script.
void cEnemyRebelStingerEntity::StingerInit(const char* script, bool loadSounds) {
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  if (loadSounds) LaunchSounds().Load();
  if (!IsInstanceValid()) return;
  JoinList(kEnemyList);
  block->m_bAlive = true;
  LoadClassScript(block, script);
}

void cEnemyRebelStingerEntity::Init() { StingerInit("scripts/enemyRebelStinger.script", true); }

void cEnemyRebelStingerGuardEntity::Init() { StingerInit("scripts/enemyStingerGuard.script", false); }

void cEnemyRebelStingerRoofEntity::Init() {
  if (!GetState()) return;
  cEnemyState* block = GetClassState();
  ReadProperties(block);
  // Set ahead of the validity test, so the record carries the flag even when the set-up ends
  // there.
  SetRecordFlag(kFlagKeepsHeight);
  g_StingerRoofSounds.Load();
  if (!IsInstanceValid()) return;
  JoinList(kEnemyList);
  block->m_bAlive = true;
  LoadClassScript(block, "scripts/enemyRebelStinger.script");
}

namespace InfantryTesting {
// Both accessors return the live set by reference, so a change made through them affects what the
// soldiers play.
cLaunchSounds& StingerSounds() { return g_StingerSounds; }
cLaunchSounds& StingerRoofSounds() { return g_StingerRoofSounds; }
}  // namespace InfantryTesting
