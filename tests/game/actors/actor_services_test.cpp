// The services every actor class shares: the player, the nearest target,
// entities named by message arguments, bone frames and sound slots.
#include <gtest/gtest.h>

#include "game/actors/actor_services.h"
#include "game/app/app_globals.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/bone.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"
#include "tests/game/actors/vehicle_test_support.h"

namespace {

using namespace ActorServices;

class ActorServicesTest : public vehicle_test::VehicleFixture {
 protected:
  // A friend-list record at the position.
  cTerrainObjectInstance* Friend(const VisVector_cl& at) {
    cTerrainObjectInstance* r = NewRecord("cBaseEntity", "health=100;");
    r->SetPosition(at.x, at.y, at.z);
    g_App.m_EntityLists.m_FriendList.m_List.Add(r);
    return r;
  }
  VisBaseEntity_cl* Entity(const VisVector_cl& at, const char* model = "models/soldier.v3o") {
    return Vision::Game.CreateEntity("VisBaseEntity_cl", at, nullptr, model);
  }
};

void ExpectAt(const VisVector_cl& got, const VisVector_cl& want, const char* what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.z, want.z) << what;
}

TEST_F(ActorServicesTest, ARemovedPlayerIsNoPlayer) {
  VisVector_cl at(1, 2, 3);
  EXPECT_EQ(Player(), nullptr);
  EXPECT_FALSE(PlayerPosition(at));
  ExpectAt(at, VisVector_cl(1, 2, 3), "untouched without a player");
  VisBaseEntity_cl* p = MakePlayer(VisVector_cl(0, 500, 100));
  EXPECT_EQ(Player(), p);
  ASSERT_TRUE(PlayerPosition(at));
  ExpectAt(at, VisVector_cl(0, 500, 100), "player");
  p->Remove();
  EXPECT_EQ(Player(), nullptr);
  EXPECT_FALSE(PlayerPosition(at));
}

// The player's position unless a friend is strictly nearer; a missing
// player stands far away above the origin and still counts.
TEST_F(ActorServicesTest, TheNearestTargetIsThePlayerOrAStrictlyNearerFriend) {
  const VisVector_cl own(0, 0, 0);
  struct Case {
    const char* name;
    bool player;
    std::vector<VisVector_cl> friends;
    VisVector_cl want;
    int remembered;  // index into friends, -1 for none
  };
  const Case cases[] = {
      {"player alone", true, {}, {0, 1000, 0}, -1},
      {"friend nearer", true, {{0, 2000, 0}, {0, -600, 0}}, {0, -600, 0}, 1},
      {"friend farther", true, {{0, -1500, 0}}, {0, 1000, 0}, -1},
      {"friend as near as the player", true, {{0, -1000, 0}}, {0, 1000, 0}, -1},
      {"no player, nothing", false, {}, kFarAway, -1},
      {"no player, a friend", false, {{0, 5000, 0}}, {0, 5000, 0}, 0},
      {"no player, a friend beyond far away", false, {{0, 3000000, 0}}, kFarAway, -1},
  };
  for (const Case& c : cases) {
    g_App.m_EntityLists.m_FriendList.m_List.Clear();
    rec.player = nullptr;
    if (c.player) MakePlayer(VisVector_cl(0, 1000, 0));
    std::vector<cTerrainObjectInstance*> friends;
    for (const VisVector_cl& f : c.friends) friends.push_back(Friend(f));
    VisBaseEntity_cl* self = Entity(own);
    cTerrainObjectInstance* remembered = reinterpret_cast<cTerrainObjectInstance*>(&remembered);
    ExpectAt(NearestTarget(self, &remembered), c.want, c.name);
    EXPECT_EQ(remembered, c.remembered < 0 ? nullptr : friends[static_cast<size_t>(c.remembered)]) << c.name;
    ExpectAt(NearestTarget(self), c.want, c.name);
  }
  // Without an entity the query answers the player's place.
  ExpectAt(NearestTarget(nullptr), kFarAway, "no entity, no player");
}

TEST_F(ActorServicesTest, OnlyTheAddressOfALiveEntityNamesOne) {
  VisBaseEntity_cl* e = Entity(VisVector_cl(0, 0, 0));
  VisBaseEntity_cl* gone = Entity(VisVector_cl(0, 0, 0));
  gone->Remove();
  int notAnEntity = 0;
  EXPECT_EQ(LiveEntity(reinterpret_cast<intptr_t>(e)), e);
  EXPECT_EQ(LiveEntity(0), nullptr);
  EXPECT_EQ(LiveEntity(12345), nullptr);
  EXPECT_EQ(LiveEntity(reinterpret_cast<intptr_t>(&notAnEntity)), nullptr);
  EXPECT_EQ(LiveEntity(reinterpret_cast<intptr_t>(gone)), nullptr);
}

// The hummer's gun bone sits 30 above and 20 ahead of the gunner, whose
// bone stands 80 above the jeep; its y axis points along the jeep's x.
TEST_F(ActorServicesTest, BonesOfTheModelGiveTheirWorldFrame) {
  VisBaseEntity_cl* jeep = Entity(VisVector_cl(100, 200, 300), "models/hummer.v3o");
  ASSERT_NE(jeep->GetModel(), nullptr);
  EXPECT_EQ(MakeBone(jeep, "no_such_bone", 0), nullptr);
  EXPECT_EQ(MakeBone(nullptr, "mg", 0), nullptr);
  std::unique_ptr<VisBone_cl> mg = MakeBone(jeep, "mg", 8);
  ASSERT_NE(mg, nullptr);
  VisVector_cl at;
  VisMatrix3x3_cl r;
  ASSERT_TRUE(BoneFrame(*mg, at, r));
  ExpectAt(at, VisVector_cl(120, 200, 410), "mg position");
  const VisVector_cl axis = r * VisVector_cl(0, 1, 0);
  EXPECT_NEAR(axis.x, 1.0f, 1e-5f);
  EXPECT_NEAR(axis.y, 0.0f, 1e-5f);
  EXPECT_NEAR(axis.z, 0.0f, 1e-5f);
  // A proxy on a bone the model lacks has no frame.
  VisBone_cl missing(jeep, "no_such_bone", 0);
  EXPECT_FALSE(BoneFrame(missing, at, r));
}

// A slot loads while it is -1 and is registered every time, so that
// releasing the effects resets it whoever loaded it; -1 plays nothing.
TEST_F(ActorServicesTest, SoundSlotsLoadOnceAndAreRegistered) {
  int slot = -1;
  LoadEffect(slot, "enemies/a", 4, 2);
  ASSERT_EQ(slot, 0);
  ASSERT_EQ(rec.handles.size(), 1u);
  EXPECT_EQ(rec.handles[0], &slot);
  int other = -1;
  LoadEffect(other, "enemies/b", 4, 2);
  EXPECT_EQ(other, 1);
  rec.handles.clear();
  LoadEffect(slot, "enemies/b", 4, 2);
  EXPECT_EQ(slot, 0) << "a loaded slot is not loaded again";
  EXPECT_EQ(rec.effects.size(), 2u);
  ASSERT_EQ(rec.handles.size(), 1u) << "but registered again";
  EXPECT_EQ(rec.handles[0], &slot);

  // A sound the library cannot load leaves the slot -1, still registered.
  rec.missingEffects.push_back("enemies/c");
  int none = -1;
  LoadEffect(none, "enemies/c", 4, 2);
  EXPECT_EQ(none, -1);
  EXPECT_EQ(rec.handles.back(), &none);

  PlayEffect(-1);
  PlayEffect(slot);
  PlayEffect(other, true);
  EXPECT_EQ(rec.played, (std::vector<int>{0, 1}));
  StopEffect(-1);
  StopEffect(other);
  EXPECT_EQ(rec.stopped, (std::vector<int>{1}));
}

}  // namespace
