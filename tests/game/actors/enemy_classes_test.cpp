#include <gtest/gtest.h>

#include <string>

#include "game/entities/entities_env_testing.h"
#include "game/actors/enemy_classes.h"
#include "game/entities/base_entity.h"
#include "game/entities/entity_messages.h"
#include "tests/game/actors/enemy_test_support.h"

namespace {

using enemy_test::EnemyFixture;
using enemy_test::Score;

constexpr unsigned kEnemy = cEnemyEntity::kEnemyList;
constexpr unsigned kConvoy = cEnemyEntity::kConvoyList;
constexpr unsigned kNamed = cEnemyEntity::kNamedList;

struct ClassCase {
  const char* name;
  const char* model;
  const char* script;  // g_Name of the script that must run
  unsigned lists;
  uint32_t flags;   // record flags the class sets
  bool callout;     // in-range radio callout enabled
  bool traceable;   // hit by the terrain's object traces (without a health)
  bool convoyName;  // answers to "CONVOY"
  bool destroyedOnDeath;
};

const ClassCase kClasses[] = {
    {"cEnemyRebelEntity", "models/soldier.v3o", "enemyRebel", kEnemy, 0, true, true, false, false},
    {"cEnemyGuardEntity", "models/soldier.v3o", "enemyGuard", kEnemy, 0, true, true, false, false},
    {"cEnemyBoatEntity", "models/soldier.v3o", "enemyBoat", kEnemy, 0, true, true, false, false},
    {"cEnemyRebelRoofEntity", "models/soldier.v3o", "enemyRebel", kEnemy, 0x40000, true, true, false, false},
    {"cEnemyBossMgEntity", "models/soldier.v3o", "enemyBossMg", kEnemy, 0x10000, true, true, false, false},
    {"cEnemyRebelStingerEntity", "models/soldier.v3o", "enemyRebelStinger", kEnemy, 0, false, true, false, false},
    {"cEnemyRebelStingerGuardEntity", "models/soldier.v3o", "enemyStingerGuard", kEnemy, 0, false, true, false, false},
    {"cEnemyRebelStingerRoofEntity", "models/soldier.v3o", "enemyRebelStinger", kEnemy, 0x40000, false, true, false,
     false},
    {"cEnemyHelicopterEntity", "models/soldier.v3o", "enemyHelicopter", kEnemy, 0, true, true, false, false},
    {"cEnemyBossHelicopterEntity", "models/soldier.v3o", "enemyBossHelicopter", kEnemy, 0, true, true, false, false},
    {"cEnemyTankEntity", "models/soldier.v3o", "enemyTank", kEnemy, 0, true, true, false, false},
    {"cEnemyBossTankEntity", "models/soldier.v3o", "enemyBossTank", kEnemy, 0x10000, true, true, false, false},
    {"cEnemyConvoyEntity", "models/soldier.v3o", "enemyConvoy", kEnemy | kConvoy | kNamed, 0, true, true, true, true},
    {"cWaterConvoyEntity", "models/soldier.v3o", "enemyWaterConvoy", kEnemy | kConvoy | kNamed, 0, true, true, true,
     true},
    {"cEnemyWaterBigConvoyEntity", "models/soldier.v3o", "enemyBigWaterConvoy", kConvoy | kNamed, 0, true, false, true,
     true},
    {"cEnemySubmarineEntity", "models/soldier.v3o", "enemySubmarine", kEnemy | kConvoy, 0, true, true, true, false},
    {"cEnemyBossSubmarineEntity", "models/soldier.v3o", "enemyBossSubmarine", kEnemy, 0x10000, true, true, false,
     false},
    {"cEnemyRocketLauncherEntity", "models/soldier.v3o", "EnemyRocketLauncher", kEnemy, 0, true, true, false, false},
};

class EnemyClasses : public EnemyFixture {
 protected:
  static void ExpectLists(cTerrainObjectInstance* r, unsigned lists, const char* cls, const char* when) {
    auto& l = g_App.m_EntityLists;
    EXPECT_EQ(l.m_EnemyList.m_List.CountOf(r), (lists & kEnemy) ? 1 : 0) << cls << " enemy list " << when;
    EXPECT_EQ(l.m_ConvoyList.m_List.CountOf(r), (lists & kConvoy) ? 1 : 0) << cls << " convoy list " << when;
    EXPECT_EQ(l.m_NamedList.m_List.CountOf(r), (lists & kNamed) ? 1 : 0) << cls << " named list " << when;
  }
};

}  // namespace

// The whole life of a placed object of every class: registration, Init on
// a realised record, frames with the script, a hit, release and realise
// again, death by 997 (once), and the mission's unload.
TEST_F(EnemyClasses, EveryClassLivesThroughAMission) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    Score() = 0;
    const int id = VisGame_cl::GetClassID(c.name);
    ASSERT_GE(id, 1);
    cTerrainObjectInstance* r = Place(c.name, "health=100;", c.model);

    // Init: the class's own block, alive, lists, flags, traces, script.
    cEnemyState* s = State(r);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_bAlive);
    EXPECT_FLOAT_EQ(s->m_fHealth, 100.0f);
    ExpectLists(r, c.lists, c.name, "after Init");
    EXPECT_EQ(r->GetFlags() & 0x50000u, c.flags);
    EXPECT_EQ(s->m_bTargetActive, c.callout);
    EXPECT_EQ(std::string(r->GetName()) == "CONVOY", c.convoyName);
    ASSERT_NE(s->m_pScript, nullptr);
    AngelScript::asIScriptModule* m = NewestModule();
    EXPECT_EQ(Global<std::string>(m, "g_Name"), c.script);
    EXPECT_FLOAT_EQ(Global<float>(m, "g_Health"), 100.0f);

    // Realised: the factory's class, frames run the script, hits reach it.
    ASSERT_TRUE(r->Realize(true));
    cEnemyEntity* e = Live(r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetClassIdField(), id);
    EXPECT_STREQ(VisGame_cl::GetClassNameFromID(e->GetClassIdField()), c.name);
    Frames(2);
    EXPECT_FLOAT_EQ(Global<float>(m, "g_Time"), 0.1f);
    const VisVector_cl moved = e->GetPosition();
    const VisVector_cl turned = e->GetOrientation();
    SendMessageToRecord(r, OBJ_MSG_HIT, 30, 0);
    EXPECT_EQ(Global<int>(m, "g_Hits"), 1);
    EXPECT_FLOAT_EQ(Global<float>(m, "g_Health"), 70.0f);
    r->Release();
    EXPECT_EQ(e->GetClassState(), nullptr) << "a pooled object keeps no pointer into the block";

    // Realised again: same block, same script state, same place.
    ASSERT_TRUE(r->Realize(true));
    e = Live(r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(State(r), s);
    EXPECT_TRUE(s->m_bAlive);
    EXPECT_EQ(Global<int>(m, "g_Hits"), 1);
    EXPECT_FLOAT_EQ(e->GetPosition().y, moved.y);
    EXPECT_FLOAT_EQ(e->GetOrientation().x, turned.x);

    // 997: out of play once; the script stops; a second 997 does nothing.
    e->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
    EXPECT_FALSE(s->m_bAlive);
    ExpectLists(r, 0, c.name, "after 997");
    EXPECT_FALSE(r->IsTraceable());
    const int scoreAfterDeath = Score();
    EXPECT_EQ(scoreAfterDeath, c.destroyedOnDeath ? 10 : 0);
    e->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
    EXPECT_EQ(Score(), scoreAfterDeath);
    Frames(2);
    EXPECT_FLOAT_EQ(Global<float>(m, "g_Time"), 0.1f);
    r->Release();

    // Unload: the script goes with DeInit, the block with FreeState.
    Unload(r);
    EXPECT_EQ(r->GetEntityState(), nullptr);
    ExpectLists(r, 0, c.name, "after unload");
    Vision::Game.RemoveAllEntities();
  }
}

// Every enemy stays in the terrain's object traces (the enemy base's Init
// makes its record traceable, the classes that skip it keep the record's
// setting) except the big convoy ship, which Init takes out of them.
TEST_F(EnemyClasses, TracesFollowTheClass) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    cTerrainObjectInstance* r = Place(c.name, "", c.model);
    EXPECT_EQ(r->IsTraceable(), c.traceable);
  }
}

TEST_F(EnemyClasses, DeInitLeavesTheListsOfALivingEnemyAndReleasesItsScript) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    cTerrainObjectInstance* r = Place(c.name, "health=50;name=Target;", c.model);
    ASSERT_NE(State(r), nullptr);
    ASSERT_TRUE(r->Realize(true));
    r->GetEntity()->DeInit();
    EXPECT_EQ(State(r)->m_pScript, nullptr);
    for (cEntityList* l : {&g_App.m_EntityLists.m_EnemyList.m_List, &g_App.m_EntityLists.m_ConvoyList.m_List,
                           &g_App.m_EntityLists.m_NamedList.m_List, &g_App.m_EntityLists.m_DestroyableList.m_List})
      EXPECT_FALSE(l->Contains(r));
    EXPECT_TRUE(r->GetEntity()->FreeState());
    EXPECT_FALSE(r->GetEntity()->FreeState());
    r->Release();
  }
}

TEST_F(EnemyClasses, WithoutAStateBlockNothingHappens) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    cTerrainObjectInstance* r = NewRecord(c.name, "health=100;", c.model);
    ASSERT_TRUE(r->Realize(true));
    cEnemyEntity* e = Live(r);
    ASSERT_NE(e, nullptr);
    // Realised before AllocState: Init, messages, frames and DeInit do
    // nothing (the boss flag is set before the block is looked at).
    e->Init();
    e->MessageFunction(OBJ_MSG_HIT, 10, 0);
    e->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
    Frames(1);
    e->DeInit();
    EXPECT_EQ(r->GetEntityState(), nullptr);
    EXPECT_EQ(g_App.m_EntityLists.m_EnemyList.m_List.GetSize(), 0);
    EXPECT_FALSE(e->IsRemoved());
    // AllocState only creates: a second call leaves the block and the cache.
    EXPECT_TRUE(e->AllocState());
    cEntityState* block = r->GetEntityState();
    EXPECT_FALSE(e->AllocState());
    EXPECT_EQ(r->GetEntityState(), block);
    EXPECT_EQ(e->GetClassState(), nullptr);
    EXPECT_TRUE(e->GetState());
    EXPECT_EQ(e->GetClassState(), block);
    r->Release();
  }
}

// A block of another type on the record (made for the record by another
// class) is never read as the class's own: the convoys drop such an entity,
// the others stand idle.
TEST_F(EnemyClasses, AForeignBlockIsNotReadAsTheClasssOwn) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    cTerrainObjectInstance* r = NewRecord(c.name, "health=100;", c.model);
    r->SetEntityState(new cEntityState());
    ASSERT_TRUE(r->Realize(true));
    cEnemyEntity* e = Live(r);
    ASSERT_NE(e, nullptr);
    e->Init();
    EXPECT_FALSE(e->GetState());
    EXPECT_EQ(r->GetEntityState()->m_pScript, nullptr);
    Frames(1);
    const bool convoy = (c.lists & kNamed) != 0;
    EXPECT_EQ(e->IsRemoved(), convoy);
    EXPECT_FALSE(e->FreeState());
    EXPECT_NE(r->GetEntityState(), nullptr);
    if (!e->IsRemoved()) r->Release();
    Vision::Game.RemoveAllEntities();
  }
}

TEST_F(EnemyClasses, ScriptsFollowTheModel) {
  struct Case {
    const char* cls;
    const char* model;
    const char* script;
  };
  const Case cases[] = {
      {"cEnemyGuardEntity", "models/soldier_Mg.v3o", "enemyGuardMG"},
      {"cEnemyGuardEntity", "models/soldier.v3o", "enemyGuard"},
      {"cEnemyBoatEntity", "models/patrolboat.v3o", "enemyPatrolBoat"},
      {"cEnemyBoatEntity", "models/BigPatrol.v3o", "enemyBoat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + (c.model ? c.model : "(no model)"));
    cTerrainObjectInstance* r = Place(c.cls, "health=100;", c.model);
    cEnemyState* s = State(r);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_bAlive);
    ASSERT_NE(s->m_pScript, nullptr);
    EXPECT_EQ(Global<std::string>(NewestModule(), "g_Name"), c.script);
  }
}

// Guards, stingers and the boss submarine take part only when their record
// lies inside the world (a record with a class id out of range stands for
// one outside it).
TEST_F(EnemyClasses, GatedClassesStayOutOfPlayForAnInvalidRecord) {
  struct Case {
    const char* cls;
    bool gated;
  };
  const Case cases[] = {
      {"cEnemyGuardEntity", true},
      {"cEnemyRebelStingerEntity", true},
      {"cEnemyRebelStingerGuardEntity", true},
      {"cEnemyRebelStingerRoofEntity", true},
      {"cEnemyBossSubmarineEntity", true},
      {"cEnemyRebelEntity", false},
      {"cEnemyTankEntity", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    cTerrainObjectInstance* r = NewRecord(c.cls, "health=100;");
    ASSERT_TRUE(r->Realize(true));
    cEnemyEntity* e = Live(r);
    ASSERT_TRUE(e->AllocState());
    r->SetClassName("cNoSuchEntity");
    e->Init();
    EXPECT_EQ(State(r)->m_bAlive, !c.gated);
    EXPECT_EQ(g_App.m_EntityLists.m_EnemyList.m_List.Contains(r), !c.gated);
    EXPECT_EQ(State(r)->m_pScript != nullptr, !c.gated);
    r->GetEntity()->DeInit();
    g_App.m_EntityLists.ClearAll();
    Vision::Game.RemoveAllEntities();
  }
}

TEST_F(EnemyClasses, MessagesOutsideTheConventionChangeNothing) {
  cTerrainObjectInstance* r = Place("cEnemyRebelEntity");
  AngelScript::asIScriptModule* m = NewestModule();
  ASSERT_TRUE(r->Realize(true));
  cEnemyEntity* e = Live(r);
  for (int id : {OBJ_MSG_EXPLODE, OBJ_MSG_ACTIVATE, OBJ_MSG_BRIDGEDOWN, OBJ_MSG_COLLECTED, 12345}) {
    SCOPED_TRACE(id);
    e->MessageFunction(id, 50, 0);
    EXPECT_TRUE(State(r)->m_bAlive);
    EXPECT_EQ(Global<int>(m, "g_Hits"), 0);
    EXPECT_TRUE(g_App.m_EntityLists.m_EnemyList.m_List.Contains(r));
    EXPECT_FALSE(e->IsRemoved());
  }
  // A dead enemy's script still hears hits; it decides what they mean.
  e->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  e->MessageFunction(OBJ_MSG_HIT, 20, 0);
  EXPECT_EQ(Global<int>(m, "g_Hits"), 1);
  r->Release();
}

TEST_F(EnemyClasses, WithoutScriptsAnEnemyStandsStill) {
  EntitiesEnv::Testing().scriptFactory = nullptr;
  cTerrainObjectInstance* r = Place("cEnemyConvoyEntity");
  cEnemyState* s = State(r);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_pScript, nullptr);
  ASSERT_TRUE(r->Realize(true));
  cEnemyEntity* e = Live(r);
  Frames(3);
  EXPECT_FALSE(e->IsRemoved());
  e->MessageFunction(OBJ_MSG_HIT, 20, 0);
  EXPECT_FLOAT_EQ(s->m_fHealth, 100.0f);
  EXPECT_FLOAT_EQ(e->GetPosition().y, 2000.0f);
  r->Release();
}

TEST_F(EnemyClasses, APausedGameRunsNoScripts) {
  cTerrainObjectInstance* r = Place("cEnemyTankEntity");
  AngelScript::asIScriptModule* m = NewestModule();
  ASSERT_TRUE(r->Realize(true));
  g_App.m_Timer.Pause();
  Vision::Game.RunThinkFunctions();
  g_App.m_Timer.Resume();
  EXPECT_FLOAT_EQ(Global<float>(m, "g_Time"), 0.0f);
  r->Release();
}

// A pooled object bound to another record works on that record's block.
TEST_F(EnemyClasses, APooledObjectServesTheNextRecord) {
  cTerrainObjectInstance* a = Place("cEnemyRebelEntity", "health=100;");
  cTerrainObjectInstance* b = Place("cEnemyRebelEntity", "health=40;");
  ASSERT_TRUE(a->Realize(true));
  cEnemyEntity* e = Live(a);
  EXPECT_TRUE(e->GetState());
  a->Release();
  ASSERT_TRUE(b->Realize(true));
  if (Live(b) == e) {
    EXPECT_EQ(e->GetClassState(), nullptr);
  }
  Live(b)->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  EXPECT_FALSE(State(b)->m_bAlive);
  EXPECT_TRUE(State(a)->m_bAlive);
  b->Release();
}
