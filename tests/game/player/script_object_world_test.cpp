// The script Object's world operations, over real scripts: a hostage that
// walks to the player's winch hook, hooks itself on and is wound in, and a
// probe script that reads back what each operation answers.
#include <gtest/gtest.h>

#include "game/app/scripts/script_api.h"
#include "game/app/scripts/script_module.h"
#include "game/app/scripts/script_object.h"
#include "game/app/scripts/script_registration.h"
#include "game/entities/base_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_script_host.h"
#include "game/entities/entity_state.h"
#include "game/entities/script_object_world.h"
#include "game/entities/terrain_object_instance.h"
#include "game/player/cable_winch.h"
#include "game/player/player_effects.h"
#include "game/player/player_env.h"
#include "game/player/player_helicopter.h"
#include "game/player/player_env_testing.h"
#include "game/player/player_effects_testing.h"
#include "game/entities/script_object_world_testing.h"
#include "game/entities/world_queries_testing.h"
#include "platform/engine/animation.h"
#include "platform/engine/model.h"
#include "platform/engine/vision.h"
#include "tests/game/app/scripts/script_test_support.h"

namespace {

// SetUp writes this to disk as heli.v3o, so Heli() loads it through the ordinary model path and
// needs no shipped asset.
constexpr const char* kHeliModel = R"(<model version="1">
  <box min="-100 -100 -50" max="100 100 100"/>
  <surface name="skin" texture=""/>
  <bone name="root" parent="" pos="0 0 0"/>
  <bone name="rotor" parent="root" pos="0 0 100"/>
  <bone name="rotor_rear" parent="root" pos="-200 0 50"/>
  <bone name="barrel" parent="root" pos="50 0 -20"/>
  <bone name="muzzle" parent="barrel" pos="40 30 -40"/>
  <bone name="cable" parent="root" pos="0 0 -50"/>
</model>)";
// Holds two named sequences: the walker prepares "idle", while the probe asks for "nothing", which
// is absent and must answer -1.
constexpr const char* kPersonModel = R"(<model version="1">
  <box min="-10 -10 0" max="10 10 40"/>
  <sequence name="walk" length="1" kind="2"/>
  <sequence name="idle" length="2" kind="2"/>
</model>)";

// A hostage that walks to the hook on its own, hooks itself on when it is
// close, lets the guards know with a broadcast and notes when it has been
// wound in.
constexpr const char* kWalker = R"(
int g_Idle = -1;
int g_Tagged = 0;
int g_Collected = 0;
float g_EnemyY = 0;
float g_Health = 0;

void init(Object &in self, float health)
{
  g_Health = health;
  g_Idle = self.AnimationPrepare("idle");
  self.AnimationStart(g_Idle, true, 0.0);
}

void update(Object &in self, float frameTime)
{
  Vector guard = self.GetNearestPlayerEnemy();
  g_EnemyY = guard.y;
  if (self.GetPlayerWinchInUse())
    return;
  Vector toHook = self.GetPlayerWinchPosition() - self.GetPosition();
  toHook.z = 0;
  if (toHook.GetLength() < 100)
  {
    self.SetPlayerWinchTagThis(true);
    self.BroadcastMessage(998, 25);
    g_Tagged += 1;
    return;
  }
  toHook.Normalize();
  self.IncPosition(toHook * (200 * frameTime));
}

void onmessage(Object &in self, int id, int a, int b)
{
  if (id == 1300)
    g_Collected += 1;
}
)";

// Reads back what the operations answer, into globals.
constexpr const char* kProbe = R"(
string g_Key;
float g_Height = 0;
float g_Water = 0;
float g_Elevation = 0;
float g_EnemyY = 0;
float g_FriendY = 0;
float g_PlayerY = 0;
float g_WinchZ = 0;
float g_ImpactY = 0;
int g_InUse = -1;
int g_Nearest = -2;
int g_Count = -1;
float g_TargetZ = 0;
float g_FarZ = 0;
int g_Unknown = 0;
void probe(Object &in self)
{
  g_Key = self.GetKey();
  g_Height = self.GetTerrainHeight(10, 20);
  g_Water = self.GetWaterHeight();
  g_Elevation = self.GetElevation(Vector(0, 100, 0));
  g_EnemyY = self.GetNearestPlayerEnemy().y;
  g_FriendY = self.GetNearestPlayerFriend().y;
  g_PlayerY = self.GetPlayerPosition().y;
  g_WinchZ = self.GetPlayerWinchPosition().z;
  g_ImpactY = self.GetPlayerBulletImpactPos().y;
  g_InUse = self.GetPlayerWinchInUse() ? 1 : 0;
  g_Nearest = self.GetNearestSpecialForceTarget();
  g_Count = self.GetSpecialForceTargetCount();
  g_TargetZ = self.GetSpecialForceTarget(0).z;
  g_FarZ = self.GetSpecialForceTarget(5).z;
  g_Unknown = self.AnimationPrepare("nothing");
  self.SetMarker();
  self.UseBigHealthBar();
}
void onmessage(Object &in self, int id, int a, int b)
{
  if (id == 1) self.SetHealth(a, b);
  if (id == 2) self.Aim(0.5);
  if (id == 3) self.AnimationStart(-1, true, 0);
  if (id == 4) self.SetSpecialForceTargetSolved(a);
  if (id == 5) self.DropToFloor(false);
  if (id == 6) self.AnimationStart(a, b != 0, 0.25);
  if (id == 7) self.AnimationStop();
}
)";

// Sends, with plain numbers, the two messages whose parameters are
// addresses inside the program, and a hit to the enemies.
constexpr const char* kAddresses = R"(
void onmessage(Object &in self, int id, int a, int b)
{
  self.SendMessage(1200, 12345, 678);
  self.SendMessage(8472, 4242, 0);
  self.SendMessage(1200);
  self.BroadcastMessage(1200, 99);
  self.BroadcastMessage(8472, 99);
  self.BroadcastMessage(998, 7);
}
)";

// Runs scripts on real entities in a small artificial world. Place() builds a record and its
// entity, which starts the script named in its parameters; the test then drives it by ticks or
// messages and reads the script's globals back. The entity lists and the timer are global, so both
// ends of a test put them back.
class ScriptObjectWorldTest : public script_test::ScriptFixture {
 protected:
  // The order matters: the script API is registered before the world operations are added to the
  // same engine, and the entity classes, script factory and world are in place before a test
  // creates its first entity.
  void SetUp() override {
    script_test::ScriptFixture::SetUp();
    // Drops failures left by earlier registrations, so the check below speaks for this test alone.
    script_registration::Clear();
    ASSERT_TRUE(RegisterScriptApi());
    ASSERT_TRUE(RegisterScriptObjectWorld(GetScriptEngine()));
    ASSERT_TRUE(script_registration::Failures().empty());
    RegisterEntityClasses();
    ProvidePlayerClasses();
    // Lets an entity's "script=" parameter start a real script; without the factory the placed
    // objects would have none to run.
    EntitiesEnv::InstallTesting().scriptFactory = CreateHostedEntityScript;
    PlayerEnv::InstallStandalone();
    PlayerEffects::InstallRecording();
    ScriptObjectWorld::Reset();
    // A flat world at 0, as the helicopter flies over it.
    world.m_bWorld = true;
    // The queries keep a pointer to this fixture's world, so a test can change heights, water or
    // the helicopter later and the next query sees it.
    WorldQueries::Install(&world);
    cPlayerHelicopterEntity::ResetClassState();
    g_App.m_EntityLists.ClearAll();
    // The timer is shared with other tests, and one left paused would stop the walk.
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    // Each Tick is 0.05 s, so the walker's 200 units a second become 10 units an update.
    g_App.m_Timer.SetFixedFrameTime(0.05);
    script_test::WriteAll(root / "data" / "gfx" / "helicopter" / "heli.v3o", kHeliModel);
    script_test::WriteAll(root / "data" / "gfx" / "terrain" / "models" / "person.v3o", kPersonModel);
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory((root / "data").c_str());
    // Models are cached, and each test writes its files anew under its own root; evicting makes
    // the next load read them.
    Vision::ModelManager.EvictAll();
    Vision::Game.RemoveAllEntities();
  }
  // Takes things down from users to used: entities go before the records they came from, records
  // before the shared models, and the installed hooks last, so that removal still finds them.
  void TearDown() override {
    Vision::Game.RemoveAllEntities();
    records.clear();
    g_TerrainModels.Clear();
    g_App.m_EntityLists.ClearAll();
    EntitiesEnv::Reset();
    PlayerEnv::Reset();
    PlayerEffects::Reset();
    ScriptObjectWorld::Reset();
    WorldQueries::Reset();
    g_App.m_Timer.SetFixedFrameTime(0.0);
    Vision::File.RemoveAllDataDirectories();
    Vision::ModelManager.EvictAll();
    script_test::ScriptFixture::TearDown();
  }

  cPlayerHelicopterEntity* Heli(const VisVector_cl& at) {
    auto* h = dynamic_cast<cPlayerHelicopterEntity*>(
        Vision::Game.CreateEntity("cPlayerHelicopterEntity", VisVector_cl(0, 0, 0), nullptr, "gfx/helicopter/heli.v3o"));
    EXPECT_NE(h, nullptr);
    // Placed after creation, at the point the test asks for. From the next line on, the world
    // queries answer with this helicopter as the player.
    h->SetPosition(at);
    world.heli = h;
    return h;
  }

  // A placed object set up as the terrain sets it up, left realised.
  cTerrainObjectInstance* Place(const char* cls, const std::string& params, const VisVector_cl& at) {
    // The fixture owns the record, while the entity lists hold plain pointers to it. Each record
    // is allocated by itself, so its address stays valid as the vector grows.
    records.push_back(std::make_unique<cTerrainObjectInstance>());
    cTerrainObjectInstance* r = records.back().get();
    r->SetClassName(cls);
    // Parameters, position and model go in before Realize, which builds the entity from the
    // record.
    r->SetParameters(params.c_str());
    r->SetPosition(at.x, at.y, at.z);
    r->SetModel(g_TerrainModels.GetModel(0, "gfx/terrain/models/person.v3o", 0));
    EXPECT_TRUE(r->Realize(true));
    // The state must exist before Init. When this returns, the script's init has already run, and
    // the walker's idle sequence is playing.
    r->GetEntity()->AllocState();
    r->GetEntity()->Init();
    return r;
  }
  // The record's entity has a different static type; this reaches the engine side, with its
  // position and animation.
  static VisBaseEntity_cl* EngineOf(cTerrainObjectInstance* r) { return dynamic_cast<VisBaseEntity_cl*>(r->GetEntity()); }
  // Gives the module loaded last, so fetch it right after placing the scripted object, before
  // another script is loaded.
  static AngelScript::asIScriptModule* Newest() { return ScriptModules().back()->GetEngineModule(); }
  template <class T>
  static T& Global(AngelScript::asIScriptModule* m, const char* name) {
    // The name must exist in the script and T must be its declared type, as the cast checks
    // neither. The reference points at the variable itself, so it shows the value the script wrote
    // last.
    return *static_cast<T*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)));
  }

  // The world with the helicopter and its winch answered as the running
  // game answers them.
  class cHelicopterWorld : public cRecordingWorldQueries {
   public:
    VisBaseEntity_cl* Player() const override { return heli; }
    VisBaseEntity_cl* WinchTarget() const override { return heli ? heli->GetWinchTarget() : nullptr; }
    bool SetWinchTarget(VisBaseEntity_cl* entity) override {
      // False means that there is no winch to hang anything on; a helicopter without one answers
      // like no helicopter.
      if (!heli || !heli->GetWinch()) return false;
      heli->SetWinchTarget(entity);
      return true;
    }
    bool WinchHook(VisVector_cl& position) const override {
      if (!heli || !heli->GetWinch()) return false;
      position = heli->GetWinchHookPosition();
      return true;
    }
    // Null until Heli() is called, which is how the probe tests get a world without a player.
    cPlayerHelicopterEntity* heli = nullptr;
  } world;
  // Holds the placed records until TearDown, since entities and lists refer to them during the
  // test.
  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
};

}  // namespace

// The hostage starts 500 units from the hook, measured on the ground because the script zeroes z,
// and tags itself once it is nearer than 100. At 10 units an update that takes a little over 40
// updates; the loop allows 200.
TEST_F(ScriptObjectWorldTest, AHostageWalksToTheHookIsTaggedAndWoundIn) {
  cPlayerHelicopterEntity* h = Heli(VisVector_cl(-480, 0, 600));
  h->SetWinchSpeed(1.0f);
  cTerrainObjectInstance* guard = Place("cBaseEntity", "health=100;", VisVector_cl(-480, -900, 0));
  // Both the nearest-enemy query and the broadcast work on this list, so the guard must be in it
  // to be seen and hit.
  g_App.m_EntityLists.m_EnemyList.Add(guard);
  script_test::WriteAll(root / "walker.script", kWalker);
  const std::string script = (root / "walker.script").string();
  cTerrainObjectInstance* hostage = Place("cBaseEntity", "health=40;script=" + script + ";", VisVector_cl(-480, -500, 0));
  // Taken right after the hostage is placed; the guard has no script, so the newest module is the
  // walker's.
  AngelScript::asIScriptModule* m = Newest();
  VisBaseEntity_cl* he = EngineOf(hostage);
  ASSERT_NE(he, nullptr);

  // init prepared and started the idle sequence.
  ASSERT_GE(Global<int>(m, "g_Idle"), 0);
  ASSERT_NE(he->GetAnimComponent(0), nullptr);
  EXPECT_EQ(he->GetAnimComponent(0)->GetCurrentSequenceID(), Global<int>(m, "g_Idle"));
  EXPECT_TRUE(he->GetAnimComponent(0)->IsRunning());

  // Tick comes first so that the think functions get the new frame time. The loop stops at the
  // first tag, with the hostage already on the hook.
  for (int i = 0; i < 200 && Global<int>(m, "g_Tagged") == 0; ++i) {
    g_App.m_Timer.Tick();
    Vision::Game.RunThinkFunctions();
  }
  ASSERT_EQ(Global<int>(m, "g_Tagged"), 1);
  EXPECT_EQ(h->GetWinchTarget(), he);
  EXPECT_FLOAT_EQ(Global<float>(m, "g_EnemyY"), -900.0f);
  // The guard heard the broadcast as a hit of 25.
  EXPECT_FLOAT_EQ(guard->GetEntityState()->m_fHealth, 75.0f);

  // A negative speed winds the cable in. The script's update now returns early, because the winch
  // is in use.
  h->SetWinchSpeed(-1.0f);
  for (int i = 0; i < 60 && Global<int>(m, "g_Collected") == 0; ++i) {
    g_App.m_Timer.Tick();
    Vision::Game.RunThinkFunctions();
  }
  // Message 1300 tells the hostage that it has been wound in; it must arrive once, and by then the
  // hook is free again.
  EXPECT_EQ(Global<int>(m, "g_Collected"), 1);
  EXPECT_EQ(h->GetWinchTarget(), nullptr);
  // Wound in right under the helicopter.
  EXPECT_GT(he->GetPosition().z, 500.0f);
  // Still one: the hostage did not tag itself again on the way up.
  EXPECT_EQ(Global<int>(m, "g_Tagged"), 1);
}

// The same probe runs twice, first with nothing around it and then in a filled world, so each
// default answer is set against a real one.
TEST_F(ScriptObjectWorldTest, ProbeReadsTheWorldThroughObject) {
  script_test::WriteAll(root / "probe.script", kProbe);
  cTerrainObjectInstance* self = Place("cBaseEntity", "health=100;script=" + (root / "probe.script").string() + ";",
                                       VisVector_cl(0, 0, 0));
  AngelScript::asIScriptModule* m = Newest();
  VisBaseEntity_cl* e = EngineOf(self);
  // Calls the script's probe function directly. The object wrapper and its reference are locals
  // that live past Execute, as the script works on them while it runs.
  auto run = [&] {
    AngelScript::asIScriptContext* ctx = GetScriptEngine()->CreateContext();
    ASSERT_GE(ctx->Prepare(m->GetFunctionByName("probe")), 0);
    cScriptObject object(e);
    cScriptObjectRef ref;
    ref.Set(&object);
    ctx->SetArgObject(0, &ref);
    EXPECT_EQ(ctx->Execute(), AngelScript::asEXECUTION_FINISHED);
    ctx->Release();
  };

  // Nothing around: far answers, no winch, the flat default ground.
  run();
  EXPECT_EQ(Global<std::string>(m, "g_Key"), "");
  EXPECT_FLOAT_EQ(Global<float>(m, "g_EnemyY"), 0.0f);
  // With no winch, z reads as 1000000, the same "far away" answer that a target index out of range
  // gets below.
  EXPECT_FLOAT_EQ(Global<float>(m, "g_WinchZ"), 1000000.0f);
  EXPECT_EQ(Global<int>(m, "g_InUse"), 0);
  EXPECT_EQ(Global<int>(m, "g_Nearest"), -1);
  EXPECT_EQ(Global<int>(m, "g_Count"), 0);
  EXPECT_FLOAT_EQ(Global<float>(m, "g_FarZ"), 1000000.0f);
  EXPECT_EQ(Global<int>(m, "g_Unknown"), -1);

  // A world around it.
  world.m_Height = [](float x, float y) { return x + y * 0.5f; };
  world.m_fWater = -30.0f;
  cRecordingScriptWorld mission;
  mission.m_vBulletImpact = VisVector_cl(1, 2, 3);
  ScriptObjectWorld::Install(&mission);
  e->SetEntityKey("hostage7");
  // These records are never realised: the queries need nothing but their positions, so no entity,
  // model or state is set up.
  cTerrainObjectInstance far, nearEnemy, friendRec, target0, target1;
  for (auto* r : {&far, &nearEnemy, &friendRec, &target0, &target1}) r->SetClassName("cBaseEntity");
  far.SetPosition(0, 100000, 0);
  nearEnemy.SetPosition(0, 300, 0);
  friendRec.SetPosition(0, -50, 0);
  target0.SetPosition(0, 900, 7);
  target1.SetPosition(0, 200, 0);
  // The far enemy goes in first, so an answer of 300 shows that distance decides and not the order
  // in the list.
  g_App.m_EntityLists.m_EnemyList.Add(&far);
  g_App.m_EntityLists.m_EnemyList.Add(&nearEnemy);
  g_App.m_EntityLists.m_FriendList.Add(&friendRec);
  // Target 0 is 900 away and target 1 is 200, so the nearest index must be 1. The z of 7 marks
  // target 0 for the lookup by index.
  g_App.m_EntityLists.m_SpecialForceTargetList.Add(&target0);
  g_App.m_EntityLists.m_SpecialForceTargetList.Add(&target1);
  run();
  EXPECT_EQ(Global<std::string>(m, "g_Key"), "hostage7");
  // The ground is x + y / 2, so the point (10, 20) gives 10 + 10 = 20.
  EXPECT_FLOAT_EQ(Global<float>(m, "g_Height"), 20.0f);
  EXPECT_FLOAT_EQ(Global<float>(m, "g_Water"), -30.0f);
  // The same slope at (0, 100) gives 0 + 50.
  EXPECT_FLOAT_EQ(Global<float>(m, "g_Elevation"), 50.0f);
  EXPECT_FLOAT_EQ(Global<float>(m, "g_EnemyY"), 300.0f);
  EXPECT_FLOAT_EQ(Global<float>(m, "g_FriendY"), -50.0f);
  // No player: the friend is nearer than "far away".
  EXPECT_FLOAT_EQ(Global<float>(m, "g_PlayerY"), -50.0f);
  EXPECT_FLOAT_EQ(Global<float>(m, "g_ImpactY"), 2.0f);
  EXPECT_EQ(Global<int>(m, "g_Nearest"), 1);
  EXPECT_EQ(Global<int>(m, "g_Count"), 2);
  EXPECT_FLOAT_EQ(Global<float>(m, "g_TargetZ"), 7.0f);
  // The lists still point at the local records above, so they must be emptied before those go out
  // of scope.
  g_App.m_EntityLists.ClearAll();
}

// The probe's onmessage works as a switchboard: the message id picks one Object operation and a
// and b are its arguments, so each step below is one call made by the script.
TEST_F(ScriptObjectWorldTest, MessagesHealthAnimationAndTargetsFromTheScript) {
  script_test::WriteAll(root / "probe.script", kProbe);
  cTerrainObjectInstance* self = Place("cBaseEntity", "health=100;script=" + (root / "probe.script").string() + ";",
                                       VisVector_cl(0, 0, 0));
  auto* e = dynamic_cast<cBaseEntity*>(self->GetEntity());
  cEntityState* s = self->GetEntityState();

  // Signs are dropped and health is capped at the maximum: -50 of 100 becomes 50, 150 of 100
  // becomes 100, and a maximum of -60 becomes 60.
  const struct {
    int health, maximum;
    float expectHealth, expectMax;
  } kHealth[] = {{-50, 100, 50, 100}, {150, 100, 100, 100}, {0, 0, 0, 0}, {30, -60, 30, 60}};
  for (const auto& c : kHealth) {
    e->MessageFunction(1, c.health, c.maximum);
    EXPECT_FLOAT_EQ(s->m_fHealth, c.expectHealth) << c.health;
    EXPECT_FLOAT_EQ(s->m_fMaxHealth, c.expectMax) << c.health;
  }

  // Aim(0.5) sends 1101 with 50 to the entity itself (its busy script does
  // not hear it) and sets the saved-animation flags.
  e->MessageFunction(2, 0, 0);
  // Read here because the next start overwrites it: after the looping start below, the same field
  // holds 1.
  EXPECT_EQ(s->m_iSavedFlags, 0x400);

  // AnimationStart with -1 starts nothing; a real id starts, loops and steps.
  e->MessageFunction(7, 0, 0);
  e->MessageFunction(3, 0, 0);
  // The component may not exist before the first real start, and that counts as not running.
  EXPECT_TRUE(e->GetAnimComponent(0) == nullptr || !e->GetAnimComponent(0)->IsRunning());
  // Starts sequence 0 with b = 1, which asks for a loop and shows as flag 1 in the component and
  // in the saved flags.
  e->MessageFunction(6, 0, 1);
  ASSERT_NE(e->GetAnimComponent(0), nullptr);
  EXPECT_TRUE(e->GetAnimComponent(0)->IsRunning());
  EXPECT_EQ(e->GetAnimComponent(0)->GetFlags(), 1);
  EXPECT_EQ(s->m_iSavedFlags, 1);
  const float phase = e->GetAnimComponent(0)->GetCurrentPhase();
  // This asks for the same sequence without a loop. As it is already running, the request is
  // ignored and the loop flag stays.
  e->MessageFunction(6, 0, 0);  // already playing: unchanged
  EXPECT_EQ(e->GetAnimComponent(0)->GetFlags(), 1);
  EXPECT_EQ(e->GetAnimComponent(0)->GetCurrentPhase(), phase);
  e->MessageFunction(7, 0, 0);
  EXPECT_FALSE(e->GetAnimComponent(0)->IsRunning());

  // A special-force target without a live entity is realised, hit once with
  // 1000 and released again.
  cTerrainObjectInstance* target = Place("cBaseEntity", "health=5000;", VisVector_cl(0, 500, 0));
  // Drops the entity but keeps the record and its state, which is how a target out of view looks
  // to the script.
  target->Release();
  g_App.m_EntityLists.m_SpecialForceTargetList.Add(target);
  e->MessageFunction(4, 0, 0);
  EXPECT_EQ(target->GetEntity(), nullptr);
  // 5000 less one hit of 1000. The state belongs to the record, so it can be read though the
  // entity is gone again.
  EXPECT_FLOAT_EQ(target->GetEntityState()->m_fHealth, 4000.0f);
  // The list holds one target, so index 3 must leave its health alone.
  e->MessageFunction(4, 3, 0);  // out of range: nothing
  EXPECT_FLOAT_EQ(target->GetEntityState()->m_fHealth, 4000.0f);

  // DropToFloor puts the record on the ground, unless flagged 0x40000.
  world.m_fGround = 120.0f;
  e->MessageFunction(5, 0, 0);
  // The record is checked, not just the entity, so the object would come back at the new height
  // when realised again.
  EXPECT_NEAR(self->GetPosition().z, 120.0f, 1.0f);
  // Added with OR, so the record's other flags stay as they are.
  self->SetFlags(self->GetFlags() | 0x40000u);
  // The ground moves to 300 so that a drop that still ran would show; staying at 120 proves that
  // the flag holds the object.
  world.m_fGround = 300.0f;
  e->MessageFunction(5, 0, 0);
  EXPECT_NEAR(self->GetPosition().z, 120.0f, 1.0f);
  g_App.m_EntityLists.ClearAll();
}

// A script has only numbers: the messages that carry addresses are refused
// and reported, to its own entity and in a broadcast alike; others pass.
TEST_F(ScriptObjectWorldTest, AScriptCannotSendTheMessagesThatCarryAddresses) {
  // The script sends its whole series on whatever message it gets, so a single call below triggers
  // all six.
  script_test::WriteAll(root / "addresses.script", kAddresses);
  cTerrainObjectInstance* self =
      Place("cBaseEntity", "script=" + (root / "addresses.script").string() + ";", VisVector_cl(0, 0, 0));
  cTerrainObjectInstance* guard = Place("cBaseEntity", "health=100;", VisVector_cl(0, 500, 0));
  // Puts the guard within reach of the broadcasts; its health then shows which of them came
  // through.
  g_App.m_EntityLists.m_EnemyList.Add(guard);
  // Earlier output is dropped, so the count below covers this one call.
  EntitiesEnv::ClearDebugOutputLog();
  EngineOf(self)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  // The broadcast of 998 with 7 is the allowed one and comes last: 100 - 7 = 93. It also shows
  // that a refusal does not stop the script.
  EXPECT_FLOAT_EQ(guard->GetEntityState()->m_fHealth, 93.0f);
  int refused = 0;
  for (const std::string& line : EntitiesEnv::DebugOutputLog())
    if (line.find("may not send message") != std::string::npos) ++refused;
  // Three sends to itself, one of them without parameters, and two broadcasts: the id decides, not
  // the values that go with it.
  EXPECT_EQ(refused, 5);
  g_App.m_EntityLists.ClearAll();
}
