// Hostages: set-up and the placed-spot exception, the hook offered within
// reach while the helicopter has room, going on board and being set down,
// the cost of a death, the barrack's hold, and the demo script taking the
// hook.
#include <gtest/gtest.h>

#include <string>

#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_state.h"
#include "tests/game/actors/rescue_test_support.h"

namespace {

using rescue_test::RescueFixture;

// Counts what reaches it; never takes the hook; a hit of 100 kills.
constexpr const char* kCounter = R"(
int g_Hooked = 0;
int g_Hits = 0;
int g_Updates = 0;
int g_Other = 0;
void init(Object &in self, float health) {}
void update(Object &in self, float frameTime) { g_Updates += 1; }
void onmessage(Object &in self, int id, int a, int b)
{
  if (id == 1302)
    g_Hooked += 1;
  else if (id == 998)
  {
    g_Hits += 1;
    if (a >= 100)
      self.Deactivate();
  }
  else
    g_Other += 1;
}
)";

// The path hook set in UseCounterScript is a lambda without captures, so the folder it prefixes
// has to live outside it. The string keeps its last value until the next UseCounterScript call
// overwrites it.
std::string& CounterFolder() {
  static std::string folder;
  return folder;
}

class Hostages : public RescueFixture {
 protected:
  // Hostages placed from here on run the counting script.
  void UseCounterScript() {
    // Call this before placing a hostage: the script is loaded as part of placing, so a hostage
    // that already stands is not counted by it.
    script_test::WriteAll(root / "scripts" / "Hostage.script", kCounter);
    // The hook joins folder and relative path as they are, so the slash has to come from here.
    CounterFolder() = root.string() + "/";
    EntitiesEnv::Testing().installPath = [](const char* relative) { return CounterFolder() + relative; };
  }
  cTerrainObjectInstance* Hostage(float y = 1000.0f, float z = 0.0f, const char* cls = "cHostageEntity") {
    return PlaceAt(cls, 0.0f, y, z, "");
  }
  // Returns a count, not a yes or no, so a hostage listed twice shows up as 2 and fails the checks
  // for 1.
  static int InHostageList(cTerrainObjectInstance* r) { return g_App.m_EntityLists.m_HostageList.m_List.CountOf(r); }
};

}  // namespace

TEST_F(Hostages, InitJoinsTheListMarksTheRoofAndLoadsTheScript) {
  for (const char* cls : {"cHostageEntity", "cHostageRoofEntity"}) {
    SCOPED_TRACE(cls);
    // Each class starts from empty lists, so the counts below belong to this record alone.
    g_App.m_EntityLists.ClearAll();
    cTerrainObjectInstance* r = Hostage(500.0f, 0.0f, cls);
    cHostageState* s = HostageState(r);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_bAlive);
    EXPECT_EQ(InHostageList(r), 1);
    EXPECT_TRUE(r->IsTraceable());
    EXPECT_NE(r->GetFlags() & cBaseEntity::kFlagKeepsHeight, 0u);
    EXPECT_TRUE(s->m_bTargetActive);
    ASSERT_NE(s->m_pScript, nullptr);
    EXPECT_TRUE(s->m_pScript->IsValid());
    // The demo script started the idle sequence.
    EXPECT_GE(Global<int>(NewestModule(), "g_Idle"), 0);

    // Unloading has to undo both halves of the set-up: the list entry goes and the state block is
    // freed, after which the record answers null.
    Unload(r);
    EXPECT_EQ(InHostageList(r), 0);
    EXPECT_EQ(r->GetEntityState(), nullptr);
  }
}

// The cases fit a comparison of whole-number parts cut toward zero. -896.9 becomes -896 and
// matches the spot, where rounding down would give -897 and miss it; -897.0 and 115415.0 each
// differ by one whole unit and stay in play. The roof class is exempt even at the exact spot.
TEST_F(Hostages, OnlyTheGroundHostageAtTheOneSpotIsLeftOut) {
  struct Case {
    const char* cls;
    VisVector_cl at;
    bool inPlay;
  } cases[] = {
      {"cHostageEntity", VisVector_cl(-896.9f, 115414.5f, -723.7f), false},
      {"cHostageEntity", VisVector_cl(-896.0f, 115414.0f, -723.0f), false},
      {"cHostageEntity", VisVector_cl(-897.0f, 115414.0f, -723.0f), true},
      {"cHostageEntity", VisVector_cl(-896.0f, 115415.0f, -723.0f), true},
      {"cHostageRoofEntity", VisVector_cl(-896.0f, 115414.0f, -723.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " at " + std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    // The number of modules before placing is the baseline: a hostage in play adds exactly one, a
    // left-out one adds none. The left-out one still gets a state block, which is why s is
    // asserted in both cases.
    const size_t modules = ScriptModules().size();
    cTerrainObjectInstance* r = PlaceAt(c.cls, c.at.x, c.at.y, c.at.z);
    cHostageState* s = HostageState(r);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_bAlive, c.inPlay);
    EXPECT_EQ(InHostageList(r), c.inPlay ? 1 : 0);
    EXPECT_EQ(ScriptModules().size(), modules + (c.inPlay ? 1 : 0));
    EXPECT_EQ((r->GetFlags() & cBaseEntity::kFlagKeepsHeight) != 0, c.inPlay);
  }
}

// The hook is offered (1302 to the script) while it hangs within 75 in the
// playfield plane, nothing hangs on the winch and there is room on board.
TEST_F(Hostages, TheHookIsOfferedWithinReachWhileThereIsRoom) {
  UseCounterScript();
  // Reach is measured over y and z only, and 75 itself is already too far: 54 and 54 give about
  // 76.4 and fail, 52 and 52 give about 73.5 and pass, and 1000 along x changes nothing. Room
  // shrinks by two for each barrel, 8, 6, then 4, and an offer needs fewer on board than that;
  // with three barrels even 500 on board does not stop it.
  struct Case {
    const char* what;
    int barrels;
    int onBoard;
    VisVector_cl hookOffset;
    bool winch;
    bool holdsOther;
    bool offered;
  } cases[] = {
      {"right above", 1, 0, VisVector_cl(0, 0, 40), true, false, true},
      {"74 above, 1000 deep", 1, 0, VisVector_cl(1000, 0, 74), true, false, true},
      {"75 above", 1, 0, VisVector_cl(0, 0, 75), true, false, false},
      {"54 along, 54 above", 1, 0, VisVector_cl(0, 54, 54), true, false, false},
      {"52 along, 52 above", 1, 0, VisVector_cl(0, 52, 52), true, false, true},
      {"no barrels, 7 on board", 0, 7, VisVector_cl(0, 0, 10), true, false, true},
      {"no barrels, 8 on board", 0, 8, VisVector_cl(0, 0, 10), true, false, false},
      {"one barrel, 5 on board", 1, 5, VisVector_cl(0, 0, 10), true, false, true},
      {"one barrel, 6 on board", 1, 6, VisVector_cl(0, 0, 10), true, false, false},
      {"two barrels, 3 on board", 2, 3, VisVector_cl(0, 0, 10), true, false, true},
      {"two barrels, 4 on board", 2, 4, VisVector_cl(0, 0, 10), true, false, false},
      {"three barrels, 500 on board", 3, 500, VisVector_cl(0, 0, 10), true, false, true},
      {"no winch", 1, 0, VisVector_cl(0, 0, 10), false, false, false},
      {"the winch holds something else", 1, 0, VisVector_cl(0, 0, 10), true, true, false},
  };
  int y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leftovers of the previous case would go on updating and could be offered the hook too, so
    // lists, engine entities and records are all emptied before anything new is placed.
    g_App.m_EntityLists.ClearAll();
    Vision::Game.RemoveAllEntities();
    records.clear();
    const VisVector_cl at(0.0f, static_cast<float>(y += 3000), 0.0f);
    // The other hostage has to be placed first, because NewestModule below must return the module
    // of r. At 1500 along y it is far beyond the reach of the hook.
    cTerrainObjectInstance* other = c.holdsOther ? Hostage(at.y + 1500.0f) : nullptr;
    cTerrainObjectInstance* r = PlaceAt("cHostageEntity", at.x, at.y, at.z);
    AngelScript::asIScriptModule* m = NewestModule();
    mission.barrels = c.barrels;
    mission.onBoard = c.onBoard;
    mission.winch = c.winch;
    mission.hook = at + c.hookOffset;
    mission.held = other ? Engine(other) : nullptr;
    mission.radio.clear();
    // An untaken hook is offered again on each frame, so three frames give three offers. The
    // update count is 3 either way: being refused an offer does not stop the script.
    Frames(3, 0.05);
    EXPECT_EQ(Global<int>(m, "g_Hooked"), c.offered ? 3 : 0);
    EXPECT_EQ(Global<int>(m, "g_Updates"), 3);
    // Only the refused cases can be checked for silence, since an offer calls the radio at random.
    if (!c.offered) {
      EXPECT_TRUE(mission.radio.empty());
    }
    // An offer by itself puts nobody on board; the count changes only when the hostage is wound
    // in.
    EXPECT_EQ(mission.onBoard, c.onBoard);
    (void)r;
  }
}

TEST_F(Hostages, AnOfferSometimesCallsTheRadioWithATargetGrabbedLine) {
  UseCounterScript();
  cTerrainObjectInstance* r = Hostage(1000.0f);
  AngelScript::asIScriptModule* m = NewestModule();
  // 30 above is well within reach, and the counting script never takes the hook, so the offer
  // repeats on all 400 frames.
  mission.hook = r->GetPosition() + VisVector_cl(0, 0, 30);
  Frames(400, 0.05);
  EXPECT_EQ(Global<int>(m, "g_Hooked"), 400);
  // About one offer in four calls; never a line outside the five.
  EXPECT_GT(mission.radio.size(), 40u);
  // One call in four would be about 100 for 400 offers. The bounds of 40 and 200 are wide enough
  // that chance alone hardly ever breaks them.
  EXPECT_LT(mission.radio.size(), 200u);
  for (const ActorsEnv::cRecordingServices::cRadio& call : mission.radio) {
    EXPECT_GE(call.slot, 19);
    EXPECT_LE(call.slot, 23);
    EXPECT_FLOAT_EQ(call.delay, 1.0f);
    EXPECT_EQ(call.priority, 1);
  }
}

TEST_F(Hostages, WoundInItGoesOnBoardOnceAndSetDownItWaitsAgain) {
  UseCounterScript();
  cTerrainObjectInstance* r = Hostage(1000.0f);
  VisBaseEntity_cl* e = Engine(r);
  ASSERT_NE(e, nullptr);
  AngelScript::asIScriptModule* m = NewestModule();

  // Hanging on the rope: the record follows the entity.
  mission.held = e;
  // Only the engine entity is moved here. The record learns of it during the next frame, so the
  // frame has to run before the positions are compared.
  e->SetPosition(VisVector_cl(0, 1200, 350));
  Frames(1, 0.05);
  EXPECT_FLOAT_EQ(r->GetPosition().y, 1200.0f);
  EXPECT_FLOAT_EQ(r->GetPosition().z, 350.0f);

  // Let go on the way: it stays where it hangs, alive and listed.
  e->SetPosition(VisVector_cl(0, 1300, 200));
  // Unlike the hanging case, no frame runs before the checks: the message itself has to carry the
  // entity's position over to the record.
  e->MessageFunction(OBJ_MSG_PLACED, 0, 0);
  mission.held = nullptr;
  EXPECT_FLOAT_EQ(r->GetPosition().y, 1300.0f);
  EXPECT_FLOAT_EQ(r->GetPosition().z, 200.0f);
  EXPECT_TRUE(HostageState(r)->m_bAlive);
  EXPECT_EQ(InHostageList(r), 1);
  EXPECT_TRUE(r->IsTraceable());

  // Wound in: on board, out of the lists and far out of the world.
  mission.onBoard = 2;
  // Collecting uses the same alive flag as dying, so m_bAlive turns false although the hostage is
  // well; the difference lies in the count on board, which goes from 2 to 3.
  e->MessageFunction(OBJ_MSG_COLLECTED, 0, 0);
  EXPECT_EQ(mission.onBoard, 3);
  EXPECT_FALSE(HostageState(r)->m_bAlive);
  EXPECT_EQ(InHostageList(r), 0);
  EXPECT_FALSE(r->IsTraceable());
  EXPECT_FLOAT_EQ(r->GetPosition().x, -1000000.0f);
  EXPECT_FLOAT_EQ(r->GetPosition().y, -1000000.0f);
  EXPECT_FLOAT_EQ(r->GetPosition().z, -1000000.0f);

  // A second notice counts nothing; a hostage on board runs no script,
  // takes no hook and ignores hits.
  e->MessageFunction(OBJ_MSG_COLLECTED, 0, 0);
  EXPECT_EQ(mission.onBoard, 3);
  // One frame has already run while the hostage hung on the rope, so the count is compared with
  // this snapshot and not with zero.
  const int updates = Global<int>(m, "g_Updates");
  // The hook is put exactly where the hostage was moved to, at distance zero. Reach cannot be what
  // prevents the offer, so being out of play must be.
  mission.hook = VisVector_cl(-1000000.0f, -1000000.0f, -1000000.0f);
  Frames(2, 0.05);
  EXPECT_EQ(Global<int>(m, "g_Updates"), updates);
  EXPECT_EQ(Global<int>(m, "g_Hooked"), 0);
  e->MessageFunction(OBJ_MSG_HIT, 100, 0);
  EXPECT_EQ(Global<int>(m, "g_Hits"), 0);
  EXPECT_EQ(mission.score, 0);
}

TEST_F(Hostages, ADeathCostsTwentyFivePointsAndFailsTheObjectiveItStandsFor) {
  UseCounterScript();
  // The score loses 25 but stops at zero: 26 leaves 1, 25 leaves 0, and 10 leaves 0 rather than
  // -15. In the flags, bit 1 fails the primary objective and bit 2 the secondary, so 3 fails both.
  struct Case {
    std::int32_t score;
    uint32_t flags;
    std::int32_t after;
    bool primary, secondary;
  } cases[] = {
      {25, 0, 0, false, false},  {26, 0, 1, false, false},  {10, 0, 0, false, false}, {1000, 0, 975, false, false},
      {100, 1, 75, true, false}, {100, 2, 75, false, true}, {100, 3, 75, true, true},
  };
  float y = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.score) + " flags " + std::to_string(c.flags));
    mission.score = c.score;
    mission.primaryFailed = mission.secondaryFailed = false;
    // Built step by step rather than with PlaceAt so that the flags are on the record before Init
    // runs. Realize comes first because the entity that AllocState and Init are called on is
    // fetched from the realized record.
    cTerrainObjectInstance* r = NewRecord("cHostageEntity", "");
    r->SetPosition(0.0f, y += 1000.0f, 0.0f);
    r->SetFlags(c.flags);
    ASSERT_TRUE(r->Realize(true));
    r->GetEntity()->AllocState();
    r->GetEntity()->Init();
    AngelScript::asIScriptModule* m = NewestModule();
    VisBaseEntity_cl* e = Engine(r);

    // A hit the script survives costs nothing.
    e->MessageFunction(OBJ_MSG_HIT, 10, 0);
    EXPECT_EQ(Global<int>(m, "g_Hits"), 1);
    EXPECT_EQ(mission.score, c.score);
    EXPECT_FALSE(mission.primaryFailed || mission.secondaryFailed);

    // The hit reaches the counting script, which deactivates the hostage at 100 or more. The cost
    // is therefore charged on deactivation, not by the hit message.
    e->MessageFunction(OBJ_MSG_HIT, 100, 0);
    EXPECT_FALSE(HostageState(r)->m_bAlive);
    EXPECT_EQ(InHostageList(r), 0);
    EXPECT_EQ(mission.score, c.after);
    EXPECT_EQ(mission.primaryFailed, c.primary);
    EXPECT_EQ(mission.secondaryFailed, c.secondary);

    // Dead: further hits reach no script and cost nothing more.
    e->MessageFunction(OBJ_MSG_HIT, 100, 0);
    // Still 2, from the hit of 10 and the one that killed; the third stopped before the script.
    EXPECT_EQ(Global<int>(m, "g_Hits"), 2);
    EXPECT_EQ(mission.score, c.after);
  }
}

TEST_F(Hostages, OtherMessagesReachNeitherTheHostageNorItsScript) {
  UseCounterScript();
  cTerrainObjectInstance* r = Hostage(1000.0f);
  AngelScript::asIScriptModule* m = NewestModule();
  VisBaseEntity_cl* e = Engine(r);
  // OBJ_MSG_HOOKED is among them: a script hears of the hook through the offer made during the
  // frame, not through a notice sent to the entity from outside.
  for (int id : {OBJ_MSG_FIRE, OBJ_MSG_AIM, OBJ_MSG_ENEMYSPOTTED, OBJ_MSG_FIRE_ROCKET, OBJ_MSG_HOOKED, OBJ_MSG_EXPLODE,
                 OBJ_MSG_BRIDGEDOWN, 4711})
    e->MessageFunction(id, 1, 2);
  EXPECT_EQ(Global<int>(m, "g_Other"), 0);
  EXPECT_EQ(Global<int>(m, "g_Hooked"), 0);
  EXPECT_TRUE(HostageState(r)->m_bAlive);
  EXPECT_EQ(InHostageList(r), 1);

  // Without a state block every message is dropped.
  cTerrainObjectInstance* bare = NewRecord("cHostageEntity", "");
  // AllocState and Init are left out on purpose, so the entity exists with neither state nor
  // script. Collecting must then not raise the count on board, and a hit must not touch the score.
  ASSERT_TRUE(bare->Realize(true));
  Engine(bare)->MessageFunction(OBJ_MSG_COLLECTED, 0, 0);
  Engine(bare)->MessageFunction(OBJ_MSG_HIT, 100, 0);
  Frames(1, 0.05);
  EXPECT_EQ(mission.onBoard, 0);
  EXPECT_EQ(mission.score, 0);
}

TEST_F(Hostages, AHostageABarrackHoldsRunsNoScriptAndIgnoresTheHookButHearsHits) {
  UseCounterScript();
  cTerrainObjectInstance* r = Hostage(1000.0f);
  AngelScript::asIScriptModule* m = NewestModule();
  // Set directly on the state, in place of a barrack. The hook then hangs 10 above, so the hold is
  // the only thing that can prevent the offer.
  HostageState(r)->m_bHeld = true;
  mission.hook = r->GetPosition() + VisVector_cl(0, 0, 10);
  Frames(5, 0.05);
  EXPECT_EQ(Global<int>(m, "g_Updates"), 0);
  EXPECT_EQ(Global<int>(m, "g_Hooked"), 0);
  // A hit of 5 is below the 100 that kills under the counting script, so the hostage is still
  // there for the second half of the test.
  Engine(r)->MessageFunction(OBJ_MSG_HIT, 5, 0);
  EXPECT_EQ(Global<int>(m, "g_Hits"), 1);

  // Clearing the flag is enough: the very next frame brings one update and one offer, with no new
  // set-up.
  HostageState(r)->m_bHeld = false;
  Frames(1, 0.05);
  EXPECT_EQ(Global<int>(m, "g_Updates"), 1);
  EXPECT_EQ(Global<int>(m, "g_Hooked"), 1);
}

TEST_F(Hostages, AreleasedAndRealisedHostageKeepsItsState) {
  UseCounterScript();
  cTerrainObjectInstance* r = Hostage(1000.0f);
  AngelScript::asIScriptModule* m = NewestModule();
  Frames(2, 0.05);
  // Only the engine entity is given up. AllocState and Init are not called again, yet the same
  // module counts on from 2 to 4, so script and state belong to the record and outlive the entity.
  r->Release();
  ASSERT_TRUE(r->Realize(true));
  Frames(2, 0.05);
  EXPECT_EQ(Global<int>(m, "g_Updates"), 4);
  EXPECT_TRUE(HostageState(r)->m_bAlive);
  // Being switched off from outside ends like a death: not alive, unlisted and no longer
  // traceable.
  Engine(r)->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  EXPECT_FALSE(HostageState(r)->m_bAlive);
  EXPECT_EQ(InHostageList(r), 0);
  EXPECT_FALSE(r->IsTraceable());
}

// The demo script: it takes the hook it is offered, is wound in, and dies
// of hits that use up its health.
TEST_F(Hostages, TheDemoScriptTakesTheHookAndDiesOfItsWounds) {
  cTerrainObjectInstance* r = Hostage(1000.0f);
  AngelScript::asIScriptModule* m = NewestModule();
  VisBaseEntity_cl* e = Engine(r);
  // 20 along and 60 above is about 63.2 away, inside the reach of 75.
  mission.hook = r->GetPosition() + VisVector_cl(0, 20, 60);
  Frames(1, 0.05);
  EXPECT_EQ(mission.held, e);
  EXPECT_EQ(Global<int>(m, "g_Tagged"), 1);
  // Held: no further offers, and the script's own notice was dropped.
  Frames(3, 0.05);
  EXPECT_EQ(Global<int>(m, "g_Tagged"), 1);
  e->MessageFunction(OBJ_MSG_COLLECTED, 0, 0);
  EXPECT_EQ(mission.onBoard, 1);

  // The first hostage is on board and ignores hits, so the wounds need a fresh one with its own
  // module.
  cTerrainObjectInstance* other = Hostage(3000.0f);
  AngelScript::asIScriptModule* m2 = NewestModule();
  // Starting at 100 keeps the score clear of the floor at zero, which would hide part of the cost.
  mission.score = 100;
  Engine(other)->MessageFunction(OBJ_MSG_HIT, 25, 0);
  EXPECT_TRUE(HostageState(other)->m_bAlive);
  // The health starts at 40: the first hit leaves 15, and the second, again 25, is more than what
  // is left.
  EXPECT_FLOAT_EQ(Global<float>(m2, "g_Health"), 15.0f);
  Engine(other)->MessageFunction(OBJ_MSG_HIT, 25, 0);
  EXPECT_FALSE(HostageState(other)->m_bAlive);
  // The death costs 25; the kill itself scores a tenth of the health (4),
  // on the one mission score.
  EXPECT_EQ(mission.score, 100 - 25 + 4);
}
