#include "game/player/player_effects.h"

#include <algorithm>

#include "game/app/service_slot.h"
#include "game/player/particle_pools.h"

void* cPoolPlayerEffects::CreateBulletPool() {
  m_BulletPools.push_back(new cBulletPool());
  return m_BulletPools.back();
}
void cPoolPlayerEffects::DeleteBulletPool(void* pool) {
  const auto it = std::find(m_BulletPools.begin(), m_BulletPools.end(), pool);
  if (it == m_BulletPools.end()) return;
  m_BulletPools.erase(it);
  delete static_cast<cBulletPool*>(pool);
}
void cPoolPlayerEffects::SpawnBullet(void* pool, const VisVector_cl& position, const VisVector_cl& velocity) {
  if (std::find(m_BulletPools.begin(), m_BulletPools.end(), pool) != m_BulletPools.end())
    static_cast<cBulletPool*>(pool)->Spawn(position, velocity);
}
// The helicopter sets the rocket flying itself; the pools have nothing to
// add to a launch.
void cPoolPlayerEffects::LaunchRocket(VisBaseEntity_cl*, float, VisBaseEntity_cl*) {}

namespace PlayerEffects {
namespace {

// What the helicopter gets before start-up installs the mission's effects:
// each call says once that it is not connected; no casing pool is made.
constexpr char kArea[] = "PlayerEffects";

class cUnconnected final : public tUnconnected<cPlayerEffects, kArea> {
 public:
  void* CreateBulletPool() override { return Unconnected(__func__), nullptr; }
  void DeleteBulletPool(void*) override { Unconnected(__func__); }
  void SpawnBullet(void*, const VisVector_cl&, const VisVector_cl&) override { Unconnected(__func__); }
  void LaunchRocket(VisBaseEntity_cl*, float, VisBaseEntity_cl*) override { Unconnected(__func__); }
};

cUnconnected g_Unconnected;
tServiceSlot<cPlayerEffects> g_Slot(g_Unconnected);

}  // namespace

void Install(cPlayerEffects* effects) { g_Slot.Install(effects); }
cPlayerEffects& Get() { return g_Slot.Get(); }
bool Installed() { return g_Slot.Installed(); }
void Reset() { g_Slot.Reset(); }

}  // namespace PlayerEffects
