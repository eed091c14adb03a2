#pragma once
// What the player's side of a mission takes from the layers above: the
// world (terrain, water, traces, playfield borders), the player helicopter
// and its winch, the running mission's values (armour, gauges, power-up
// state, camera shake and hit push, the gun's bullet impact, the
// submission's helicopter name) and the sounds. One interface holds it
// all; start-up installs an object that answers from the running game.
// Until then, and in tests, a stand-alone default answers: a flat ground,
// a sound service that only records, and a mission of plain values.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace PlayerEnv {

// The mission gauges a power-up refills.
enum eGauge { GAUGE_AMMO = 0, GAUGE_ROCKETS = 1, GAUGE_FUEL = 2, GAUGE_COUNT = 3 };

// The running game screen's power-up: kind (0 none, 1 to 4), the seconds
// left and the extra count (3 for kind 1, 6 for kind 2, else 0). All zero
// while no game screen runs.
struct cPowerUpState {
  int m_iKind = 0;
  float m_fTimeLeft = 0.0f;
  int m_iExtra = 0;
};

class Services {
 public:
  virtual ~Services() = default;

  // ---- The world ----------------------------------------------------------
  // False while no world is loaded: clearance, rotor wash, the rope's
  // terrain floor and every height below are then skipped.
  virtual bool HasWorld() const = 0;
  // The interpolated terrain height under (x, y); false without terrain.
  virtual bool TerrainHeight(float x, float y, float& height) = 0;
  // The water level; false without a world.
  virtual bool WaterHeight(float& height) = 0;
  virtual bool TerrainNormal(float x, float y, VisVector_cl& normal) = 0;
  // A trace from start to end; true when something lies between, with the
  // first hit point in *hit unless that is none. Flags as the world's
  // traces take them: 0x200 tests the ground; 0x100 also tests the placed
  // objects along the line, the nearest hit winning.
  virtual bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisVector_cl* hit) = 0;
  // The playfield's y limits for the running submission.
  virtual void GetBorderLimits(float& minY, float& maxY) = 0;
  // Where the start platform put the player at mission start.
  virtual VisVector_cl StartPosition() = 0;

  // ---- The player helicopter and its winch --------------------------------
  // The running game's helicopter; none while there is none.
  virtual VisBaseEntity_cl* Player() = 0;
  // Whether the helicopter's first muzzle slot is filled, and whether its
  // first rocket pair has a rack rocket.
  virtual bool PlayerHasMuzzle() = 0;
  virtual bool PlayerHasRocketRack() = 0;
  // What the winch carries (none when empty), hooking an entity, and where
  // its hook hangs (false without a winch).
  virtual VisBaseEntity_cl* WinchTarget() = 0;
  virtual void SetWinchTarget(VisBaseEntity_cl* entity) = 0;
  virtual bool WinchHookPosition(VisVector_cl& position) = 0;

  // ---- The running mission ------------------------------------------------
  // The armour gauge: value, the value the HUD shows and the maximum.
  virtual void GetEnergy(double& value, double& shown, double& maximum) = 0;
  // Lowers the armour; nothing clamps it.
  virtual void SubtractPlayerEnergy(double amount) = 0;
  // A refillable gauge (false while no mission runs) and its new value.
  virtual bool GetGauge(eGauge gauge, double& value, double& maximum) = 0;
  virtual void SetGauge(eGauge gauge, double value) = 0;
  // The gun kind (1 machine gun, 2 vulcan) and the special weapons.
  virtual void SetWeaponKind(int kind) = 0;
  virtual void ActivatePowerUp(int weapon) = 0;
  virtual cPowerUpState PowerUp() = 0;
  // The current submission's helicopter name ("huey", "blackhawk", ...).
  virtual std::string HelicopterName() = 0;
  // Where the gun's last traced bullet struck; the tracer aims there.
  virtual VisVector_cl BulletImpact() = 0;
  virtual void AddCameraShake(float amount) = 0;
  virtual float ExplosionShake() = 0;
  virtual void SetExplosionShake(float amount) = 0;
  virtual void AddHitPush(const VisVector_cl& push) = 0;

  // ---- Sounds --------------------------------------------------------------
  // Effect slots in the effect library's manner (-1 = none).
  virtual int GetEffect(const char* name, uint32_t groupFlags, int voices) = 0;
  // Lets the effect library reset the slot when it releases its sounds.
  virtual void RegisterHandle(int* slot) = 0;
  virtual void Play(int slot, bool loop) = 0;
  virtual void Stop(int slot) = 0;
  virtual void SetVolume(int slot, float volume) = 0;
  virtual void SetPan(int slot, float pan) = 0;
  virtual void SetGroupVolume(uint32_t mask, float volume) = 0;
  // Plays a sound of the effect library once ("properties/explosion_01");
  // a missing sound plays nothing.
  virtual void PlaySound(const char* name) = 0;
  // One of the six taking-damage radio lines (0..5).
  virtual void RequestDamageRadio(int line, float delay, int priority) = 0;
};

}  // namespace PlayerEnv

// The stand-alone answers, each part plain data that tests set up and read
// back.

// A flat ground plane at one height with water at another, and borders at
// the float range unless set.
struct cFlatPlayerWorld {
  cFlatPlayerWorld();
  // A line passing the plane from above to below hits it.
  bool Trace(const VisVector_cl& start, const VisVector_cl& end, VisVector_cl& hit);

  bool m_bWorld = true;
  float m_fGround = 0.0f;
  float m_fWater = -1000.0f;
  float m_fBorderMin;
  float m_fBorderMax;
  VisVector_cl m_vStart;
  int m_iTraces = 0;
};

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
  double m_Gauges[PlayerEnv::GAUGE_COUNT] = {};
  double m_GaugeMaxima[PlayerEnv::GAUGE_COUNT] = {};
  int m_iWeaponKind = 0;
  std::vector<int> m_Activated;  // special weapons handed to ActivatePowerUp
  std::string m_HelicopterName = "huey";
  int m_iPowerUpExtra = 0;
  float m_fPowerUpTimeLeft = 0.0f;
  int m_iPowerUpKind = 0;
  VisVector_cl m_vBulletImpact;
  float m_fCameraShake = 0.0f;
  float m_fExplosionShake = 0.0f;
  VisVector_cl m_vHitPush;
};

// Runs the folder alone: the flat world, the recording sounds, the plain
// mission, no player and no winch.
class cStandalonePlayerServices : public PlayerEnv::Services {
 public:
  bool HasWorld() const override { return m_World.m_bWorld; }
  bool TerrainHeight(float x, float y, float& height) override;
  bool WaterHeight(float& height) override;
  bool TerrainNormal(float x, float y, VisVector_cl& normal) override;
  bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisVector_cl* hit) override;
  void GetBorderLimits(float& minY, float& maxY) override;
  VisVector_cl StartPosition() override { return m_World.m_vStart; }

  VisBaseEntity_cl* Player() override { return nullptr; }
  bool PlayerHasMuzzle() override { return false; }
  bool PlayerHasRocketRack() override { return false; }
  VisBaseEntity_cl* WinchTarget() override { return nullptr; }
  void SetWinchTarget(VisBaseEntity_cl*) override {}
  bool WinchHookPosition(VisVector_cl&) override { return false; }

  void GetEnergy(double& value, double& shown, double& maximum) override;
  void SubtractPlayerEnergy(double amount) override { m_Mission.m_dEnergy -= amount; }
  bool GetGauge(PlayerEnv::eGauge gauge, double& value, double& maximum) override;
  void SetGauge(PlayerEnv::eGauge gauge, double value) override;
  void SetWeaponKind(int kind) override { m_Mission.m_iWeaponKind = kind; }
  void ActivatePowerUp(int weapon) override { m_Mission.m_Activated.push_back(weapon); }
  PlayerEnv::cPowerUpState PowerUp() override;
  std::string HelicopterName() override { return m_Mission.m_HelicopterName; }
  VisVector_cl BulletImpact() override { return m_Mission.m_vBulletImpact; }
  void AddCameraShake(float amount) override { m_Mission.m_fCameraShake += amount; }
  float ExplosionShake() override { return m_Mission.m_fExplosionShake; }
  void SetExplosionShake(float amount) override { m_Mission.m_fExplosionShake = amount; }
  void AddHitPush(const VisVector_cl& push) override { m_Mission.m_vHitPush += push; }

  int GetEffect(const char* name, uint32_t groupFlags, int voices) override;
  void RegisterHandle(int* slot) override { m_Sound.m_Handles.push_back(slot); }
  void Play(int slot, bool loop) override;
  void Stop(int slot) override;
  void SetVolume(int slot, float volume) override;
  void SetPan(int slot, float pan) override;
  void SetGroupVolume(uint32_t mask, float volume) override;
  void PlaySound(const char* name) override;
  void RequestDamageRadio(int line, float delay, int priority) override;

  cFlatPlayerWorld m_World;
  cRecordingPlayerSound m_Sound;
  cPlayerMission m_Mission;
};

namespace PlayerEnv {

// Installs the services (the caller keeps them alive); none restores the
// stand-alone default.
void Set(Services* services);
Services& Get();
// Whether services other than the stand-alone default are installed.
bool Connected();

// The stand-alone default, for tests to set up and read back.
cStandalonePlayerServices& Defaults();

// The default installed and fresh (tests).
void ResetForTesting();

}  // namespace PlayerEnv
