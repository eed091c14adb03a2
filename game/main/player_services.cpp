#include "game/main/player_services.h"

#include <cstring>

#include "game/actors/combat_log.h"
#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/screen.h"
#include "game/player/player_effects.h"
#include "game/player/player_helicopter.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_description.h"
#include "game/screens/mission_state.h"

namespace {

class cGamePlayerServices : public PlayerEnv::Services {
 public:
  // ---- the start platform and the in-game screen's helicopter
  VisVector_cl StartPosition() override { return g_StartPlatformPosition; }
  bool PlayerHasMuzzle() override {
    cPlayerHelicopterEntity* h = cGameScreen::RunningHelicopter();
    return h && h->HasMachineGun();
  }
  bool PlayerHasRocketRack() override {
    cPlayerHelicopterEntity* h = cGameScreen::RunningHelicopter();
    return h && h->GetRackRocket(0) != nullptr;
  }

  // ---- the mission blocks and the in-game screen's power-up
  void GetEnergy(double& value, double& shown, double& maximum) override {
    const cGauge& armour = g_App.m_GameState->m_PlayerEnergy;
    value = armour.m_Value.Get();
    shown = armour.m_fShown;
    maximum = armour.m_Max.Get();
  }
  void NoteHitBy(const std::string& className) override {
    CombatLog::ShooterScope shooter(className);
    CombatLog::NoteHit();
  }
  void SetWeaponKind(int kind) override { g_App.m_GameState->m_iWeaponKind = kind; }
  void ActivatePowerUp(int weapon) override {
    if (cGameScreen* game = cGameScreen::Running()) game->ActivatePowerUp(weapon);
  }
  PlayerEnv::cPowerUpState PowerUp() override {
    PlayerEnv::cPowerUpState s;
    if (cGameScreen::Running()) {
      const cMissionCounters& c = cGameScreen::Counters();
      s.m_iKind = c.m_iPowerUpKind;
      s.m_fTimeLeft = c.m_fPowerUpTimeLeft;
      s.m_iExtra = c.m_iDamageMultiplier;
    }
    return s;
  }
  std::string HelicopterName() override {
    const cMissionState& state = *g_App.m_GameState;
    const cMissionDescription* d = state.m_pMissionDescription;
    if (!d || state.m_iCurrentSubMission < 0 || state.m_iCurrentSubMission >= MISSION_SUBMISSIONS) return {};
    const char* name = d->m_SubMissions[state.m_iCurrentSubMission].m_szHelicopter;
    return std::string(name, strnlen(name, sizeof d->m_SubMissions[0].m_szHelicopter));
  }
  VisVector_cl BulletImpact() override { return g_App.m_MissionState->m_vBulletImpactPos; }
  VisVector_cl BulletAim() override { return g_App.m_MissionState->m_vBulletAimPos; }
  // A hit's push goes into the force-feedback accumulator (strength and
  // direction) that the screen plays at the end of its frame; its shake
  // goes to the camera (the mission's services), which in turn hands it to
  // a force-feedback device: without one a hit is still felt.
  void AddHitPush(const VisVector_cl& push) override {
    cForceFeedback& ff = g_App.m_MissionState->m_ForceFeedback;
    ff.x += push.x;
    ff.y += push.y;
    ff.z += push.z;
  }

  // ---- the sound bank's mixing and the effect library's one-off sounds
  void SetVolume(int slot, float volume) override {
    if (slot >= 0) g_App.m_SoundBank->SetVolume(slot, volume);
  }
  void SetPan(int slot, float pan) override {
    if (slot >= 0) g_App.m_SoundBank->SetPan(slot, pan);
  }
  void SetGroupVolume(uint32_t mask, float volume) override { g_App.m_SoundBank->SetGroupVolume(mask, volume); }
  void PlaySound(const char* name) override {
    if (!name) return;
    // The weapons' and power-ups' sounds load as their classes load them:
    // the rocket's miss outside the effect group, the radio lines with one
    // voice, the explosions with four.
    const bool miss = std::strcmp(name, "properties/rocket_miss") == 0;
    const bool radio = std::strncmp(name, "radio/", 6) == 0;
    const int slot = g_EffectLibrary.GetEffect(name, miss ? 0u : 4u, radio ? 1 : 4);
    if (slot >= 0) g_App.m_SoundBank->Play(slot, false);
  }
};

cGamePlayerServices g_GamePlayerServices;
cPoolPlayerEffects g_GamePlayerEffects;

}  // namespace

PlayerEnv::Services& GamePlayerServices() { return g_GamePlayerServices; }

void ConnectPlayerServices() {
  PlayerEnv::Install(&g_GamePlayerServices);
  PlayerEffects::Install(&g_GamePlayerEffects);
}
