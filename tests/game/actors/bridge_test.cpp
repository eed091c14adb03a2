/*
 * Checks how a stone bridge loses strength under hits, collapses, drops its four parts, raises
 * dust and tells the convoys. The fixture places bridge records and scripted spies whose counter
 * shows how often the collapse message arrived. Each test sends hits to the record and then reads
 * the state block kept on it, from which the part entities are found by number. That block
 * outlives the release of the bridge's entity but not an unload, so whatever is needed afterwards
 * is copied out first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/entities/world_queries_testing.h"
#include "game/actors/bridge.h"
#include "game/entities/entity_messages.h"
#include "tests/game/actors/ally_test_support.h"

namespace {

using ally_test::AllyFixture;

// Counts the bridge-down messages a record named "CONVOY" hears.
constexpr const char* kConvoySpy = R"(
int g_BridgeDown = 0;
void init(Object &in self, float health) {}
void update(Object &in self, float frameTime) {}
void onmessage(Object &in self, int id, int a, int b)
{
  if (id == 1400)
    g_BridgeDown += 1;
}
void deinit(Object &in self) {}
)";

class Bridge : public AllyFixture {
 protected:
  void SetUp() override {
    AllyFixture::SetUp();
    // The script must be on disk before PlaceConvoySpy names it in a record's keys.
    script_test::WriteAll(root / "spy.script", kConvoySpy);
  }
  // Leaves the record initialised but released, so a test that needs the live entity must realise
  // it again. Flags are set before Init, which builds the list entries and parts from the record.
  // The checks are EXPECT because gtest's ASSERT macros need a function returning void.
  cTerrainObjectInstance* PlaceBridge(uint32_t flags, const char* params = "", const char* model = "models/bridge.v3o") {
    cTerrainObjectInstance* r = NewRecord("cBridgeEntity", params, model);
    r->SetPosition(0.0f, 1200.0f, 100.0f);
    r->SetOrientation(30.0f, 0.0f, 0.0f);
    r->SetFlags(flags);
    EXPECT_TRUE(r->Realize(true));
    EXPECT_TRUE(r->GetEntity()->AllocState());
    r->GetEntity()->Init();
    r->Release();
    return r;
  }
  // A convoy stand-in: a scripted base entity named "CONVOY".
  AngelScript::asIScriptModule* PlaceConvoySpy(float y) {
    const std::string params = "name=CONVOY;script=" + (root / "spy.script").string() + ";";
    cTerrainObjectInstance* r = NewRecord("cBaseEntity", params.c_str());
    r->SetPosition(0.0f, y, 0.0f);
    EXPECT_TRUE(r->Realize(true));
    r->GetEntity()->Init();
    r->Release();
    // Read straight after Init, while the spy's module is still the newest; placing another
    // scripted record first would return the wrong one.
    return NewestModule();
  }
  static cBridgeState* State(cTerrainObjectInstance* r) { return dynamic_cast<cBridgeState*>(r->GetEntityState()); }
  // Resolves the stored entity number on each call instead of keeping a pointer, so a freed part
  // gives null. Number 0 marks a slot that never got a part.
  static cBridgePartEntity* Part(cTerrainObjectInstance* r, int slot) {
    const int number = State(r)->m_Parts[slot];
    return number ? dynamic_cast<cBridgePartEntity*>(Vision::Game.GetEntityByNumber(number)) : nullptr;
  }
  // Addresses the record rather than an entity, so hits also land after PlaceBridge has released
  // it.
  static void Hit(cTerrainObjectInstance* r, int damage) { SendMessageToRecord(r, OBJ_MSG_HIT, damage, 0); }
};

}  // namespace

struct HitCase {
  const char* what;
  uint32_t flags;
  std::vector<int> hits;
  // Expected strength after all the hits, starting from 20.
  float strength;
  bool collapsed;
};

TEST_F(Bridge, OnlyHeavyHitsOnADestroyableBridgeBringItDown) {
  const HitCase cases[] = {
      {"light hits do nothing however many", cBaseEntity::kFlagDestroyable, std::vector<int>(50, 9), 20.0f, false},
      {"two hits of 10", cBaseEntity::kFlagDestroyable, {10, 10}, 0.0f, true},
      {"one of 10 is not enough", cBaseEntity::kFlagDestroyable, {10, 9}, 10.0f, false},
      {"one of 25, then more", cBaseEntity::kFlagDestroyable, {25, 50}, -55.0f, true},
      {"not destroyable", 0, {50, 50, 50}, 20.0f, false},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the bridge is unloaded at the end of a pass, so the previous spy's list entries are
    // cleared here.
    g_App.m_EntityLists.ClearAll();
    AngelScript::asIScriptModule* spy = PlaceConvoySpy(5000.0f);
    cTerrainObjectInstance* r = PlaceBridge(c.flags);
    for (int h : c.hits) Hit(r, h);
    EXPECT_FLOAT_EQ(State(r)->m_fStrength, c.strength);
    EXPECT_EQ(State(r)->m_bCollapsed, c.collapsed);
    EXPECT_EQ(Global<int>(spy, "g_BridgeDown"), c.collapsed ? 1 : 0) << "one message per collapse";
    // Destroyed like any destroyable object: untraceable, health -1.
    if (c.collapsed) {
      EXPECT_FALSE(r->IsTraceable());
      EXPECT_FLOAT_EQ(State(r)->m_fHealth, -1.0f);
    }
    Unload(r);
  }
}

// A blast walks the destroyable list, where a destroyable bridge stands
// twice: a damage of 12 reaches it twice and brings it down at once.
TEST_F(Bridge, BlastThroughTheDestroyableListHitsItTwice) {
  cTerrainObjectInstance* r = PlaceBridge(cBaseEntity::kFlagDestroyable);
  const cEntityList& destroyable = g_App.m_EntityLists.m_DestroyableList.m_List;
  EXPECT_EQ(destroyable.CountOf(r), 2);
  // The bridge stands at the centre of the blast. Two deliveries give 20 - 12 - 12 = -4, while a
  // single one would leave it standing at 8.
  SendMessageInRadius(destroyable, r->GetPosition(), 100.0f, OBJ_MSG_HIT, 12, 0);
  EXPECT_TRUE(State(r)->m_bCollapsed);
  EXPECT_FLOAT_EQ(State(r)->m_fStrength, -4.0f);
}

TEST_F(Bridge, EveryConvoyHearsTheCollapseOnce) {
  // One near, one far from the camera (not realised when the bridge falls).
  AngelScript::asIScriptModule* near = PlaceConvoySpy(1500.0f);
  AngelScript::asIScriptModule* far = PlaceConvoySpy(-30000.0f);
  cTerrainObjectInstance* r = PlaceBridge(cBaseEntity::kFlagDestroyable);
  Hit(r, 30);
  // Takes the strength from -10 to -40; a collapse that ran again would bring the counters to 2.
  Hit(r, 30);
  EXPECT_EQ(Global<int>(near, "g_BridgeDown"), 1);
  EXPECT_EQ(Global<int>(far, "g_BridgeDown"), 1);
}

TEST_F(Bridge, BuildsAPartOnEachPartBone) {
  cTerrainObjectInstance* r = PlaceBridge(cBaseEntity::kFlagDestroyable);
  const float ys[] = {-450.0f, -150.0f, 150.0f, 450.0f};
  const float yaw = 30.0f * 3.14159265f / 180.0f;
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    cBridgePartEntity* part = Part(r, slot);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->GetModel(), nullptr);
    // Slots count from 0 but the model names from 1, so slot 0 holds stonebridgepart1.
    EXPECT_NE(std::string(part->GetModel()->GetModelFileName()).find("stonebridgepart" + std::to_string(slot + 1)),
              std::string::npos);
    // Above its bone (turned with the bridge), turned like the bridge.
    const VisVector_cl p = part->GetPosition();
    // Turning the offset (0, y) by the yaw gives (-y sin, y cos). For slot 0, at -450, that is x =
    // 225 and y = 1200 - 389.7 = 810.3.
    EXPECT_NEAR(p.x, -ys[slot] * std::sin(yaw), 0.5f);
    EXPECT_NEAR(p.y, 1200.0f + ys[slot] * std::cos(yaw), 0.5f);
    EXPECT_NEAR(p.z, 100.0f + 150.0f + 100.0f, 0.5f);
    EXPECT_FLOAT_EQ(part->GetOrientation().x, 30.0f);
  }
  // A model without a part bone leaves that slot empty.
  cTerrainObjectInstance* other = PlaceBridge(0, "", "models/bridge_nopart3.v3o");
  EXPECT_NE(Part(other, 1), nullptr);
  // Slot 2 is the third part. Its neighbours keep their own slots, so a missing bone does not
  // shift the later parts down.
  EXPECT_EQ(State(other)->m_Parts[2], 0);
  EXPECT_NE(Part(other, 3), nullptr);
}

// The parts rest until the collapse, then tumble with a spin of 10 and a
// speed growing by 1 + 5 ft each frame, and stop once below the ground.
TEST_F(Bridge, PartsFallFasterAndStopBelowTheGround) {
  cRecordingWorldQueries& world = WorldQueries::InstallRecording();
  world.m_bWorld = true;
  // Parts start at a height of 350, so they have 310 to fall before passing this ground.
  world.m_fGround = 40.0f;
  cTerrainObjectInstance* r = PlaceBridge(cBaseEntity::kFlagDestroyable);
  Frames(5);
  for (int slot = 0; slot < 4; ++slot) EXPECT_FLOAT_EQ(Part(r, slot)->GetPosition().z, 350.0f);

  Hit(r, 20);
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    cBridgePartEntity* part = Part(r, slot);
    EXPECT_TRUE(part->IsFalling());
    EXPECT_NEAR(part->GetSpin().GetLength(), 10.0f, 1e-3f);
    const float speed = part->GetVelocity().GetLength();
    EXPECT_GE(speed, 100.0f - 1e-2f);
    EXPECT_LE(speed, 150.0f + 1e-2f);
    EXPECT_LT(part->GetVelocity().z, 0.0f);
  }

  cBridgePartEntity* part = Part(r, 0);
  float lastSpeed = part->GetVelocity().GetLength();
  VisVector_cl lastTurn = part->GetOrientation();
  float lastZ = part->GetPosition().z;
  int frames = 0;
  // The frame limit turns a part that never lands into a failed check instead of an endless loop.
  while (part->IsFalling() && frames < 200) {
    Frames(1);
    ++frames;
    // The frame in which the part stops is not held to the growth checks below.
    if (!part->IsFalling()) break;
    // With a frame time of 0.05 the factor is 1 + 5 * 0.05 = 1.25, so a speed of 100 becomes 125,
    // then 156.25.
    EXPECT_NEAR(part->GetVelocity().GetLength(), lastSpeed * 1.25f, lastSpeed * 1e-4f);
    EXPECT_LT(part->GetPosition().z, lastZ);
    EXPECT_NE(part->GetOrientation().x, lastTurn.x);
    lastSpeed = part->GetVelocity().GetLength();
    lastTurn = part->GetOrientation();
    lastZ = part->GetPosition().z;
  }
  ASSERT_FALSE(part->IsFalling()) << "still falling after " << frames << " frames";
  EXPECT_LT(part->GetPosition().z, 40.0f);
  const VisVector_cl rest = part->GetPosition();
  Frames(5);
  EXPECT_FLOAT_EQ(part->GetPosition().z, rest.z) << "at rest on the ground";
  // Start speeds may differ between 100 and 150; the five extra frames also give slower parts time
  // to land.
  for (int slot = 1; slot < 4; ++slot) EXPECT_FALSE(Part(r, slot)->IsFalling()) << slot;
}

TEST_F(Bridge, CollapseRaisesDustByObjectDetail) {
  actors.Install();
  for (int detail : {0, 2}) {
    SCOPED_TRACE(detail);
    actors.smoke.clear();
    g_App.m_iGraphicDetailObjects = detail;
    cTerrainObjectInstance* r = PlaceBridge(cBaseEntity::kFlagDestroyable);
    // The bounding box comes from a live entity, and it is read before the hit so that the
    // collapse cannot alter it.
    ASSERT_TRUE(r->Realize(true));
    VisBoundingBox_cl box;
    LiveAs<cBaseEntity>(r)->GetCurrentVisBoundingBox(box);
    Hit(r, 20);
    // Ten puffs per detail level: none at 0, twenty at 2.
    ASSERT_EQ(actors.smoke.size(), static_cast<size_t>(detail * 10));
    for (const ActorsEnv::cRecordingServices::cSmoke& puff : actors.smoke) {
      EXPECT_FLOAT_EQ(puff.scale, 1.0f);
      const VisVector_cl& p = puff.at;
      EXPECT_GE(p.x, box.m_vMin.x);
      EXPECT_LE(p.x, box.m_vMax.x);
      EXPECT_GE(p.y, box.m_vMin.y);
      EXPECT_LE(p.y, box.m_vMax.y);
      // Puffs spread over the whole length and width of the box but stay within its top 20 units.
      EXPECT_GE(p.z, box.m_vMax.z - 20.0f);
      EXPECT_LE(p.z, box.m_vMax.z);
    }
    r->Release();
  }
}

// Unloading takes the parts out of the world and leaves no list holding the
// record, whatever the number of entries the flags and keys made.
TEST_F(Bridge, UnloadRemovesPartsAndEveryListEntry) {
  auto& lists = g_App.m_EntityLists;
  for (const char* params : {"", "health=100;"}) {
    SCOPED_TRACE(params);
    cTerrainObjectInstance* r = PlaceBridge(cBaseEntity::kFlagDestroyable, params);
    EXPECT_EQ(lists.m_BridgeList.m_List.CountOf(r), 1);
    // A health key adds a third entry to the two a destroyable bridge has, and unloading must
    // remove them all.
    EXPECT_EQ(lists.m_DestroyableList.m_List.CountOf(r), *params ? 3 : 2);
    // Copied before the unload, which takes the state block holding them away.
    int numbers[4];
    for (int slot = 0; slot < 4; ++slot) numbers[slot] = State(r)->m_Parts[slot];
    Unload(r);
    for (int n : numbers) EXPECT_EQ(Vision::Game.GetEntityByNumber(n), nullptr);
    EXPECT_EQ(lists.m_BridgeList.m_List.CountOf(r), 0);
    EXPECT_EQ(lists.m_DestroyableList.m_List.CountOf(r), 0);
  }
}

// A part the engine has freed meanwhile is skipped by the collapse, not
// reached through a stale pointer.
TEST_F(Bridge, CollapseSkipsAPartThatIsGone) {
  cTerrainObjectInstance* r = PlaceBridge(cBaseEntity::kFlagDestroyable);
  Part(r, 1)->Remove();
  // Frees the removed part before the hit, so the collapse meets a stored number that no longer
  // resolves.
  Vision::Game.FreeRemovedEntities();
  Hit(r, 20);
  EXPECT_TRUE(State(r)->m_bCollapsed);
  EXPECT_TRUE(Part(r, 0)->IsFalling());
  EXPECT_EQ(Part(r, 1), nullptr);
  Unload(r);
}
