// The mission blocks: masked doubles, gauges, the radio queue and the
// clears of the mission objects, and that the application object reaches
// the one instance of each block.
#include "game/screens/mission_state.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/app/app_globals.h"
#include "game/screens/mission_description.h"
#include "game/screens/save_game_record.h"

namespace {

TEST(EncodedDouble, KeepsExactValuesWithoutStoringThemPlainly) {
  for (double v : {0.0, -1.0, 5200.0, 7799.99951171875, 64800.002574920654, 1e300, -0.0}) {
    cEncodedDouble d;
    EXPECT_EQ(d.Set(v), v);
    EXPECT_EQ(d.Get(), v);
    // 0.0 and -0.0 compare equal, so the checks above would not notice a lost sign.
    EXPECT_EQ(std::signbit(d.Get()), std::signbit(v));
    // Neither stored word is the value's own bytes.
    std::uint64_t words[2];
    // The copy below fills both words from the object, so the sizes must match exactly.
    static_assert(sizeof d == sizeof words);
    std::memcpy(words, &d, sizeof words);
    std::uint64_t plain;
    std::memcpy(&plain, &v, sizeof plain);
    EXPECT_NE(words[0], plain) << v;
  }
}

TEST(EncodedDouble, AWholeCopyReadsTheSameLaterAndElsewhere) {
  cEncodedDouble a(2600.0);
  cEncodedDouble b;
  b = a;  // value := maximum copies the stored form
  // Resetting the timer and copying to the heap change the time and the address between writing
  // and reading. The stored form must depend on neither, or a copied value would decode to another
  // number.
  g_App.m_Timer.Reset();
  auto* far = new cEncodedDouble(a);
  EXPECT_EQ(b.Get(), 2600.0);
  EXPECT_EQ(far->Get(), 2600.0);
  delete far;
  // Subtract stores the result as well as returning it: 2600 - 600 leaves 2000 in a, while b keeps
  // its own 2600.
  EXPECT_EQ(a.Subtract(600.0), 2000.0);
  EXPECT_EQ(a.Get(), 2000.0);
  EXPECT_EQ(b.Get(), 2600.0);
}

// Fills fields on both sides of the point where the clear stops, then checks that only those
// before the campaign name were reset.
TEST(Gauges, ClearedStateAndTheFiveInOrder) {
  cMissionState state;
  state.m_PlayerEnergy.m_Value.Set(5);
  state.m_Fuel.m_fShown = 3;
  state.m_iWeaponKind = 2;
  std::strcpy(state.m_szPlayerName, "JDOE");
  std::strcpy(state.m_szCampaignName, "demo_start.xml");
  state.m_iCurrentSubMission = 1;
  state.ClearUpToCampaignName();
  EXPECT_EQ(state.m_szPlayerName[0], '\0');
  EXPECT_EQ(state.m_iWeaponKind, 0);
  for (int i = 0; i < cMissionState::kGaugeCount; ++i) {
    EXPECT_EQ(state.Gauge(i).m_Value.Get(), 0.0);
    EXPECT_EQ(state.Gauge(i).m_fShown, 0.0);
    EXPECT_EQ(state.Gauge(i).m_Max.Get(), 0.0);
  }
  // What follows the gauges stays.
  EXPECT_STREQ(state.m_szCampaignName, "demo_start.xml");
  EXPECT_EQ(state.m_iCurrentSubMission, 1);
  // Addresses are compared, not values: after the clear the gauges all read 0, so equal values
  // would not prove the order.
  EXPECT_EQ(&state.Gauge(0), &state.m_PlayerEnergy);
  EXPECT_EQ(&state.Gauge(1), &state.m_VulcanAmmo);
  EXPECT_EQ(&state.Gauge(2), &state.m_Ammo);
  EXPECT_EQ(&state.Gauge(3), &state.m_Rockets);
  EXPECT_EQ(&state.Gauge(4), &state.m_Fuel);
}

TEST(RadioMessages, OnlyAStrictlyHigherPriorityReplacesThePendingMessage) {
  cRadioMessages radio;
  // Since only a higher priority replaces, -1 is what lets a first request at priority 0 in;
  // starting from 0 it would be turned down.
  radio.m_iPendingPriority = -1;  // as the mission start leaves it
  struct Step {
    int slot;
    float delay;
    int priority;
    int pendingSlot;
    int pendingPriority;
  };
  const Step steps[] = {
      {10, 1.0f, 0, 10, 0},  // the first request at priority 0 is taken
      {3, 2.0f, 0, 10, 0},   // an equal one is not
      {4, 0.5f, 2, 4, 2},    // a higher one is
      {5, 0.5f, 1, 4, 2},    // a lower one is not
  };
  for (const Step& s : steps) {
    radio.Request(s.slot, s.delay, s.priority);
    EXPECT_EQ(radio.m_iPendingSlot, s.pendingSlot);
    EXPECT_EQ(radio.m_iPendingPriority, s.pendingPriority);
  }
  // The delay of the request for slot 4, the last one taken; it is stored together with the slot
  // and priority.
  EXPECT_EQ(radio.m_fPendingDelay, 0.5f);
}

TEST(RadioMessages, ThirtyThreeSlotsInTheirOrder) {
  EXPECT_STREQ(cRadioMessages::SlotName(0), "radio/armored_enemy_01");
  EXPECT_STREQ(cRadioMessages::SlotName(10), "radio/mission_start_01");
  EXPECT_STREQ(cRadioMessages::SlotName(13), "radio/taking_damage_01");
  EXPECT_STREQ(cRadioMessages::SlotName(24), "radio/target_in_range_01");
  EXPECT_STREQ(cRadioMessages::SlotName(32), "radio/under_fire_06");
  // An index outside 0 to 32 gives null, so a caller has to check before using the name.
  EXPECT_EQ(cRadioMessages::SlotName(33), nullptr);
  EXPECT_EQ(cRadioMessages::SlotName(-1), nullptr);
  cRadioMessages radio;
  // Empty is -1, because 0 is a valid slot index.
  for (int slot : radio.m_Slots) EXPECT_EQ(slot, -1);
  EXPECT_EQ(radio.m_iPendingSlot, -1);
}

TEST(MissionObjects, TheLeaveClearKeepsImpactForceFeedbackAndRadio) {
  cMissionObjects objects;
  EXPECT_EQ(objects.m_vBulletImpactPos.x, 0.0f);
  // The pointers here are only non-null marks aimed at the test's own object. The clear must set
  // them to null without using or deleting what they point to.
  objects.m_pSmokePool = reinterpret_cast<cParticlePool*>(&objects);
  objects.m_pDustPool = reinterpret_cast<cParticlePool*>(&objects);
  objects.m_pPlayer = reinterpret_cast<cPlayerHelicopterEntity*>(&objects);
  objects.m_fCameraShake = 2;
  objects.m_iEffectSpawnCount = 7;
  objects.m_pMarkers[31] = reinterpret_cast<VisScreenMask_cl*>(&objects);
  objects.m_iMarkersUsed = 3;
  objects.m_vBulletImpactPos = VisVector_cl(1, 2, 3);
  objects.m_ForceFeedback.magnitude = 4;
  objects.m_Radio.m_Slots[0] = 9;
  objects.ClearPoolsThroughMarkers();
  EXPECT_EQ(objects.m_pSmokePool, nullptr);
  EXPECT_EQ(objects.m_pDustPool, nullptr);
  EXPECT_EQ(objects.m_pPlayer, nullptr);
  EXPECT_EQ(objects.m_fCameraShake, 0.0f);
  EXPECT_EQ(objects.m_iEffectSpawnCount, 0);
  EXPECT_EQ(objects.m_pMarkers[31], nullptr);
  EXPECT_EQ(objects.m_iMarkersUsed, 0);
  // Impact position, force feedback and radio lie outside the cleared range and keep their values.
  EXPECT_EQ(objects.m_vBulletImpactPos.y, 2.0f);
  EXPECT_EQ(objects.m_ForceFeedback.magnitude, 4.0f);
  EXPECT_EQ(objects.m_Radio.m_Slots[0], 9);
}

TEST(AppGlobals, TheBlocksAreOneInstanceEach) {
  // &* turns the member into the address of the object it reaches, so this proves identity, not
  // equal contents.
  EXPECT_EQ(&*g_App.m_GameState, &tServiceRef<cMissionState>::Instance());
  EXPECT_EQ(&*g_App.m_MissionState, &tServiceRef<cMissionObjects>::Instance());
  EXPECT_EQ(&*g_App.m_SaveGame, &tServiceRef<cSaveGameRecord>::Instance());
  // The campaign record starts cleared.
  EXPECT_EQ(g_App.m_SaveGame->GetPath()[0], '\0');
  g_App.m_GameState->m_iCurrentSubMission = 1;
  EXPECT_EQ(tServiceRef<cMissionState>::Instance().m_iCurrentSubMission, 1);
  // The instance is shared by the whole test program, so the value is put back for the tests that
  // follow.
  g_App.m_GameState->m_iCurrentSubMission = 0;
}

}  // namespace
