#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/actors/enemy_convoys.h"
#include "game/entities/base_entity.h"
#include "game/entities/entity_messages.h"
#include "tests/game/actors/vehicle_test_support.h"

namespace {

using enemy_test::Score;
using vehicle_test::VehicleFixture;

class Convoys : public VehicleFixture {
 protected:
  // Placed facing +y (yaw 90): the scripts drive along the heading.
  cTerrainObjectInstance* PlaceFacingUp(const char* cls, const char* params = "health=100;") {
    cTerrainObjectInstance* r = NewRecord(cls, params);
    r->SetOrientation(90.0f, 0.0f, 0.0f);
    EXPECT_TRUE(r->Realize(true));
    EXPECT_TRUE(r->GetEntity()->AllocState());
    r->GetEntity()->Init();
    r->Release();
    return r;
  }
  static float Yaw(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
  }
};

// A fallen bridge tells every record named "CONVOY": the living convoy
// vehicles turn half round and keep the heading on their record; the
// submarine, which also answers to the name, never turns; the boss
// submarine does not take the name at all.
TEST_F(Convoys, BridgeDownTurnsTheLivingConvoysAndTheRecordKeepsTheHeading) {
  struct Case {
    const char* cls;
    bool turns;
  };
  const Case cases[] = {
      {"cEnemyConvoyEntity", true},     {"cWaterConvoyEntity", true},         {"cEnemyWaterBigConvoyEntity", true},
      {"cEnemySubmarineEntity", false}, {"cEnemyBossSubmarineEntity", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    cTerrainObjectInstance* r = PlaceFacingUp(c.cls);
    ASSERT_NE(State(r), nullptr);

    // Not realised: the named message realises the record for the call.
    SendMessageToName("CONVOY", OBJ_MSG_BRIDGEDOWN, 0, 0);
    EXPECT_FLOAT_EQ(Yaw(r->GetOrientation().x), c.turns ? 270.0f : 90.0f);
    EXPECT_EQ(r->GetEntity(), nullptr);

    // Realised again it faces the record's way and the script drives on in
    // that heading.
    ASSERT_TRUE(r->Realize(true));
    EXPECT_FLOAT_EQ(Yaw(Live(r)->GetOrientation().x), c.turns ? 270.0f : 90.0f);
    const float y0 = Live(r)->GetPosition().y;
    Frames(5);
    if (c.turns)
      EXPECT_LT(Live(r)->GetPosition().y, y0);
    else
      EXPECT_GT(Live(r)->GetPosition().y, y0);

    // A second bridge turns it back to its first heading.
    SendMessageToName("CONVOY", OBJ_MSG_BRIDGEDOWN, 0, 0);
    EXPECT_NEAR(Yaw(Live(r)->GetOrientation().x), 90.0f, 1e-3f);
    EXPECT_NEAR(Yaw(r->GetOrientation().x), 90.0f, 1e-3f);

    // A dead vehicle no longer turns, even when told directly.
    Live(r)->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
    Live(r)->MessageFunction(OBJ_MSG_BRIDGEDOWN, 0, 0);
    EXPECT_NEAR(Yaw(r->GetOrientation().x), 90.0f, 1e-3f);
    r->Release();
    Unload(r);
    g_App.m_EntityLists.ClearAll();
    Vision::Game.RemoveAllEntities();
  }
}

TEST_F(Convoys, ASubmarineAnswersToConvoyAndNotToItsOwnName) {
  cTerrainObjectInstance* r = PlaceFacingUp("cEnemySubmarineEntity", "health=100;name=Nautilus;");
  EXPECT_EQ(r->GetName(), "CONVOY");
  AngelScript::asIScriptModule* m = NewestModule();
  SendMessageToName("Nautilus", OBJ_MSG_HIT, 10, 0);
  EXPECT_EQ(Global<int>(m, "g_Hits"), 0);
  SendMessageToName("convoy", OBJ_MSG_HIT, 10, 0);
  EXPECT_EQ(Global<int>(m, "g_Hits"), 1);
}

// The script takes each hit off the health; at none left the vehicle is
// destroyed once: score, lists, traces. A second death message and later
// hits change nothing.
TEST_F(Convoys, HitsDestroyAVehicleOnce) {
  struct Case {
    const char* cls;
    bool inConvoyList;
  };
  const Case cases[] = {
      {"cEnemyConvoyEntity", true},    {"cWaterConvoyEntity", true},         {"cEnemyWaterBigConvoyEntity", true},
      {"cEnemySubmarineEntity", true}, {"cEnemyBossSubmarineEntity", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    Score() = 0;
    cTerrainObjectInstance* r = PlaceFacingUp(c.cls, "health=100;");
    EXPECT_EQ(g_App.m_EntityLists.m_ConvoyList.m_List.Contains(r), c.inConvoyList);
    AngelScript::asIScriptModule* m = NewestModule();
    ASSERT_TRUE(r->Realize(true));
    for (int i = 0; i < 3; ++i) SendMessageToRecord(r, OBJ_MSG_HIT, 40, 0);
    EXPECT_EQ(Global<int>(m, "g_Hits"), 3);
    EXPECT_FALSE(State(r)->m_bAlive);
    EXPECT_EQ(Score(), 10);
    EXPECT_FALSE(g_App.m_EntityLists.m_ConvoyList.m_List.Contains(r));
    EXPECT_FALSE(g_App.m_EntityLists.m_EnemyList.m_List.Contains(r));
    EXPECT_FALSE(g_App.m_EntityLists.m_NamedList.m_List.Contains(r));
    EXPECT_FALSE(r->IsTraceable());
    SendMessageToRecord(r, OBJ_MSG_DEACTIVATE, 0, 0);
    SendMessageToRecord(r, OBJ_MSG_HIT, 40, 0);
    EXPECT_EQ(Score(), 10);
    EXPECT_EQ(Global<int>(m, "g_Hits"), 3);
    r->Release();
    Unload(r);
    Vision::Game.RemoveAllEntities();
  }
}

// The convoy classes pass the weapon and animation messages to the base;
// submarines drop them. The animation lookup shows the difference: the
// base answers "no such sequence" with -1.
TEST_F(Convoys, SubmarinesIgnoreWeaponAndAnimationMessages) {
  struct Case {
    const char* cls;
    bool answers;
  };
  const Case cases[] = {
      {"cEnemyConvoyEntity", true},
      {"cEnemySubmarineEntity", false},
      {"cEnemyBossSubmarineEntity", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    cTerrainObjectInstance* r = PlaceFacingUp(c.cls);
    ASSERT_TRUE(r->Realize(true));
    int id = 77;
    Live(r)->MessageFunction(OBJ_MSG_ANIM_PREPARE, reinterpret_cast<intptr_t>("aim"), reinterpret_cast<intptr_t>(&id));
    EXPECT_EQ(id, c.answers ? -1 : 77);
    for (int msg : {OBJ_MSG_FIRE, OBJ_MSG_AIM, OBJ_MSG_ENEMYSPOTTED, OBJ_MSG_EXPLODE}) {
      Live(r)->MessageFunction(msg, 5, 0);
      EXPECT_TRUE(State(r)->m_bAlive) << msg;
    }
    r->Release();
  }
}

// At its explosion the boss submarine gathers the records it carries at its
// own position; each keeps its orientation, and a realised one moves its
// entity along.
TEST_F(Convoys, TheBossSubmarineGathersItsLinkedRecordsWhenItExplodes) {
  cTerrainObjectInstance* boss = PlaceFacingUp("cEnemyBossSubmarineEntity");
  cTerrainObjectInstance* crate = NewRecord("cBaseEntity", "");
  cTerrainObjectInstance* diver = NewRecord("cBaseEntity", "");
  crate->SetPosition(500.0f, 100.0f, 0.0f);
  crate->SetOrientation(30.0f, 0.0f, 0.0f);
  diver->SetPosition(-500.0f, 800.0f, 20.0f);
  boss->LinkCarried(crate);
  boss->LinkCarried(diver);
  ASSERT_TRUE(diver->Realize(true));

  ASSERT_TRUE(boss->Realize(true));
  Live(boss)->SetPosition(120.0f, 2500.0f, -40.0f);
  Live(boss)->MessageFunction(OBJ_MSG_EXPLODE, 0, 0);
  for (cTerrainObjectInstance* r : {crate, diver}) {
    EXPECT_FLOAT_EQ(r->GetPosition().x, 120.0f);
    EXPECT_FLOAT_EQ(r->GetPosition().y, 2500.0f);
    EXPECT_FLOAT_EQ(r->GetPosition().z, -40.0f);
  }
  EXPECT_FLOAT_EQ(crate->GetOrientation().x, 30.0f);
  auto* diverEntity = dynamic_cast<VisBaseEntity_cl*>(diver->GetEntity());
  ASSERT_NE(diverEntity, nullptr);
  EXPECT_FLOAT_EQ(diverEntity->GetPosition().y, 2500.0f);
  EXPECT_TRUE(State(boss)->m_bAlive);
  boss->Release();
  diver->Release();

  // A plain submarine gathers nothing.
  cTerrainObjectInstance* sub = PlaceFacingUp("cEnemySubmarineEntity");
  cTerrainObjectInstance* cargo = NewRecord("cBaseEntity", "");
  cargo->SetPosition(7.0f, 8.0f, 9.0f);
  sub->LinkCarried(cargo);
  SendMessageToRecord(sub, OBJ_MSG_EXPLODE, 0, 0);
  EXPECT_FLOAT_EQ(cargo->GetPosition().y, 8.0f);
}

}  // namespace
