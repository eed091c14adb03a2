// A headless flight: the helicopter of the demo data is made the way the
// game screen makes it and flown from a table of control targets over a flat
// terrain. It turns towards a tower, hovers, fires its gun and a rocket, and
// the gun's hits (traced here every second frame, as the screen traces them)
// destroy the tower.
#include <cmath>
#include <string>

#include "game/entities/entities_env_testing.h"
#include "game/entities/base_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/player_weapon_classes.h"
#include "platform/engine/bone.h"
#include "tests/game/player/player_test_support.h"

using namespace player_test;

namespace {

std::string StageInstall(const char* relative) { return std::string(VELMORA_STAGE_DIR) + "/" + relative; }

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
  EntitiesEnv::Testing().installPath = StageInstall;
  const std::int32_t& score = Mission().m_iScore;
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
  for (int frame = 0; frame < 400 && score == 0; ++frame) {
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
        Mission().m_vBulletImpact = Mission().m_vBulletAim = at;
        tower->MessageFunction(OBJ_MSG_HIT, 5, 0);
        ++hits;
      } else {
        Mission().m_vBulletAim = from + dir * 5000.0f;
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
  EXPECT_EQ(score, 3);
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

namespace {

// The unit vector along a matrix's first column: where a model's +x ends
// up once the matrix places it.
VisVector_cl FirstColumn(const VisMatrix4x4_cl& m) {
  VisVector_cl x(m.m[0], m.m[4], m.m[8]);
  x.Normalize();
  return x;
}

}  // namespace

TEST_F(Flight, ARocketLeavesAlongItsRackRocketAsTheRackIsDrawn) {
  // The demo helicopter leaning into a hard sideways control, forwards and
  // backing off in both facings: the rack rockets ride on bones under the
  // tilted root, and a fired rocket must fly where its rack rocket points
  // on screen, not mirrored in pitch.
  Vision::File.AddDataDirectory(VELMORA_STAGE_DIR);
  EntitiesEnv::Testing().installPath = StageInstall;
  RegisterPlayerWeaponClasses();
  const struct { float control, facing; } kCases[] = {{1.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {-1.0f, 1.0f}};
  const std::string file = StageInstall("gfx/helicopter/huey.v3o");
  for (const auto& k : kCases) {
    SCOPED_TRACE("control " + std::to_string(k.control) + " facing " + std::to_string(k.facing));
    auto* h = dynamic_cast<cPlayerHelicopterEntity*>(
        Vision::Game.CreateEntity("cPlayerHelicopterEntity", VisVector_cl(0, 0, 0), nullptr, file.c_str()));
    ASSERT_NE(h, nullptr);
    h->IncOrientation(-90, 0, 0);
    h->SetFacing(k.facing);
    h->AddRockets(8);
    h->SetPosition(VisVector_cl(-500, 0, 2000));
    h->SetTurnEnabled(false);
    for (int i = 0; i < 30; ++i) {
      h->PlayerArmorScale(k.control, 0.0f);
      Frame(h);
    }
    ASSERT_FLOAT_EQ(h->GetControlX(), k.control);
    ASSERT_EQ(h->GetFacing(), k.facing);

    for (int pair = 0; pair < 8; ++pair) {
      SCOPED_TRACE("pair " + std::to_string(pair));
      h->FireRocket();
      auto* rocket = dynamic_cast<cHelicopterRocketEntity*>(h->GetFlyingRocket(pair));
      VisBaseEntity_cl* rack = h->GetRackRocket(pair);
      ASSERT_TRUE(rocket && rack);
      ASSERT_TRUE(rocket->IsFlying());
      // The renderer places a bone-less model such as the rocket by the
      // entity's scaled world matrix.
      const VisVector_cl drawn = FirstColumn(rack->GetScaledWorldMatrix());
      const VisVector_cl flies = rocket->GetDirection();
      EXPECT_NEAR(flies.x, drawn.x, 1e-4f);
      EXPECT_NEAR(flies.y, drawn.y, 1e-4f);
      EXPECT_NEAR(flies.z, drawn.z, 1e-4f);
      // The flying copy is drawn the same way as its rack rocket.
      const VisVector_cl copy = FirstColumn(rocket->GetScaledWorldMatrix());
      EXPECT_NEAR(copy.Dot(drawn), 1.0f, 1e-4f);
    }
    // The racks point along the helicopter's root, which carries the parts
    // that turn with it, and so share its 14 degree lean.
    VisMatrix4x4_cl root;
    ASSERT_TRUE(VisBone_cl(h, "root").GetGlobalBoneMatrix(root));
    const VisVector_cl nose = FirstColumn(root);
    const VisVector_cl flies = dynamic_cast<cHelicopterRocketEntity*>(h->GetFlyingRocket(0))->GetDirection();
    EXPECT_NEAR(flies.Dot(nose), 1.0f, 1e-4f);
    // The lean follows the sideways control alone: flown the way the nose
    // points it dips the nose into the flight, backing off it lifts it, in
    // either facing. A positive control moves the helicopter towards -y.
    const bool forwards = flies.y * -k.control > 0.0f;
    EXPECT_NEAR(flies.z, (forwards ? -1.0f : 1.0f) * std::sin(14.0f * 3.14159265f / 180.0f), 1e-3f);
    // The gun shares the lean: every barrel fires the way the nose points
    // along the strip, dipped into a forward flight and lifted backing off,
    // whichever way the helicopter has turned.
    VisVector_cl along(0.0f, nose.y, nose.z);
    along.Normalize();
    for (int barrel = 0; barrel < h->GetBarrelCount(); ++barrel) {
      SCOPED_TRACE("barrel " + std::to_string(barrel));
      VisVector_cl from, aim;
      ASSERT_TRUE(h->GetBonePairMatrices(barrel, from, aim));
      EXPECT_NEAR(aim.Dot(along), 1.0f, 1e-3f) << aim.y << " " << aim.z;
    }
    Vision::Game.RemoveAllEntities();
  }
  // The class's plain stand-in again for the tests that follow.
  SetEntityClassFactory("cHelicopterRocketEntity", nullptr);
}
