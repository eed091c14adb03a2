// The in-game screen's machine gun: bullets traced every second frame,
// power-up damage, ground hits, the empty and silenced gun, and the air
// strike.

#include "tests/game/screens/ingame_screen_test.h"

using namespace ingame_screen_test;

namespace {

// A placed object's entity that keeps the messages it gets.
class cHitProbe : public DecorationEntity_cl {
 public:
  struct Hit {
    int id, damage, y;
  };
  void MessageFunction(int id, intptr_t a, intptr_t b) override {
    s_Hits.push_back({id, static_cast<int>(a), static_cast<int>(b)});
  }
  static std::vector<Hit> s_Hits;
};
std::vector<cHitProbe::Hit> cHitProbe::s_Hits;

// A world whose traces a test answers: everything else is an empty world's
// answer, as with no terrain loaded.
class cTracedWorld : public cEmptyWorldQueries {
 public:
  std::function<cTerrainObjectInstance*(const VisVector_cl&, const VisVector_cl&, VisTraceLineInfo_t&, int)> trace;
  bool HasWorld() const override { return true; }
  bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                 cTerrainObjectInstance** object) override {
    // The helicopter's own ground-only traces find nothing here; the gun's
    // sweeps, which test the placed objects too, get the test's answer.
    if (!(flags & kTraceObjects)) return false;
    VisTraceLineInfo_t info;
    cTerrainObjectInstance* found = trace ? trace(start, end, info, flags) : nullptr;
    if (hit) *hit = info;
    if (object) *object = found;
    return info.detected;
  }
};

// The clicks of a trigger pulled with nothing to fire, as the player's
// sound service heard them.
int GunReleaseClicks() {
  const cRecordingPlayerSound& sound = PlayerEnv::Standalone().m_Sound;
  int clicks = 0;
  for (const char* heli : {"huey", "blackhawk"})
    for (int i = 0; i < 3; ++i) {
      const int slot = sound.SlotOf(std::string("helicopter/") + heli + "_mg_" + std::to_string(i) + "_release");
      if (slot >= 0) clicks += sound.Count("play " + std::to_string(slot) + " once");
    }
  return clicks;
}

class GameScreenGunTest : public GameScreenRulesTest {
 protected:
  void SetUp() override {
    GameScreenRulesTest::SetUp();
    // The helicopter's sounds go to the mission; the player's stand-alone
    // services hear them.
    MissionEnv::Install(&PlayerEnv::InstallStandalone());
    VisGame_cl::RegisterEntityClass("cHitProbe", [] { return new cHitProbe(); });
    cHitProbe::s_Hits.clear();
    Vision::Game.ClearPendingLines();
    Start();
    ASSERT_TRUE(screen->Enter());
    // The helicopter loads its sounds and puts its body in place on its
    // first think, as it does before the player can pull the trigger.
    // Before it the two side guns' muzzles differ only in x, which the
    // sweeps do not use; the body's attitude sets them apart in y and z.
    Heli()->ThinkFunction();
    for (int n = 0; n < Heli()->GetBarrelCount(); ++n)
      ASSERT_NE(std::floor(Pair(n).muzzle.x), Pair(n).muzzle.x) << "a muzzle on a sweep depth: " << n;
  }
  void TearDown() override {
    WorldQueries::Reset();
    GameScreenRulesTest::TearDown();
  }
  // Traces answered by where they start: the sweep's far half hits the
  // target, its near half the ground in front of it, which is nearer; the
  // one trace from a muzzle itself hits the ground further on.
  void AimAt(cTerrainObjectInstance* target) {
    world.trace = [this, target](const VisVector_cl& a, const VisVector_cl& b, VisTraceLineInfo_t& hit,
                                 int flags) -> cTerrainObjectInstance* {
      EXPECT_EQ(flags, 0x300);
      traces.push_back({a, b});
      hit.detected = true;
      hit.normal = VisVector_cl(0, 0, 1);
      if (IsMuzzle(a)) {
        hit.distance = 0.4f;
        hit.touchPoint = VisVector_cl(0, 1300, 450);
        return nullptr;
      }
      if (target && a.x < -500.0f) {
        hit.distance = 0.6f;
        hit.touchPoint = VisVector_cl(a.x, 1000.7f, 500);
        return target;
      }
      hit.distance = 0.2f;
      hit.touchPoint = VisVector_cl(a.x, 1400, 480);
      return nullptr;
    };
    WorldQueries::Install(&world);
  }
  // Where barrel pair n fires from and which way, as the helicopter's bones
  // hold it now.
  struct Barrel {
    VisVector_cl muzzle, direction;
    // A bullet's reach: 5000 ahead along the barrel, with 1000 of it taken
    // back along the strip.
    VisVector_cl Reach() const {
      VisVector_cl end = muzzle + direction * 5000.0f;
      end.y += direction.y < 0.0f ? 1000.0f : -1000.0f;
      return end;
    }
  };
  Barrel Pair(int n) {
    Barrel barrel;
    EXPECT_TRUE(Heli()->GetBonePairMatrices(n, barrel.muzzle, barrel.direction)) << n;
    return barrel;
  }
  // The sweep's depths are whole numbers; a muzzle away from them tells its
  // own trace from the sweep's.
  bool IsMuzzle(const VisVector_cl& a) {
    for (int n = 0; n < Heli()->GetBarrelCount(); ++n) {
      const VisVector_cl m = Pair(n).muzzle;
      if (a.x == m.x && a.y == m.y && a.z == m.z) return true;
    }
    return false;
  }
  // The bullets' traces, one list per bullet: each sweep starts at -1000.
  std::vector<std::vector<std::pair<VisVector_cl, VisVector_cl>>> Bullets() const {
    std::vector<std::vector<std::pair<VisVector_cl, VisVector_cl>>> bullets;
    for (const auto& t : traces) {
      if (t.first.x == -1000.0f || bullets.empty()) bullets.emplace_back();
      bullets.back().push_back(t);
    }
    return bullets;
  }
  cPlayerHelicopterEntity* Heli() { return dynamic_cast<cPlayerHelicopterEntity*>(screen->GetPlayer()); }
  cTerrainObjectInstance* Target() {
    cTerrainObjectInstance* target = Place(0, 0, 1000, 500, "gfx/terrain/models/crate.v3o");
    target->SetClassName("cHitProbe");
    EXPECT_TRUE(target->Realize());
    return target;
  }
  cTracedWorld world;
  std::vector<std::pair<VisVector_cl, VisVector_cl>> traces;
};

TEST_F(GameScreenGunTest, ABulletEverySecondFrameSweepsTheStripAndHitsTheNearestObject) {
  cTerrainObjectInstance* target = Target();
  AimAt(target);
  const double ammo = g_App.m_GameState->m_Ammo.m_Value.Get();
  screen->RunMachineGun(0.1f, true, true);
  for (int i = 0; i < 3; ++i) screen->RunMachineGun(0.1f, true, false);

  // Four frames of fire: two bullets, the barrel pairs taking turns
  // (1, 2), each bullet's sweep at its own pair's muzzle height and depth.
  EXPECT_TRUE(Heli()->IsFiring());
  EXPECT_NEAR(g_App.m_GameState->m_Ammo.m_Value.Get(), ammo - 0.4 * 792, 0.01);
  const Barrel pairs[] = {Pair(0), Pair(1), Pair(2)};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      ASSERT_TRUE(pairs[i].muzzle.y != pairs[j].muzzle.y || pairs[i].muzzle.z != pairs[j].muzzle.z) << i << j;
  // Each bullet sweeps the depth from -1000 towards 0 in steps of 20 to 30,
  // along its barrel to 5000 ahead less 1000; the muzzle's own trace is only
  // for a bullet that found no object.
  const auto bullets = Bullets();
  ASSERT_EQ(bullets.size(), 2u);
  for (int n = 1; n <= 2; ++n) {
    const Barrel& pair = pairs[n];
    ASSERT_GT(std::fabs(pair.direction.y), 0.99f) << n;
    const VisVector_cl end = pair.Reach();
    const auto& sweep = bullets[n - 1];
    ASSERT_GE(sweep.size(), 34u) << n;
    ASSERT_LE(sweep.size(), 50u) << n;
    EXPECT_EQ(sweep.front().first.x, -1000.0f) << n;
    float last = -1020.0f;
    for (const auto& [a, b] : sweep) {
      EXPECT_TRUE(a.x >= last + 20.0f && a.x <= last + 30.0f && a.x < 0.0f) << n << ": " << last << " " << a.x;
      last = a.x;
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, pair.muzzle.y) << n;
      EXPECT_EQ(a.z, pair.muzzle.z) << n;
      EXPECT_NEAR(b.y, end.y, 0.01f) << n;
      EXPECT_NEAR(b.z, end.z, 0.01f) << n;
    }
    EXPECT_GE(last, -30.0f) << n;
  }
  // The object is hit, not the nearer ground found after it: a message per
  // bullet with the damage of the gun and the impact's y.
  ASSERT_EQ(cHitProbe::s_Hits.size(), 2u);
  for (const cHitProbe::Hit& hit : cHitProbe::s_Hits) {
    EXPECT_EQ(hit.id, 998);
    EXPECT_TRUE(hit.damage == 1 || hit.damage == 2) << hit.damage;
    EXPECT_EQ(hit.y, 1000);
  }
  const VisVector_cl& impact = g_App.m_MissionState->m_vBulletImpactPos;
  EXPECT_EQ(impact.x, -1000.0f);
  EXPECT_FLOAT_EQ(impact.y, 1000.7f);
  const VisVector_cl& aim = g_App.m_MissionState->m_vBulletAimPos;
  EXPECT_TRUE(aim.x == impact.x && aim.y == impact.y && aim.z == impact.z) << "the tracer aims at the hit";
  EXPECT_TRUE(SmokePuffs().empty());
  // The bullets draw nothing of their own: the muzzle flash and its gun
  // streaks are what the player sees of them.
  EXPECT_TRUE(Vision::Game.GetPendingLines().empty());

  // Letting go stops the gun once.
  screen->RunMachineGun(0.1f, false, false);
  EXPECT_FALSE(Heli()->IsFiring());
  Heli()->SetMachineGun(true);
  screen->RunMachineGun(0.1f, false, false);
  EXPECT_TRUE(Heli()->IsFiring()) << "the gun is told once";
  EXPECT_EQ(Bullets().size(), 2u);
}

TEST_F(GameScreenGunTest, PowerUpsMultiplyTheDamageWhileTheyRun) {
  AimAt(Target());
  struct Case {
    int kind;
    int low, high;  // the damage range
  } cases[] = {{1, 3, 6}, {2, 6, 12}, {4, 0, 0}};
  for (const Case& c : cases) {
    screen->ActivatePowerUp(c.kind);
    cHitProbe::s_Hits.clear();
    for (int i = 0; i < 4; ++i) screen->RunMachineGun(0.02f, true, i == 0);
    ASSERT_EQ(cHitProbe::s_Hits.size(), 2u) << c.kind;
    for (const cHitProbe::Hit& hit : cHitProbe::s_Hits)
      EXPECT_TRUE(hit.damage == c.low || hit.damage == c.high) << c.kind << ": " << hit.damage;
    screen->RunMachineGun(0.02f, false, false);
  }
}

TEST_F(GameScreenGunTest, GroundHitsSmokeAndShotsIntoNothingLeaveTheLastImpact) {
  AimAt(nullptr);
  for (int i = 0; i < 2; ++i) screen->RunMachineGun(0.02f, true, i == 0);
  // No object in the sweep: the first pair's own trace, from its muzzle
  // to its reach, comes last and decides the impact.
  const Barrel first = Pair(1);
  ASSERT_FALSE(traces.empty());
  EXPECT_EQ(std::count_if(traces.begin(), traces.end(), [this](const auto& t) { return IsMuzzle(t.first); }), 1);
  const auto& [from, to] = traces.back();
  EXPECT_TRUE(from.x == first.muzzle.x && from.y == first.muzzle.y && from.z == first.muzzle.z);
  EXPECT_EQ(to.x, first.muzzle.x);
  EXPECT_NEAR(to.y, first.Reach().y, 0.01f);
  EXPECT_NEAR(to.z, first.Reach().z, 0.01f);
  const VisVector_cl impact = g_App.m_MissionState->m_vBulletImpactPos;
  EXPECT_EQ(impact.y, 1300.0f);
  EXPECT_EQ(impact.z, 450.0f);
  const std::vector<VisVector_cl> smoke = SmokePuffs();
  ASSERT_EQ(smoke.size(), 1u);
  const float x = smoke[0].x, y = smoke[0].y, z = smoke[0].z;
  EXPECT_NEAR(std::sqrt(x * x + (y - 1300) * (y - 1300) + (z - 450) * (z - 450)), 5.0f, 0.01f);

  // Traces that hit nothing: no smoke, the impact stays; the second pair's
  // bullet was traced to the end of its reach.
  static float reach;
  reach = 0.0f;
  world.trace = [](const VisVector_cl&, const VisVector_cl& end, VisTraceLineInfo_t&, int) -> cTerrainObjectInstance* {
    reach = std::min(reach, end.y);
    return nullptr;
  };
  for (int i = 0; i < 2; ++i) screen->RunMachineGun(0.02f, true, false);
  EXPECT_EQ(SmokePuffs().size(), 1u);
  EXPECT_EQ(g_App.m_MissionState->m_vBulletImpactPos.y, 1300.0f);
  EXPECT_NEAR(reach, Pair(2).Reach().y, 0.01f);
  // The tracer shows where that bullet went: along its barrel to the end
  // of its reach, not back to the older impact.
  const VisVector_cl aim = g_App.m_MissionState->m_vBulletAimPos;
  EXPECT_EQ(aim.x, Pair(2).muzzle.x);
  EXPECT_NEAR(aim.y, Pair(2).Reach().y, 0.01f);
  EXPECT_NEAR(aim.z, Pair(2).Reach().z, 0.01f);

  // The sweep meets the ground at the back of the strip, level with the
  // muzzle, and the barrel's own line meets nothing: that ground is the
  // impact, but the tracer runs along the barrel to the end of its reach.
  AimAt(nullptr);
  const auto sweepOnly = world.trace;
  world.trace = [this, sweepOnly](const VisVector_cl& a, const VisVector_cl& b, VisTraceLineInfo_t& hit,
                                  int flags) -> cTerrainObjectInstance* {
    if (IsMuzzle(a)) return nullptr;
    cTerrainObjectInstance* found = sweepOnly(a, b, hit, flags);
    hit.touchPoint.x = -20.0f;
    return found;
  };
  for (int i = 0; i < 2; ++i) screen->RunMachineGun(0.02f, true, false);
  const VisVector_cl back = g_App.m_MissionState->m_vBulletImpactPos;
  EXPECT_EQ(back.x, -20.0f);
  EXPECT_EQ(back.y, 1400.0f);
  const VisVector_cl along = g_App.m_MissionState->m_vBulletAimPos;
  EXPECT_EQ(along.x, Pair(3).muzzle.x);
  EXPECT_NEAR(along.y, Pair(3).Reach().y, 0.01f);
  EXPECT_NEAR(along.z, Pair(3).Reach().z, 0.01f);
}

TEST_F(GameScreenGunTest, AnEmptyOrSilencedGunClicksOnceAndAVulcanRunDryFallsBackToTheGun) {
  AimAt(nullptr);
  cMissionState& s = *g_App.m_GameState;
  // No ammunition: one click per press, none while held, no fire.
  s.m_Ammo.m_Value.Set(0.0);
  const int clicks = GunReleaseClicks();
  for (int i = 0; i < 4; ++i) screen->RunMachineGun(0.02f, true, i == 0);
  EXPECT_EQ(GunReleaseClicks(), clicks + 1);
  EXPECT_FALSE(Heli()->IsFiring());
  EXPECT_TRUE(traces.empty()) << "no bullet traced";

  // An empty Vulcan turns back into the gun on the same shot.
  screen->RunMachineGun(0.02f, false, false);
  s.m_Ammo.m_Value.Set(1000.0);
  s.m_iWeaponKind = WEAPON_VULCAN;
  screen->RunMachineGun(0.1f, true, true);
  EXPECT_EQ(s.m_iWeaponKind, WEAPON_MACHINE_GUN);
  EXPECT_NEAR(s.m_Ammo.m_Value.Get(), 1000.0 - 79.2, 1e-3);
  EXPECT_TRUE(Heli()->IsFiring());
  screen->RunMachineGun(0.02f, false, false);

  // Low fuel silences the gun, though the trigger still uses ammunition.
  ASSERT_FALSE(Heli()->IsFiring());
  const int silenced = GunReleaseClicks();
  s.m_Fuel.m_Value.Set(5.0);
  screen->RunMachineGun(0.1f, true, true);
  EXPECT_FALSE(Heli()->IsFiring());
  EXPECT_EQ(GunReleaseClicks(), silenced + 1);
  EXPECT_NEAR(s.m_Ammo.m_Value.Get(), 1000.0 - 2 * 79.2, 1e-3);
}

TEST_F(GameScreenGunTest, TheAirStrikeTakesThePlaceOfTheFirstShot) {
  AimAt(nullptr);
  screen->ActivatePowerUp(3);
  const float y = screen->GetPlayer()->GetPosition().y;
  const std::size_t before = Vision::Game.GetEntities().size();
  Heli()->SetMachineGun(true);
  screen->RunMachineGun(0.02f, true, true);
  EXPECT_EQ(cGameScreen::Counters().m_iPowerUpKind, 0);
  EXPECT_FALSE(Heli()->IsFiring());
  EXPECT_TRUE(traces.empty()) << "no bullet traced";
  const std::vector<cHelicopterRocketEntity*> rockets = EntitiesSince<cHelicopterRocketEntity>(before);
  // Rockets 200 to 300 apart over 6000 along the strip, from 3000 up,
  // falling nearly straight down.
  ASSERT_GE(rockets.size(), 20u);
  ASSERT_LE(rockets.size(), 30u);
  float last = -1e9f;
  for (const cHelicopterRocketEntity* r : rockets) {
    const VisVector_cl& p = r->GetPosition();
    const VisVector_cl& d = r->GetDirection();
    EXPECT_TRUE(r->IsFlying());
    EXPECT_TRUE(p.x >= -750.0f && p.x <= -250.0f) << p.x;
    EXPECT_TRUE(p.y >= y - 3000.0f && p.y < y + 3000.0f) << p.y;
    EXPECT_GT(p.y, last);
    last = p.y;
    EXPECT_EQ(p.z, 3000.0f);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-4f);
    EXPECT_LT(d.z, -0.98f);
  }
  // Still held: the gun itself starts on the next frame.
  screen->RunMachineGun(0.02f, true, false);
  EXPECT_TRUE(Heli()->IsFiring());
  EXPECT_EQ(EntitiesSince<cHelicopterRocketEntity>(before).size(), rockets.size());
}

}  // namespace
