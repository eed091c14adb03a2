#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/actors/scenery.h"
#include "game/entities/entity_messages.h"
#include "game/player/player_helicopter.h"
#include "platform/engine/physics.h"
#include "tests/game/actors/ally_test_support.h"

namespace {

using ally_test::AllyFixture;

class Scenery : public AllyFixture {
 protected:
  // A barrack with three scripted soldiers linked to it, in link order.
  cTerrainObjectInstance* BarrackWithUnits(const char* params, std::vector<cTerrainObjectInstance*>& units,
                                           std::vector<AngelScript::asIScriptModule*>& scripts) {
    cTerrainObjectInstance* barrack = Place("cBarrackEntity", params, "models/building.v3o");
    for (int i = 0; i < 3; ++i) {
      AngelScript::asIScriptModule* m = nullptr;
      units.push_back(PlaceScripted("cFriendForceEntity", "health=100;", m));
      scripts.push_back(m);
      barrack->LinkCarried(units.back());
    }
    return barrack;
  }
  static bool Held(cTerrainObjectInstance* r) { return r->GetEntityState()->m_bHeld; }
  static cBarrackState* BarrackState(cTerrainObjectInstance* r) {
    return dynamic_cast<cBarrackState*>(r->GetEntityState());
  }
};

}  // namespace

// Held from the barrack's first frame: live, scripts resting. Damaged to
// below half it lets the last linked unit out once the timer passes 1.5 s,
// then the next 1.5 s later.
TEST_F(Scenery, BarrackFreesItsLastUnitEveryOneAndAHalfSecondsBelowHalfHealth) {
  std::vector<cTerrainObjectInstance*> units;
  std::vector<AngelScript::asIScriptModule*> scripts;
  cTerrainObjectInstance* barrack = BarrackWithUnits("health=100;", units, scripts);
  ASSERT_TRUE(barrack->Realize(true));
  Frames(1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(units[i]->GetEntity(), nullptr) << i << " realised by the barrack";
    EXPECT_TRUE(Held(units[i])) << i;
  }
  Frames(20);
  for (AngelScript::asIScriptModule* m : scripts) EXPECT_FLOAT_EQ(Global<float>(m, "g_Time"), 0.0f);

  SendMessageToRecord(barrack, OBJ_MSG_HIT, 40, 0);
  Frames(60);
  EXPECT_EQ(barrack->GetLinkedInstances().size(), 3u) << "at 60 nobody is let out";

  SendMessageToRecord(barrack, OBJ_MSG_HIT, 11, 0);
  Frames(29);
  EXPECT_EQ(barrack->GetLinkedInstances().size(), 3u) << "the timer must pass 1.5 s";
  Frames(2);
  ASSERT_EQ(barrack->GetLinkedInstances().size(), 2u);
  EXPECT_FALSE(Held(units[2]));
  EXPECT_EQ(units[2]->GetCarrier(), nullptr);
  EXPECT_TRUE(Held(units[1]));
  Frames(2);
  EXPECT_GT(Global<float>(scripts[2], "g_Time"), 0.0f) << "a freed unit's script runs";
  EXPECT_FLOAT_EQ(Global<float>(scripts[1], "g_Time"), 0.0f);

  Frames(30);
  EXPECT_EQ(barrack->GetLinkedInstances().size(), 1u);
  EXPECT_FALSE(Held(units[1]));
  EXPECT_TRUE(Held(units[0]));
  barrack->Release();
}

// The edges, on quarter-second frames that add up exactly: at half health
// everybody stays; below it the timer must pass 1.5 s, not reach it, and
// starts again from 0 with each release.
TEST_F(Scenery, BarrackReleaseEdges) {
  g_App.m_Timer.SetFixedFrameTime(0.25);
  std::vector<cTerrainObjectInstance*> units;
  std::vector<AngelScript::asIScriptModule*> scripts;
  cTerrainObjectInstance* barrack = BarrackWithUnits("health=100;", units, scripts);
  ASSERT_TRUE(barrack->Realize(true));
  Frames(1);
  SendMessageToRecord(barrack, OBJ_MSG_HIT, 50, 0);
  ASSERT_FLOAT_EQ(BarrackState(barrack)->m_fHealth, 50.0f);
  Frames(20);
  EXPECT_EQ(barrack->GetLinkedInstances().size(), 3u) << "half health is not below half";
  EXPECT_FLOAT_EQ(BarrackState(barrack)->m_fReleaseTimer, 0.0f);

  SendMessageToRecord(barrack, OBJ_MSG_HIT, 1, 0);
  for (size_t left = 3; left > 1; --left) {
    Frames(6);
    EXPECT_FLOAT_EQ(BarrackState(barrack)->m_fReleaseTimer, 1.5f);
    EXPECT_EQ(barrack->GetLinkedInstances().size(), left) << "1.5 s reached, not passed";
    Frames(1);
    EXPECT_EQ(barrack->GetLinkedInstances().size(), left - 1);
    EXPECT_FLOAT_EQ(BarrackState(barrack)->m_fReleaseTimer, 0.0f);
  }
  barrack->Release();
}

TEST_F(Scenery, BarrackDestroyedInOneBlowFreesNobody) {
  std::vector<cTerrainObjectInstance*> units;
  std::vector<AngelScript::asIScriptModule*> scripts;
  cTerrainObjectInstance* barrack = BarrackWithUnits("health=100;", units, scripts);
  ASSERT_TRUE(barrack->Realize(true));
  Frames(1);
  SendMessageToRecord(barrack, OBJ_MSG_HIT, 100, 0);
  Frames(100);
  EXPECT_EQ(barrack->GetLinkedInstances().size(), 3u);
  for (cTerrainObjectInstance* u : units) EXPECT_TRUE(Held(u));
  barrack->Release();
}

// A unit that goes away for good while linked leaves no pointer behind in
// the barrack, and one whose live entity has gone is still let out (its
// held flag lives on its record).
TEST_F(Scenery, BarrackLinksSurviveUnitsThatGo) {
  std::vector<cTerrainObjectInstance*> units;
  std::vector<AngelScript::asIScriptModule*> scripts;
  cTerrainObjectInstance* barrack = BarrackWithUnits("health=100;", units, scripts);
  ASSERT_TRUE(barrack->Realize(true));
  Frames(1);
  // The last linked unit's record is deleted.
  for (auto& owned : records)
    if (owned.get() == units[2]) owned.reset();
  ASSERT_EQ(barrack->GetLinkedInstances().size(), 2u);
  // The next one's live entity is freed by the engine.
  units[1]->GetEntity()->Remove();
  Vision::Game.FreeRemovedEntities();

  SendMessageToRecord(barrack, OBJ_MSG_HIT, 60, 0);
  Frames(31);
  ASSERT_EQ(barrack->GetLinkedInstances().size(), 1u);
  EXPECT_EQ(barrack->GetLinkedInstances()[0], units[0]);
  EXPECT_FALSE(Held(units[1]));
  Frames(31);
  EXPECT_TRUE(barrack->GetLinkedInstances().empty());
  Frames(31);
  barrack->Release();
}

// A carrier destroyed after one of its carried records went hits the rest.
TEST_F(Scenery, CarrierDestroyedAfterACarriedRecordWent) {
  cTerrainObjectInstance* carrier = Place("cBaseEntity", "health=50;", "models/building.v3o");
  carrier->SetFlags(cBaseEntity::kFlagCarrier);
  cTerrainObjectInstance* gone = Place("cBaseEntity", "health=100;");
  cTerrainObjectInstance* kept = Place("cBaseEntity", "health=100;");
  carrier->LinkCarried(gone);
  carrier->LinkCarried(kept);
  for (auto& owned : records)
    if (owned.get() == gone) owned.reset();
  ASSERT_EQ(carrier->GetLinkedInstances().size(), 1u);
  SendMessageToRecord(carrier, OBJ_MSG_HIT, 50, 0);
  EXPECT_LE(kept->GetEntityState()->m_fHealth, 0.0f);
}

TEST_F(Scenery, IceFloeRocksFasterAfterHitsAndCalmsDown) {
  cTerrainObjectInstance* r = Place("cIceFloeEntity", "", "models/building.v3o");
  r->SetOrientation(90.0f, 0.0f, 0.0f);
  auto* s = dynamic_cast<cIceFloeState*>(r->GetEntityState());
  ASSERT_NE(s, nullptr);
  EXPECT_GE(s->m_fBaseRate, 0.75f);
  EXPECT_LT(s->m_fBaseRate, 1.0f);
  EXPECT_FLOAT_EQ(s->m_fRate, s->m_fBaseRate);
  for (float phase : {s->m_vPhase.x, s->m_vPhase.y, s->m_vPhase.z}) {
    EXPECT_GE(phase, 0.0f);
    EXPECT_LT(phase, 3.1415f);
  }

  ASSERT_TRUE(r->Realize(true));
  cBaseEntity* e = LiveAs<cBaseEntity>(r);
  EXPECT_EQ(e->GetAmbientColor(), 0xFFFFFFFFu);
  Frames(1);
  ASSERT_TRUE(s->m_bRestStored);
  EXPECT_FLOAT_EQ(s->m_vRestOrientation.x, 90.0f);
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    const VisVector_cl o = e->GetOrientation();
    EXPECT_LE(std::fabs(o.x - 90.0f), 1.0f + 1e-4f);
    EXPECT_LE(std::fabs(o.y), 1.0f + 1e-4f);
  }

  // A hit raises the rate by a tenth of its damage, and the floe swings
  // by the cosine of its first angle and the sine of the other two.
  // The clock is stepped for the comparison: on the real clock the time read
  // here lies a little after the one the frame used, more so on a busy machine.
  g_App.m_Timer.SetStep(0.05);
  SendMessageToRecord(r, OBJ_MSG_HIT, 2, 0);
  EXPECT_FLOAT_EQ(s->m_fRate, s->m_fBaseRate + 0.2f);
  Frames(1);
  {
    const float t = static_cast<float>(g_App.m_Timer.GetTime());
    const float rate = s->m_fRate;
    EXPECT_NEAR(rate, s->m_fBaseRate + 0.15f, 1e-5f);
    const VisVector_cl o = e->GetOrientation();
    EXPECT_NEAR(o.x, std::cos(t * rate + s->m_vPhase.x) + 90.0f, 1e-4f);
    EXPECT_NEAR(o.y, std::sin(t * rate + s->m_vPhase.y), 1e-4f);
    EXPECT_NEAR(o.z, std::sin(t * rate + s->m_vPhase.z), 1e-4f);
  }
  g_App.m_Timer.SetStep(0.0);

  // A hit of 30 raises the rate to base + 0.5 at most, without damage.
  SendMessageToRecord(r, OBJ_MSG_HIT, 30, 0);
  EXPECT_FLOAT_EQ(s->m_fRate, s->m_fBaseRate + 0.5f);
  EXPECT_FLOAT_EQ(s->m_fHealth, 0.0f);
  SendMessageToRecord(r, OBJ_MSG_HIT, 2, 0);
  EXPECT_FLOAT_EQ(s->m_fRate, s->m_fBaseRate + 0.5f);
  Frames(4);
  EXPECT_NEAR(s->m_fRate, s->m_fBaseRate + 0.3f, 1e-4f);
  Frames(8);
  EXPECT_FLOAT_EQ(s->m_fRate, s->m_fBaseRate) << "back at rest after half a second";

  // Paused: game time stands, so does the floe.
  g_App.m_Timer.Pause();
  Frames(1);
  const VisVector_cl still = e->GetOrientation();
  Frames(5);
  EXPECT_FLOAT_EQ(e->GetOrientation().x, still.x);
  EXPECT_FLOAT_EQ(e->GetOrientation().z, still.z);
  g_App.m_Timer.Resume();
  r->Release();
}

struct BodyCase {
  const char* cls;
  bool visible;
  bool traceable;
};

// Buildings and collision bodies block the helicopter's moves while they
// are realised, and stop blocking once released.
TEST_F(Scenery, CollisionBodiesBlockTheHelicopterWhileRealised) {
  ProvidePlayerClasses();
  RegisterEntityClasses();
  const BodyCase cases[] = {
      {"cSkyscraperEntity", true, true},
      {"cSkysraperEntity", true, true},
      {"cCollisionBoxEntity", false, false},
      {"cCollisionEntity", false, false},
  };
  auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(
      Vision::Game.CreateEntity("cPlayerHelicopterEntity", VisVector_cl(100, 0, 300), nullptr, "models/heli.v3o"));
  ASSERT_NE(heli, nullptr);
  ASSERT_NE(heli->GetEntityPhysics(), nullptr);
  const VisVector_cl move(0.0f, 3000.0f, 0.0f);
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.cls);
    cTerrainObjectInstance* r = Place(c.cls, "", "models/building.v3o");
    EXPECT_EQ(r->IsTraceable(), c.traceable);
    VisCollisionInfo_t info;
    EXPECT_FALSE(heli->GetEntityPhysics()->CheckMove(move, info)) << "released: no body";

    ASSERT_TRUE(r->Realize(true));
    cBaseEntity* body = LiveAs<cBaseEntity>(r);
    EXPECT_EQ(body->GetTypeName(), c.cls);
    EXPECT_EQ(dynamic_cast<cSkyscraperEntity*>(body) != nullptr, c.visible) << "the class's own body";
    EXPECT_EQ(body->IsVisible(), c.visible);
    ASSERT_TRUE(heli->GetEntityPhysics()->CheckMove(move, info));
    EXPECT_EQ(info.m_pCollidedEntity, body);
    EXPECT_NEAR(info.m_vAllowedMove.y, 2000.0f - 200.0f - 100.0f, 1.0f);

    r->Release();
    EXPECT_FALSE(heli->GetEntityPhysics()->CheckMove(move, info));
    Unload(r);
  }
  heli->Remove();
}

TEST_F(Scenery, RadarStationCountsUntilDestroyed) {
  const cEntityList& radars = g_App.m_EntityLists.m_RadarList.m_List;
  cTerrainObjectInstance* a = Place("cRadarEntity", "health=20;", "models/building.v3o");
  cTerrainObjectInstance* b = Place("cRadarEntity", "", "models/building.v3o");
  EXPECT_EQ(radars.GetSize(), 2);
  SendMessageToRecord(a, OBJ_MSG_HIT, 25, 0);
  EXPECT_EQ(radars.CountOf(a), 0);
  Unload(b);
  EXPECT_EQ(radars.GetSize(), 0);
  Unload(a);
}
