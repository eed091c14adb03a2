// A headless flight: the helicopter of the demo data is made the way the
// game screen makes it and flown from a table of control targets over a flat
// terrain. It turns towards a tower, hovers, fires its gun and a rocket, and
// the gun's hits (traced here every second frame, as the screen traces them)
// destroy the tower.
#include <cmath>

#include "game/entities/base_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "tests/game/player/player_test_support.h"

using namespace player_test;

namespace {

std::string StageInstall(const char* relative) { return std::string(VELMORA_STAGE_DIR) + "/" + relative; }
int g_Score = 0;
void AddScore(int points) { g_Score += points; }

// Where a ray first enters a box; false when it misses.
bool RayHitsBox(const VisVector_cl& from, const VisVector_cl& dir, const VisBoundingBox_cl& box, VisVector_cl& hit) {
  float t0 = 0.0f, t1 = 1e9f;
  const float o[3] = {from.x, from.y, from.z}, d[3] = {dir.x, dir.y, dir.z};
  const float lo[3] = {box.m_vMin.x, box.m_vMin.y, box.m_vMin.z}, hi[3] = {box.m_vMax.x, box.m_vMax.y, box.m_vMax.z};
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  hit = from + dir * t0;
  return true;
}

class Flight : public PlayerFixture {};

}  // namespace

TEST_F(Flight, FliesTurnsFiresAndDestroysATower) {
  Vision::File.AddDataDirectory(VELMORA_STAGE_DIR);
  EntitiesEnv::SetInstallPathFn(StageInstall);
  EntitiesEnv::SetAddScoreFn(AddScore);
  g_Score = 0;
  Write("gfx/terrain/models/tower.v3o",
        R"(<model version="1"><box min="-60 -60 0" max="60 60 600"/><surface name="wall" texture=""/></model>)");

  // The game screen's way of making the player.
  const std::string file = StageInstall("gfx/helicopter/huey.v3o");
  auto* h = dynamic_cast<cPlayerHelicopterEntity*>(
      Vision::Game.CreateEntity("cPlayerHelicopterEntity", VisVector_cl(0, 0, 0), nullptr, file.c_str()));
  ASSERT_NE(h, nullptr);
  h->IncOrientation(-90, 0, 0);
  h->SetFacing(0.0f);  // start direction -1
  h->AddRockets(4);
  h->SetPosition(VisVector_cl(-500, 0, 400));
  ASSERT_EQ(h->GetBarrelCount(), 3);
  ASSERT_TRUE(h->HasMachineGun());
  ASSERT_EQ(h->GetDamageTextureCount(), 1);
  EXPECT_EQ(h->GetDamageFrameCount(0), 4);

  // The tower, placed as the terrain places objects.
  auto record = std::make_unique<cTerrainObjectInstance>();
  record->SetClassName("cBaseEntity");
  record->SetParameters("name=Tower;health=30;");
  record->SetPosition(-500, -6000, 0);
  record->SetModel(g_TerrainModels.GetModel(0, "gfx/terrain/models/tower.v3o", 0));
  ASSERT_TRUE(record->Realize(true));
  record->GetEntity()->AllocState();
  record->GetEntity()->Init();
  auto* tower = dynamic_cast<VisBaseEntity_cl*>(record->GetEntity());
  ASSERT_NE(tower, nullptr);

  // Control targets by frame: full speed towards -y, then hover and shoot.
  const struct {
    int from, to;
    float x, y;
    bool gun;
  } kScript[] = {{0, 40, 1.0f, -0.2f, false}, {40, 45, 0.0f, 0.0f, false}, {45, 400, 0.0f, 0.0f, true}};
  int hits = 0;
  float lowest = 1e9f;
  bool firing = false;
  for (int frame = 0; frame < 400 && g_Score == 0; ++frame) {
    for (const auto& s : kScript) {
      if (frame < s.from || frame >= s.to) continue;
      h->SetTurnEnabled(true);
      h->PlayerArmorScale(s.x, s.y);
      if (s.gun != firing) {
        h->SetMachineGun(s.gun);
        firing = s.gun;
      }
    }
    if (frame == 46) h->FireRocket();
    // The screen's machine-gun trace, every second frame.
    if (firing && frame % 2 == 0) {
      VisVector_cl from, dir, at;
      ASSERT_TRUE(h->GetBonePairMatrices(frame / 2, from, dir));
      VisBoundingBox_cl box;
      tower->GetCurrentVisBoundingBox(box);
      if (!tower->IsRemoved() && RayHitsBox(from, dir, box, at)) {
        Mission().m_vBulletImpact = at;
        tower->MessageFunction(OBJ_MSG_HIT, 5, 0);
        ++hits;
      } else {
        Mission().m_vBulletImpact = from + dir * 5000.0f;
      }
    }
    g_App.m_Timer.Tick();
    Vision::Game.RunThinkFunctions();
    Vision::Game.FreeRemovedEntities();
    lowest = std::min(lowest, h->GetPosition().z);
  }

  // It turned to face the tower, never sank below the clearance, and the
  // tower fell after six hits of 5.
  EXPECT_EQ(h->GetFacing(), 1.0f);
  EXPECT_GE(lowest, 250.0f);
  EXPECT_LT(h->GetPosition().y, -1000.0f);
  EXPECT_GT(h->GetPosition().y, -5800.0f);
  EXPECT_NEAR(h->GetPosition().x, -480.0f, 1e-3f);
  EXPECT_EQ(hits, 6);
  EXPECT_EQ(g_Score, 3);
  EXPECT_EQ(Fx().Count("launch"), 1);
  EXPECT_GT(Fx().Count("flash"), 10);
  EXPECT_GT(Fx().Count("bullet"), 10);
  EXPECT_GT(Fx().Count("spray"), 0);
  // The tracer ran from the gun towards the tower.
  const auto* flash = Fx().Last("flash");
  EXPECT_LT(flash->m_vB.y, flash->m_vA.y);
  record->Release();
  record.reset();
  g_TerrainModels.Clear();
}
