// The machine-gun infantry and the stinger rebels in a small world: the
// real script engine with the demo scripts, soldier models with a weapon
// bone and an aim pose, a player position, obstacles for the line of fire,
// and recording weapon hooks (armour, flashes, sounds); the stingers launch
// the real enemy rocket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/entities/world_queries_testing.h"
#include "game/entities/entities_env_testing.h"
#include "game/actors/actors_env_testing.h"
#include "game/actors/combat_log.h"
#include "game/actors/enemy_rebels.h"
#include "game/actors/enemy_stingers.h"
#include "game/actors/infantry_testing.h"
#include "game/entities/base_entity.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_state.h"
#include "game/entities/script_object_world.h"
#include "game/player/player_weapon_classes.h"
#include "game/player/rocket_entity.h"
#include "platform/engine/animation.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/time_testing.h"
#include "tests/game/actors/enemy_test_support.h"

namespace {

using enemy_test::EnemyFixture;
using enemy_test::Score;

constexpr float kPi = 3.14159265358979f;

// A soldier with the gun on a "weapon" bone and an 18-second aim pose.
constexpr const char* kRebelModel = R"(<model version="1">
  <box min="-20 -20 0" max="20 20 180"/>
  <bone name="root" parent="" pos="0 0 0"/>
  <bone name="weapon" parent="root" pos="0 60 135"/>
  <sequence name="idle" length="1" kind="1"/>
  <sequence name="aim" length="18" kind="2"/>
</model>)";
// The same pose first in its model, so its id differs.
constexpr const char* kAimFirstModel = R"(<model version="1">
  <box min="-20 -20 0" max="20 20 180"/>
  <bone name="weapon" parent="" pos="0 50 120"/>
  <sequence name="aim" length="18" kind="2"/>
</model>)";

VisVector_cl g_Player;
bool g_HasPlayer = false;
std::string g_FixtureScripts;

// Whether the segment passes through the box (slab test).
bool SegmentHitsBox(const VisVector_cl& a, const VisVector_cl& b, const VisBoundingBox_cl& box) {
  float t0 = 0.0f, t1 = 1.0f;
  const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
  const float lo[3] = {box.m_vMin.x, box.m_vMin.y, box.m_vMin.z}, hi[3] = {box.m_vMax.x, box.m_vMax.y, box.m_vMax.z};
  for (int i = 0; i < 3; ++i) {
    const float d = to[i] - from[i];
    if (std::fabs(d) < 1e-9f) {
      if (from[i] < lo[i] || from[i] > hi[i]) return false;
      continue;
    }
    float u0 = (lo[i] - from[i]) / d, u1 = (hi[i] - from[i]) / d;
    if (u0 > u1) std::swap(u0, u1);
    t0 = std::max(t0, u0);
    t1 = std::min(t1, u1);
    if (t0 > t1) return false;
  }
  return true;
}

VisBoundingBox_cl BoxAround(const VisVector_cl& c, float half) {
  VisBoundingBox_cl b;
  b.m_vMin = c - VisVector_cl(half, half, half);
  b.m_vMax = c + VisVector_cl(half, half, half);
  return b;
}

VisVector_cl Dir(float degrees) {
  return VisVector_cl(0.0f, std::cos(degrees * kPi / 180.0f), std::sin(degrees * kPi / 180.0f));
}

void ExpectNear(const VisVector_cl& a, const VisVector_cl& b, const char* what, float tol = 0.01f) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

class Infantry : public EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    InfantryTesting::ResetStatics();
    cBaseEntity::ClearSequenceCache();
    RegisterPlayerWeaponClasses();
    cRocketEntity::ClearRocketList();
    crt_srand(1);
    g_App.m_Random.SetSeed(12345);
    g_HasPlayer = true;
    g_Player = VisVector_cl(100.0f, 3000.0f, 1000.0f);
    EntitiesEnv::ClearDebugOutputLog();
    script_test::WriteAll(root / "models" / "rebel.v3o", kRebelModel);
    script_test::WriteAll(root / "models" / "aimfirst_mg.v3o", kAimFirstModel);
    // The classes and their scripts see the same player.
    WorldQueries::Install(&world);
    world.m_Trace = [this](const VisVector_cl& a, const VisVector_cl& b, int, VisTraceLineInfo_t*,
                           cTerrainObjectInstance**) {
      traces.push_back({a, b});
      for (const VisBoundingBox_cl& box : obstacles)
        if (SegmentHitsBox(a, b, box)) return true;
      return false;
    };
    actors.Install();
  }
  void TearDown() override {
    ActorsEnv::Reset();
    MissionEnv::Reset();
    ScriptObjectWorld::Reset();
    WorldQueries::Reset();
    RegisterPlayerWeaponClasses();
    InfantryTesting::ResetStatics();
    g_HasPlayer = false;
    EnemyFixture::TearDown();
  }

  // A placed, initialised soldier, realised again for play.
  cTerrainObjectInstance* Soldier(const char* cls, const char* model = "models/rebel.v3o",
                                  const char* params = "health=60;") {
    cTerrainObjectInstance* r = Place(cls, params, model);
    EXPECT_TRUE(r->Realize(true));
    return r;
  }
  static cInfantryEntity* Gunner(cTerrainObjectInstance* r) {
    return r->GetEntity() ? dynamic_cast<cInfantryEntity*>(r->GetEntity()) : nullptr;
  }
  static cRebelState* RState(cTerrainObjectInstance* r) { return dynamic_cast<cRebelState*>(r->GetEntityState()); }
  static void Send(cTerrainObjectInstance* r, int id, intptr_t a = 0, intptr_t b = 0) {
    Gunner(r)->MessageFunction(id, a, b);
  }
  void PlayerAbove(cTerrainObjectInstance* r, float dy, float dz) {
    g_Player = r->GetPosition() + VisVector_cl(0.0f, dy, dz);
  }
  int Played(const std::string& prefix) const { return actors.Played(prefix); }
  static std::vector<cRocketEntity*> Rockets() {
    std::vector<cRocketEntity*> out;
    for (VisBaseEntity_cl* e : Vision::Game.GetEntities())
      if (auto* r = dynamic_cast<cRocketEntity*>(e); r && !r->IsRemoved()) out.push_back(r);
    return out;
  }
  // Scripts of a fixture folder in place of the demo ones.
  void UseFixtureScript(const char* name, const char* text) {
    script_test::WriteAll(root / "scripts" / name, text);
    g_FixtureScripts = root.string();
    EntitiesEnv::Testing().installPath = [](const char* relative) { return g_FixtureScripts + "/" + relative; };
  }

  VisBaseEntity_cl playerEntity;
  std::vector<std::pair<VisVector_cl, VisVector_cl>> traces;
  // The player stands where g_Player says while g_HasPlayer holds.
  struct cWorld : cRecordingWorldQueries {
    explicit cWorld(VisBaseEntity_cl& entity) : player(entity) {}
    VisBaseEntity_cl* Player() const override {
      if (!g_HasPlayer) return nullptr;
      player.SetPosition(g_Player);
      return &player;
    }
    VisBaseEntity_cl& player;
  } world{playerEntity};
  std::vector<VisBoundingBox_cl> obstacles;
  // The actors' services record what the soldiers ask; a rocket is turned
  // along its aim with its damage scaled as the running game does it, and
  // only loaded sounds are played.
  struct cActors : ActorsEnv::cRecordingServices {
    void AimRocket(VisBaseEntity_cl* rocket, const VisVector_cl& d, float factor) override {
      cRecordingServices::AimRocket(rocket, d, factor);
      if (auto* r = dynamic_cast<cRocketEntity*>(rocket)) {
        r->LookAt(d);
        r->SetDamageScale(factor);
      }
    }
    void Play(int slot, bool loop) override {
      EXPECT_GE(slot, 0);
      EXPECT_LT(slot, static_cast<int>(effects.size()));
      cRecordingServices::Play(slot, loop);
    }
    // The deaths the running mission heard of, by class.
    void Killed(const char* className) override { killed.emplace_back(className); }
    std::vector<std::string> killed;
  } actors;
  double ArmourLost() const { return actors.DamageTaken(); }
  int PlayerHits() const { return static_cast<int>(actors.damage.size()); }
  std::string PlayedName(size_t i) const { return actors.NameOf(actors.played.at(i)); }
  // Every sound asked for, as "name/group/voices".
  std::vector<std::string> Loads() const {
    std::vector<std::string> out;
    for (const auto& l : actors.loads)
      out.push_back(l.name + "/" + std::to_string(l.groupFlags) + "/" + std::to_string(l.voices));
    return out;
  }
  int LoadCount(const std::string& entry) const {
    const std::vector<std::string> loads = Loads();
    return static_cast<int>(std::count(loads.begin(), loads.end(), entry));
  }
  bool Registered(int* handle) const {
    return std::find(actors.handles.begin(), actors.handles.end(), handle) != actors.handles.end();
  }
};

const char* const kGunners[] = {"cEnemyRebelEntity", "cEnemyGuardEntity", "cEnemyBoatEntity", "cEnemyRebelRoofEntity",
                                "cEnemyBossMgEntity"};

}  // namespace

// Spread 0 puts the gun on the target's direction, measured from +y and
// blind to the side of the horizontal, clamped to 1..179; the pose's phase
// is a tenth of the angle in seconds of the 18-second "aim" sequence.
TEST_F(Infantry, AimTurnsTheGunTowardsTheTargetWithinItsClamps) {
  struct Case {
    float dy, dz, angle;
  };
  const Case cases[] = {
      {1000, 1000, 45}, {0, 1000, 90},  {-1000, 1000, 135}, {1000, 0, 1},
      {-1000, 0, 179},  {0, -1000, 90}, {1000, -1000, 45},  {10, 10000, 89.94271f},
  };
  for (const char* cls : kGunners) {
    cTerrainObjectInstance* r = Soldier(cls);
    cInfantryEntity* e = Gunner(r);
    ASSERT_NE(e, nullptr) << cls;
    EXPECT_FLOAT_EQ(RState(r)->m_fAimAngle, 0.0f) << cls;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(cls) + " dy " + std::to_string(c.dy) + " dz " + std::to_string(c.dz));
      PlayerAbove(r, c.dy, c.dz);
      Send(r, OBJ_MSG_AIM, 0);
      EXPECT_NEAR(RState(r)->m_fAimAngle, c.angle, 1e-3f);
      VisAnimation_cl* anim = e->GetAnimComponent(0);
      ASSERT_NE(anim, nullptr);
      EXPECT_TRUE(anim->IsRunning());
      EXPECT_EQ(anim->GetCurrentSequenceID(), 1) << "the model's aim sequence";
      EXPECT_NEAR(anim->GetCurrentPhase(), c.angle / 10.0f / 18.0f, 1e-5f);
    }
    r->Release();
  }
}

// The spread (hundredths in the message) scatters the gun by up to twice
// its value either way, through the seeded generator.
TEST_F(Infantry, SpreadScattersTheAimThroughTheSeededGenerator) {
  cTerrainObjectInstance* r = Soldier("cEnemyRebelEntity");
  PlayerAbove(r, 1000, 1000);
  auto scatter = [&](uint32_t seed) {
    g_App.m_Random.SetSeed(seed);
    std::vector<float> angles;
    for (int i = 0; i < 60; ++i) {
      Send(r, OBJ_MSG_AIM, 500);
      angles.push_back(RState(r)->m_fAimAngle);
    }
    return angles;
  };
  const std::vector<float> a = scatter(99);
  for (float angle : a) {
    EXPECT_GE(angle, 35.0f);
    EXPECT_LT(angle, 55.0f);
  }
  EXPECT_LT(*std::min_element(a.begin(), a.end()), 38.0f);
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 52.0f);
  EXPECT_EQ(scatter(99), a) << "the same seed gives the same scatter";
  // A spread so large that the scatter leaves the half circle still ends
  // within the clamps.
  Send(r, OBJ_MSG_AIM, 2000000000);
  EXPECT_GE(RState(r)->m_fAimAngle, 1.0f);
  EXPECT_LE(RState(r)->m_fAimAngle, 179.0f);
  r->Release();
}

// One shot per class: the damage, where the muzzle is (the class's offset
// without a weapon bone, 15 along the gun from the bone with one), the
// impact point at the target's distance, the flash and the traces.
TEST_F(Infantry, EachGunHitsWithItsClassDamageFromItsMuzzle) {
  struct Case {
    const char* cls;
    float damage;
    float offset;
    int traces;
  };
  const Case cases[] = {
      {"cEnemyRebelEntity", 3, 80, 1},   {"cEnemyGuardEntity", 3, 80, 1},     {"cEnemyBoatEntity", 10, 30, 0},
      {"cEnemyBossMgEntity", 50, 30, 0}, {"cEnemyRebelRoofEntity", 3, 30, 1},
  };
  for (const Case& c : cases) {
    for (bool bone : {false, true}) {
      SCOPED_TRACE(std::string(c.cls) + (bone ? " with a weapon bone" : " without a weapon bone"));
      cTerrainObjectInstance* r = Soldier(c.cls, bone ? "models/rebel.v3o" : "models/soldier.v3o");
      cInfantryEntity* e = Gunner(r);
      EXPECT_EQ(e->GetWeaponBone() != nullptr, bone);
      PlayerAbove(r, 1000, 1000);
      Send(r, OBJ_MSG_AIM, 0);
      traces.clear();
      actors.flashes.clear();
      actors.damage.clear();
      Send(r, OBJ_MSG_FIRE);
      EXPECT_DOUBLE_EQ(ArmourLost(), c.damage);
      EXPECT_TRUE(RState(r)->m_bFiring);
      const VisVector_cl E = r->GetPosition();
      const VisVector_cl D = Dir(45);
      const VisVector_cl plain = E + D * c.offset;
      const VisVector_cl muzzle = bone ? E + VisVector_cl(0, 60, 135) + D * 15.0f : plain;
      const VisVector_cl impact = muzzle + D * (g_Player - muzzle).GetLength();
      ASSERT_EQ(actors.flashes.size(), 1u);
      ExpectNear(actors.flashes[0].muzzle, muzzle, "muzzle");
      ExpectNear(actors.flashes[0].aim, impact, "impact");
      EXPECT_FLOAT_EQ(actors.flashes[0].size, 0.3f);
      EXPECT_EQ(actors.flashes[0].colour, 0xFFFFFFFFu);
      EXPECT_EQ(actors.flashes[0].flag, 0);
      ASSERT_EQ(static_cast<int>(traces.size()), c.traces);
      if (c.traces && c.offset == 80) {
        // The ground gun traces beyond its plain muzzle, before the bone.
        ExpectNear(traces[0].first, plain + D * 200.0f, "trace start");
        ExpectNear(traces[0].second, plain + D * 10000.0f, "trace end", 0.1f);
      } else if (c.traces) {
        ExpectNear(traces[0].first, muzzle + D * 100.0f, "trace start");
        ExpectNear(traces[0].second, impact, "trace end");
      }
      // Without a flash pool the shot still hits.
      actors.pools = false;
      Send(r, OBJ_MSG_FIRE);
      EXPECT_DOUBLE_EQ(ArmourLost(), 2 * c.damage);
      actors.pools = true;
      r->Release();
    }
  }
}

// Who fires at which height: the ground guns only at a target above the
// shooter and only once aimed; the roof gun at a target not below its
// muzzle, even before its first aim (along +y).
TEST_F(Infantry, HeightTestsDecideWhetherAShotLeaves) {
  struct Case {
    const char* cls;
    bool aimFirst;
    float dy, dz;
    bool fires;
  };
  const Case cases[] = {
      {"cEnemyRebelEntity", true, 1000, 1000, true},     {"cEnemyRebelEntity", true, 1000, 0, false},
      {"cEnemyRebelEntity", true, 0, -1000, false},      {"cEnemyRebelEntity", false, 1000, 1000, false},
      {"cEnemyGuardEntity", true, 1000, 0, false},       {"cEnemyGuardEntity", true, -1000, 500, true},
      {"cEnemyBoatEntity", true, 1000, 0, false},        {"cEnemyBoatEntity", true, 1000, 1, true},
      {"cEnemyBossMgEntity", true, 1000, -1000, false},  {"cEnemyBossMgEntity", false, 1000, 1000, false},
      {"cEnemyRebelRoofEntity", false, 1000, 0, true},   {"cEnemyRebelRoofEntity", false, 1000, -1, false},
      {"cEnemyRebelRoofEntity", true, 1000, 1000, true}, {"cEnemyRebelRoofEntity", true, 1000, -1000, false},
      {"cEnemyRebelRoofEntity", true, 1000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + (c.aimFirst ? " aimed" : " unaimed") + " dy " + std::to_string(c.dy) + " dz " +
                 std::to_string(c.dz));
    cTerrainObjectInstance* r = Soldier(c.cls, "models/soldier.v3o");
    PlayerAbove(r, c.dy, c.dz);
    if (c.aimFirst) Send(r, OBJ_MSG_AIM, 0);
    actors.damage.clear();
    Send(r, OBJ_MSG_FIRE);
    EXPECT_EQ(PlayerHits(), c.fires ? 1 : 0);
    if (c.fires && !c.aimFirst) {
      ASSERT_FALSE(actors.flashes.empty());
      ExpectNear(actors.flashes.back().muzzle, r->GetPosition() + VisVector_cl(0, 30, 0),
                 "an unaimed roof gun along +y");
    }
    r->Release();
  }
}

// Obstacles on the line of fire: the ground gun refuses when anything lies
// 200 to 10000 beyond its muzzle, even behind the target; the boat never
// looks; the roof gun looks only from 100 beyond its muzzle to the impact.
TEST_F(Infantry, TheLineOfFireIsTestedAsEachGunDoes) {
  struct Case {
    const char* cls;
    float obstacleAlong;  // distance from the plain muzzle along the gun
    bool fires;
  };
  const Case cases[] = {
      {"cEnemyRebelEntity", 5000, false},    {"cEnemyRebelEntity", 700, false},     {"cEnemyRebelEntity", 100, true},
      {"cEnemyGuardEntity", 9000, false},    {"cEnemyBoatEntity", 700, true},       {"cEnemyBossMgEntity", 700, true},
      {"cEnemyRebelRoofEntity", 5000, true}, {"cEnemyRebelRoofEntity", 700, false}, {"cEnemyRebelRoofEntity", 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " obstacle at " + std::to_string(c.obstacleAlong));
    cTerrainObjectInstance* r = Soldier(c.cls, "models/soldier.v3o");
    PlayerAbove(r, 1000, 1000);  // about 1400 away
    Send(r, OBJ_MSG_AIM, 0);
    const float offset =
        std::string(c.cls) == "cEnemyRebelEntity" || std::string(c.cls) == "cEnemyGuardEntity" ? 80 : 30;
    obstacles = {BoxAround(r->GetPosition() + Dir(45) * (offset + c.obstacleAlong), 20.0f)};
    actors.damage.clear();
    Send(r, OBJ_MSG_FIRE);
    EXPECT_EQ(PlayerHits(), c.fires ? 1 : 0);
    obstacles.clear();
    r->Release();
  }
}

// The nearest of the player and the friends is the target: a friend that
// wins takes the shot (hit message with the class damage) and the player
// nothing; a friend that is not realised takes nothing, and neither does
// the player in its place.
TEST_F(Infantry, AFriendNearerThanThePlayerTakesTheShot) {
  cTerrainObjectInstance* friendRecord = NewRecord("cBaseEntity", "health=100;", "models/soldier.v3o");
  friendRecord->SetPosition(100.0f, 2500.0f, 500.0f);  // halfway to the player, on the same line
  ASSERT_TRUE(friendRecord->Realize(true));
  ASSERT_TRUE(friendRecord->GetEntity()->AllocState());
  friendRecord->GetEntity()->Init();
  g_App.m_EntityLists.m_FriendList.m_List.Add(friendRecord);
  cEntityState* friendState = friendRecord->GetEntityState();
  ASSERT_FLOAT_EQ(friendState->m_fHealth, 100.0f);

  struct Case {
    const char* cls;
    float damage;
  };
  for (const Case& c : {Case{"cEnemyRebelEntity", 3}, Case{"cEnemyBoatEntity", 10}, Case{"cEnemyBossMgEntity", 50},
                        Case{"cEnemyRebelRoofEntity", 3}}) {
    SCOPED_TRACE(c.cls);
    const float before = friendState->m_fHealth;
    cTerrainObjectInstance* r = Soldier(c.cls, "models/soldier.v3o");
    Send(r, OBJ_MSG_AIM, 0);
    EXPECT_NEAR(RState(r)->m_fAimAngle, 45.0f, 1e-3f);
    actors.damage.clear();
    Send(r, OBJ_MSG_FIRE);
    EXPECT_EQ(PlayerHits(), 0);
    EXPECT_FLOAT_EQ(friendState->m_fHealth, before - c.damage);
    ASSERT_FALSE(actors.flashes.empty());
    // The impact lies on the line of fire at the friend's distance.
    const VisVector_cl muzzle = actors.flashes.back().muzzle;
    ExpectNear(actors.flashes.back().aim, muzzle + Dir(45) * (friendRecord->GetPosition() - muzzle).GetLength(),
               "impact");
    r->Release();
  }

  // Released, the friend is still the nearest but cannot be hurt.
  friendRecord->Release();
  cTerrainObjectInstance* r = Soldier("cEnemyRebelEntity", "models/soldier.v3o");
  const float before = friendState->m_fHealth;
  Send(r, OBJ_MSG_AIM, 0);
  actors.damage.clear();
  Send(r, OBJ_MSG_FIRE);
  EXPECT_EQ(PlayerHits(), 0);
  EXPECT_FLOAT_EQ(friendState->m_fHealth, before);

  // Out of the friend list, the player is the target again.
  g_App.m_EntityLists.m_FriendList.m_List.Clear();
  Send(r, OBJ_MSG_AIM, 0);
  Send(r, OBJ_MSG_FIRE);
  EXPECT_EQ(PlayerHits(), 1);
  r->Release();
}

// The gun sound plays on the frame firing starts: two firing frames in a
// row play one, a frame's pause between them plays two. The roof rebels
// play their own set of the same sounds.
TEST_F(Infantry, OneGunSoundPerBurst) {
  UseFixtureScript("enemyRebel.script", R"(
int g_Frame = 0;
void init(Object &in self, float health) {}
void update(Object &in self, float frameTime)
{
  g_Frame += 1;
  if (g_Frame == 1 || g_Frame == 2 || g_Frame == 4 || g_Frame == 5 || g_Frame == 6)
    self.Fire();
}
void onmessage(Object &in self, int id, int a, int b) {}
void deinit(Object &in self) {}
)");
  for (const char* cls : {"cEnemyRebelEntity", "cEnemyRebelRoofEntity"}) {
    SCOPED_TRACE(cls);
    InfantryTesting::ResetStatics();
    actors.played.clear();
    cTerrainObjectInstance* r = Soldier(cls, "models/soldier.v3o");
    Send(r, OBJ_MSG_AIM, 0);
    std::vector<int> sounds;
    for (int i = 0; i < 7; ++i) {
      Frames(1);
      sounds.push_back(Played("enemies/rebel_mg_loop"));
    }
    EXPECT_EQ(sounds, (std::vector<int>{1, 1, 1, 2, 2, 2, 2}));
    const bool roof = std::string(cls) == "cEnemyRebelRoofEntity";
    EXPECT_EQ(InfantryTesting::RoofSounds().m_MachineGun[0] != -1, roof);
    EXPECT_EQ(InfantryTesting::RebelSounds().m_MachineGun[0] != -1, !roof);
    r->Release();
    Vision::Game.RemoveAllEntities();
  }
  // Every handle a class loads is registered with the library, 17 per set.
  EXPECT_TRUE(Registered(&InfantryTesting::RoofSounds().m_Death[13]));
  EXPECT_TRUE(Registered(&InfantryTesting::RebelSounds().m_MachineGun[2]));
}

// The demo script fires bursts: every Fire of the script is a shot at the
// player and each burst starts the gun sound once.
TEST_F(Infantry, TheDemoRebelFiresBurstsAtThePlayer) {
  cTerrainObjectInstance* r = Soldier("cEnemyRebelEntity");
  AngelScript::asIScriptModule* m = NewestModule();
  PlayerAbove(r, 800, 600);
  Frames(100);  // five seconds: two bursts
  const int shots = Global<int>(m, "g_Shots");
  EXPECT_GE(shots, 6);
  EXPECT_EQ(PlayerHits(), shots);
  EXPECT_DOUBLE_EQ(ArmourLost(), 3.0 * shots);
  EXPECT_EQ(Played("enemies/rebel_mg_loop"), 2);
  EXPECT_GT(RState(r)->m_fAimAngle, 1.0f);
  EXPECT_LT(RState(r)->m_fAimAngle, 90.0f);
  // Out of sight, it holds its fire.
  g_Player = r->GetPosition() + VisVector_cl(0, 0, 5000);
  Frames(60);
  EXPECT_EQ(Global<int>(m, "g_Shots"), shots);
  r->Release();
}

// Hits go to the script, which keeps the health; at none left the soldier
// is destroyed (score) and dies once: out of the enemy list, untraceable,
// silent, one death voice.
TEST_F(Infantry, EveryClassDiesOnceFromItsHits) {
  const char* const classes[] = {"cEnemyRebelEntity",
                                 "cEnemyGuardEntity",
                                 "cEnemyBoatEntity",
                                 "cEnemyRebelRoofEntity",
                                 "cEnemyBossMgEntity",
                                 "cEnemyRebelStingerEntity",
                                 "cEnemyRebelStingerGuardEntity",
                                 "cEnemyRebelStingerRoofEntity"};
  for (const char* cls : classes) {
    SCOPED_TRACE(cls);
    Score() = 0;
    cTerrainObjectInstance* r = Soldier(cls, "models/rebel.v3o", "health=60;");
    cRebelState* s = RState(r);
    ASSERT_NE(s, nullptr);
    const bool roof = std::string(cls) == "cEnemyRebelRoofEntity";
    const cInfantrySounds& voices = roof ? InfantryTesting::RoofSounds() : InfantryTesting::RebelSounds();
    const int counter = voices.m_iDeathCounter;
    for (int hit : {25, 25}) SendMessageToRecord(r, OBJ_MSG_HIT, hit, 0);
    EXPECT_TRUE(s->m_bAlive);
    EXPECT_FLOAT_EQ(s->m_fHealth, 10.0f);
    EXPECT_EQ(Score(), 0);
    SendMessageToRecord(r, OBJ_MSG_HIT, 25, 0);
    EXPECT_FALSE(s->m_bAlive);
    EXPECT_EQ(Score(), 6);
    EXPECT_FALSE(g_App.m_EntityLists.m_EnemyList.m_List.Contains(r));
    EXPECT_FALSE(r->IsTraceable());
    const int step = (voices.m_iDeathCounter - counter + 14) % 14;
    EXPECT_TRUE(step == 1 || step == 2) << step;
    // Dead: more hits and a second 997 change nothing.
    SendMessageToRecord(r, OBJ_MSG_HIT, 25, 0);
    Send(r, OBJ_MSG_DEACTIVATE);
    EXPECT_EQ(Score(), 6);
    EXPECT_EQ((voices.m_iDeathCounter - counter + 14) % 14, step);
    r->Release();
    Vision::Game.RemoveAllEntities();
  }
}

// The first death voice after start is the second or third; each later
// one is one or two further, wrapping from 14 to 1. Rebels, guards, boat
// gunners, boss gunners and stingers share the counter; roof rebels count
// for themselves.
TEST_F(Infantry, DeathVoicesStepThroughTheFourteen) {
  std::vector<cTerrainObjectInstance*> line;
  line.push_back(Place("cEnemyRebelEntity"));  // loads the shared voices
  for (int i = 0; i < 14; ++i) {
    const char* const others[] = {"cEnemyGuardEntity",
                                  "cEnemyBoatEntity",
                                  "cEnemyBossMgEntity",
                                  "cEnemyRebelStingerEntity",
                                  "cEnemyRebelStingerRoofEntity",
                                  "cEnemyRebelEntity"};
    line.push_back(Place(others[i % 6]));
  }
  auto number = [](const std::string& name) { return std::stoi(name.substr(name.size() - 2)); };
  std::vector<int> voices;
  for (cTerrainObjectInstance* r : line) {
    actors.played.clear();
    SendMessageToRecord(r, OBJ_MSG_DEACTIVATE, 0, 0);
    SendMessageToRecord(r, OBJ_MSG_DEACTIVATE, 0, 0);
    ASSERT_EQ(actors.played.size(), 1u) << "one voice per death";
    ASSERT_EQ(PlayedName(0).rfind("enemies/rebel_death", 0), 0u) << PlayedName(0);
    voices.push_back(number(PlayedName(0)));
  }
  EXPECT_TRUE(voices[0] == 2 || voices[0] == 3) << voices[0];
  bool wrapped = false;
  std::set<int> steps;
  for (size_t i = 1; i < voices.size(); ++i) {
    const int step = (voices[i] - voices[i - 1] + 14) % 14;
    EXPECT_TRUE(step == 1 || step == 2) << voices[i - 1] << " -> " << voices[i];
    steps.insert(step);
    wrapped = wrapped || voices[i] < voices[i - 1];
  }
  EXPECT_TRUE(wrapped);
  // Fifteen deaths take both steps: the step is drawn, not fixed.
  EXPECT_EQ(steps, (std::set<int>{1, 2}));

  // The roof rebel's own counter starts afresh.
  cTerrainObjectInstance* roof = Place("cEnemyRebelRoofEntity");
  actors.played.clear();
  SendMessageToRecord(roof, OBJ_MSG_DEACTIVATE, 0, 0);
  ASSERT_EQ(actors.played.size(), 1u);
  EXPECT_TRUE(number(PlayedName(0)) == 2 || number(PlayedName(0)) == 3) << PlayedName(0);
}

// Sounds load once per program run into their class's handles, with the
// group and voices of each kind; the guards load none of their own.
TEST_F(Infantry, SoundsLoadIntoTheirClassHandles) {
  Place("cEnemyGuardEntity");
  Place("cEnemyRebelStingerGuardEntity");
  EXPECT_TRUE(actors.loads.empty());
  Place("cEnemyBossMgEntity");
  EXPECT_EQ(actors.loads.size(), 10u + 3u + 14u);
  EXPECT_EQ(Loads().front(), "enemies/rebelboss_01/0/1");
  EXPECT_EQ(LoadCount("enemies/rebel_mg_loop03/4/4"), 1);
  EXPECT_EQ(LoadCount("enemies/rebel_death14/4/2"), 1);
  Place("cEnemyRebelEntity");
  Place("cEnemyBoatEntity");
  EXPECT_EQ(actors.loads.size(), 27u) << "handles already loaded are not loaded again";
  Place("cEnemyRebelStingerEntity");
  Place("cEnemyRebelStingerRoofEntity");
  EXPECT_EQ(LoadCount("properties/rocket_ground_to_air_02/4/2"), 2);
  EXPECT_NE(InfantryTesting::StingerSounds().m_Launch[0], -1);
  EXPECT_NE(InfantryTesting::StingerRoofSounds().m_Launch[0], -1);
  for (int i = 0; i < cEnemyBossMgEntity::kBossVoices; ++i) EXPECT_TRUE(Registered(&InfantryTesting::BossVoices()[i]));
}

// The enemy-spotted message reaches the script once per life, and only
// when its sender is within the range it gives; a sender that is not a
// live entity is never read.
TEST_F(Infantry, TheSpottedMessageIsHeardOncePerLife) {
  cTerrainObjectInstance* sender = Soldier("cEnemyRebelEntity");
  g_Player = VisVector_cl(100, 2000, 100000);  // out of every soldier's sight
  sender->SetPosition(100, 1000, 0);
  // Messages name the sender by its engine part, as the script broadcast does.
  const intptr_t from = reinterpret_cast<intptr_t>(static_cast<VisBaseEntity_cl*>(Gunner(sender)));

  struct Case {
    std::vector<std::pair<intptr_t, intptr_t>> messages;  // range, sender
    bool alerted;
  };
  const Case cases[] = {
      {{{1500, from}}, true},
      {{{999, from}, {1500, from}}, false},  // out of range first: deaf to the next
      {{{1000, from}}, true},                // exactly at the range
      {{{5000, 0x1234}, {1500, from}}, false},
      {{{5000, 0}}, false},
  };
  for (const Case& c : cases) {
    cTerrainObjectInstance* r = Soldier("cEnemyRebelEntity");  // at (100, 2000, 0)
    AngelScript::asIScriptModule* m = NewestModule();
    for (const auto& [range, who] : c.messages) Send(r, OBJ_MSG_ENEMYSPOTTED, range, who);
    EXPECT_TRUE(RState(r)->m_bEnemySpotted);
    EXPECT_EQ(Global<bool>(m, "g_Alerted"), c.alerted);
    // Released and realised: still the same life.
    r->Release();
    ASSERT_TRUE(r->Realize(true));
    Global<bool>(m, "g_Alerted") = false;
    Send(r, OBJ_MSG_ENEMYSPOTTED, 5000, from);
    EXPECT_FALSE(Global<bool>(m, "g_Alerted"));
    r->Release();
  }
  sender->Release();
}

// A demo rebel that sees the player calls the others out through the
// script's broadcast, which passes it as the sender.
TEST_F(Infantry, ASoldierThatSeesThePlayerCallsTheOthersOut) {
  cTerrainObjectInstance* near = Soldier("cEnemyGuardEntity");
  AngelScript::asIScriptModule* nearModule = NewestModule();
  cTerrainObjectInstance* spotter = NewRecord("cEnemyRebelEntity", "health=60;", "models/rebel.v3o");
  spotter->SetPosition(100, 4000, 0);
  ASSERT_TRUE(spotter->Realize(true));
  ASSERT_TRUE(spotter->GetEntity()->AllocState());
  spotter->GetEntity()->Init();
  g_Player = VisVector_cl(100, 5000, 500);  // 1118 from the spotter, out of the guard's sight
  Frames(1);
  EXPECT_TRUE(RState(spotter)->m_bEnemySpotted);
  EXPECT_TRUE(RState(near)->m_bEnemySpotted);
  EXPECT_TRUE(Global<bool>(nearModule, "g_Alerted"));
  near->Release();
  spotter->Release();
}

// The weapon bone proxy belongs to one realisation; the aim, the spotted
// flag and the life belong to the record.
TEST_F(Infantry, ARealisedAgainSoldierKeepsItsState) {
  cTerrainObjectInstance* r = Soldier("cEnemyBossMgEntity");
  cRebelState* s = RState(r);
  PlayerAbove(r, -1000, 1000);
  Send(r, OBJ_MSG_AIM, 0);
  Send(r, OBJ_MSG_ENEMYSPOTTED, 10, 0);
  SendMessageToRecord(r, OBJ_MSG_HIT, 20, 0);
  ASSERT_NE(Gunner(r)->GetWeaponBone(), nullptr);
  cInfantryEntity* first = Gunner(r);
  r->Release();
  EXPECT_EQ(first->GetWeaponBone(), nullptr);
  ASSERT_TRUE(r->Realize(true));
  EXPECT_EQ(RState(r), s);
  EXPECT_NEAR(s->m_fAimAngle, 135.0f, 1e-3f);
  EXPECT_TRUE(s->m_bEnemySpotted);
  EXPECT_TRUE(s->m_bAlive);
  EXPECT_FLOAT_EQ(s->m_fHealth, 40.0f);
  ASSERT_NE(Gunner(r)->GetWeaponBone(), nullptr);
  // The gun fires from the new proxy.
  actors.flashes.clear();
  Send(r, OBJ_MSG_FIRE);
  ASSERT_EQ(actors.flashes.size(), 1u);
  ExpectNear(actors.flashes[0].muzzle, r->GetPosition() + VisVector_cl(0, 60, 135) + Dir(135) * 15.0f, "muzzle");
  r->Release();
}

// The aim pose's id is looked up per class and model: a guard with a
// model whose pose sits elsewhere gets its own; a model without the pose
// is reported and asked again at the next aim.
TEST_F(Infantry, TheAimPoseIsFoundInEachModel) {
  cTerrainObjectInstance* a = Soldier("cEnemyGuardEntity", "models/rebel.v3o");
  cTerrainObjectInstance* b = Soldier("cEnemyGuardEntity", "models/aimfirst_mg.v3o");
  cTerrainObjectInstance* c = Soldier("cEnemyGuardEntity", "models/soldier.v3o");
  for (int round = 0; round < 2; ++round) {
    for (cTerrainObjectInstance* r : {a, b, c}) Send(r, OBJ_MSG_AIM, 0);
    EXPECT_EQ(Gunner(a)->GetAnimComponent(0)->GetCurrentSequenceID(), 1);
    EXPECT_EQ(Gunner(b)->GetAnimComponent(0)->GetCurrentSequenceID(), 0);
    EXPECT_FALSE(Gunner(c)->GetAnimComponent(0)->IsRunning());
  }
  int reports = 0;
  for (const std::string& line : EntitiesEnv::DebugOutputLog())
    if (line == "*** Sequence [") ++reports;
  EXPECT_EQ(reports, 2);
  for (cTerrainObjectInstance* r : {a, b, c}) r->Release();
}

// The boss gunner calls out every 3 to 6 seconds while the player is
// within 4000, never before the first 3; dead, it is silent.
TEST_F(Infantry, TheBossGunnerTalksWhileThePlayerIsNear) {
  int64_t now = 1000;
  win32_time::SetCounterSource([&now] { return now; }, 1000);
  g_App.m_Timer.Reset();
  cTerrainObjectInstance* r = Soldier("cEnemyBossMgEntity");
  g_Player = r->GetPosition() + VisVector_cl(0, 0, 3999);
  std::vector<double> times;
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      now += 50;
      const size_t before = actors.played.size();
      Frames(1);
      for (size_t k = before; k < actors.played.size(); ++k)
        if (PlayedName(k).rfind("enemies/rebelboss_", 0) == 0) times.push_back(g_App.m_Timer.GetTime());
    }
  };
  run(400);  // 20 seconds
  ASSERT_GE(times.size(), 3u);
  EXPECT_GE(times[0], 3.0);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(times[i] - times[i - 1], 2.0);
    EXPECT_LT(times[i] - times[i - 1], 6.1);
  }
  // Beyond 4000 nothing more.
  times.clear();
  g_Player = r->GetPosition() + VisVector_cl(0, 0, 4000);
  run(200);
  EXPECT_TRUE(times.empty());
  // Dead: silent.
  g_Player = r->GetPosition() + VisVector_cl(0, 0, 1000);
  Send(r, OBJ_MSG_DEACTIVATE);
  run(200);
  EXPECT_TRUE(times.empty());
  r->Release();
  win32_time::ResetSources();
  g_App.m_Timer.Reset();
}

// --- stingers ------------------------------------------------------------------

// Fire launches the enemy rocket from the soldier straight at the player,
// parented to the soldier, with one launch sound; there is no limit.
TEST_F(Infantry, AStingerLaunchesTheEnemyRocketAtThePlayer) {
  struct Case {
    const char* cls;
    const char* soundsFrom;  // nullptr: none loaded
  };
  const Case cases[] = {
      {"cEnemyRebelStingerEntity", "stinger"},
      {"cEnemyRebelStingerRoofEntity", "roof"},
      {"cEnemyRebelStingerGuardEntity", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    InfantryTesting::ResetStatics();
    actors.played.clear();
    cTerrainObjectInstance* r = Soldier(c.cls);
    cInfantryEntity* e = Gunner(r);
    g_Player = r->GetPosition() + VisVector_cl(0, 1500, 2000);
    for (int i = 0; i < 3; ++i) Send(r, OBJ_MSG_FIRE);
    const std::vector<cRocketEntity*> rockets = Rockets();
    ASSERT_EQ(rockets.size(), 3u);
    VisVector_cl v = g_Player - r->GetPosition();
    v.Normalize();
    for (cRocketEntity* rocket : rockets) {
      ExpectNear(rocket->GetPosition(), r->GetPosition(), "launch point");
      ExpectNear(rocket->GetFlightVector(), v * 2.6f, "flight", 1e-4f);
      EXPECT_EQ(rocket->GetParentEntity(), e);
    }
    EXPECT_EQ(Played("properties/rocket_ground_to_air_"), c.soundsFrom ? 3 : 0);
    const std::string from = c.soundsFrom ? c.soundsFrom : "";
    EXPECT_EQ(InfantryTesting::StingerSounds().m_Launch[0] != -1, from == "stinger");
    EXPECT_EQ(InfantryTesting::StingerRoofSounds().m_Launch[0] != -1, from == "roof");
    // No machine gun: no flash, no armour, no gun sound, no firing flag.
    EXPECT_TRUE(actors.flashes.empty());
    EXPECT_EQ(PlayerHits(), 0);
    Frames(1);
    EXPECT_EQ(Played("enemies/rebel_mg_loop"), 0);
    // Aim has no effect: no angle, no pose.
    Send(r, OBJ_MSG_AIM, 0);
    EXPECT_FLOAT_EQ(RState(r)->m_fAimAngle, 0.0f);
    VisAnimation_cl* anim = e->GetAnimComponent(0);
    EXPECT_FALSE(anim && anim->GetCurrentSequenceID() == 1) << "the aim pose";
    r->Release();
    Vision::Game.RemoveAllEntities();
  }
}

// Terrain between the point 100 towards the player and the player stops
// the launch, rocket and sound; a friend nearer than the player does not
// draw the rocket; without a player or a rocket nothing is heard.
TEST_F(Infantry, AStingerLaunchesOnlyOnAClearLineToThePlayer) {
  cTerrainObjectInstance* r = Soldier("cEnemyRebelStingerEntity");
  const VisVector_cl E = r->GetPosition();
  g_Player = E + VisVector_cl(0, 3000, 4000);  // 5000 away
  VisVector_cl v = g_Player - E;
  v.Normalize();
  struct Case {
    float obstacleAlong;  // along the line from the soldier; < 0 none
    bool launches;
  };
  for (const Case& c : {Case{2500, false}, Case{4950, false}, Case{60, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.obstacleAlong);
    actors.played.clear();
    Vision::Game.RemoveAllEntities();
    ASSERT_TRUE(r->Realize(true));
    obstacles.clear();
    if (c.obstacleAlong >= 0) obstacles.push_back(BoxAround(E + v * c.obstacleAlong, 30.0f));
    traces.clear();
    Send(r, OBJ_MSG_FIRE);
    EXPECT_EQ(Rockets().size(), c.launches ? 1u : 0u);
    EXPECT_EQ(Played("properties/rocket_ground_to_air_"), c.launches ? 1 : 0);
    ASSERT_EQ(traces.size(), 1u);
    ExpectNear(traces[0].first, E + v * 100.0f, "trace start");
    ExpectNear(traces[0].second, g_Player, "trace end");
    r->Release();
  }
  obstacles.clear();
  Vision::Game.RemoveAllEntities();
  ASSERT_TRUE(r->Realize(true));

  // A friend between: the rocket still goes for the player.
  cTerrainObjectInstance* friendRecord = NewRecord("cBaseEntity", "health=100;", "models/soldier.v3o");
  friendRecord->SetPosition(E.x, E.y - 500, E.z + 100);
  g_App.m_EntityLists.m_FriendList.m_List.Add(friendRecord);
  Send(r, OBJ_MSG_FIRE);
  ASSERT_EQ(Rockets().size(), 1u);
  ExpectNear(Rockets()[0]->GetFlightVector(), v * 2.6f, "flight", 1e-4f);

  // No rocket made: no sound. No player: nothing at all.
  actors.played.clear();
  SetEntityClassFactory("cRocketEntity", [] { return static_cast<VisBaseEntity_cl*>(nullptr); });
  Send(r, OBJ_MSG_FIRE);
  EXPECT_EQ(Rockets().size(), 1u);
  EXPECT_TRUE(actors.played.empty());
  RegisterPlayerWeaponClasses();
  g_HasPlayer = false;
  Send(r, OBJ_MSG_FIRE);
  EXPECT_EQ(Rockets().size(), 1u);
  EXPECT_TRUE(actors.played.empty());
  r->Release();
}

// The demo stinger launches at the player overhead with pauses to reload.
TEST_F(Infantry, TheDemoStingerLaunchesWithPausesToReload) {
  cTerrainObjectInstance* r = Soldier("cEnemyRebelStingerEntity");
  AngelScript::asIScriptModule* m = NewestModule();
  g_Player = r->GetPosition() + VisVector_cl(0, 1000, 1500);
  Frames(200);  // ten seconds
  const int launches = Global<int>(m, "g_Launches");
  EXPECT_GE(launches, 2);
  EXPECT_LE(launches, 3);
  EXPECT_EQ(Played("properties/rocket_ground_to_air_"), launches);
  r->Release();
}

// The fight's tally names the class of the entity that fires: a rebel's
// shot that strikes the player is its hit, a shot a nearer friend takes is
// none, a stinger's rocket is its rocket; a death counts once and is heard
// once by the running mission, however often the soldier is told to die.
TEST_F(Infantry, TheFightTallyNamesTheShooterAndCountsEachDeathOnce) {
  CombatLog::Clear();
  const std::vector<std::string>& heard = actors.killed;
  // Outside any entity's turn nothing is anybody's.
  CombatLog::NoteHit();
  CombatLog::NoteRocket();
  EXPECT_EQ(CombatLog::Summary(), "-");

  cTerrainObjectInstance* rebel = Soldier("cEnemyRebelEntity", "models/soldier.v3o");
  cTerrainObjectInstance* stinger = Soldier("cEnemyRebelStingerEntity");
  PlayerAbove(rebel, 1000, 1000);
  Send(rebel, OBJ_MSG_AIM, 0);
  Send(rebel, OBJ_MSG_FIRE);
  Send(rebel, OBJ_MSG_FIRE);
  Send(stinger, OBJ_MSG_FIRE);
  ASSERT_EQ(PlayerHits(), 2);
  EXPECT_EQ(CombatLog::Summary(), "cEnemyRebelEntity:2/0/0,cEnemyRebelStingerEntity:0/1/0");

  // A friend on the line takes the next shot: not a hit on the player.
  cTerrainObjectInstance* friendRecord = NewRecord("cBaseEntity", "health=100;", "models/soldier.v3o");
  const VisVector_cl halfway = rebel->GetPosition() + (g_Player - rebel->GetPosition()) * 0.5f;
  friendRecord->SetPosition(halfway.x, halfway.y, halfway.z);
  ASSERT_TRUE(friendRecord->Realize(true));
  ASSERT_TRUE(friendRecord->GetEntity()->AllocState());
  friendRecord->GetEntity()->Init();
  g_App.m_EntityLists.m_FriendList.m_List.Add(friendRecord);
  Send(rebel, OBJ_MSG_AIM, 0);
  Send(rebel, OBJ_MSG_FIRE);
  EXPECT_EQ(PlayerHits(), 2);
  EXPECT_EQ(CombatLog::Tally().at("cEnemyRebelEntity").hits, 2);
  g_App.m_EntityLists.m_FriendList.m_List.Clear();

  // Killed by hits, then hit and told to die again.
  for (int i = 0; i < 4; ++i) SendMessageToRecord(rebel, OBJ_MSG_HIT, 25, 0);
  Send(rebel, OBJ_MSG_DEACTIVATE);
  EXPECT_EQ(CombatLog::Tally().at("cEnemyRebelEntity").kills, 1);
  EXPECT_EQ(heard, std::vector<std::string>{"cEnemyRebelEntity"});
  // Released and realised again, the dead soldier does not die once more.
  rebel->Release();
  ASSERT_TRUE(rebel->Realize(true));
  Send(rebel, OBJ_MSG_DEACTIVATE);
  Frames(2);
  EXPECT_EQ(heard.size(), 1u);

  CombatLog::Clear();
  EXPECT_EQ(CombatLog::Summary(), "-");
  rebel->Release();
  stinger->Release();
  friendRecord->Release();
}
