#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/entities/world_queries_testing.h"
#include "game/entities/entities_env_testing.h"
#include "game/actors/friendly_units.h"
#include "game/entities/entity_messages.h"
#include "game/entities/script_object_world.h"
#include "tests/game/actors/ally_test_support.h"

namespace {

using ally_test::AllyFixture;

struct MessageCase {
  const char* cls;
  const char* script;
  int id;
  int heardAs;  // the id the script hears; 0: it hears nothing
};

// Every allied class (and the car and dolphin that share their code) with
// every message of their table: which reach the script, and as what.
const MessageCase kMessages[] = {
    {"cFriendForceEntity", "friendlyForce", OBJ_MSG_HIT, OBJ_MSG_HIT},
    {"cFriendForceEntity", "friendlyForce", OBJ_MSG_EXPLODE, 0},
    {"cFriendForceEntity", "friendlyForce", OBJ_MSG_FIRE, 0},
    {"cFriendForceEntity", "friendlyForce", OBJ_MSG_AIM, 0},
    {"cFriendForceEntity", "friendlyForce", OBJ_MSG_ENEMYSPOTTED, 0},
    {"cFriendForceEntity", "friendlyForce", OBJ_MSG_COLLECTED, 0},
    {"cFriendForceEntity", "friendlyForce", OBJ_MSG_PLACED, 0},
    {"cFriendGuardEntity", "friendlyGuard", OBJ_MSG_HIT, OBJ_MSG_HIT},
    {"cFriendGuardEntity", "friendlyGuard", OBJ_MSG_FIRE, 0},
    {"cFriendGuardEntity", "friendlyGuard", OBJ_MSG_PLACED, 0},
    {"cCarEntity", "car", OBJ_MSG_HIT, OBJ_MSG_HIT},
    {"cCarEntity", "car", OBJ_MSG_FIRE, 0},
    {"cFriendConvoyEntity", "friendlyConvoy", OBJ_MSG_HIT, OBJ_MSG_HIT},
    {"cFriendConvoyEntity", "friendlyConvoy", OBJ_MSG_EXPLODE, 0},
    {"cFriendConvoyEntity", "friendlyConvoy", OBJ_MSG_FIRE, 0},
    {"cFriendConvoyEntity", "friendlyConvoy", OBJ_MSG_COLLECTED, 0},
    {"cFriendConvoyEntity", "friendlyConvoy", OBJ_MSG_BRIDGEDOWN, 0},
    {"cFriendShipEntity", "FriendlyShip", OBJ_MSG_HIT, OBJ_MSG_HIT},
    {"cFriendShipEntity", "FriendlyShip", OBJ_MSG_EXPLODE, 0},
    {"cFriendShipEntity", "FriendlyShip", OBJ_MSG_FIRE, 0},
    {"cFriendShipEntity", "FriendlyShip", OBJ_MSG_PLACED, 0},
    {"cDolphinEntity", "Dolphin", OBJ_MSG_HIT, OBJ_MSG_HIT},
    {"cDolphinEntity", "Dolphin", OBJ_MSG_AIM, 0},
    {"cFriendSwatEntity", "friendlySwat", OBJ_MSG_HIT, OBJ_MSG_HIT},
    {"cFriendSwatEntity", "friendlySwat", OBJ_MSG_EXPLODE, 0},
    {"cFriendSwatEntity", "friendlySwat", OBJ_MSG_FIRE, 0},
    {"cFriendSwatEntity", "friendlySwat", OBJ_MSG_COLLECTED, OBJ_MSG_PLACED},
    {"cFriendSwatEntity", "friendlySwat", OBJ_MSG_PLACED, OBJ_MSG_PLACED},
};

class FriendlyUnits : public AllyFixture {
 protected:
  void SetUp() override {
    AllyFixture::SetUp();
    // The swat shows (and listens) only in the second submission.
    submission = 1;
  }
  int& submission = EntitiesEnv::Testing().submission;
};

}  // namespace

TEST_F(FriendlyUnits, EachClassAnswersItsMessageTable) {
  for (const MessageCase& c : kMessages) {
    SCOPED_TRACE(std::string(c.cls) + " message " + std::to_string(c.id));
    AngelScript::asIScriptModule* m = nullptr;
    cTerrainObjectInstance* r = PlaceScripted(c.cls, "health=100;", m);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Global<std::string>(m, "g_Name"), c.script);
    ASSERT_TRUE(r->Realize(true));
    SendMessageToRecord(r, c.id, 7, 3);
    if (c.heardAs == 0) {
      EXPECT_EQ(Global<int>(m, "g_Messages"), 0);
    } else {
      EXPECT_EQ(Global<int>(m, "g_Messages"), 1);
      EXPECT_EQ(Global<int>(m, "g_LastId"), c.heardAs);
      EXPECT_EQ(Global<int>(m, "g_LastA"), 7);
      EXPECT_EQ(Global<int>(m, "g_LastB"), 3);
    }
    r->Release();
    Unload(r);
  }
}

struct DeathCase {
  const char* cls;
  uint32_t flags;
  int friendBefore, convoyBefore;
  bool hasAlive;
};

// 997 takes a unit out of play: out of its lists (the friend list also for
// flag 8), untraceable, its script silent; a second 997 changes nothing.
TEST_F(FriendlyUnits, DeactivationLeavesTheListsOnce) {
  const DeathCase cases[] = {
      {"cFriendForceEntity", cBaseEntity::kFlagFriend, 1, 0, true},
      {"cCarEntity", 0, 0, 0, true},
      {"cFriendConvoyEntity", 0, 1, 1, true},
      {"cFriendConvoyEntity", cBaseEntity::kFlagFriend, 2, 1, true},
      {"cFriendSwatEntity", 0, 0, 1, true},
      {"cFriendShipEntity", cBaseEntity::kFlagFriend, 1, 0, false},
  };
  auto& lists = g_App.m_EntityLists;
  for (const DeathCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " flags " + std::to_string(c.flags));
    cTerrainObjectInstance* r = NewRecord(c.cls, "health=100;");
    r->SetFlags(c.flags);
    ASSERT_TRUE(r->Realize(true));
    ASSERT_TRUE(r->GetEntity()->AllocState());
    r->GetEntity()->Init();
    AngelScript::asIScriptModule* m = NewestModule();
    EXPECT_EQ(lists.m_FriendList.m_List.CountOf(r), c.friendBefore);
    EXPECT_EQ(lists.m_ConvoyList.m_List.CountOf(r), c.convoyBefore);
    EXPECT_TRUE(r->IsTraceable());

    SendMessageToRecord(r, OBJ_MSG_DEACTIVATE, 0, 0);
    EXPECT_EQ(lists.m_FriendList.m_List.CountOf(r), 0);
    EXPECT_EQ(lists.m_ConvoyList.m_List.CountOf(r), 0);
    EXPECT_FALSE(r->IsTraceable());
    if (c.hasAlive) {
      EXPECT_FALSE(dynamic_cast<cAllyState*>(r->GetEntityState())->m_bAlive);
      // Dead units run no script.
      const float before = Global<float>(m, "g_Time");
      Frames(3);
      EXPECT_FLOAT_EQ(Global<float>(m, "g_Time"), before);
      // A second 997 leaves lists alone that the record has come back to.
      lists.m_FriendList.Add(r);
      lists.m_ConvoyList.Add(r);
      SendMessageToRecord(r, OBJ_MSG_DEACTIVATE, 0, 0);
      EXPECT_EQ(lists.m_FriendList.m_List.CountOf(r), 1);
      EXPECT_EQ(lists.m_ConvoyList.m_List.CountOf(r), 1);
      lists.m_FriendList.Remove(r);
      lists.m_ConvoyList.Remove(r);
    } else {
      // The ship has no life to lose: its script runs on.
      const float before = Global<float>(m, "g_Time");
      Frames(3);
      EXPECT_GT(Global<float>(m, "g_Time"), before);
    }
    r->Release();
    Unload(r);
    EXPECT_EQ(lists.m_FriendList.m_List.CountOf(r), 0);
    EXPECT_EQ(lists.m_ConvoyList.m_List.CountOf(r), 0);
  }
}

TEST_F(FriendlyUnits, ConvoyIsASolidBodyOnlyWhileRealised) {
  cTerrainObjectInstance* r = Place("cFriendConvoyEntity");
  ASSERT_TRUE(r->Realize(true));
  cFriendConvoyEntity* e = LiveAs<cFriendConvoyEntity>(r);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->GetPhysicsObject(), nullptr);
  EXPECT_NE(e->GetPhysicsObject()->GetCollisionMask(), 0);
  r->Release();
  EXPECT_EQ(e->GetPhysicsObject(), nullptr) << "a pooled convoy object blocks nothing";
}

TEST_F(FriendlyUnits, ConvoyExplosionBurstsAndShakesTheCamera) {
  actors.Install();
  cTerrainObjectInstance* r = Place("cFriendConvoyEntity");
  ASSERT_TRUE(r->Realize(true));
  cBaseEntity* e = LiveAs<cBaseEntity>(r);
  VisBoundingBox_cl box;
  e->GetCurrentVisBoundingBox(box);

  // A camera at rest is shaken to at least 1.0; a shaking one by a quarter more.
  for (auto [before, after] : {std::pair{0.0f, 1.0f}, std::pair{0.5f, 1.0f}, std::pair{2.0f, 2.5f}}) {
    actors.shake = before;
    SendMessageToRecord(r, OBJ_MSG_EXPLODE, 0, 0);
    EXPECT_FLOAT_EQ(actors.shake, after) << before;
  }
  const std::vector<ActorsEnv::cRecordingServices::cBurst>& bursts = actors.explosions;
  ASSERT_EQ(bursts.size(), 3u);
  const VisVector_cl centre = (box.m_vMin + box.m_vMax) * 0.5f;
  EXPECT_FLOAT_EQ(bursts[0].at.y, centre.y);
  EXPECT_FLOAT_EQ(bursts[0].at.z, centre.z);
  EXPECT_FLOAT_EQ(bursts[0].speed, 0.75f * cBaseEntity::BoxRadius(box));
  EXPECT_EQ(bursts[0].count, 100);
  EXPECT_TRUE(bursts[0].mark);
  // The convoy itself lives on: the explosion is only the show.
  EXPECT_TRUE(dynamic_cast<cAllyState*>(r->GetEntityState())->m_bAlive);
  r->Release();
}

TEST_F(FriendlyUnits, DestroyedConvoyLeavesFriendAndConvoyLists) {
  cTerrainObjectInstance* r = Place("cFriendConvoyEntity");
  auto& lists = g_App.m_EntityLists;
  ASSERT_EQ(lists.m_FriendList.m_List.CountOf(r), 1);
  ASSERT_TRUE(r->Realize(true));
  LiveAs<cBaseEntity>(r)->OnDestroyed();
  EXPECT_EQ(lists.m_FriendList.m_List.CountOf(r), 0);
  EXPECT_EQ(lists.m_ConvoyList.m_List.CountOf(r), 0);
  r->Release();
}

TEST_F(FriendlyUnits, SwatWaitsForTheSecondSubmission) {
  submission = 0;
  AngelScript::asIScriptModule* m = nullptr;
  cTerrainObjectInstance* r = PlaceScripted("cFriendSwatEntity", "health=100;", m);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(r->GetFlags() & 0x41000u, 0x41000u) << "a roof unit of the second submission";
  EXPECT_EQ(g_App.m_EntityLists.m_ConvoyList.m_List.CountOf(r), 1);
  EXPECT_TRUE(r->GetEntityState()->m_bTargetActive);

  // First submission: invisible, deaf, idle, and no target.
  ASSERT_TRUE(r->Realize(true));
  Frames(3);
  EXPECT_FALSE(LiveAs<cBaseEntity>(r)->IsVisible());
  SendMessageToRecord(r, OBJ_MSG_HIT, 50, 0);
  SendMessageToRecord(r, OBJ_MSG_PLACED, 0, 0);
  SendMessageToRecord(r, OBJ_MSG_DEACTIVATE, 0, 0);
  EXPECT_EQ(Global<int>(m, "g_Messages"), 0);
  EXPECT_FLOAT_EQ(Global<float>(m, "g_Time"), 0.0f);
  EXPECT_EQ(r->GetFlags() & cBaseEntity::kFlagSecondary, 0u);
  EXPECT_TRUE(dynamic_cast<cAllyState*>(r->GetEntityState())->m_bAlive);

  // Second submission: shows, runs, counts as a secondary target, hears hits.
  submission = 1;
  Frames(2);
  EXPECT_TRUE(LiveAs<cBaseEntity>(r)->IsVisible());
  EXPECT_GT(Global<float>(m, "g_Time"), 0.0f);
  EXPECT_NE(r->GetFlags() & cBaseEntity::kFlagSecondary, 0u);
  SendMessageToRecord(r, OBJ_MSG_HIT, 50, 0);
  EXPECT_EQ(Global<int>(m, "g_Hits"), 1);
  r->Release();
}

// The swat offers itself to a hook within 75 in the y-z plane (depth does
// not count), takes it, is carried with its record following, and hears the
// winch's pick-up and release both as a set-down.
TEST_F(FriendlyUnits, SwatTakesTheHookAndHearsBothWinchMessagesAsSetDown) {
  // The winch as the actors and the scripts see it.
  cRecordingWorldQueries& world = WorldQueries::InstallRecording();
  VisVector_cl& hook = world.m_vHook;
  VisBaseEntity_cl*& held = world.m_pWinchTarget;
  bool& hasWinch = world.m_bWinch;
  hasWinch = true;

  AngelScript::asIScriptModule* m = nullptr;
  cTerrainObjectInstance* r = PlaceScripted("cFriendSwatEntity", "health=100;", m);
  ASSERT_TRUE(r->Realize(true));
  cBaseEntity* swat = LiveAs<cBaseEntity>(r);
  const VisVector_cl at = swat->GetPosition();

  struct HookCase {
    VisVector_cl offset;
    bool winch;
    bool hooked;
  };
  const HookCase cases[] = {
      {{0, 0, 76}, true, false},       {{0, 60, 60}, true, false},  // 84.9 away
      {{0, 0, 1000000}, false, false},                              // no winch: far above
      {{0, 45, 60}, true, false},                                   // exactly 75 away is out of reach
      {{1000, 0, 74.9f}, true, true},                               // depth is ignored
  };
  for (const HookCase& c : cases) {
    hook = at + c.offset;
    hasWinch = c.winch;
    Frames(1);
    EXPECT_EQ(Global<int>(m, "g_Hooked") > 0, c.hooked) << c.offset.x << " " << c.offset.z;
  }
  ASSERT_EQ(held, swat);

  // While it hangs on the winch, nothing else is offered, and the record
  // follows the entity.
  const int offers = Global<int>(m, "g_Hooked");
  swat->VisObject3D_cl::SetPosition(at + VisVector_cl(0, 300, 200));
  Frames(2);
  EXPECT_EQ(Global<int>(m, "g_Hooked"), offers);
  EXPECT_FLOAT_EQ(r->GetPosition().y, swat->GetPosition().y);
  EXPECT_FLOAT_EQ(r->GetPosition().z, swat->GetPosition().z);

  SendMessageToRecord(r, OBJ_MSG_COLLECTED, 4, 5);
  SendMessageToRecord(r, OBJ_MSG_PLACED, 0, 0);
  EXPECT_EQ(Global<int>(m, "g_SetDown"), 2);
  r->Release();
}

// Carried low over its drop zone (the nearest special-force target) the
// swat lets go of the hook, so the winch is free again, and it does not take
// the hook a second time. Anywhere else it keeps hanging.
TEST_F(FriendlyUnits, SwatLetsGoOverItsDropZoneAndStaysDown) {
  cRecordingWorldQueries& world = WorldQueries::InstallRecording();
  world.m_bWinch = true;
  VisVector_cl& hook = world.m_vHook;
  VisBaseEntity_cl*& held = world.m_pWinchTarget;

  const VisVector_cl zone(-500, -2650, 40);
  struct Case {
    bool zonePlaced;
    VisVector_cl carried;  // the hook, relative to the zone
    bool letsGo;
  };
  const Case cases[] = {
      {true, {0, 299, 149}, true}, {true, {0, -299, -20}, true},  // low over it, either side
      {true, {0, 301, 0}, false},  {true, {0, -301, 0}, false},   // beside it
      {true, {0, 0, 151}, false},                                 // too high above it
      {false, {0, 0, 0}, false},                                  // no zone in the mission
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.carried.y) + " " + std::to_string(c.carried.z) + (c.zonePlaced ? "" : " no zone"));
    held = nullptr;
    g_App.m_EntityLists.m_SpecialForceTargetList.Clear();
    cTerrainObjectInstance target;
    target.SetPosition(zone.x, zone.y, zone.z);
    if (c.zonePlaced) g_App.m_EntityLists.m_SpecialForceTargetList.Add(&target);

    AngelScript::asIScriptModule* m = nullptr;
    cTerrainObjectInstance* r = PlaceScripted("cFriendSwatEntity", "health=100;", m);
    ASSERT_TRUE(r->Realize(true));
    cBaseEntity* swat = LiveAs<cBaseEntity>(r);
    hook = swat->GetPosition();
    Frames(1);
    ASSERT_EQ(held, swat);
    // Carried to the spot.
    hook = zone + c.carried;
    swat->VisObject3D_cl::SetPosition(hook);
    Frames(1);
    EXPECT_EQ(held == nullptr, c.letsGo);
    // The hook stays right over it: once let go, it is not taken again.
    Frames(3);
    EXPECT_EQ(held == nullptr, c.letsGo);
    EXPECT_EQ(Global<int>(m, "g_Hooked"), 1);
    g_App.m_EntityLists.m_SpecialForceTargetList.Clear();
    r->Release();
    Vision::Game.RemoveAllEntities();
  }
}
