#pragma once
// The two mission blocks of the application object: the mission state
// (gauges, campaign name, mission description, current submission) and the
// mission objects (effect pools, player, markers, radio queue) that the
// entities reach while a mission runs.
#include <cstdint>

#include "game/app/service_ref.h"
#include "platform/engine/math.h"

class cMissionDescription;
class cParticlePool;
class cPlayerHelicopterEntity;
class VisScreenMask_cl;

// A double kept in a form that differs from its value. The mask is taken
// from the game clock when the value is set and travels with the stored
// form, so a copy of the whole object reads the same value wherever and
// whenever it is read.
class cEncodedDouble {
 public:
  cEncodedDouble() { Set(0.0); }
  explicit cEncodedDouble(double value) { Set(value); }

  double Set(double value);
  double Get() const;
  // Lowers the value by amount; returns the new value.
  double Subtract(double amount) { return Set(Get() - amount); }

 private:
  std::uint64_t m_Stored = 0;
  std::uint64_t m_Mask = 0;
};

// A mission gauge: the value, the value the HUD shows (eased towards the
// value; -1 makes the HUD take the value at once) and the maximum.
struct cGauge {
  cEncodedDouble m_Value;
  double m_fShown = 0.0;
  cEncodedDouble m_Max;

  void Clear() {
    m_Value.Set(0.0);
    m_fShown = 0.0;
    m_Max.Set(0.0);
  }
};

// Armour maxima and the ammunition constants of the submission set-up.
constexpr double kArmorMax = 5200.0;
constexpr double kArmorMaxBlackhawk = static_cast<double>(7799.99951171875f);
constexpr double kAmmoMax = 64800.002574920654;
constexpr float kAmmoFull = 64800.00390625f;
constexpr double kFuelMax = 100.0;
constexpr int kRocketsBlackhawk = 8;

enum eWeaponKind { WEAPON_MACHINE_GUN = 1, WEAPON_VULCAN = 2 };

class cMissionState {
 public:
  cMissionState() { ClearUpToCampaignName(); }
  // A description still held at exit goes with the block.
  ~cMissionState();
  cMissionState(const cMissionState&) = delete;
  cMissionState& operator=(const cMissionState&) = delete;

  // Player name, weapon kind and the five gauges (mission start).
  void ClearUpToCampaignName();

  char m_szPlayerName[32] = {};
  std::int32_t m_iWeaponKind = 0;
  // The gauges, in this order.
  cGauge m_PlayerEnergy;  // armour
  cGauge m_VulcanAmmo;
  cGauge m_Ammo;
  cGauge m_Rockets;
  cGauge m_Fuel;
  char m_szCampaignName[128] = {};
  // The running mission's description; made by the game screen's
  // constructor, deleted by its Leave.
  cMissionDescription* m_pMissionDescription = nullptr;
  std::int32_t m_iCurrentSubMission = 0;

  static constexpr int kGaugeCount = 5;
  cGauge& Gauge(int i);
};

// The radio sounds and the one pending radio message.
class cRadioMessages {
 public:
  static constexpr int kSlotCount = 33;
  // The sound names of the slots, in slot order.
  static const char* SlotName(int i);

  cRadioMessages() { Clear(); }
  void Clear();
  // Keeps the request only when its priority is higher than the pending one.
  void Request(int slot, float delay, int priority);

  int m_Slots[kSlotCount];
  float m_fPendingDelay;
  int m_iPendingSlot;
  int m_iPendingPriority;
};

struct cForceFeedback {
  float x = 0, y = 0, z = 0, magnitude = 0;
};

// The running mission's counters: the score, the hostages on board and
// rescued in each submission, the time left, the failed objectives and the
// power-up. The in-game screen sets them up and runs them; the entities
// change them through the mission's services while it runs.
struct cMissionCounters {
  std::int32_t m_iScore = 0;
  std::int32_t m_iHostagesOnBoard = 0;
  std::uint32_t m_iHostagesRescued[2] = {};
  bool m_bPrimaryFailed = false;
  bool m_bSecondaryFailed = false;
  float m_fMissionTimeLeft = 0.0f;
  std::int32_t m_iPowerUpKind = 0;
  float m_fPowerUpDuration = 0.0f;
  float m_fPowerUpTimeLeft = 0.0f;
  std::int32_t m_iDamageMultiplier = 0;
};

class cMissionObjects {
 public:
  static constexpr int kMarkerCount = 32;

  cMissionObjects() {
    ClearPoolsThroughMarkers();
    m_vBulletImpactPos = VisVector_cl(0, 0, 0);
    m_vBulletAimPos = VisVector_cl(0, 0, 0);
  }
  cMissionObjects(const cMissionObjects&) = delete;
  cMissionObjects& operator=(const cMissionObjects&) = delete;

  // The pools, the player, the shake amounts, the spawn count and the
  // marker masks (the owner deletes what they point to first). The bullet
  // impact keeps its last value between shots and missions.
  void ClearPoolsThroughMarkers();

  cParticlePool* m_pSmokePool;
  cParticlePool* m_pMuzzleFlashPool;
  cParticlePool* m_pExplosionPool;
  cParticlePool* m_pDamageSmokePool;
  cParticlePool* m_pFirePool;
  cParticlePool* m_pSparklePool;
  cParticlePool* m_pRocketSmokePool;
  cParticlePool* m_pSprayPool;
  cParticlePool* m_pDustPool;
  cPlayerHelicopterEntity* m_pPlayer;
  // Kept between shots and missions.
  VisVector_cl m_vBulletImpactPos;
  // Where the gun's last traced bullet went: the object it struck, or
  // what its own barrel's line met, or the end of its reach (the impact
  // above may then keep an older place, or one at another depth). The
  // tracer aims here, so that it shows where the bullets go.
  VisVector_cl m_vBulletAimPos;
  float m_fCameraShake;
  std::int32_t m_iEffectSpawnCount;
  VisScreenMask_cl* m_pMarkers[kMarkerCount];
  std::int32_t m_iMarkersUsed;

  cForceFeedback m_ForceFeedback;
  cRadioMessages m_Radio;
  // A new mission starts them afresh; the block keeps them between.
  cMissionCounters m_Counters;
};

// The application object's blocks live in this library.
template <>
cMissionState& tServiceRef<cMissionState>::Instance();
template <>
cMissionObjects& tServiceRef<cMissionObjects>::Instance();
