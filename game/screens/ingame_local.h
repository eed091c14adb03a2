#pragma once
// What the in-game screen's own files share and nothing else includes: the
// running mission's state blocks, the current submission, the one way a
// screen sound is played, and the run-wide state that outlives a mission
// (the rules' latches and the HUD's warning timers, which run on the
// program's clock like the game timer they are compared with).
#include <cstdint>

#include "game/app/app_globals.h"
#include "game/screens/ingame_rules.h"
#include "game/screens/mission_description.h"
#include "game/screens/mission_state.h"
#include "platform/engine/math.h"

class cPlayerHelicopterEntity;
class VisBaseEntity_cl;

namespace ingame_local {

inline cMissionState& State() { return *g_App.m_GameState; }
inline cMissionObjects& Objects() { return *g_App.m_MissionState; }
// The running mission's description, or none.
inline cMissionDescription* Description() { return State().m_pMissionDescription; }
// The running submission; a number out of range counts as the first.
inline int CurrentSubIndex() {
  const int i = State().m_iCurrentSubMission;
  return i >= 0 && i < MISSION_SUBMISSIONS ? i : 0;
}
inline const cSubMission& CurrentSub(const cMissionDescription& d) { return d.m_SubMissions[CurrentSubIndex()]; }

// A sound slot of the sound bank played once; -1 plays nothing.
void PlaySlot(int slot);

// The helicopter behind the screen's player entity; none when the entity is
// none or of another class.
cPlayerHelicopterEntity* Helicopter(VisBaseEntity_cl* player);

// Whatever hangs on the player's winch is set down (it is told so); an
// empty winch, an entity that is no helicopter and none are let go of
// quietly.
void ReleaseWinch(VisBaseEntity_cl* player);
// A radar station's rocket from spawn along direction with a damage factor.
void FireEnemyRocket(const VisVector_cl& spawn, const VisVector_cl& direction, float damageFactor);
// One rocket of an air strike, launched from position along direction.
void LaunchStrikeRocket(const VisVector_cl& position, const VisVector_cl& direction);

// What a run keeps across missions: the low warning's latch, the cheat
// freezes and when the target-count radio last played.
struct cRuleStatics {
  bool warningLatch = true;
  bool freezeArmor = false, freezeFuel = false, freezeAmmo = false, freezeTime = false;
  double lastTargetRadio = -1.0e9;
  IngameRules::cTurnState turn;
  // The machine gun: firing in the last frame, its frame count and which
  // barrel pair fires next.
  bool gunFiring = false;
  std::uint32_t gunFrames = 0;
  int muzzleCounter = 0;
  // The debug overlay's average over the whole run.
  double overlayTimeSum = 0.0;
  std::uint32_t overlayFrames = 0;
};
extern cRuleStatics g_Rules;

// The HUD's warning timers: the fuel beep, the hit sound and the radar
// alarm.
struct cHudTimers {
  bool fuelBeepSet = false;
  double nextFuelBeep = 0.0;
  double nextHitSound = 0.0;
  float radarAlarmTime = 0.0f;
  float radarAlarmPhase = 0.0f;
  int lastRadarBeep = -1;
};
extern cHudTimers g_HudTimers;

}  // namespace ingame_local
