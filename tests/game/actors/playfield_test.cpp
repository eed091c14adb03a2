/*
 * Checks the lists of y positions that three marker classes keep along the playfield, and the
 * limits worked out from them. Barriers and car barriers each have an ascending list without near
 * duplicates, and a limit comes from the entries nearest to a given y. Borders have a descending
 * list of their own and also enter their position in the barrier list. Placing a marker adds it,
 * and later activate and deactivate messages put it back or take it out. The lists are static, so
 * they are cleared around each playfield test. The last two tests cover the reset of installed
 * services and the answers given without any.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <limits>
#include <vector>

#include "game/entities/world_queries_testing.h"
#include "game/actors/actors_env_testing.h"
#include "game/app/hook_defaults.h"
#include "game/actors/playfield.h"
#include "game/entities/entity_messages.h"
#include "tests/game/entities/entity_test_support.h"
#include "tests/support/global_state.h"

namespace {

// These ends are the answer when a side has no entry. Neither is 0, the value min and max start
// from in the tests, so a limit that was never written cannot pass.
constexpr float kWorldMin = -20000.0f;
constexpr float kWorldMax = 150000.0f;

// Only the submission test connects this array to the recorded world, by plain pointer, so it has
// to outlive that test's body. In the other tests no flags are connected and every border with a
// record counts.
uint8_t g_Flags[cWorldQueries::kBorderFlagCount];

class Playfield : public entity_test::EntityFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first, and in TearDown last, so the marker set-up runs inside its
    // lifetime.
    EntityFixture::SetUp();
    ProvidePlayfieldClasses();
    ActorsEnv::Reset();
    MissionEnv::Reset();
    // A world whose box spans kWorldMin to kWorldMax along the playfield.
    cRecordingWorldQueries& world = WorldQueries::InstallRecording();
    world.m_bWorld = true;
    world.SetWorldBoxY(kWorldMin, kWorldMax);
    // The lists belong to the classes, not to the entities, so positions from an earlier test
    // would otherwise still be there.
    cBarrierEntity::ClearBarriers();
    cCarBarrierEntity::ClearCarBarriers();
    cBorderEntity::ClearBorders();
    // A lone border is judged against this global, so a start set by one test must not carry over.
    g_StartPlatformPosition = VisVector_cl();
    for (uint8_t& f : g_Flags) f = 0;
  }
  void TearDown() override {
    ActorsEnv::Reset();
    MissionEnv::Reset();
    WorldQueries::Reset();
    cBarrierEntity::ClearBarriers();
    cCarBarrierEntity::ClearCarBarriers();
    cBorderEntity::ClearBorders();
    EntityFixture::TearDown();
  }

  // A marker placed as the terrain places it: set up once, then released.
  cTerrainObjectInstance* Marker(const char* cls, float y, uint32_t borderId = 0, const char* params = "") {
    // After Release the record keeps its state while the engine entity is gone, which is how the
    // tests below find their markers. Only y matters to the lists; 10 and 3 are filler. The check
    // is EXPECT_TRUE because the fatal ASSERT form cannot be used in a function that returns a
    // value.
    cTerrainObjectInstance* r = NewRecord(cls, params, 0);
    r->SetPosition(10.0f, y, 3.0f);
    r->SetBorderId(borderId);
    EXPECT_TRUE(r->Realize(true));
    r->GetEntity()->AllocState();
    r->GetEntity()->Init();
    r->Release();
    return r;
  }
};

using Floats = std::vector<float>;

struct LimitCase {
  Floats entries;
  float y;
  float min, max;
};

// Both section lists answer the same way over their own entries.
TEST_F(Playfield, SectionLimitsKeepFiveFromTheNearestEntries) {
  // The lower limit is the nearest entry at or below y plus 5, the upper one the nearest entry
  // above y minus 5: at 150 that gives 100 + 5 and 200 - 5. The world's ends are used without the
  // 5. Entries closer together than 10 cross over, so 100 and 108 give 105 and 103, and callers
  // must cope with that.
  const LimitCase cases[] = {
      {{100, 200, 300}, 150, 105, 195},
      {{100, 200, 300}, 200, 205, 295},  // an entry equal to y is below it
      {{100, 200, 300}, 100, 105, 195},
      {{100, 200, 300}, 300, 305, kWorldMax},
      {{100, 200, 300}, 350, 305, kWorldMax},
      {{100, 200, 300}, 50, kWorldMin, 95},
      {{100, 200, 300}, 299.99f, 205, 295},
      {{300, 100, 200}, 250, 205, 295},  // added out of order
      {{100, 108}, 104, 105, 103},       // min above max passes through
      {{100}, 100, 105, kWorldMax},
      {{100}, 99, kWorldMin, 95},
      {{}, 12345, kWorldMin, kWorldMax},
  };
  // Pointers to the static functions let one table run against both classes.
  struct Kind {
    const char* name;
    void (*add)(float);
    void (*clear)();
    void (*limits)(float, float&, float&);
  };
  const Kind kinds[] = {
      {"barrier", cBarrierEntity::AddBarrier, cBarrierEntity::ClearBarriers, cBarrierEntity::GetBarrierLimits},
      {"car barrier", cCarBarrierEntity::AddCarBarrier, cCarBarrierEntity::ClearCarBarriers,
       cCarBarrierEntity::GetCarBarrierLimits},
  };
  for (const Kind& k : kinds) {
    for (const LimitCase& c : cases) {
      // Both lists are emptied, not just the one under test, so a function reading the wrong list
      // would find nothing and fail.
      cBarrierEntity::ClearBarriers();
      cCarBarrierEntity::ClearCarBarriers();
      for (float e : c.entries) k.add(e);
      float min = 0, max = 0;
      k.limits(c.y, min, max);
      EXPECT_FLOAT_EQ(min, c.min) << k.name << " y=" << c.y;
      EXPECT_FLOAT_EQ(max, c.max) << k.name << " y=" << c.y;
    }
  }
}

TEST_F(Playfield, SectionListsAreSeparateSortedAndFreeOfNearDuplicates) {
  cBarrierEntity::AddBarrier(300);
  // Added out of order to show that the list sorts itself. The entry 0.00005 away is dropped and
  // the first value stays, so 100 remains exactly 100.
  cBarrierEntity::AddBarrier(100);
  cBarrierEntity::AddBarrier(100.00005f);  // the same marker
  cBarrierEntity::AddBarrier(200);
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{100, 200, 300}));
  EXPECT_TRUE(cCarBarrierEntity::GetCarBarriers().empty());

  // Removal uses a tolerance as well, so a position that was rounded on the way still finds its
  // entry. A value with nothing near it changes nothing.
  cBarrierEntity::RemoveBarrier(99.9999f);  // within reach of 100
  cBarrierEntity::RemoveBarrier(250);       // nothing there
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{200, 300}));

  cCarBarrierEntity::AddCarBarrier(7);
  cCarBarrierEntity::AddCarBarrier(7.00009f);
  // A gap of 0.00009 merges and one of 0.01 does not, so the tolerance lies between the two.
  cCarBarrierEntity::AddCarBarrier(7.01f);  // far enough to count
  EXPECT_EQ(cCarBarrierEntity::GetCarBarriers().size(), 2u);
  // Takes out the 7 that was kept and leaves 7.01, which is beyond the tolerance.
  cCarBarrierEntity::RemoveCarBarrier(7.00005f);
  EXPECT_EQ(cCarBarrierEntity::GetCarBarriers(), (Floats{7.01f}));
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{200, 300}));

  cBarrierEntity::ClearBarriers();
  cCarBarrierEntity::ClearCarBarriers();
  EXPECT_TRUE(cBarrierEntity::GetBarriers().empty());
  EXPECT_TRUE(cCarBarrierEntity::GetCarBarriers().empty());
}

TEST_F(Playfield, WithoutAWorldTheExtentIsUnbounded) {
  // Takes away the world that SetUp installed. With no box to ask, the limits become the full
  // float range, so comparisons against them still work.
  WorldQueries::Reset();
  float min = 0, max = 0;
  cBarrierEntity::GetBarrierLimits(0, min, max);
  EXPECT_EQ(min, std::numeric_limits<float>::lowest());
  EXPECT_EQ(max, std::numeric_limits<float>::max());
}

TEST_F(Playfield, BorderLimitsTakeTheExtremesOrOneSideOfTheStartPlatform) {
  struct Case {
    Floats borders;
    float start;
    float min, max;
  };
  // With two or more borders the lowest and highest are the limits and the start platform has no
  // say, as the start of 50000 shows. A single border limits one side: the upper if the start lies
  // below it, the lower if the start is at or above it. Unlike barriers, borders keep no distance
  // of 5.
  const Case cases[] = {
      {{}, 1000, kWorldMin, kWorldMax},
      {{5000}, 1000, kWorldMin, 5000},
      {{5000}, 5000, 5000, kWorldMax},  // at the start platform: lower limit
      {{5000}, 7000, 5000, kWorldMax},
      {{1000, 9000, 4000}, 0, 1000, 9000},
      {{9000, 4000, 1000}, 0, 1000, 9000},
      {{4000, 1000, 9000}, 50000, 1000, 9000},
      {{3000, 3000}, 0, 3000, 3000},  // two borders, however close
  };
  for (const Case& c : cases) {
    cBorderEntity::ClearBorders();
    g_StartPlatformPosition.y = c.start;
    // The barrier list also grows with each case here, which does no harm because GetBorderLimits
    // works from the border list.
    for (float y : c.borders) Marker("cBorderEntity", y);
    float min = 0, max = 0;
    cBorderEntity::GetBorderLimits(min, max);
    EXPECT_FLOAT_EQ(min, c.min) << c.borders.size() << " borders, start " << c.start;
    EXPECT_FLOAT_EQ(max, c.max) << c.borders.size() << " borders, start " << c.start;
  }
}

TEST_F(Playfield, PlacedMarkersFillTheirListsAndAreNeverDrawn) {
  cTerrainObjectInstance* b = Marker("cBarrierEntity", 200, 0, "name=gate;");
  cTerrainObjectInstance* c = Marker("cCarBarrierEntity", 500);
  cTerrainObjectInstance* d = Marker("cBorderEntity", 9000);
  Marker("cBorderEntity", 1000);
  // The borders at 1000 and 9000 appear among the barriers too, so barrier limits stop at them as
  // well.
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{200, 1000, 9000}));
  EXPECT_EQ(cCarBarrierEntity::GetCarBarriers(), (Floats{500}));
  // The border list runs from high to low, the opposite of the barrier list.
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{9000, 1000}));
  EXPECT_EQ(g_App.m_EntityLists.m_BorderList.CountOf(d), 1);
  EXPECT_EQ(g_App.m_EntityLists.m_BorderList.GetSize(), 2);
  // The marker's parameters are read as any entity's are.
  EXPECT_EQ(g_App.m_EntityLists.m_NamedList.m_List.CountOf(b), 1);

  for (cTerrainObjectInstance* r : {b, c, d}) {
    // Marker released the entity, so it has to be made again before its visibility can be asked.
    ASSERT_TRUE(r->Realize(true));
    EXPECT_FALSE(r->GetEntity()->IsVisible()) << r->GetClassName();
    // Leaving the mission unregisters from the entity lists and keeps the
    // positions until the next mission clears them.
    r->GetEntity()->DeInit();
    r->Release();
  }
  EXPECT_EQ(g_App.m_EntityLists.m_NamedList.m_List.CountOf(b), 0);
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{200, 1000, 9000}));
  EXPECT_EQ(cCarBarrierEntity::GetCarBarriers(), (Floats{500}));
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{9000, 1000}));
}

TEST_F(Playfield, DeactivateAndActivateTakeOutAndPutBackTheMarkersPosition) {
  cTerrainObjectInstance* b = Marker("cBarrierEntity", 200);
  cTerrainObjectInstance* c = Marker("cCarBarrierEntity", 200);
  // The message goes through the record, since the marker has no engine entity at this point. Both
  // markers stand at 200, so a message that touched the wrong list would show.
  SendMessageToRecord(b, OBJ_MSG_DEACTIVATE, 0, 0);
  EXPECT_TRUE(cBarrierEntity::GetBarriers().empty());
  EXPECT_EQ(cCarBarrierEntity::GetCarBarriers(), (Floats{200}));
  SendMessageToRecord(b, OBJ_MSG_ACTIVATE, 0, 0);
  // The second activation finds the position already there and adds nothing.
  SendMessageToRecord(b, OBJ_MSG_ACTIVATE, 0, 0);
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{200}));

  SendMessageToRecord(c, OBJ_MSG_DEACTIVATE, 0, 0);
  EXPECT_TRUE(cCarBarrierEntity::GetCarBarriers().empty());
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{200}));
  SendMessageToRecord(c, OBJ_MSG_ACTIVATE, 0, 0);
  EXPECT_EQ(cCarBarrierEntity::GetCarBarriers(), (Floats{200}));
}

TEST_F(Playfield, ADeactivatedBorderLeavesBothListsWithABarrierAtItsPosition) {
  cTerrainObjectInstance* low = Marker("cBorderEntity", 1000);
  Marker("cBorderEntity", 9000);
  // Only one entry near 1000 exists after this, shared by the border and this barrier.
  Marker("cBarrierEntity", 1000.00005f);  // merged with the border's entry
  Marker("cBarrierEntity", 4000);
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{1000, 4000, 9000}));

  // Entries carry no owner and are removed by position. The border therefore takes the shared
  // entry with it, although the barrier at that place was never deactivated.
  SendMessageToRecord(low, OBJ_MSG_DEACTIVATE, 0, 0);
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{9000}));
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{4000, 9000}));

  // Back in once, however often it is told.
  SendMessageToRecord(low, OBJ_MSG_ACTIVATE, 0, 0);
  // Activation looks for the border before adding it. AddBorder called directly makes no such
  // check, as a later test shows.
  SendMessageToRecord(low, OBJ_MSG_ACTIVATE, 0, 0);
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{9000, 1000}));
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{1000, 4000, 9000}));
}

TEST_F(Playfield, OtherMessagesLeaveTheListsAlone) {
  cTerrainObjectInstance* b = Marker("cBarrierEntity", 200, 0, "health=50;");
  cTerrainObjectInstance* c = Marker("cCarBarrierEntity", 300);
  cTerrainObjectInstance* d = Marker("cBorderEntity", 400);
  // Holds 200 and also 400, the latter from the border.
  const Floats barriers = cBarrierEntity::GetBarriers();
  for (cTerrainObjectInstance* r : {b, c, d}) {
    // The large first parameter would be far more than the 50 health if one of these were taken as
    // a hit.
    for (int id : {998, 999, 1000, 1300, 1301, 0, -1}) SendMessageToRecord(r, id, 100000, 0);
  }
  // Not even a hit reaches the base entity: a marker with health takes none.
  EXPECT_FLOAT_EQ(b->GetEntityState()->m_fHealth, 50.0f);
  EXPECT_EQ(cBarrierEntity::GetBarriers(), barriers);
  EXPECT_EQ(cCarBarrierEntity::GetCarBarriers(), (Floats{300}));
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{400}));
  EXPECT_TRUE(cTerrainObjectInstance::IsLive(b));
}

TEST_F(Playfield, MarkersWithoutARecordDoNothing) {
  // Built directly instead of through a record, so there is no position to add. Activation and
  // AddBorder must notice this, and AddBorder must also accept null, without entering anything.
  cBarrierEntity barrier;
  cCarBarrierEntity car;
  cBorderEntity border;
  barrier.MessageFunction(OBJ_MSG_ACTIVATE, 0, 0);
  car.MessageFunction(OBJ_MSG_ACTIVATE, 0, 0);
  border.MessageFunction(OBJ_MSG_ACTIVATE, 0, 0);
  cBorderEntity::AddBorder(&border);
  cBorderEntity::AddBorder(nullptr);
  EXPECT_TRUE(cBarrierEntity::GetBarriers().empty());
  EXPECT_TRUE(cCarBarrierEntity::GetCarBarriers().empty());
  EXPECT_TRUE(cBorderEntity::GetBorders().empty());
  EXPECT_EQ(border.GetBorderId(), 0);
}

TEST_F(Playfield, OnlyBordersFlaggedForTheSubmissionCount) {
  // From here on a border counts only if the flag at its id is set. Ids 3 and 63 are switched on,
  // 5 is not, and 64 lies just past the last usable index.
  WorldQueries::Recording().m_pBorderFlags = g_Flags;
  g_Flags[3] = 1;
  g_Flags[63] = 1;
  cTerrainObjectInstance* counted = Marker("cBorderEntity", 1000, 3);
  Marker("cBorderEntity", 2000, 63);
  cTerrainObjectInstance* off = Marker("cBorderEntity", 9000, 5);
  // Ids past the submission's flags are never set (the id is 16 bits wide).
  cTerrainObjectInstance* beyond = Marker("cBorderEntity", 7000, 64);
  cTerrainObjectInstance* far = Marker("cBorderEntity", 8000, 0xFFFF);
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{2000, 1000}));
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{1000, 2000}));
  // Every border is listed for the second submission's rebuild.
  EXPECT_EQ(g_App.m_EntityLists.m_BorderList.GetSize(), 5);

  // Activation goes through the same flag check, so a message cannot bring in a border that the
  // submission leaves out.
  for (cTerrainObjectInstance* r : {off, beyond, far}) SendMessageToRecord(r, OBJ_MSG_ACTIVATE, 0, 0);
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{2000, 1000}));

  // The second submission counts other borders: the screen empties the
  // border list and adds every listed border again.
  for (uint8_t& f : g_Flags) f = 0;
  // Now only the border at 9000, with id 5, is flagged.
  g_Flags[5] = 1;
  // Without this the borders of the first submission would stay, because adding never removes
  // anything.
  cBorderEntity::ClearBorders();
  // Every listed border is offered, whatever its flag; AddBorder does the choosing. Each needs its
  // engine entity for the call and gives it up again straight afterwards.
  for (cTerrainObjectInstance* r : g_App.m_EntityLists.m_BorderList.Items()) {
    ASSERT_TRUE(r->Realize(false));
    cBorderEntity::AddBorder(dynamic_cast<cBorderEntity*>(r->GetEntity()->GetEngineEntity()));
    r->Release();
  }
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{9000}));
  // What the first submission's borders put into the barrier list stays.
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{1000, 2000, 9000}));
  // The first is already in and must not be doubled; the second, with id 3, is no longer flagged
  // and must stay out.
  SendMessageToRecord(off, OBJ_MSG_ACTIVATE, 0, 0);
  SendMessageToRecord(counted, OBJ_MSG_ACTIVATE, 0, 0);
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{9000}));
}

TEST_F(Playfield, AddBorderKeepsDuplicatesAndTheBarrierListDoesNot) {
  cTerrainObjectInstance* r = Marker("cBorderEntity", 3000);
  ASSERT_TRUE(r->Realize(false));
  // Placing has added this border once already. The direct call adds it again, while the barrier
  // list drops the repeat as a near duplicate.
  cBorderEntity::AddBorder(dynamic_cast<cBorderEntity*>(r->GetEntity()->GetEngineEntity()));
  r->Release();
  EXPECT_EQ(cBorderEntity::GetBorders(), (Floats{3000, 3000}));
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{3000}));
  // Two entries: the limits are both that border.
  float min = 0, max = 0;
  // The count of entries decides, not the count of different positions, so the rule for a single
  // border and its start platform does not apply.
  cBorderEntity::GetBorderLimits(min, max);
  EXPECT_FLOAT_EQ(min, 3000);
  EXPECT_FLOAT_EQ(max, 3000);
  // Clearing the borders leaves behind what they entered in the barrier list; that list has to be
  // cleared separately.
  cBorderEntity::ClearBorders();
  EXPECT_TRUE(cBorderEntity::GetBorders().empty());
  EXPECT_EQ(cBarrierEntity::GetBarriers(), (Floats{3000}));
}

TEST_F(Playfield, ClassesAreCreatedByTheirNames) {
  const VisVector_cl o(0, 0, 0);
  // dynamic_cast gives null for a null pointer as well as for a wrong type, so these checks catch
  // both a failed creation and a mixed-up name.
  EXPECT_NE(dynamic_cast<cBarrierEntity*>(Vision::Game.CreateEntity("cBarrierEntity", o)), nullptr);
  EXPECT_NE(dynamic_cast<cCarBarrierEntity*>(Vision::Game.CreateEntity("cCarBarrierEntity", o)), nullptr);
  EXPECT_NE(dynamic_cast<cBorderEntity*>(Vision::Game.CreateEntity("cBorderEntity", o)), nullptr);
  EXPECT_STREQ(GetEntityClassDescription("cCarBarrierEntity"), "CarBarrier Entity Class");
}

}  // namespace

// The actors' services and the world queries go back to their unconnected
// defaults before every test of a program that links the actors, so
// services or a world one test installs never reach the next.
TEST(ActorsResets, TheResetResolvesAndUninstallsTheServices) {
  // rfind with position 0 can match only at the very start, so npos means the name does not begin
  // with that prefix.
  for (const std::string& name : UnresolvedGlobalStateResets()) {
    EXPECT_EQ(name.rfind("ActorsEnv::", 0), std::string::npos) << name;
    EXPECT_EQ(name.rfind("WorldQueries::", 0), std::string::npos) << name;
  }
  ActorsEnv::cRecordingServices actors;
  actors.barrels = 2;
  actors.Install();
  WorldQueries::InstallRecording();
  // Proves the installation took hold; otherwise the checks after the reset could pass with
  // nothing to undo.
  ASSERT_EQ(ActorsEnv::Get().PlayerBarrelCount(), 2);
  ResetGlobalTestState();
  EXPECT_FALSE(ActorsEnv::Installed());
  // The address is compared as well, since Get must no longer hand out the local object, which
  // dies with this test.
  EXPECT_NE(&ActorsEnv::Get(), &actors);
  EXPECT_EQ(ActorsEnv::Get().PlayerBarrelCount(), 0);
  EXPECT_FALSE(WorldQueries::Installed());
}

// Before start-up installs the services, each call counts under its own
// name ("ActorsEnv.PlayerControls") and answers the empty value: no player,
// no barrels; what it was handed is left as it was. The mission's
// unconnected default counts each call under its own name and answers no
// camera shake, no sound slot, no mission.
TEST(ActorsUnconnected, EachCallIsCountedAndAnswersTheEmptyValue) {
  // The outputs start at 7 rather than 0, so a default that wrote a zero into them would be
  // noticed.
  float h = 7.0f, v = 7.0f;
  double value = 7.0, maximum = 7.0;
  int onBoard = 7;
  std::int32_t score = 7;
  // The first field must be the exact name the call is counted under. AimRocket is checked only
  // for being counted, so its entry ends in a plain true after the comma.
  const struct {
    const char* call;
    std::function<bool(ActorsEnv::Services&)> answersEmpty;
  } calls[] = {
      {"PlayerControls", [&](auto& s) { return !s.PlayerControls(h, v) && h == 7.0f && v == 7.0f; }},
      {"PlayerBarrelCount", [](auto& s) { return s.PlayerBarrelCount() == 0; }},
      {"AimRocket", [](auto& s) { return s.AimRocket(nullptr, VisVector_cl(1, 0, 0), 1.0f), true; }},
  };
  // Counts gathered by earlier calls would spoil the checks for exactly 1 below.
  HookDefaults::ResetForTesting();
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    EXPECT_TRUE(c.answersEmpty(ActorsEnv::Get()));
    EXPECT_EQ(HookDefaults::Calls("ActorsEnv", c.call), 1);
  }
  // Most empty answers here are false or zero, but GetEffect answers -1, so that no slot cannot be
  // confused with slot 0. The calls that only hand something over end in true, as above.
  const struct {
    const char* call;
    std::function<bool(MissionEnv::Services&)> answersEmpty;
  } missionCalls[] = {
      {"CameraShake", [](auto& s) { return s.CameraShake() == 0.0f; }},
      {"GetEffect", [](auto& s) { return s.GetEffect("enemies/a", 4, 2) == -1; }},
      {"GetGauge",
       [&](auto& s) { return !s.GetGauge(MissionEnv::GAUGE_FUEL, value, maximum) && value == 7.0 && maximum == 7.0; }},
      {"HostagesOnBoard", [&](auto& s) { return !s.HostagesOnBoard(onBoard) && onBoard == 7; }},
      {"Score", [&](auto& s) { return !s.Score(score) && score == 7; }},
      {"SetScore", [](auto& s) { return s.SetScore(5), true; }},
      {"RequestRadio", [](auto& s) { return s.RequestRadio(1, 0.5f, 1), true; }},
  };
  for (const auto& c : missionCalls) {
    SCOPED_TRACE(c.call);
    EXPECT_TRUE(c.answersEmpty(MissionEnv::Get()));
    EXPECT_EQ(HookDefaults::Calls("MissionEnv", c.call), 1);
  }
  // Leaves no counts behind for tests that run later in the same program.
  HookDefaults::ResetForTesting();
}
