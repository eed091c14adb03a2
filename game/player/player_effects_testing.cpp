/*
 * Logs what the helicopter asks of its effects so tests can read it back. Spawns and launches join
 * one list in call order, which Count and Last search by name; casing pools are only tallied.
 * Tests share one recording object.
 */
#include "game/player/player_effects_testing.h"

#include "platform/engine/entity.h"

namespace {
cRecordingPlayerEffects::Call Make(const char* what, const VisVector_cl& a, const VisVector_cl& b, float f, int i) {
  cRecordingPlayerEffects::Call c;
  c.m_What = what;
  c.m_vA = a;
  c.m_vB = b;
  c.m_fValue = f;
  c.m_iValue = i;
  return c;
}
}  // namespace

void cRecordingPlayerEffects::Record(const char* what, const VisVector_cl& a, const VisVector_cl& b, float value,
                                     int i, int counter) {
  Call c = Make(what, a, b, value, i);
  c.m_iCounter = counter;
  m_Calls.push_back(c);
}
void* cRecordingPlayerEffects::CreateBulletPool() {
  if (m_bNoBulletPool) return nullptr;
  ++m_iPoolsLive;
  // Every creation returns this same address, so it serves only as a non-null token, not as a real
  // pool.
  return &m_PoolToken;
}
void cRecordingPlayerEffects::DeleteBulletPool(void* pool) {
  // Null is skipped because a refused creation was never counted.
  if (pool) --m_iPoolsLive;
}
void cRecordingPlayerEffects::SpawnBullet(void*, const VisVector_cl& position, const VisVector_cl& velocity) {
  m_Calls.push_back(Make("bullet", position, velocity, 0.0f, 0));
}
void cRecordingPlayerEffects::LaunchRocket(VisBaseEntity_cl* flying, float lifetime, VisBaseEntity_cl* rack) {
  m_Calls.push_back(Make("launch", rack ? rack->GetPosition() : VisVector_cl(), {}, lifetime,
                         flying ? flying->GetNumber() : 0));
  if (flying) flying->SetVisibleBitmask(0xFFFFFFFFu);
}

int cRecordingPlayerEffects::Count(const std::string& what) const {
  int n = 0;
  for (const Call& c : m_Calls)
    if (c.m_What == what) ++n;
  return n;
}
const cRecordingPlayerEffects::Call* cRecordingPlayerEffects::Last(const std::string& what) const {
  // Newest first; the pointer goes into m_Calls, so recording another call may invalidate it.
  for (auto it = m_Calls.rbegin(); it != m_Calls.rend(); ++it)
    if (it->m_What == what) return &*it;
  return nullptr;
}

namespace PlayerEffects {

cRecordingPlayerEffects& Recording() {
  static cRecordingPlayerEffects recording;
  return recording;
}

cRecordingPlayerEffects& InstallRecording() {
  cRecordingPlayerEffects& recording = Recording();
  // Assigning in place empties calls, flags and tally, yet references from Recording() stay good.
  recording = cRecordingPlayerEffects();
  PlayerEffects::Install(&recording);
  return recording;
}

}  // namespace PlayerEffects
