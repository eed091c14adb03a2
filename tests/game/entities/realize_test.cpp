#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "platform/engine/animation.h"
#include "tests/game/entities/entity_test_support.h"

using entity_test::EntityFixture;

namespace {
class Realize : public EntityFixture {};
}  // namespace

TEST_F(Realize, HoldersAreCountedAndReleasedEntitiesAreReused) {
  cTerrainObjectInstance* a = NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* b = NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* other = NewRecord("cCarEntity", "", 0, "gfx/terrain/models/crate.v3o");
  b->SetPosition(500, 0, 7);
  ASSERT_TRUE(a->Realize());
  ASSERT_TRUE(a->Realize());
  cEntityInterface* e = a->GetEntity();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetInstance(), a);
  EXPECT_EQ(e->GetInstanceClassId(), VisGame_cl::GetClassID("cBaseEntity"));
  a->Release();
  EXPECT_EQ(a->GetEntity(), e);
  EXPECT_EQ(cTerrainObjectInstance::CachedEntityCount(), 0);
  a->Release();
  EXPECT_EQ(a->GetEntity(), nullptr);
  EXPECT_EQ(e->GetInstance(), nullptr);
  EXPECT_EQ(e->GetInstanceClassId(), -1);
  EXPECT_FALSE(e->IsVisible());
  EXPECT_EQ(cTerrainObjectInstance::CachedEntityCount(), 1);
  a->Release();  // nothing to release
  EXPECT_EQ(a->GetRealizeCount(), 0);

  // Another class does not take it; the same model and class does, placed anew.
  ASSERT_TRUE(other->Realize());
  EXPECT_NE(other->GetEntity(), e);
  ASSERT_TRUE(b->Realize());
  EXPECT_EQ(b->GetEntity(), e);
  EXPECT_EQ(e->GetEngineEntity()->GetPosition().x, 500.0f);
  EXPECT_EQ(e->GetEngineEntity()->GetTraceAccuracy(), 7);
  EXPECT_TRUE(e->IsVisible());
  EXPECT_EQ(cTerrainObjectInstance::CachedEntityCount(), 0);
  b->Release();
  other->Release();
}

TEST_F(Realize, ThinkSwitchesStayWithTheRecord) {
  cTerrainObjectInstance* r = NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o");
  ASSERT_TRUE(r->Realize());
  r->GetEntity()->GetEngineEntity()->SetThinkFunctionStatus(false);
  r->Release();
  EXPECT_FALSE(r->GetThinkEnabled());
  EXPECT_TRUE(r->GetPreThinkEnabled());
  cTerrainObjectInstance* s = NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o");
  ASSERT_TRUE(s->Realize());  // takes the cached entity: its switches are s's
  EXPECT_TRUE(s->GetEntity()->GetEngineEntity()->GetThinkFunctionStatus());
  s->Release();
  ASSERT_TRUE(r->Realize());
  EXPECT_FALSE(r->GetEntity()->GetEngineEntity()->GetThinkFunctionStatus());
  r->Release();
}

TEST_F(Realize, AClassWithoutEntitiesLeavesTheRecordUnrealised) {
  cTerrainObjectInstance* r = NewRecord("cNoSuchEntity", "health=5;", 0x4, "gfx/terrain/models/crate.v3o");
  EXPECT_FALSE(r->Realize());
  EXPECT_EQ(r->GetRealizeCount(), 0);
  EXPECT_EQ(r->GetEntity(), nullptr);
  // Messages to it are dropped.
  SendMessageToRecord(r, OBJ_MSG_HIT, 10, 0);
  // Plain decorations realise as decoration entities.
  cTerrainObjectInstance* deco = NewRecord("", "", 0, "gfx/terrain/models/crate.v3o");
  ASSERT_TRUE(deco->Realize());
  EXPECT_NE(dynamic_cast<DecorationEntity_cl*>(deco->GetEntity()), nullptr);
  EXPECT_FALSE(deco->GetEntity()->AllocState());
  deco->Release();
}

TEST_F(Realize, AnEntityRemovedWhileCachedIsNotHandedOutAgain) {
  cTerrainObjectInstance* r = NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o");
  ASSERT_TRUE(r->Realize());
  VisBaseEntity_cl* first = r->GetEntity()->GetEngineEntity();
  r->Release();
  first->Remove();
  Vision::Game.FreeRemovedEntities();
  ASSERT_TRUE(r->Realize());
  EXPECT_NE(r->GetEntity(), nullptr);
  EXPECT_FALSE(r->GetEntity()->GetEngineEntity()->IsRemoved());

  // An entity freed while it stands for the record: the record lets go of
  // it and realises a fresh one for its next holder.
  r->GetEntity()->Remove();
  Vision::Game.FreeRemovedEntities();
  EXPECT_EQ(r->GetEntity(), nullptr);
  EXPECT_EQ(r->GetRealizeCount(), 0);
  ASSERT_TRUE(r->Realize());
  EXPECT_NE(r->GetEntity(), nullptr);
  r->Release();
}

TEST_F(Realize, AHandMadeSceneBurnsDownThroughItsCarrierChain) {
  g_App.m_bDebugMode = false;
  cTerrainObjectInstance* house = Place("cBaseEntity", "name=House;health=300;", 0x1 | 0x4 | 0x400);
  cTerrainObjectInstance* truck =
      Place("cBaseEntity", "health=100;ondestroy=deactivate:House;", 0x40, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* crate = Place("cBaseEntity", "health=500;", 0x80, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* tree = Place("", "", 0, "gfx/terrain/models/tower.v3o");
  house->SetPosition(0, 0, 0);
  truck->SetPosition(1000, 0, 0);
  crate->SetPosition(1000, 0, 100);
  tree->SetPosition(-500, 0, 0);
  // Mission start links carriers with what touches them.
  for (cTerrainObjectInstance* c : g_App.m_EntityLists.m_CarrierList.Items())
    for (cTerrainObjectInstance* d : g_App.m_EntityLists.m_CarriedList.Items()) {
      VisBoundingBox_cl bc, bd;
      c->GetWorldBoundingBox(bc);
      d->GetWorldBoundingBox(bd);
      if (bc.Intersects(bd)) c->LinkCarried(d);
    }
  ASSERT_EQ(truck->GetLinkedInstances().size(), 1u);
  for (cTerrainObjectInstance* r : {house, truck, crate, tree}) ASSERT_TRUE(r->Realize(true));

  // A rocket-like blast: a hit to the destroyable objects near the truck.
  SendMessageInRadius(g_App.m_EntityLists.m_DestroyableList.m_List, VisVector_cl(1000, 0, 50), 100.0f, OBJ_MSG_HIT,
                      60, 0);
  EXPECT_EQ(truck->GetEntityState()->m_fHealth, 40.0f);
  EXPECT_EQ(crate->GetEntityState()->m_fHealth, 440.0f);
  SendMessageInRadius(g_App.m_EntityLists.m_DestroyableList.m_List, VisVector_cl(1000, 0, 50), 100.0f, OBJ_MSG_HIT,
                      60, 0);
  EXPECT_EQ(truck->GetEntityState()->m_fMaxHealth, -1.0f);
  EXPECT_EQ(crate->GetEntityState()->m_fMaxHealth, -1.0f);
  EXPECT_EQ(entities.score, 10 + 50);  // the crate went with the truck
  // The house was told to deactivate: out of its lists, still standing.
  EXPECT_FALSE(g_App.m_EntityLists.m_PrimaryTargetList.m_List.Contains(house));
  EXPECT_EQ(house->GetEntityState()->m_fHealth, 300.0f);

  house->GetEntityState()->m_fHealth = 150.0f;
  render_journal::Clear();
  Vision::Game.RunThinkFunctions();
  std::vector<std::string> drawn;
  for (const std::string& e : render_journal::Entries())
    if (e.rfind("line3d", 0) == 0) drawn.push_back(e);
  // Only the house shows a health bar, half full.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NE(drawn[0].find("color=FF0000FF"), std::string::npos);
  EXPECT_NE(drawn[1].find("color=FF00FF00"), std::string::npos);
  for (cTerrainObjectInstance* r : {house, truck, crate, tree}) r->Release();
  EXPECT_EQ(cTerrainObjectInstance::CachedEntityCount(), 4);
}

TEST_F(Realize, AMovedCarrierTakesItsCarriedObjectsAlong) {
  cTerrainObjectInstance* carrier = Place("cBaseEntity", "", 0x40, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* carried = Place("cBaseEntity", "", 0x80, "gfx/terrain/models/crate.v3o");
  carried->SetPosition(0, 0, 100);
  carrier->LinkCarried(carried);
  ASSERT_TRUE(carrier->Realize());
  auto* e = dynamic_cast<cBaseEntity*>(carrier->GetEntity());
  e->VisObject3D_cl::SetPosition(30, -20, 5);
  e->UpdateInstanceTransform();
  EXPECT_EQ(carrier->GetPosition().x, 30.0f);
  EXPECT_EQ(carried->GetPosition().x, 30.0f);
  EXPECT_EQ(carried->GetPosition().y, -20.0f);
  EXPECT_EQ(carried->GetPosition().z, 105.0f);
  carrier->Release();
}

TEST_F(Realize, DebugModeLabelsTargetsAndDrawsLinks) {
  g_App.m_bDebugMode = true;
  cTerrainObjectInstance* t = Place("cBaseEntity", "health=80;", 0x1 | 0x40, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* c = Place("cBaseEntity", "", 0x80, "gfx/terrain/models/crate.v3o");
  c->SetPosition(0, 0, 100);
  t->LinkCarried(c);
  ASSERT_TRUE(t->Realize());
  render_journal::Clear();
  Vision::Game.RunThinkFunctions();
  std::vector<std::string> texts, lines;
  for (const std::string& e : render_journal::Entries()) {
    if (e.rfind("text3d", 0) == 0) texts.push_back(e);
    if (e.rfind("line3d", 0) == 0) lines.push_back(e);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find(" 80"), std::string::npos);
  EXPECT_NE(texts[0].find("0 0 200"), std::string::npos);
  EXPECT_NE(texts[1].find("<primary>"), std::string::npos);
  // The link, then the health bar in its debug colours.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("color=FFFF00FF"), std::string::npos);
  EXPECT_NE(lines[1].find("color=FF000000"), std::string::npos);
  EXPECT_NE(lines[2].find("color=FFFFFFFF"), std::string::npos);
  t->Release();
}

namespace {
constexpr const char* kWalkerModel = R"(<model version="1">
  <box min="-10 -10 0" max="10 10 100"/>
  <sequence name="walk" length="2" kind="2"/>
  <sequence name="wave" length="2" kind="1"/>
</model>)";
}  // namespace

// An animation is saved when its record is released and taken up again by
// whatever entity realises the record next: the same sequence, of the
// sequence's own kind, from the saved phase, at the sequence's own speed.
// The saved flags restart it: those the script gave (AnimationStart writes
// the flags alone) while the sequence still runs, else 0x400; a sequence
// of kind 1 always loops again.
TEST_F(Realize, AnAnimationComesBackWhereItWasAtItsOwnSpeed) {
  Write("gfx/terrain/models/walker.v3o", kWalkerModel);
  struct Case {
    const char* name;
    int component;  // the kind of the component it plays in
    const char* sequence;
    int kind;         // the sequence's
    int scriptFlags;  // saved by the script; -1: none
    float seconds;    // played before the release
    int saved;
    float phase;
  };
  const Case cases[] = {
      {"a walk the script did not start", 2, "walk", 2, -1, 0.5f, 0, 0.25f},
      {"a looped walk the script started", 2, "walk", 2, 1, 0.5f, 1, 0.25f},
      {"a one-shot walk the script started", 2, "walk", 2, 0, 0.5f, 0, 0.25f},
      {"a looped walk in a component of kind 1", 1, "walk", 2, 1, 0.5f, 1, 0.25f},
      {"a wave", 1, "wave", 1, -1, 0.5f, 1, 0.25f},
      {"a one-shot wave played to its end", 1, "wave", 1, 0, 3.0f, 0x401, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No cached entity with an animation of the case before.
    Vision::Game.RemoveAllEntities();
    cTerrainObjectInstance* r = Place("cBaseEntity", "", 0, "gfx/terrain/models/walker.v3o");
    ASSERT_TRUE(r->Realize());
    VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
    const int id = e->GetModel()->GetSequenceByName(c.kind, c.sequence);
    ASSERT_GE(id, 0);
    VisAnimation_cl* anim = e->CreateAnimComponent(0, c.component);
    ASSERT_TRUE(anim->Start(id, c.scriptFlags < 0 ? 0 : c.scriptFlags, 1.0f));
    anim->Step(c.seconds);
    cEntityState* s = r->GetEntityState();
    if (c.scriptFlags >= 0) s->m_iSavedFlags = c.scriptFlags;
    r->Release();
    EXPECT_EQ(s->m_iSavedKind, c.kind);
    EXPECT_EQ(s->m_iSavedSequence, id);
    EXPECT_FLOAT_EQ(s->m_fSavedPhase, c.phase);
    EXPECT_EQ(s->m_iSavedFlags, c.saved);

    // A fresh entity takes the record up.
    e->Remove();
    Vision::Game.FreeRemovedEntities();
    ASSERT_TRUE(r->Realize());
    VisAnimation_cl* back = r->GetEntity()->GetEngineEntity()->GetAnimComponent(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetKind(), c.kind);
    EXPECT_EQ(back->GetCurrentSequenceID(), id);
    EXPECT_EQ(back->GetFlags(), c.saved);
    EXPECT_FLOAT_EQ(back->GetCurrentPhase(), c.phase);
    EXPECT_FLOAT_EQ(back->GetSpeed(), 1.0f);
    r->Release();
  }
}

// A released entity waits in its model's cache without acting: neither its
// pre-think nor its think runs until a record takes it again.
TEST_F(Realize, AReleasedEntityDoesNotThinkInTheCache) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o");
  ASSERT_TRUE(r->Realize());
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  r->Release();
  EXPECT_FALSE(e->GetPreThinkFunctionStatus());
  EXPECT_FALSE(e->GetThinkFunctionStatus());
  // The record keeps its own switches, and its next entity takes them.
  EXPECT_TRUE(r->GetPreThinkEnabled());
  EXPECT_TRUE(r->GetThinkEnabled());
  ASSERT_TRUE(r->Realize());
  EXPECT_EQ(r->GetEntity()->GetEngineEntity(), e);
  EXPECT_TRUE(e->GetPreThinkFunctionStatus());
  EXPECT_TRUE(e->GetThinkFunctionStatus());
  r->Release();
}

// Plain decorations come without a class or with the class "Decoration_cl":
// both realise as decoration entities, also with nothing in the cache.
TEST_F(Realize, PlainDecorationsRealiseWhateverTheCacheHolds) {
  for (const char* cls : {"Decoration_cl", "", "decoration_cl"}) {
    SCOPED_TRACE(cls);
    Vision::Game.RemoveAllEntities();
    g_TerrainModels.Clear();
    cTerrainObjectInstance* r = NewRecord(cls, "", 0, "gfx/terrain/models/crate.v3o");
    ASSERT_TRUE(r->Realize());
    EXPECT_NE(dynamic_cast<DecorationEntity_cl*>(r->GetEntity()), nullptr);
    EXPECT_EQ(dynamic_cast<cBaseEntity*>(r->GetEntity()), nullptr);
    r->Release();
    records.clear();
  }
}

namespace {
// A grid of 100-unit tiles, 20 x 20, whose first three columns are shown:
// like the terrain's, a shown tile realises a record that joins it and
// releases one that leaves.
class ShownTiles : public cTileGridInterface {
 public:
  void WorldToTile(float x, float y, int& column, int& row) const override {
    column = std::clamp(static_cast<int>(std::floor(x / 100.0f)), 0, 19);
    row = std::clamp(static_cast<int>(std::floor(y / 100.0f)), 0, 19);
  }
  int GetColumnCount() const override { return 20; }
  int GetRowCount() const override { return 20; }
  static bool Shown(int column) { return column < 3; }
  void AddToTile(int column, int row, cTerrainObjectInstance* record) override {
    if (!lists[{column, row}].insert(record).second) return;
    record->AddTile();
    if (Shown(column)) record->Realize(false);
  }
  void DropFromTile(int column, int row, cTerrainObjectInstance* record) override {
    if (lists[{column, row}].erase(record) == 0) return;
    if (Shown(column)) record->Release();
    record->DropTile();
  }
  bool Holds(int column, int row, cTerrainObjectInstance* record) { return lists[{column, row}].count(record) != 0; }
  std::map<std::pair<int, int>, std::set<cTerrainObjectInstance*>> lists;
};
}  // namespace

// A record moves with its entity into the tiles where the entity now
// stands. Walking out of the shown tiles hands the entity back to its cache,
// but only once the frame's thinks are over, never under its own feet.
TEST_F(Realize, AMovedRecordIsRegisteredWhereItStandsAndReleasedAfterTheThinks) {
  Write("gfx/terrain/models/pebble.v3o", R"(<model version="1"><box min="-1 -1 0" max="1 1 2"/></model>)");
  ShownTiles tiles;
  entities.tileGrid = &tiles;
  cTerrainObjectInstance* r = Place("cBaseEntity", "", 0, "gfx/terrain/models/pebble.v3o");
  r->SetPosition(50, 50, 0);
  const int range[4] = {0, 0, 0, 0};
  tiles.AddToTile(0, 0, r);  // the bulk registration after loading
  r->SetTileRange(range);
  ASSERT_EQ(r->GetRealizeCount(), 1);
  auto* e = dynamic_cast<cBaseEntity*>(r->GetEntity());
  ASSERT_NE(e, nullptr);

  struct Step {
    float x;
    int column;
    bool realised;  // while the think still runs
    bool afterThinks;
  };
  const Step steps[] = {{250, 2, true, true}, {950, 9, true, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.x);
    e->VisObject3D_cl::SetPosition(s.x, 50, 0);
    e->UpdateInstanceTransform();
    EXPECT_EQ(r->GetPosition().x, s.x);
    EXPECT_TRUE(tiles.Holds(s.column, 0, r));
    EXPECT_EQ(r->GetTileCount(), 1);
    EXPECT_EQ(r->GetEntity() != nullptr, s.realised);
    EXPECT_EQ(e->GetInstance(), r);
    Vision::Game.TickGlobalListeners();
    EXPECT_EQ(r->GetEntity() != nullptr, s.afterThinks);
    EXPECT_EQ(r->GetRealizeCount(), s.afterThinks ? 1 : 0);
  }
  EXPECT_FALSE(tiles.Holds(0, 0, r));
  EXPECT_FALSE(tiles.Holds(2, 0, r));
  EXPECT_EQ(cTerrainObjectInstance::CachedEntityCount(), 1);
  EXPECT_EQ(e->GetInstance(), nullptr);

  // Walking back in: the shown tile realises it where it now stands.
  r->SetPosition(150, 50, 0);
  r->UpdateTileRegistration();
  EXPECT_TRUE(tiles.Holds(1, 0, r));
  ASSERT_NE(r->GetEntity(), nullptr);
  EXPECT_EQ(r->GetEntity()->GetEngineEntity()->GetPosition().x, 150.0f);
  r->Release();
  entities.tileGrid = nullptr;
  entities.tileGrid = nullptr;
}
