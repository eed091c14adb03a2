#include <gtest/gtest.h>
#include <unistd.h>

#include "game/entities/entities_env_testing.h"
#include "game/app/scripts/script_api.h"
#include "game/app/paths.h"
#include "game/app/scripts/script_module.h"
#include "game/entities/base_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_script_host.h"
#include "game/entities/script_object_world.h"
#include "tests/game/app/scripts/script_test_support.h"
#include "tests/game/entities/entity_test_support.h"
#include "tests/support/bait_watch.h"
#include "tests/support/engine_log_file.h"

namespace fs = std::filesystem;

namespace {

class EntityScripts : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    script_test::ScriptFixture::SetUp();
    ASSERT_TRUE(RegisterScriptApi());
    // Moving an Object refreshes its lanes from the world.
    ASSERT_TRUE(RegisterScriptObjectWorld(GetScriptEngine()));
    RegisterEntityClasses();
    EntitiesEnv::InstallTesting().scriptFactory = CreateHostedEntityScript;
    g_App.m_EntityLists.ClearAll();
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    g_App.m_Timer.SetFixedFrameTime(0.05);
    demo = std::string(VELMORA_SOURCE_DIR) + "/data/scripts/demo.script";
  }
  void TearDown() override {
    records.clear();
    Vision::Game.RemoveAllEntities();
    g_TerrainModels.Clear();
    EntitiesEnv::Reset();
    g_App.m_Timer.SetFixedFrameTime(0.0);
    script_test::ScriptFixture::TearDown();
  }
  cTerrainObjectInstance* Place(const std::string& params) {
    records.push_back(std::make_unique<cTerrainObjectInstance>());
    cTerrainObjectInstance* r = records.back().get();
    r->SetClassName("cBaseEntity");
    r->SetParameters(params.c_str());
    r->SetModel(g_TerrainModels.GetModel(0, "beacon", 0));
    EXPECT_TRUE(r->Realize(true));
    r->GetEntity()->AllocState();
    r->GetEntity()->Init();
    r->Release();
    return r;
  }
  static AngelScript::asIScriptModule* ModuleOf(cTerrainObjectInstance*) {
    // The newest module is the one the last placed record made.
    return ScriptModules().back()->GetEngineModule();
  }
  static float Float(cTerrainObjectInstance* r, const char* name) {
    auto* m = ModuleOf(r);
    return *static_cast<float*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)));
  }
  static int Int(cTerrainObjectInstance* r, const char* name) {
    auto* m = ModuleOf(r);
    return *static_cast<int*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)));
  }

  std::string demo;
  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
};

// A script that messages its own entity from inside onmessage, through a
// function the test registers.
constexpr const char* kEcho = R"(
int g_Calls = 0;
void onmessage(Object &in self, int id, int a, int b)
{
  g_Calls += 1;
  Poke();
}
)";
VisBaseEntity_cl* g_PokeTarget = nullptr;
void Poke() {
  if (g_PokeTarget) g_PokeTarget->MessageFunction(OBJ_MSG_FIRE, 0, 0);
}
}  // namespace

TEST_F(EntityScripts, TheDemoScriptRunsAllFourHooks) {
  cTerrainObjectInstance* r = Place("health=250;script=" + demo + ";");
  cEntityState* s = r->GetEntityState();
  ASSERT_TRUE(s->m_bHasScript);
  ASSERT_NE(s->m_pScript, nullptr);
  EXPECT_FLOAT_EQ(Float(r, "g_Health"), 250.0f);

  // Damage goes to the script only; the base entity subtracts nothing.
  SendMessageToRecord(r, OBJ_MSG_HIT, 40, 0);
  EXPECT_EQ(Int(r, "g_Hits"), 1);
  EXPECT_FLOAT_EQ(Float(r, "g_Health"), 210.0f);
  EXPECT_EQ(s->m_fHealth, 250.0f);

  // Update moves the entity; the move survives release and realisation.
  ASSERT_TRUE(r->Realize(true));
  g_App.m_Timer.Tick();
  Vision::Game.RunThinkFunctions();
  Vision::Game.RunThinkFunctions();
  EXPECT_FLOAT_EQ(r->GetPosition().z, 2.0f);
  EXPECT_GT(Float(r, "g_Time"), 0.0f);
  // Not while paused.
  g_App.m_Timer.Pause();
  Vision::Game.RunThinkFunctions();
  g_App.m_Timer.Resume();
  EXPECT_FLOAT_EQ(r->GetPosition().z, 2.0f);
  r->Release();
  ASSERT_TRUE(r->Realize(true));
  EXPECT_FLOAT_EQ(r->GetEntity()->GetEngineEntity()->GetPosition().z, 2.0f);

  // DeInit runs deinit, releases the script and leaves the lists.
  r->GetEntity()->DeInit();
  EXPECT_EQ(s->m_pScript, nullptr);
  r->Release();
}

TEST_F(EntityScripts, WithoutHealthInitGetsMinusOneAndAMissingFileGivesNoHooks) {
  cTerrainObjectInstance* r = Place("script=" + demo + ";");
  EXPECT_FLOAT_EQ(Float(r, "g_Health"), -1.0f);

  cTerrainObjectInstance* missing = Place("health=100;script=scripts/none.script;");
  ASSERT_TRUE(missing->GetEntityState()->m_bHasScript);
  SendMessageToRecord(missing, OBJ_MSG_HIT, 40, 0);
  EXPECT_EQ(missing->GetEntityState()->m_fHealth, 100.0f);
  ASSERT_TRUE(missing->Realize());
  Vision::Game.RunThinkFunctions();
  EXPECT_FALSE(missing->GetEntity()->GetEngineEntity()->IsRemoved());
  missing->Release();
}

// A script's init is given the "health" value as a number, held within
// the health an object may have: a script that passes it on as its
// maximum cannot make a kill score past any range.
TEST_F(EntityScripts, InitGetsTheHealthHeldWithinTheMostAnObjectMayHave) {
  const struct {
    const char* health;
    float given;
  } cases[] = {{"250", 250.0f},
               {"1e23", static_cast<float>(cBaseEntity::kMaxHealth)},
               {"100000000000000000000000", static_cast<float>(cBaseEntity::kMaxHealth)},
               {"-1e30", -static_cast<float>(cBaseEntity::kMaxHealth)},
               {"nan", 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.health);
    cTerrainObjectInstance* r = Place("health=" + std::string(c.health) + ";script=" + demo + ";");
    EXPECT_FLOAT_EQ(Float(r, "g_Health"), c.given);
  }
}

TEST_F(EntityScripts, ANestedSelfMessageIsRefused) {
  ASSERT_GE(GetScriptEngine()->RegisterGlobalFunction("void Poke()", AngelScript::asFUNCTION(Poke),
                                                      AngelScript::asCALL_CDECL),
            0);
  const auto path = root / "echo.script";
  script_test::WriteAll(path, kEcho);
  cTerrainObjectInstance* r = Place("script=" + path.string() + ";");
  ASSERT_TRUE(r->Realize());
  auto* e = dynamic_cast<cBaseEntity*>(r->GetEntity());
  cEntityState* s = r->GetEntityState();
  ASSERT_NE(s->m_pScript, nullptr);
  // While the hook runs its context is busy: the nested call is refused.
  g_PokeTarget = e;
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(Int(r, "g_Calls"), 1);
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(Int(r, "g_Calls"), 2);
  g_PokeTarget = nullptr;
  r->Release();
}

// Scripts pass their Object on to helper functions by reference and by
// value, and keep copies in locals: each copy still moves the same entity.
TEST_F(EntityScripts, AnObjectPassedToHelperFunctionsStillReachesItsEntity) {
  const auto path = root / "helper.script";
  script_test::WriteAll(path, R"(
float g_Z = 0;
void helper(Object &in o) { o.IncPosition(Vector(0, 0, 1)); g_Z = o.GetPosition().z; }
void byValue(Object o, int depth) { if (depth > 0) byValue(o, depth - 1); else helper(o); }
void init(Object &in self, float health) { helper(self); Object copy = self; byValue(copy, 3); }
void update(Object &in self, float t) { int pad = 1; helper(self); }
)");
  cTerrainObjectInstance* r = Place("script=" + path.string() + ";");
  // The reference and the copy moved the one entity, one step each.
  EXPECT_FLOAT_EQ(Float(r, "g_Z"), 2.0f);
  ASSERT_TRUE(r->Realize(true));
  const float z = r->GetEntity()->GetEngineEntity()->GetPosition().z;
  g_App.m_Timer.Tick();
  Vision::Game.RunThinkFunctions();
  EXPECT_FLOAT_EQ(r->GetEntity()->GetEngineEntity()->GetPosition().z, z + 1.0f);
  EXPECT_FLOAT_EQ(Float(r, "g_Z"), z + 1.0f);
  r->Release();
}

// Hostile entity scripts: each fault is named in the log once with the
// script's file, and the entity plays on; a script without init or update
// is named when it is loaded.
TEST_F(EntityScripts, FaultsAndMissingHooksAreNamedInTheLogOnce) {
  struct Case {
    const char* source;
    const char* logged;
    int updates;  // update calls made in three frames
  };
  const Case cases[] = {
      {"int g_Updates = 0;\nint z = 0;\nvoid init(Object &in self, float health) {}\n"
       "void update(Object &in self, float t) {\n  g_Updates += 1;\n  int a = 1 / z;\n}\n",
       "\": \"update\" in \"update\" at line 6 failed: Divide by zero", 3},
      {"int g_Updates = 0;\nvoid init(Object &in self, float health) {\n  string s = \"x\";\n"
       "  for (int i = 0; i < 40; i++) s += s;\n}\nvoid update(Object &in self, float t) { g_Updates += 1; }\n",
       "\": \"init\" in \"init\" at line 4 ran out of memory", 0},
      {"int g_Updates = 0;\nvoid init(Object &in self, float health) {}\n"
       "void onmessage(Object &in self, int id, int a, int b) {}\n",
       " has no \"void update(Object &in,float)\"", 0},
      {"int g_Updates = 0;\nvoid update(Object &in self, float t) { g_Updates += 1; }\n",
       " has no \"void init(Object &in,float)\"", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto path = root / "hostile.script";
    script_test::WriteAll(path, c.source);
    debug_output::Clear();
    cTerrainObjectInstance* r = Place("script=" + path.string() + ";");
    ASSERT_TRUE(r->Realize(true));
    for (int frame = 0; frame < 3; ++frame) {
      g_App.m_Timer.Tick();
      Vision::Game.RunThinkFunctions();
    }
    EXPECT_FALSE(r->GetEntity()->GetEngineEntity()->IsRemoved());
    EXPECT_EQ(Int(r, "g_Updates"), c.updates);
    ASSERT_EQ(debug_output::Captured().size(), 1u);
    const std::string& line = debug_output::Captured()[0];
    EXPECT_NE(line.find("Script \"" + path.string() + "\""), std::string::npos) << line;
    EXPECT_NE(line.find(c.logged), std::string::npos) << line;
    r->GetEntity()->DeInit();
    r->Release();
  }
}

// Scripts run only from the install's scripts folder. A terrain object's
// script= that leads anywhere else (out of the install by any spelling,
// into a device, through a link out of the scripts folder, or elsewhere in
// the install) is neither read, nor built, nor run, nor cached; the log
// names it with the terrain file, and the bait is never reached.
TEST_F(EntityScripts, ATerrainsScriptNameRunsOnlyFromTheInstallsScriptsFolder) {
  constexpr const char* kScript = R"(
float g_Health = 0;
void init(Object &in self, float health) { g_Health = health; }
void update(Object &in self, float t) {}
)";
  const fs::path install = root / "install", bait = root / "bait";
  script_test::WriteAll(install / "scripts/good.script", kScript);
  script_test::WriteAll(install / "gfx/evil.script", kScript);
  script_test::WriteAll(bait / "evil.script", kScript);
  ASSERT_EQ(chdir(install.c_str()), 0);  // as the game runs; TearDown goes back
  Vision::File.AddRootDirectory(InstallPath(""));
  Vision::File.AddRootDirectory(DataPath(""));
  cTerrainObjectInstance::SetSourceFile("gfx/terrain/hostile.PCTerrain");
  const struct Case {
    std::string name;
  } cases[] = {
      {(bait / "evil.script").string()},
      {"../bait/evil.script"},
      {"..\\bait\\evil.script"},
      {std::string(InstallPath("scripts/../../bait/evil.script"))},
      {"../../../../../../../../../dev/zero"},
      {"gfx/evil.script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineLogFile log;
    BaitWatch watch({bait});
    const int opens = files.opens;
    cTerrainObjectInstance* r = Place("health=5;script=" + c.name + ";");
    ASSERT_TRUE(r->GetEntityState()->m_bHasScript);
    AngelScript::asIScriptModule* m = ModuleOf(r);
    EXPECT_TRUE(!m || m->GetGlobalVarIndexByName("g_Health") < 0) << "the script was built";
    EXPECT_EQ(files.opens, opens);
    EXPECT_EQ(watch.Events(), 0);
    EXPECT_FALSE(fs::exists(dataFolder / "cache/evil.script"));
    EXPECT_EQ(log.Count("Script \"" + c.name +
                        "\" in \"gfx/terrain/hostile.PCTerrain\" is refused: scripts run only from the install's "
                        "scripts folder"),
              1)
        << log.Text();
  }
  // From the scripts folder, by any spelling the game uses, it runs and is
  // cached.
  for (const std::string& name : {std::string("scripts/good.script"), std::string("SCRIPTS\\good.script"),
                                  std::string(InstallPath("scripts/good.script"))}) {
    SCOPED_TRACE(name);
    fs::remove(dataFolder / "cache/good.script");
    EngineLogFile log;
    cTerrainObjectInstance* r = Place("health=5;script=" + name + ";");
    EXPECT_FLOAT_EQ(Float(r, "g_Health"), 5.0f);
    EXPECT_TRUE(fs::exists(dataFolder / "cache/good.script"));
    EXPECT_EQ(log.Count("refused"), 0) << log.Text();
  }
}
