#pragma once
// The effects the helicopter asks for: puffs, sparks and sprays from the
// effect pools, the shell-casing pool it owns, and the launch of a rocket
// from its rack. The pools and rockets live beside the helicopter; this
// seam lets it run without them. Start-up installs the mission's effects;
// the tests' default records every call (player_effects_testing.h).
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
// Not owned; none restores the tests' recording default
// (player_effects_testing.h), which counts its use as an unconnected hook
// (game/app/hook_defaults.h).
void Install(cPlayerEffects* effects);
cPlayerEffects& Get();
// Whether effects other than the recording default are installed.
bool Installed();
// The recording default installed and fresh (tests' reset table).
void Reset();
}  // namespace PlayerEffects
