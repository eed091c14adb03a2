#pragma once
// The helicopter's effects for its tests: every call recorded, every pool
// there unless marked missing.
#include <string>
#include <vector>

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

  bool HasPool(ePool pool) const override { return !m_bMissing[pool]; }
  void SpawnDamageSmoke(const VisVector_cl& position, float scale) override;
  void SpawnExplosion(const VisVector_cl& position, bool big) override;
  void SpawnMuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, int counter,
                        int kind) override;
  void SpawnDust(const VisVector_cl& position, float scale) override;
  void SpawnSpray(const VisVector_cl& position, const VisVector_cl& velocity, float scale) override;
  void* CreateBulletPool() override;
  void DeleteBulletPool(void* pool) override;
  void SpawnBullet(void* pool, const VisVector_cl& position, const VisVector_cl& velocity) override;
  // Records the launch and shows the flying rocket, as the rocket does.
  void LaunchRocket(VisBaseEntity_cl* flying, float lifetime, VisBaseEntity_cl* rack) override;

  int Count(const std::string& what) const;
  const Call* Last(const std::string& what) const;

  std::vector<Call> m_Calls;
  bool m_bMissing[POOL_COUNT] = {};
  bool m_bNoBulletPool = false;
  int m_iPoolsLive = 0;

 private:
  int m_PoolToken = 0;
};

namespace PlayerEffects {
cRecordingPlayerEffects& Recording();
}  // namespace PlayerEffects
