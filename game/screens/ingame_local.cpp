/*
 * Holds the two state blocks that outlast a mission and gives the in-game screen its helpers for
 * sounds, the winch and rockets. Both rocket functions work alike: the engine creates an entity by
 * class name with a model from the install path, and a checked cast yields the typed object or
 * ends the launch quietly. The reset functions restart the state blocks for tests.
 */
#include "game/screens/ingame_local.h"

#include <string>

#include "game/app/app_globals.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/paths.h"
#include "game/player/cable_winch.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/player_helicopter.h"
#include "game/player/rocket_entity.h"
#include "game/screens/ingame_testing.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"

namespace ingame_local {

cRuleStatics g_Rules;
cHudTimers g_HudTimers;

void PlaySlot(int slot) {
  if (slot >= 0) g_App.m_SoundBank->Play(slot, false);
}

cPlayerHelicopterEntity* Helicopter(VisBaseEntity_cl* player) { return dynamic_cast<cPlayerHelicopterEntity*>(player); }

void ReleaseWinch(VisBaseEntity_cl* player) {
  cPlayerHelicopterEntity* heli = Helicopter(player);
  // No helicopter and no winch both end in null here, so the detach call runs only on a real
  // winch.
  if (cCableWinchEntity* winch = heli ? heli->GetWinch() : nullptr) winch->SetAttachedObject(nullptr);
}

void FireEnemyRocket(const VisVector_cl& spawn, const VisVector_cl& direction, float damageFactor) {
  // Placed at its spawn, its damage scaled, then pointed, so it flies at
  // the helicopter from its first frame.
  const std::string model = InstallPath("gfx/terrain/models/rocket");
  VisBaseEntity_cl* entity = Vision::Game.CreateEntity("cRocketEntity", spawn, nullptr, model.c_str());
  auto* rocket = dynamic_cast<cRocketEntity*>(entity);
  if (!rocket) return;
  rocket->SetPosition(spawn.x, spawn.y, spawn.z);
  rocket->SetDamageScale(damageFactor);
  rocket->LookAt(direction);
}

void LaunchStrikeRocket(const VisVector_cl& position, const VisVector_cl& direction) {
  // A free helicopter rocket, kept as a hidden entity after its flight.
  const std::string model = InstallPath("gfx/helicopter/rocket");
  VisBaseEntity_cl* entity = Vision::Game.CreateEntity("cHelicopterRocketEntity", position, nullptr, model.c_str());
  if (auto* rocket = dynamic_cast<cHelicopterRocketEntity*>(entity)) rocket->LaunchAt(10.0f, position, direction);
}

}  // namespace ingame_local

namespace ingame_testing {
// Assigning a fresh block restores the header's defaults, such as warningLatch true and
// lastTargetRadio -1.0e9, a time so far back that any interval since it has long passed.
void ResetRuleStatics() { ingame_local::g_Rules = ingame_local::cRuleStatics{}; }
bool WarningLatch() { return ingame_local::g_Rules.warningLatch; }
void ResetHudTimers() { ingame_local::g_HudTimers = ingame_local::cHudTimers{}; }
}  // namespace ingame_testing
