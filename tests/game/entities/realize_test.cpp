#include <gtest/gtest.h>

#include "game/entities/entity_messages.h"
#include "tests/game/entities/entity_test_support.h"

using entity_test::EntityFixture;
using entity_test::Score;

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
  EXPECT_EQ(Score(), 10 + 50);  // the crate went with the truck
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
