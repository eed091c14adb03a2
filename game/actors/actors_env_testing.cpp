/*
 * Stands in for the actors' and the mission's services by answering from plain fields and
 * appending each request to a vector. A test sets the fields, calls Install, runs the actors and
 * reads the vectors back. Effect slots are indexes into the effects list, which ties GetEffect,
 * Play, Stop and NameOf together. The player, pools and mission switches make their groups of
 * calls behave as if that part of the game were absent.
 */
#include "game/actors/actors_env_testing.h"

#include <algorithm>
#include <numeric>

#include "platform/engine/entity.h"

namespace ActorsEnv {

double cRecordingServices::DamageTaken() const { return std::accumulate(damage.begin(), damage.end(), 0.0); }

size_t cRecordingServices::PoolSpawns() const {
  return flashes.size() + fires.size() + explosions.size() + boxExplosions.size() + sparkles.size() + smoke.size();
}

void cRecordingServices::ClearSpawns() {
  flashes.clear();
  fires.clear();
  explosions.clear();
  boxExplosions.clear();
  sparkles.clear();
  smoke.clear();
}

// Negative slots and those past the end get the "#" form, so -1 reads "#-1" and the logs can name
// any slot.
std::string cRecordingServices::NameOf(int slot) const {
  if (slot >= 0 && slot < static_cast<int>(effects.size())) return effects[static_cast<size_t>(slot)];
  return "#" + std::to_string(slot);
}

int cRecordingServices::Played(const std::string& prefix) const {
  // Searching backwards from position 0 can match only at the start of the name; an empty prefix
  // therefore counts every play.
  return static_cast<int>(
      std::count_if(played.begin(), played.end(), [&](int slot) { return NameOf(slot).rfind(prefix, 0) == 0; }));
}

// ---------------------------------------------------------------- the player

bool cRecordingServices::PlayerControls(float& h, float& v) {
  // Without a player both outputs keep what the caller had in them.
  if (!player) return false;
  h = horizontal;
  v = vertical;
  return true;
}

void cRecordingServices::Install() {
  // Both places are given this same object, so it has to outlive its use in each.
  ActorsEnv::Install(this);
  MissionEnv::Install(this);
}

void cRecordingServices::DamagePlayer(double amount) {
  damage.push_back(amount);
  // The gauge is not held at zero: 5200 less 6000 leaves -800, which a test can read as overkill.
  gauges[MissionEnv::GAUGE_ARMOR] -= amount;
}

// ---------------------------------------------------------------- the pools

void cRecordingServices::MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size,
                                     float colour, int flag) {
  if (pools) flashes.push_back({muzzle, aim, size, colour, flag});
}
void cRecordingServices::FireBurst(const VisVector_cl& position, float speed, int count) {
  // Fires share the burst record with explosions but carry no mark, hence the fixed false.
  if (pools) fires.push_back({position, speed, count, false});
}
void cRecordingServices::ExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark) {
  if (pools) explosions.push_back({position, speed, count, mark});
}
void cRecordingServices::ExplosionInBox(const VisBoundingBox_cl& box, int bursts, int count) {
  if (pools) boxExplosions.push_back({box, bursts, count});
}
void cRecordingServices::Sparkle(const VisVector_cl& position, const VisVector_cl& direction) {
  if (pools) sparkles.push_back({position, direction});
}
void cRecordingServices::DamageSmoke(const VisVector_cl& position, float scale) {
  if (pools) smoke.push_back({position, scale});
}

// ---------------------------------------------------------------- the effect library

int cRecordingServices::GetEffect(const char* name, std::uint32_t groupFlags, int voices) {
  const std::string n = name ? name : "";
  // Logged before the outcome is known, so refused and repeated requests appear too; a null name
  // is logged as empty.
  loads.push_back({n, groupFlags, voices});
  if (!name || std::find(missingEffects.begin(), missingEffects.end(), n) != missingEffects.end()) return -1;
  const auto known = std::find(effects.begin(), effects.end(), n);
  // Names are only appended here, so a slot handed out keeps its meaning. Asking for "a", "b" and
  // "a" gives 0, 1 and 0, with three entries in loads.
  if (known != effects.end()) return static_cast<int>(known - effects.begin());
  effects.push_back(n);
  return static_cast<int>(effects.size()) - 1;
}

void cRecordingServices::RegisterHandle(int* slot) {
  if (std::find(handles.begin(), handles.end(), slot) == handles.end()) handles.push_back(slot);
}

void cRecordingServices::Play(int slot, bool loop) {
  // The slot is recorded unchecked, so a caller that plays an unloaded one shows up as "play #-1
  // once".
  played.push_back(slot);
  soundLog.push_back("play " + NameOf(slot) + (loop ? " loop" : " once"));
}

void cRecordingServices::Stop(int slot) {
  stopped.push_back(slot);
  soundLog.push_back("stop " + NameOf(slot));
}

// ---------------------------------------------------------------- radio, rocket

void cRecordingServices::RequestRadio(int radioSlot, float delay, int priority) {
  radio.push_back({radioSlot, delay, priority});
}

void cRecordingServices::AimRocket(VisBaseEntity_cl* rocket, const VisVector_cl& direction, float damageFactor) {
  // Number and position are copied at this moment, so the entry stays readable after the rocket
  // has moved or gone.
  if (rocket) rockets.push_back({rocket->GetNumber(), rocket->GetPosition(), direction, damageFactor});
}

// ---------------------------------------------------------------- the mission

bool cRecordingServices::GetGauge(MissionEnv::eGauge gauge, double& value, double& maximum) {
  // The range check guards the two arrays; on failure neither output is written.
  if (!mission || gauge < 0 || gauge >= MissionEnv::GAUGE_COUNT) return false;
  value = gauges[gauge];
  maximum = gaugeMaxima[gauge];
  return true;
}

void cRecordingServices::SetGauge(MissionEnv::eGauge gauge, double value) {
  // Works without a running mission as well, and does not limit the value to the gauge's maximum.
  if (gauge >= 0 && gauge < MissionEnv::GAUGE_COUNT) gauges[gauge] = value;
}

bool cRecordingServices::HostagesOnBoard(int& count) {
  if (mission) count = onBoard;
  return mission;
}

bool cRecordingServices::Score(std::int32_t& value) {
  if (mission) value = score;
  return mission;
}

}  // namespace ActorsEnv
