#pragma once
// The running mission as the wiring of several libraries answers from it:
// the in-game screen while one runs, its helicopter, and the mission's
// gauges by what they measure.
#include "game/app/app_globals.h"
#include "game/app/screen.h"
#include "game/player/player_helicopter.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"

// The in-game screen while one runs; entities may think during load or
// teardown, when the active screen is another one.
inline cGameScreen* RunningGameScreen() { return dynamic_cast<cGameScreen*>(ActiveScreen); }

// That screen's player helicopter; none outside a mission.
inline cPlayerHelicopterEntity* RunningHelicopter() {
  cGameScreen* game = RunningGameScreen();
  return game ? dynamic_cast<cPlayerHelicopterEntity*>(game->GetPlayer()) : nullptr;
}

enum class eMissionGauge { Armour, Ammo, Rockets, Fuel };

// A gauge of the running mission; none while no in-game screen runs, so
// nothing reads or refills a gauge between missions.
inline cGauge* RunningMissionGauge(eMissionGauge gauge) {
  if (!RunningGameScreen()) return nullptr;
  cMissionState& state = *g_App.m_GameState;
  switch (gauge) {
    case eMissionGauge::Armour: return &state.m_PlayerEnergy;
    case eMissionGauge::Ammo: return &state.m_Ammo;
    case eMissionGauge::Rockets: return &state.m_Rockets;
    case eMissionGauge::Fuel: return &state.m_Fuel;
  }
  return nullptr;
}
