#pragma once
// The actors' services for tests, and the running mission's as the actors
// ask it: a player helicopter, a running mission and an effect library of
// plain values the test sets, and a record of everything the classes asked
// for (damage, pool spawns, camera shake, sounds, radio calls, aimed
// rockets) that the test reads back. Install() puts it in both places.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/actors/actors_env.h"
#include "game/entities/mission_env_testing.h"

namespace ActorsEnv {

class cRecordingServices : public Services, public MissionEnv::cNoMission {
 public:
  struct cFlash {
    VisVector_cl muzzle, aim;
    float size;
    float colour;
    int flag;
  };
  struct cBurst {
    VisVector_cl at;
    float speed;
    int count;
    bool mark;  // explosion bursts only
  };
  struct cBoxExplosion {
    VisBoundingBox_cl box;
    int bursts;
    int count;
  };
  struct cSparkle {
    VisVector_cl at, direction;
  };
  struct cSmoke {
    VisVector_cl at;
    float scale;
  };
  struct cEffectLoad {
    std::string name;
    std::uint32_t groupFlags;
    int voices;
  };
  struct cRadio {
    int slot;  // index in the radio table
    float delay;
    int priority;
  };
  struct cAimedRocket {
    int entity;             // the rocket's entity number
    VisVector_cl position;  // where it stood when aimed
    VisVector_cl direction;
    float damageFactor;
  };

  // ---- The player helicopter (set by the test) ------------------------------
  bool player = true;  // false: the controls read as no player
  float horizontal = 0.0f, vertical = 0.0f;
  int barrels = 0;
  // Every amount the armour was lowered by; each also lowers the armour gauge.
  std::vector<double> damage;

  // ---- The effect pools --------------------------------------------------------
  // False: the mission has no pools, so every spawn is dropped.
  bool pools = true;
  std::vector<cFlash> flashes;
  std::vector<cBurst> fires, explosions;
  std::vector<cBoxExplosion> boxExplosions;
  std::vector<cSparkle> sparkles;
  std::vector<cSmoke> smoke;
  float shake = 0.0f;

  // ---- The effect library --------------------------------------------------------
  // Slots by name in the order first asked for, each name once, unless the
  // name is missing (-1); every request is logged with its group and voices.
  std::vector<std::string> effects;  // by slot
  std::vector<std::string> missingEffects;
  std::vector<cEffectLoad> loads;
  // Like the effect library, each address is registered once.
  std::vector<int*> handles;
  std::vector<int> played, stopped;   // slots
  std::vector<std::string> soundLog;  // "play <name> loop|once", "stop <name>" in order

  std::vector<cRadio> radio;
  std::vector<cAimedRocket> rockets;

  // ---- The running mission (set by the test) ----------------------------------
  // False: no in-game screen runs, so the gauges and counters read false.
  bool mission = true;
  // armour, ammunition, rockets, fuel: value and maximum
  double gauges[MissionEnv::GAUGE_COUNT] = {5200.0, 64800.0, 0.0, 100.0};
  double gaugeMaxima[MissionEnv::GAUGE_COUNT] = {5200.0, 64800.0, 0.0, 100.0};
  int onBoard = 0;
  int rescued = 0;
  float timeLeft = 0.0f;
  std::int32_t score = 0;
  bool primaryFailed = false, secondaryFailed = false;

  // ---- Reading back ------------------------------------------------------------
  double DamageTaken() const;
  // Spawns of all pools together, and forgetting them.
  size_t PoolSpawns() const;
  void ClearSpawns();
  // The name a slot was loaded under; "#<slot>" for a slot never given.
  std::string NameOf(int slot) const;
  // How often a sound whose name starts with the prefix was played.
  int Played(const std::string& prefix) const;

  // Installs the double as the actors' and as the mission's services.
  void Install();

  // ---- The services ----------------------------------------------------------------
  bool PlayerControls(float& h, float& v) override;
  int PlayerBarrelCount() override { return barrels; }
  void DamagePlayer(double amount) override;

  bool HasPool(MissionEnv::ePool) override { return pools; }
  void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, float colour,
                   int flag) override;

  void FireBurst(const VisVector_cl& position, float speed, int count) override;
  void ExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark) override;
  void ExplosionInBox(const VisBoundingBox_cl& box, int bursts, int count) override;
  void Sparkle(const VisVector_cl& position, const VisVector_cl& direction) override;
  void DamageSmoke(const VisVector_cl& position, float scale) override;
  float CameraShake() override { return shake; }
  void SetCameraShake(float amount) override { shake = amount; }

  int GetEffect(const char* name, std::uint32_t groupFlags, int voices) override;
  void RegisterHandle(int* slot) override;
  void Play(int slot, bool loop) override;
  void Stop(int slot) override;

  void RequestRadio(int radioSlot, float delay, int priority) override;
  // Records the aim; the rocket itself is left as it was made (the rocket
  // class lives above the actors), unless a test's subclass turns it.
  void AimRocket(VisBaseEntity_cl* rocket, const VisVector_cl& direction, float damageFactor) override;

  bool GetGauge(MissionEnv::eGauge gauge, double& value, double& maximum) override;
  void SetGauge(MissionEnv::eGauge gauge, double value) override;
  bool HostagesOnBoard(int& count) override;
  void SetHostagesOnBoard(int count) override { onBoard = count; }
  void AddHostageRescued() override { ++rescued; }
  void AddMissionTime(float seconds) override { timeLeft += seconds; }
  bool Score(std::int32_t& value) override;
  void SetScore(std::int32_t value) override { score = value; }
  void AddScore(int points) override { score += points; }
  void SetPrimaryFailed() override { primaryFailed = true; }
  void SetSecondaryFailed() override { secondaryFailed = true; }
};

}  // namespace ActorsEnv
