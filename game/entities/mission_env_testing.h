/*
 * Stands in for MissionEnv::Services without holding any state, so a test double can derive from
 * it and write only the calls it looks at. Queries answer that nothing is there, with false, 0 or
 * -1, and commands have no effect.
 */
#pragma once
// The base of the tests' doubles of the running mission: no pools, no
// shake, no sounds, no radio, no mission. A double overrides what its area
// asks and records it.
#include "game/entities/mission_env.h"

namespace MissionEnv {

class cNoMission : public Services {
 public:
  bool HasPool(ePool) override { return false; }
  void MuzzleFlash(const VisVector_cl&, const VisVector_cl&, float, float, int) override {}
  void Explosion(const VisVector_cl&, bool) override {}
  void ExplosionBurst(const VisVector_cl&, float, int, bool) override {}
  void ExplosionInBox(const VisBoundingBox_cl&, int, int) override {}
  void FireBurst(const VisVector_cl&, float, int) override {}
  void Sparkle(const VisVector_cl&, const VisVector_cl&) override {}
  void DamageSmoke(const VisVector_cl&, float) override {}
  void Dust(const VisVector_cl&, float) override {}
  void Spray(const VisVector_cl&, const VisVector_cl&, float) override {}
  // Stays 0 even after SetCameraShake(5), since the setter keeps nothing; a test that reads the
  // shake back must override both.
  float CameraShake() override { return 0.0f; }
  void SetCameraShake(float) override {}
  int GetEffect(const char*, std::uint32_t, int) override { return -1; }
  void RegisterHandle(int*) override {}
  void Play(int, bool) override {}
  void Stop(int) override {}
  void RequestRadio(int, float, int) override {}
  // Returns false with both outputs unwritten, as Score and HostagesOnBoard do with theirs, so a
  // caller must test the result before it reads them.
  bool GetGauge(eGauge, double&, double&) override { return false; }
  void SetGauge(eGauge, double) override {}
  void DamagePlayer(double) override {}
  bool Score(std::int32_t&) override { return false; }
  void SetScore(std::int32_t) override {}
  void AddScore(int) override {}
  bool HostagesOnBoard(int&) override { return false; }
  void SetHostagesOnBoard(int) override {}
  void AddHostageRescued() override {}
  void AddMissionTime(float) override {}
  void SetPrimaryFailed() override {}
  void SetSecondaryFailed() override {}
  void Killed(const char*) override {}
};

}  // namespace MissionEnv
