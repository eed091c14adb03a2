#pragma once
// The player library's stand-alone services for its tests
// (velmora_player_testing, which only tests link): a sound service that
// only records and a mission of plain values. The world is the world
// queries' recording double (game/entities/world_queries_testing.h).
#include <cstdint>
#include <string>
#include <vector>

#include "game/entities/mission_env_testing.h"
#include "game/player/player_env.h"

// The stand-alone answers, each part plain data that tests set up and read
// back.

// Effect names get slots in the order first asked for, unless listed as
// missing; every call is logged.
struct cRecordingPlayerSound {
  int GetEffect(const char* name);
  // The slot a name was given, -1 when never loaded.
  int SlotOf(const std::string& name) const;
  int Count(const std::string& prefix) const;

  std::vector<std::string> m_Names;    // by slot
  std::vector<std::string> m_Missing;  // names that fail to load
  std::vector<std::string> m_Log;      // "play 3 loop", "stop 3", "pan 0 -0.25", "radio 2", ...
  std::vector<std::string> m_Played;   // names played once through PlaySound
  std::vector<int*> m_Handles;
};

// The running mission's values as plain fields.
struct cPlayerMission {
  // False while no game screen runs: the power-up fields then read as none.
  bool m_bGameScreen = true;
  double m_dEnergy = 1000.0;
  double m_dEnergyShown = 1000.0;
  double m_dEnergyMax = 1000.0;
  // A gauge with a maximum of 0 reads as absent.
  double m_Gauges[MissionEnv::GAUGE_COUNT] = {};
  double m_GaugeMaxima[MissionEnv::GAUGE_COUNT] = {};
  int m_iWeaponKind = 0;
  std::vector<int> m_Activated;  // special weapons handed to ActivatePowerUp
  std::string m_HelicopterName = "huey";
  int m_iPowerUpExtra = 0;
  float m_fPowerUpTimeLeft = 0.0f;
  int m_iPowerUpKind = 0;
  VisVector_cl m_vBulletImpact;
  VisVector_cl m_vBulletAim;
  float m_fCameraShake = 0.0f;
  VisVector_cl m_vHitPush;
  VisVector_cl m_vStart;  // where the start platform put the player
  // The mission's score: what destroyed targets scored.
  std::int32_t m_iScore = 0;
};

// Runs the folder alone: the recording sounds, the plain mission, no guns;
// as the mission's services too, with the pools' spawns recorded by the
// effects' recording default (player_effects_testing.h).
class cStandalonePlayerServices : public PlayerEnv::Services, public MissionEnv::cNoMission {
 public:
  VisVector_cl StartPosition() override { return m_Mission.m_vStart; }

  bool PlayerHasMuzzle() override { return false; }
  bool PlayerHasRocketRack() override { return false; }

  void GetEnergy(double& value, double& shown, double& maximum) override;
  void SetWeaponKind(int kind) override { m_Mission.m_iWeaponKind = kind; }
  void ActivatePowerUp(int weapon) override { m_Mission.m_Activated.push_back(weapon); }
  PlayerEnv::cPowerUpState PowerUp() override;
  std::string HelicopterName() override { return m_Mission.m_HelicopterName; }
  VisVector_cl BulletImpact() override { return m_Mission.m_vBulletImpact; }
  VisVector_cl BulletAim() override { return m_Mission.m_vBulletAim; }
  void AddHitPush(const VisVector_cl& push) override { m_Mission.m_vHitPush += push; }
  void SetVolume(int slot, float volume) override;
  void SetPan(int slot, float pan) override;
  void SetGroupVolume(uint32_t mask, float volume) override;
  void PlaySound(const char* name) override;

  // ---- the mission's services
  bool HasPool(MissionEnv::ePool pool) override;
  void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, float value, int flag) override;
  void Explosion(const VisVector_cl& position, bool big) override;
  void DamageSmoke(const VisVector_cl& position, float scale) override;
  void Dust(const VisVector_cl& position, float scale) override;
  void Spray(const VisVector_cl& position, const VisVector_cl& velocity, float scale) override;
  float CameraShake() override { return m_Mission.m_fCameraShake; }
  void SetCameraShake(float amount) override { m_Mission.m_fCameraShake = amount; }
  int GetEffect(const char* name, uint32_t groupFlags, int voices) override;
  void RegisterHandle(int* slot) override { m_Sound.m_Handles.push_back(slot); }
  void Play(int slot, bool loop) override;
  void Stop(int slot) override;
  // Logged as "radio <slot>".
  void RequestRadio(int radioSlot, float delay, int priority) override;
  bool GetGauge(MissionEnv::eGauge gauge, double& value, double& maximum) override;
  void SetGauge(MissionEnv::eGauge gauge, double value) override;
  void DamagePlayer(double amount) override { m_Mission.m_dEnergy -= amount; }
  bool Score(std::int32_t& score) override {
    score = m_Mission.m_iScore;
    return true;
  }
  void SetScore(std::int32_t score) override { m_Mission.m_iScore = score; }
  void AddScore(int points) override { m_Mission.m_iScore += points; }

  cRecordingPlayerSound m_Sound;
  cPlayerMission m_Mission;
};

namespace PlayerEnv {

// The tests' shared stand-alone services, to set up and read back.
cStandalonePlayerServices& Standalone();
// The shared stand-alone services made fresh and installed; the reset
// table's Reset takes them out again.
cStandalonePlayerServices& InstallStandalone();

}  // namespace PlayerEnv
