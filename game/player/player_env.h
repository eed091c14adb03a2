#pragma once
// What the player's helicopter and winch take from the layers above: the
// world (terrain traces, heights, water, playfield borders), the sound
// services and the running mission's values. Each is an interface with a
// default that lets the folder run alone in its tests: a flat terrain, a
// sound service that only records, and a mission state of plain values.
// Start-up hands in objects that reach the real services.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/math.h"

// The world as the player sees it.
class cPlayerWorld {
 public:
  virtual ~cPlayerWorld() = default;
  // False while no world is loaded: clearance, rotor wash and the rope's
  // terrain floor are then skipped.
  virtual bool HasWorld() const = 0;
  // A terrain-only trace from start to end; true with the first hit.
  virtual bool TraceTerrainLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisVector_cl& hit) = 0;
  // The interpolated terrain height under (x, y).
  virtual float GetTerrainHeight(float x, float y) = 0;
  virtual float GetWaterHeight() = 0;
  // The playfield's y limits for the running submission.
  virtual void GetBorderLimits(float& minY, float& maxY) = 0;
};

// A flat ground plane at one height with water at another, and borders at
// the float range unless set.
class cFlatPlayerWorld : public cPlayerWorld {
 public:
  bool HasWorld() const override { return m_bWorld; }
  bool TraceTerrainLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisVector_cl& hit) override;
  float GetTerrainHeight(float, float) override { return m_fGround; }
  float GetWaterHeight() override { return m_fWater; }
  void GetBorderLimits(float& minY, float& maxY) override;

  bool m_bWorld = true;
  float m_fGround = 0.0f;
  float m_fWater = -1000.0f;
  float m_fBorderMin;
  float m_fBorderMax;
  int m_iTraces = 0;
  cFlatPlayerWorld();
};

// Sounds: effect slots (-1 = none) in the effect library's manner, the
// sound bank's slot calls and radio requests.
class cPlayerSound {
 public:
  virtual ~cPlayerSound() = default;
  virtual int GetEffect(const char* name, uint32_t groupFlags, int voices) = 0;
  // Lets the effect library reset the slot when it releases its sounds.
  virtual void RegisterHandle(int* slot) = 0;
  virtual void Play(int slot, bool loop) = 0;
  virtual void Stop(int slot) = 0;
  virtual void SetVolume(int slot, float volume) = 0;
  virtual void SetPan(int slot, float pan) = 0;
  virtual void SetGroupVolume(uint32_t mask, float volume) = 0;
  // One of the six taking-damage radio lines (0..5).
  virtual void RequestDamageRadio(int line, float delay, int priority) = 0;
};

// Records every call; effect names get slots in the order first asked for,
// unless listed as missing.
class cRecordingPlayerSound : public cPlayerSound {
 public:
  int GetEffect(const char* name, uint32_t groupFlags, int voices) override;
  void RegisterHandle(int* slot) override;
  void Play(int slot, bool loop) override;
  void Stop(int slot) override;
  void SetVolume(int slot, float volume) override;
  void SetPan(int slot, float pan) override;
  void SetGroupVolume(uint32_t mask, float volume) override;
  void RequestDamageRadio(int line, float delay, int priority) override;

  // The slot a name was given, -1 when never loaded.
  int SlotOf(const std::string& name) const;
  int Count(const std::string& prefix) const;

  std::vector<std::string> m_Names;    // by slot
  std::vector<std::string> m_Missing;  // names that fail to load
  std::vector<std::string> m_Log;      // "play 3 loop", "stop 3", "pan 0 -0.25", ...
  std::vector<int*> m_Handles;
};

// The running mission's values the helicopter reads and changes.
struct cPlayerMission {
  // False while no game screen runs: the power-up fields then read as none.
  bool m_bGameScreen = true;
  double m_dEnergy = 1000.0;
  double m_dEnergyShown = 1000.0;
  double m_dEnergyMax = 1000.0;
  std::string m_HelicopterName = "huey";
  int m_iPowerUpExtra = 0;
  float m_fPowerUpTimeLeft = 0.0f;
  int m_iPowerUpKind = 0;
  VisVector_cl m_vBulletImpact;
  float m_fCameraShake = 0.0f;
  VisVector_cl m_vHitPush;
};

namespace PlayerEnv {

// Not owned; none restores the default.
void SetWorld(cPlayerWorld* world);
cPlayerWorld& World();
void SetSound(cPlayerSound* sound);
cPlayerSound& Sound();
void SetMission(cPlayerMission* mission);
cPlayerMission& Mission();

// The defaults, for tests to set up and read back.
cFlatPlayerWorld& FlatWorld();
cRecordingPlayerSound& RecordingSound();

// Back to fresh defaults (tests).
void ResetForTesting();

}  // namespace PlayerEnv

// What the weapons, power-ups and effect pools take from outside this
// library: the terrain, the player and its winch, the running mission's
// gauges and camera effects, and sounds by name. Start-up hands in an object
// that answers from the real services; until then the defaults describe an
// empty world with no player and no sound.
class VisBaseEntity_cl;

namespace PlayerEnv {

// The mission gauges a power-up refills.
enum eGauge { GAUGE_AMMO = 0, GAUGE_ROCKETS = 1, GAUGE_FUEL = 2 };

class Services {
 public:
  virtual ~Services() = default;

  // Terrain. Heights are interpolated; false while there is no terrain.
  virtual bool TerrainHeight(float /*x*/, float /*y*/, float& /*height*/) { return false; }
  virtual bool WaterHeight(float& /*height*/) { return false; }
  virtual bool TerrainNormal(float /*x*/, float /*y*/, VisVector_cl& /*normal*/) { return false; }
  // A trace against terrain and objects; true when something lies between.
  virtual bool TraceLine(const VisVector_cl& /*start*/, const VisVector_cl& /*end*/, int /*flags*/) {
    return false;
  }
  // Where the start platform put the player at mission start.
  virtual VisVector_cl StartPosition() { return VisVector_cl(); }

  // The player helicopter; none while there is none.
  virtual VisBaseEntity_cl* Player() { return nullptr; }
  virtual void SubtractPlayerEnergy(double /*amount*/) {}
  // Whether the helicopter's first muzzle slot is filled, and whether its
  // first rocket pair has a rack rocket.
  virtual bool PlayerHasMuzzle() { return false; }
  virtual bool PlayerHasRocketRack() { return false; }
  // The winch: what it carries (none when empty), hooking an entity, and
  // where its hook hangs (false without a winch).
  virtual VisBaseEntity_cl* WinchTarget() { return nullptr; }
  virtual void SetWinchTarget(VisBaseEntity_cl* /*entity*/) {}
  virtual bool WinchHookPosition(VisVector_cl& /*position*/) { return false; }

  // The running mission: gauges (false while no mission runs), the gun
  // kind, special weapons, camera shake, the push of a hit.
  virtual bool GetGauge(eGauge /*gauge*/, double& /*value*/, double& /*maximum*/) { return false; }
  virtual void SetGauge(eGauge /*gauge*/, double /*value*/) {}
  virtual void SetWeaponKind(int /*kind*/) {}
  virtual void ActivatePowerUp(int /*weapon*/) {}
  virtual void AddCameraShake(float /*amount*/) {}
  virtual float ExplosionShake() { return 0.0f; }
  virtual void SetExplosionShake(float /*amount*/) {}
  virtual void AddHitPush(const VisVector_cl& /*push*/) {}

  // Plays a sound of the effect library once ("properties/explosion_01");
  // a missing sound plays nothing.
  virtual void PlaySound(const char* /*name*/) {}
};

// Installs the services (the caller keeps them alive); none restores the
// defaults.
void Set(Services* services);
Services& Get();

}  // namespace PlayerEnv
