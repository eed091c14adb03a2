/*
 * Checks the table of entity classes that RegisterEntityClasses makes known to the engine: each
 * name must have an id, create an entity of the right type and keep its description. The fixture
 * registers the classes before each test, and the tests then ask the engine by name or id and
 * compare the answers with the table. The tests do not remove the entities they create; TearDown
 * does.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

#include "game/entities/entity_classes.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"

namespace {
class EntityClasses : public ::testing::Test {
 protected:
  void SetUp() override { RegisterEntityClasses(); }
  void TearDown() override { Vision::Game.RemoveAllEntities(); }
};

// The class of an entity by its run-time type, as the engine sees it.
template <class T>
bool Is(VisBaseEntity_cl* e) {
  // typeid of the dereferenced pointer gives the exact class, so an entity of a derived class does
  // not pass. The null test comes first because typeid throws std::bad_typeid on a dereferenced
  // null pointer.
  return e && typeid(*e) == typeid(T);
}
}  // namespace

TEST_F(EntityClasses, EveryRegisteredNameCreatesItsOwnClassWithASmallDistinctId) {
  int count = 0;
  const cEntityClassInfo* table = GetEntityClassTable(count);
  // Adding or dropping a class changes this number and the 54 ids expected below, and may shift
  // the positions checked in the description test.
  ASSERT_EQ(count, 54);
  std::set<int> ids;
  for (int i = 0; i < count; ++i) {
    const char* name = table[i].m_szName;
    const int id = VisGame_cl::GetClassID(name);
    EXPECT_GE(id, 1) << name;
    EXPECT_LE(id, 127) << name;
    // Equal ids collapse in the set, so its size reaches 54 only if no two classes share one.
    ids.insert(id);
    VisBaseEntity_cl* e = Vision::Game.CreateEntity(name, VisVector_cl(0, 0, 0));
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->GetClassIdField(), id) << name;
    EXPECT_STREQ(VisGame_cl::GetClassNameFromID(id), name);
  }
  EXPECT_EQ(ids.size(), 54u);
  // Registration order is the table's: ids grow along it.
  for (int i = 1; i < count; ++i)
    EXPECT_LT(VisGame_cl::GetClassID(table[i - 1].m_szName), VisGame_cl::GetClassID(table[i].m_szName));
  // Registering again changes nothing.
  const int before = VisGame_cl::GetClassID("cFriendSwatEntity");
  RegisterEntityClasses();
  EXPECT_EQ(VisGame_cl::GetClassID("cFriendSwatEntity"), before);
}

TEST_F(EntityClasses, FactoriesBuildTheRightTypesAndBases) {
  VisVector_cl o(0, 0, 0);
  EXPECT_TRUE(Is<cBaseEntity>(Vision::Game.CreateEntity("cBaseEntity", o)));
  EXPECT_TRUE(Is<DecorationEntity_cl>(Vision::Game.CreateEntity("DecorationEntity_cl", o)));
  EXPECT_TRUE(Is<VisBindEntity_cl>(Vision::Game.CreateEntity("VisBindEntity_cl", o)));
  // Scenery whose body the actors library hands in is a base entity until then.
  EXPECT_TRUE(Is<cBaseEntity>(Vision::Game.CreateEntity("cSkyscraperEntity", o)));
  EXPECT_TRUE(Is<cBaseEntity>(Vision::Game.CreateEntity("cSkysraperEntity", o)));
  // The two spellings are separate entries with ids of their own, so neither name can stand in for
  // the other.
  EXPECT_NE(VisGame_cl::GetClassID("cSkyscraperEntity"), VisGame_cl::GetClassID("cSkysraperEntity"));
  // The cast accepts any class derived from the enemy base, where Is asks for the exact one.
  EXPECT_NE(dynamic_cast<cBaseEnemyEntity*>(Vision::Game.CreateEntity("cEnemyBossMgEntity", o)), nullptr);
  EXPECT_NE(dynamic_cast<cBaseEnemyEntity*>(Vision::Game.CreateEntity("cEnemyRebelStingerGuardEntity", o)), nullptr);
  EXPECT_NE(AsGameEntity(Vision::Game.CreateEntity("cStartPlatformEntity", o)), nullptr);
  EXPECT_NE(dynamic_cast<VisBindEntity_cl*>(Vision::Game.CreateEntity("cCableWinchEntity", o)), nullptr);
  // Engine entities without a game side.
  VisBaseEntity_cl* rocket = Vision::Game.CreateEntity("cRocketEntity", o);
  // Checked first, so that the null below means an entity without a game side and not a failed
  // creation.
  ASSERT_NE(rocket, nullptr);
  EXPECT_EQ(AsGameEntity(rocket), nullptr);
  EXPECT_NE(AsGameEntity(Vision::Game.CreateEntity("cPowerUpEntity", o)), nullptr);
}

TEST_F(EntityClasses, AnUnknownNameGivesNoEntityAndNoId) {
  EXPECT_EQ(VisGame_cl::GetClassID("cNoSuchEntity"), -1);
  const int before = Vision::Game.GetEntityCount();
  EXPECT_EQ(Vision::Game.CreateEntity("cNoSuchEntity", VisVector_cl(0, 0, 0)), nullptr);
  EXPECT_EQ(Vision::Game.GetEntityCount(), before);
  EXPECT_EQ(GetEntityClassDescription("cNoSuchEntity"), nullptr);
}

TEST_F(EntityClasses, DescriptionsAreKeptAsWritten) {
  struct Case {
    const char* name;
    const char* description;
  };
  // Texts that do not fit their name are expected just as they stand, so rewording one in the
  // table fails here. Two names share one text, so a description does not identify a class.
  const Case cases[] = {
      {"cBaseEntity", "Scriptable Base Entity Class"},
      {"VisBindEntity_cl", "VisBindEntity_cl"},
      {"cEnemyRocketLauncherEntity", "Enemy Water Convoy Entity Class"},
      {"cWaterConvoyEntity", "Enemy Water Convoy Entity Class"},
      {"cEnemyRebelStingerEntity", "RebelStingering Rebel Entity Class"},
      {"cSkysraperEntity", "Skysraper Entity Class"},
      {"cHostageRoofEntity", "Hostage Entity Class"},
      {"cFriendSwatEntity", "FriendlyConvoy Entity Class"},
      {"cCableWinchEntity", "Cable Winch Entity"},
      {"DecorationEntity_cl", "DecorationEntity_cl"},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetEntityClassDescription(c.name), c.description) << c.name;
  int count = 0;
  const cEntityClassInfo* table = GetEntityClassTable(count);
  EXPECT_STREQ(table[0].m_szName, "cBaseEntity");
  // Ids grow along the table, so moving an entry changes ids as well as these positions.
  EXPECT_STREQ(table[26].m_szName, "cBridgePartEntity");
  EXPECT_STREQ(table[27].m_szName, "cBridgeEntity");
  EXPECT_STREQ(table[count - 1].m_szName, "DecorationEntity_cl");
}
