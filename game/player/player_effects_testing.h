#pragma once
// The helicopter's effects for its tests (velmora_player_testing, which
// only tests link): every call recorded. The mission pools' spawns of the
// player's tests land here too (player_env_testing.h), every pool there
// unless marked missing.
#include <string>
#include <vector>

#include "game/entities/mission_env.h"
#include "game/player/player_effects.h"

class cRecordingPlayerEffects : public cPlayerEffects {
 public:
  struct Call {
    std::string m_What;  // "smoke", "explosion", "flash", "dust", "spray", "bullet", "launch"
    VisVector_cl m_vA, m_vB;
    float m_fValue = 0.0f;
    int m_iValue = 0;
    int m_iCounter = 0;
  };

  void* CreateBulletPool() override;
  void DeleteBulletPool(void* pool) override;
  void SpawnBullet(void* pool, const VisVector_cl& position, const VisVector_cl& velocity) override;
  // Records the launch and shows the flying rocket, as the rocket does.
  void LaunchRocket(VisBaseEntity_cl* flying, float lifetime, VisBaseEntity_cl* rack) override;

  int Count(const std::string& what) const;
  const Call* Last(const std::string& what) const;

  // A mission pool's spawn, recorded as the helicopter asked for it.
  void Record(const char* what, const VisVector_cl& a, const VisVector_cl& b, float value, int i, int counter = 0);

  std::vector<Call> m_Calls;
  bool m_bMissing[MissionEnv::POOL_COUNT] = {};
  bool m_bNoBulletPool = false;
  int m_iPoolsLive = 0;

 private:
  int m_PoolToken = 0;
};

namespace PlayerEffects {
// The tests' shared recording effects, to set up and read back.
cRecordingPlayerEffects& Recording();
// The shared recording effects made fresh and installed; the reset table's
// Reset takes them out again.
cRecordingPlayerEffects& InstallRecording();
}  // namespace PlayerEffects
