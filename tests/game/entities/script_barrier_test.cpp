// The script Object's lane limits: refreshed when the Object is bound to
// its entity and after the script moves it (SetPosition, IncPosition) or
// puts it on the ground, and left alone by a turn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/entities/entities_env_testing.h"
#include "game/app/scripts/script_api.h"
#include "game/app/scripts/script_module.h"
#include "game/app/scripts/script_object.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_script_host.h"
#include "game/entities/script_object_world.h"
#include "game/entities/world_queries_testing.h"
#include "tests/game/app/scripts/script_test_support.h"
#include "tests/game/entities/entity_test_support.h"

namespace {

// Records the limits it reads after each step, by message id.
constexpr const char* kLanes = R"(
float g_InitLeft = 0;
float g_InitRight = 0;
float g_Left = 0;
float g_Right = 0;
void init(Object &in self, float health)
{
  g_InitLeft = self.GetBarrierLeft();
  g_InitRight = self.GetBarrierRight();
}
void onmessage(Object &in self, int id, int a, int b)
{
  if (id == 1) self.SetPosition(Vector(0, a, 0));
  if (id == 2) self.IncPosition(Vector(0, a, 0));
  if (id == 3) self.IncOrientation(Vector(90, 0, 0));
  if (id == 4) self.DropToFloor(false);
  g_Left = self.GetBarrierLeft();
  g_Right = self.GetBarrierRight();
}
)";

int& Queries() {
  static int queries = 0;
  return queries;
}

class ScriptBarriers : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    script_test::ScriptFixture::SetUp();
    ASSERT_TRUE(RegisterScriptApi());
    ASSERT_TRUE(RegisterScriptObjectWorld(GetScriptEngine()));
    RegisterEntityClasses();
    EntitiesEnv::InstallTesting().scriptFactory = CreateHostedEntityScript;
    ScriptObjectWorld::Reset();
    Queries() = 0;
    // Lanes 1000 wide around each multiple of 1000.
    WorldQueries::InstallRecording().m_Lanes = [](const VisBaseEntity_cl*, float y, float& left, float& right) {
      ++Queries();
      const float lane = std::floor(y / 1000.0f) * 1000.0f;
      left = lane + 5.0f;
      right = lane + 995.0f;
    };
    script_test::WriteAll(root / "lanes.script", kLanes);
  }
  void TearDown() override {
    records.clear();
    Vision::Game.RemoveAllEntities();
    g_TerrainModels.Clear();
    EntitiesEnv::Reset();
    ScriptObjectWorld::Reset();
    WorldQueries::Reset();
    script_test::ScriptFixture::TearDown();
  }
  cTerrainObjectInstance* Place(float y) {
    records.push_back(std::make_unique<cTerrainObjectInstance>());
    cTerrainObjectInstance* r = records.back().get();
    r->SetClassName("cBaseEntity");
    r->SetParameters(("script=" + (root / "lanes.script").string() + ";").c_str());
    r->SetModel(g_TerrainModels.GetModel(0, "beacon", 0));
    r->SetPosition(0, y, 0);
    EXPECT_TRUE(r->Realize(true));
    r->GetEntity()->AllocState();
    r->GetEntity()->Init();
    return r;
  }
  static float Global(const char* name) {
    auto* m = ScriptModules().back()->GetEngineModule();
    return *static_cast<float*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)));
  }
  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
};

}  // namespace

TEST_F(ScriptBarriers, LimitsFollowTheEntityWhereverTheScriptMovesIt) {
  cTerrainObjectInstance* r = Place(2500.0f);
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  // Bound before init: the lane around the placed y.
  EXPECT_FLOAT_EQ(Global("g_InitLeft"), 2005.0f);
  EXPECT_FLOAT_EQ(Global("g_InitRight"), 2995.0f);

  struct Step {
    int id, a;
    float left, right;
  } steps[] = {
      {1, 7200, 7005.0f, 7995.0f},    // SetPosition
      {2, -3000, 4005.0f, 4995.0f},   // IncPosition
      {3, 0, 4005.0f, 4995.0f},       // a turn keeps them
      {2, 1500, 5005.0f, 5995.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.id);
    e->MessageFunction(s.id, s.a, 0);
    EXPECT_FLOAT_EQ(Global("g_Left"), s.left);
    EXPECT_FLOAT_EQ(Global("g_Right"), s.right);
  }

  // Moved by other means, the limits stay stale until the next bind or
  // grounding: the next message's bind refreshes them.
  e->SetPosition(VisVector_cl(0, 9100, 0));
  const int before = Queries();
  e->MessageFunction(4, 0, 0);
  EXPECT_GE(Queries(), before + 2);  // the bind and the grounding
  EXPECT_FLOAT_EQ(Global("g_Left"), 9005.0f);
  EXPECT_FLOAT_EQ(Global("g_Right"), 9995.0f);
  r->Release();
}
