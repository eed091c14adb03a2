#pragma once
// The effects the helicopter asks for: puffs, sparks and sprays from the
// effect pools, the shell-casing pool it owns, and the launch of a rocket
// from its rack. The pools and rockets live beside the helicopter; this
// seam lets it run without them. The default records every call, so tests
// read back what the helicopter asked for, and has every pool.
#include <string>
#include <vector>

#include "platform/engine/math.h"

class VisBaseEntity_cl;

class cPlayerEffects {
 public:
  enum ePool { POOL_DAMAGE_SMOKE, POOL_EXPLOSION, POOL_MUZZLE_FLASH, POOL_DUST, POOL_SPRAY, POOL_COUNT };

  virtual ~cPlayerEffects() = default;
  // False where the pool does not exist: its spawns are then skipped.
  virtual bool HasPool(ePool pool) const = 0;
  virtual void SpawnDamageSmoke(const VisVector_cl& position, float scale) = 0;
  virtual void SpawnExplosion(const VisVector_cl& position, bool big) = 0;
  virtual void SpawnMuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, int counter,
                                int kind) = 0;
  virtual void SpawnDust(const VisVector_cl& position, float scale) = 0;
  virtual void SpawnSpray(const VisVector_cl& position, const VisVector_cl& velocity, float scale) = 0;

  // The helicopter's own shell-casing pool: made in its init, deleted in its
  // teardown. None means no casings.
  virtual void* CreateBulletPool() = 0;
  virtual void DeleteBulletPool(void* pool) = 0;
  virtual void SpawnBullet(void* pool, const VisVector_cl& position, const VisVector_cl& velocity) = 0;

  // Sends the flying rocket off from beside its rack rocket.
  virtual void LaunchRocket(VisBaseEntity_cl* flying, float lifetime, VisBaseEntity_cl* rack) = 0;
};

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

// The running mission's effects: the mission pools (a missing pool spawns
// nothing) and a shell-casing pool of its own. The helicopter launches its
// rockets itself.
class cPoolPlayerEffects : public cPlayerEffects {
 public:
  bool HasPool(ePool pool) const override;
  void SpawnDamageSmoke(const VisVector_cl& position, float scale) override;
  void SpawnExplosion(const VisVector_cl& position, bool big) override;
  void SpawnMuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, int counter,
                        int kind) override;
  void SpawnDust(const VisVector_cl& position, float scale) override;
  void SpawnSpray(const VisVector_cl& position, const VisVector_cl& velocity, float scale) override;
  void* CreateBulletPool() override;
  void DeleteBulletPool(void* pool) override;
  void SpawnBullet(void* pool, const VisVector_cl& position, const VisVector_cl& velocity) override;
  void LaunchRocket(VisBaseEntity_cl* flying, float lifetime, VisBaseEntity_cl* rack) override;

 private:
  // The casing pools handed out and not yet deleted; a pool that another
  // effects object made is not this one's to delete.
  std::vector<void*> m_BulletPools;
};

namespace PlayerEffects {
// Not owned; none restores the recording default.
void Set(cPlayerEffects* effects);
cPlayerEffects& Get();
cRecordingPlayerEffects& Recording();
// Whether effects other than the recording default are installed.
bool Connected();
void ResetForTesting();
}  // namespace PlayerEffects
