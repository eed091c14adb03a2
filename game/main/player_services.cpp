#include "game/main/player_services.h"

#include <cstdio>
#include <cstring>

#include "game/actors/combat_log.h"
#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/screen.h"
#include "game/main/running_mission.h"
#include "game/player/player_effects.h"
#include "game/player/player_helicopter.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_description.h"
#include "game/screens/mission_state.h"

namespace {

cGauge* Gauge(PlayerEnv::eGauge gauge) {
  static constexpr eMissionGauge kGauges[PlayerEnv::GAUGE_COUNT] = {eMissionGauge::Ammo, eMissionGauge::Rockets,
                                                                    eMissionGauge::Fuel};
  return gauge >= 0 && gauge < PlayerEnv::GAUGE_COUNT ? RunningMissionGauge(kGauges[gauge]) : nullptr;
}

class cGamePlayerServices : public PlayerEnv::Services {
 public:
  // ---- the start platform and the in-game screen's helicopter
  VisVector_cl StartPosition() override { return g_StartPlatformPosition; }
  bool PlayerHasMuzzle() override {
    cPlayerHelicopterEntity* h = RunningHelicopter();
    return h && h->HasMachineGun();
  }
  bool PlayerHasRocketRack() override {
    cPlayerHelicopterEntity* h = RunningHelicopter();
    return h && h->GetRackRocket(0) != nullptr;
  }

  // ---- the mission blocks and the in-game screen's power-up
  void GetEnergy(double& value, double& shown, double& maximum) override {
    const cGauge& armour = g_App.m_GameState->m_PlayerEnergy;
    value = armour.m_Value.Get();
    shown = armour.m_fShown;
    maximum = armour.m_Max.Get();
  }
  void SubtractPlayerEnergy(double amount) override {
    if (RunningGameScreen()) g_App.m_GameState->m_PlayerEnergy.m_Value.Subtract(amount);
  }
  void NoteHitBy(const std::string& className) override {
    CombatLog::ShooterScope shooter(className);
    CombatLog::NoteHit();
  }
  bool GetGauge(PlayerEnv::eGauge gauge, double& value, double& maximum) override {
    const cGauge* g = Gauge(gauge);
    if (!g) return false;
    value = g->m_Value.Get();
    maximum = g->m_Max.Get();
    return true;
  }
  void SetGauge(PlayerEnv::eGauge gauge, double value) override {
    cGauge* g = Gauge(gauge);
    if (!g) return;
    // A full gauge takes the maximum's own stored form.
    if (value >= g->m_Max.Get())
      g->m_Value = g->m_Max;
    else
      g->m_Value = cEncodedDouble(value);
  }
  void SetWeaponKind(int kind) override { g_App.m_GameState->m_iWeaponKind = kind; }
  void ActivatePowerUp(int weapon) override {
    if (cGameScreen* game = RunningGameScreen()) game->ActivatePowerUp(weapon);
  }
  PlayerEnv::cPowerUpState PowerUp() override {
    PlayerEnv::cPowerUpState s;
    if (cGameScreen* game = RunningGameScreen()) {
      s.m_iKind = game->m_iPowerUpKind;
      s.m_fTimeLeft = game->m_fPowerUpTimeLeft;
      s.m_iExtra = game->m_iDamageMultiplier;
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
  // A hit on the helicopter is felt, not seen: its shake and push go into
  // the force-feedback accumulator (strength and direction) that the screen
  // plays at the end of its frame. Explosions shake the camera itself.
  // A hit shakes the camera the in-game screen places, which in turn hands
  // the shake to a force-feedback device: without one a hit is still felt.
  void AddCameraShake(float amount) override { g_App.m_MissionState->m_fCameraShake += amount; }
  float ExplosionShake() override { return g_App.m_MissionState->m_fCameraShake; }
  void SetExplosionShake(float amount) override { g_App.m_MissionState->m_fCameraShake = amount; }
  void AddHitPush(const VisVector_cl& push) override {
    cForceFeedback& ff = g_App.m_MissionState->m_ForceFeedback;
    ff.x += push.x;
    ff.y += push.y;
    ff.z += push.z;
  }

  // ---- the effect library, the sound bank and the radio queue
  int GetEffect(const char* name, uint32_t groupFlags, int voices) override {
    return g_EffectLibrary.GetEffect(name, groupFlags, voices);
  }
  void RegisterHandle(int* slot) override { g_EffectLibrary.RegisterHandle(slot); }
  void Play(int slot, bool loop) override {
    if (slot >= 0) g_App.m_SoundBank->Play(slot, loop);
  }
  void Stop(int slot) override {
    if (slot >= 0) g_App.m_SoundBank->Stop(slot);
  }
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
  void RequestDamageRadio(int line, float delay, int priority) override {
    if (!RunningGameScreen() || line < 0 || line > 5) return;
    char name[32];
    std::snprintf(name, sizeof name, "radio/taking_damage_%02d", line + 1);
    cRadioMessages& radio = g_App.m_MissionState->m_Radio;
    for (int i = 0; i < cRadioMessages::kSlotCount; ++i)
      if (std::strcmp(cRadioMessages::SlotName(i), name) == 0) radio.Request(radio.m_Slots[i], delay, priority);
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
