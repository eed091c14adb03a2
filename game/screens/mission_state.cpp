/*
 * Holds the state a running mission shares: gauges whose doubles are stored masked, one pending
 * radio request, and plain pointers to pools, player and markers. The two service references each
 * return a function-local static, built on first use and destroyed at exit. Building the mission
 * state clears its gauges, and setting an encoded double reads the game clock, so g_App's timer
 * must be usable before that first use.
 */
#include "game/screens/mission_state.h"

#include <cstring>

#include "game/app/app_globals.h"
#include "game/screens/mission_description.h"

namespace {
// Spreads small differences between clock readings over the whole word. The multiplications are
// meant to wrap modulo 2^64, which unsigned arithmetic defines.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
}  // namespace

// The old mask is mixed with the clock, so setting again within one clock reading still normally
// gives a new mask.
double cEncodedDouble::Set(double value) {
  double now = g_App.m_Timer.GetTime();
  std::uint64_t clockBits = 0;
  std::memcpy(&clockBits, &now, sizeof clockBits);
  // Never a zero mask, so the stored form always differs from the value.
  m_Mask = Mix(clockBits ^ m_Mask) | 1u;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // XOR undoes itself, so Get recovers the exact bits with the same mask.
  m_Stored = bits ^ m_Mask;
  return value;
}

double cEncodedDouble::Get() const {
  std::uint64_t bits = m_Stored ^ m_Mask;
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

cMissionState::~cMissionState() {
  // Needs the complete type from the include above; the header only declares the class.
  delete m_pMissionDescription;
  m_pMissionDescription = nullptr;
}

// Campaign name, description pointer and submission index stay untouched.
void cMissionState::ClearUpToCampaignName() {
  std::memset(m_szPlayerName, 0, sizeof m_szPlayerName);
  m_iWeaponKind = 0;
  for (int i = 0; i < kGaugeCount; ++i) Gauge(i).Clear();
}

cGauge& cMissionState::Gauge(int i) {
  switch (i) {
    case 0: return m_PlayerEnergy;
    case 1: return m_VulcanAmmo;
    case 2: return m_Ammo;
    case 3: return m_Rockets;
    // An index outside 0 to 3 lands on fuel, so the reference is valid for any i.
    default: return m_Fuel;
  }
}

const char* cRadioMessages::SlotName(int i) {
  static const char* const kNames[kSlotCount] = {
      "radio/armored_enemy_01",   "radio/armored_enemy_02",   "radio/armored_enemy_03",
      "radio/boss_in_range_01",   "radio/boss_in_range_02",   "radio/boss_in_range_03",
      "radio/destroyed_01",       "radio/destroyed_02",       "radio/destroyed_03",
      "radio/destroyed_04",       "radio/mission_start_01",   "radio/mission_start_02",
      "radio/mission_start_03",   "radio/taking_damage_01",   "radio/taking_damage_02",
      "radio/taking_damage_03",   "radio/taking_damage_04",   "radio/taking_damage_05",
      "radio/taking_damage_06",   "radio/target_grabbed_01",  "radio/target_grabbed_02",
      "radio/target_grabbed_03",  "radio/target_grabbed_04",  "radio/target_grabbed_05",
      "radio/target_in_range_01", "radio/target_in_range_02", "radio/target_in_range_03",
      "radio/under_fire_01",      "radio/under_fire_02",      "radio/under_fire_03",
      "radio/under_fire_04",      "radio/under_fire_05",      "radio/under_fire_06",
  };
  return i >= 0 && i < kSlotCount ? kNames[i] : nullptr;
}

void cRadioMessages::Clear() {
  for (int& slot : m_Slots) slot = -1;
  m_fPendingDelay = 0.0f;
  m_iPendingSlot = -1;
  m_iPendingPriority = 0;
}

void cRadioMessages::Request(int slot, float delay, int priority) {
  // Clear leaves priority 0, so a first request needs at least 1. With 2 pending, another 2 is
  // dropped and 3 replaces it.
  if (priority <= m_iPendingPriority) return;
  m_iPendingSlot = slot;
  m_fPendingDelay = delay;
  m_iPendingPriority = priority;
}

void cMissionObjects::ClearPoolsThroughMarkers() {
  m_pSmokePool = m_pMuzzleFlashPool = m_pExplosionPool = m_pDamageSmokePool = nullptr;
  m_pFirePool = m_pSparklePool = m_pRocketSmokePool = m_pSprayPool = m_pDustPool = nullptr;
  m_pPlayer = nullptr;
  m_fCameraShake = 0.0f;
  m_iEffectSpawnCount = 0;
  for (VisScreenMask_cl*& marker : m_pMarkers) marker = nullptr;
  m_iMarkersUsed = 0;
}

template <>
cMissionState& tServiceRef<cMissionState>::Instance() {
  static cMissionState state;
  return state;
}

template <>
cMissionObjects& tServiceRef<cMissionObjects>::Instance() {
  static cMissionObjects objects;
  return objects;
}
