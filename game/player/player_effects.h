#pragma once
// What the helicopter asks of its own effects besides the mission's pools
// (game/entities/mission_env.h): the shell-casing pool it owns and the
// launch of a rocket from its rack. Start-up installs the mission's
// effects (game/main/player_services.cpp); tests install the recording
// double of player_effects_testing.h. Until one is installed an
// unconnected default makes no casing pool and says what it missed.
#include <vector>

#include "platform/engine/math.h"

class VisBaseEntity_cl;

class cPlayerEffects {
 public:
  virtual ~cPlayerEffects() = default;

  // The helicopter's own shell-casing pool: made in its init, deleted in its
  // teardown. None means no casings.
  virtual void* CreateBulletPool() = 0;
  virtual void DeleteBulletPool(void* pool) = 0;
  virtual void SpawnBullet(void* pool, const VisVector_cl& position, const VisVector_cl& velocity) = 0;

  // Sends the flying rocket off from beside its rack rocket.
  virtual void LaunchRocket(VisBaseEntity_cl* flying, float lifetime, VisBaseEntity_cl* rack) = 0;
};

// The running mission's effects: a shell-casing pool of its own. The
// helicopter launches its rockets itself.
class cPoolPlayerEffects : public cPlayerEffects {
 public:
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
// Not owned; none goes back to the unconnected default, whose every call
// counts under its own name ("PlayerEffects.CreateBulletPool",
// game/app/hook_defaults.h).
void Install(cPlayerEffects* effects);
cPlayerEffects& Get();
// Whether effects other than the unconnected default are installed.
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();
}  // namespace PlayerEffects
