/*
 * Checks the particle pools against a fake world whose water, terrain, ground height and player
 * the tests set by hand. A pool keeps fixed records plus a list of record indexes whose front part
 * is live: spawning takes the next index, and ticking ages the live records and gives back those
 * that have ended. Capacities follow the detail setting when a pool is built, so tests that need
 * another detail set it first. Some kinds feed others: explosions and fires leave their puff in
 * the shared damage smoke pool, so those tests create the mission pools beforehand. Tests read
 * record fields directly, and a reference to a record stays usable after its particle has ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/player/particle_pools.h"
#include "platform/engine/particle_group.h"
#include "platform/engine/render_journal_testing.h"
#include "tests/game/player/player_fakes.h"

namespace {

using PoolTest = PlayerLibTest;

// Walks the records themselves, not the live list, so the count comes from the m_bValid flags
// alone. Comparing it with GetLiveCount shows whether the two kinds of bookkeeping agree.
int ValidCount(cParticlePool& p) {
  int n = 0;
  for (int i = 0; i < p.GetCapacity(); ++i) n += p.Record(i).m_bValid ? 1 : 0;
  return n;
}

TEST_F(PoolTest, AcceptsExactlyItsCapacityAndReusesAFreedSlot) {
  cSparklePool pool;  // 50 at detail 1
  ASSERT_EQ(pool.GetCapacity(), 50);
  // The empty flag must be set from construction, before any spawn or tick, and must drop once
  // something is live.
  EXPECT_TRUE(pool.GetObjectFlags() & VIS_OBJECTFLAG_PARTICLES_EMPTY);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(pool.Spawn(VisVector_cl(0, 0, 10), VisVector_cl(0, 0, 1))) << i;
  EXPECT_FALSE(pool.GetObjectFlags() & VIS_OBJECTFLAG_PARTICLES_EMPTY);
  EXPECT_FALSE(pool.Spawn(VisVector_cl(0, 0, 10), VisVector_cl(0, 0, 1)));
  EXPECT_EQ(pool.GetLiveCount(), 50);
  EXPECT_EQ(ValidCount(pool), 50);
  // Position 7 of the live list is not necessarily record 7, so the record is looked up through
  // GetSlot. This has to come before FreeParticle, which may put another index at that position.
  pool.Record(pool.GetSlot(7)).m_bValid = 0;
  pool.FreeParticle(7);
  EXPECT_TRUE(pool.Spawn(VisVector_cl(0, 0, 10), VisVector_cl(0, 0, 1)));
  // One freed entry makes room for one spawn, not two: 50 live, 49 after the free, 50 again, then
  // refused.
  EXPECT_FALSE(pool.Spawn(VisVector_cl(0, 0, 10), VisVector_cl(0, 0, 1)));
}

// Follows the index list through a fixed series of frees. FreeParticle takes a position in the
// live part, while AllocParticle and GetSlot return record indexes. The two start out equal and
// drift apart after the first swap.
TEST_F(PoolTest, FreeSwapsWithTheLastLiveEntryOnlyWhenNeeded) {
  cSparklePool pool;
  // A new pool hands out its indexes in ascending order. Other tests rely on this when they read
  // Record(0) right after the first spawn.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(pool.AllocParticle(), i);
  pool.FreeParticle(1);  // the last live entry (3) moves into position 1
  EXPECT_EQ(pool.GetLiveCount(), 3);
  EXPECT_EQ(pool.GetSlot(0), 0);
  EXPECT_EQ(pool.GetSlot(1), 3);
  EXPECT_EQ(pool.GetSlot(2), 2);
  pool.FreeParticle(2);  // the last one: nothing moves
  EXPECT_EQ(pool.GetSlot(0), 0);
  EXPECT_EQ(pool.GetSlot(1), 3);
  // Positions outside the live part are ignored: with two entries live, neither 5 nor -1 may
  // change the count.
  pool.FreeParticle(5);  // outside the live part
  pool.FreeParticle(-1);
  EXPECT_EQ(pool.GetLiveCount(), 2);
  // The list is now 0, 3 live and 2, 1 free, so the next allocation takes 2, the index freed last.
  EXPECT_EQ(pool.AllocParticle(), 2);  // the freed index comes back
  // Freeing position 0 repeatedly drains the list because the last live entry moves to the front:
  // 0, 3, 2 becomes 2, 3, then 3, then nothing.
  pool.FreeParticle(0);
  pool.FreeParticle(0);
  pool.FreeParticle(0);
  EXPECT_EQ(pool.GetLiveCount(), 0);
  EXPECT_TRUE(pool.GetObjectFlags() & VIS_OBJECTFLAG_PARTICLES_EMPTY);
}

TEST_F(PoolTest, KindsTableAtDetailTwo) {
  g_App.m_iGraphicDetailObjects = 2;
  struct Row {
    // A factory, so that one pool at a time is built inside the loop and destroyed before the
    // next. The unique_ptr deletes it through the base type, which needs a virtual destructor
    // there.
    std::function<cParticlePool*()> make;
    int capacity, order, transparency, columns, rows;
  };
  const Row rows[] = {
      {[] { return new cBulletPool; }, 1000, 16, 2, 1, 1},
      {[] { return new cSmokePool; }, 1000, 17, 2, 1, 1},
      {[] { return new cExplosionPool; }, 10000, 18, 3, 10, 10},
      {[] { return new cDamageSmokePool; }, 200000, 19, 2, 2, 2},
      {[] { return new cMuzzleFlashPool; }, 200, 20, 3, 2, 2},
      {[] { return new cSmokePuffPool; }, 200, 21, 2, 1, 1},
      {[] { return new cGunStreakPool; }, 2000, 22, 2, 2, 2},
      {[] { return new cFirePool; }, 2000, 23, 3, 5, 5},
      {[] { return new cSparklePool; }, 100, 24, 3, 1, 1},
      {[] { return new cRocketSmokePool; }, 1000, 25, 3, 1, 1},
      {[] { return new cSprayPool; }, 1000, 26, 2, 2, 2},
      {[] { return new cDustPool; }, 1000, 27, 3, 2, 2},
      {[] { return new cGroundFogPool(50.0f); }, 500, 28, 2, 1, 1},
  };
  for (const Row& row : rows) {
    std::unique_ptr<cParticlePool> p(row.make());
    // The orders 16 to 28 are unique in the table, so the order is enough to tell which row
    // failed.
    SCOPED_TRACE(row.order);
    EXPECT_EQ(p->GetCapacity(), row.capacity);
    EXPECT_EQ(p->GetOrder(), row.order);
    EXPECT_EQ(p->GetTransparency(), row.transparency);
    EXPECT_EQ(p->GetAtlasColumns(), row.columns);
    EXPECT_EQ(p->GetAtlasRows(), row.rows);
    // The pause test copies raw records using this same stride of 64 bytes, so a change of the
    // record size must be made there too.
    EXPECT_EQ(p->GetParticleStride(), 64);
    EXPECT_EQ(p->ModSysGetParent(), Vision::Game.GetContainerEntity());
  }
}

// Calls each spawn function once below the water level and once exactly at it. With the level at
// 100, height 50 is under water and height 100 is not.
TEST_F(PoolTest, UnderWaterSomeKindsRefuseAndOthersSpawn) {
  world.hasWater = true;
  world.water = 100.0f;
  cSprayPool spray;
  cExplosionPool explosion;
  cFirePool fire;
  cDamageSmokePool damage;
  cSparklePool sparkle;
  cBulletPool bullets;
  cDustPool dust;
  cSmokePool smoke;
  cMuzzleFlashPool flash;
  cRocketSmokePool trail;
  const uint8_t grey[4] = {127, 127, 127, 255};
  const VisVector_cl v(1, 0, 0);
  struct Case {
    const char* kind;
    std::function<bool(const VisVector_cl&)> spawn;
    // The result expected below the level. At the level all the cases must succeed, which shows
    // that a refusal came from the water and not from a full pool or bad arguments.
    bool underWater;
  };
  const Case cases[] = {
      {"spray", [&](const VisVector_cl& p) { return spray.Spawn(p, v, 1.0f); }, false},
      {"explosion", [&](const VisVector_cl& p) { return explosion.Spawn(p, false); }, false},
      {"explosion burst", [&](const VisVector_cl& p) { return explosion.SpawnBurst(p, 0.0f, 3, false); }, false},
      {"fire", [&](const VisVector_cl& p) { return fire.Spawn(p, false); }, false},
      {"fire burst", [&](const VisVector_cl& p) { return fire.SpawnBurst(p, 0.0f, 3); }, false},
      {"fire box",
       [&](const VisVector_cl& p) {
         // Both corners are the same point, so the box has no height and cannot straddle the water
         // level.
         return fire.SpawnInBox(VisBoundingBox_cl{p, p}, 3);
       },
       false},
      {"damage smoke", [&](const VisVector_cl& p) { return damage.Spawn(p, 1.0f); }, false},
      {"sparkle", [&](const VisVector_cl& p) { return sparkle.Spawn(p, v); }, false},
      {"bullet", [&](const VisVector_cl& p) { return bullets.Spawn(p, v); }, true},
      {"dust", [&](const VisVector_cl& p) { return dust.Spawn(p, 1.0f); }, true},
      {"smoke", [&](const VisVector_cl& p) { return smoke.Spawn(p, v); }, true},
      {"muzzle flash", [&](const VisVector_cl& p) { return flash.Spawn(p, p + v, 1.0f, 0.0f, 0); }, true},
      {"rocket smoke", [&](const VisVector_cl& p) { return trail.Spawn(p, p + v, 2.0f, grey); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.spawn(VisVector_cl(0, 0, 50)), c.underWater);
    EXPECT_TRUE(c.spawn(VisVector_cl(0, 0, 100)));  // at the level counts as above
  }
}

// Checks which particles of a burst carry m_iCounter, the mark that makes an explosion leave a
// smoke puff. Since the pool is new, record numbers equal the order of spawning.
TEST_F(PoolTest, BurstGivesSmokeMarksToEveryTenthCountingDown) {
  cExplosionPool pool;
  ASSERT_TRUE(pool.SpawnBurst(VisVector_cl(0, 0, 500), 10.0f, 25, true));
  ASSERT_EQ(pool.GetLiveCount(), 25);
  // Particle i is the (25 - i)-th spawned, so i = 20, 10, 0 are records 4, 14, 24.
  std::set<int> marked;
  for (int r = 0; r < 25; ++r)
    if (pool.Record(r).m_iCounter) marked.insert(r);
  // The whole set is compared, so a mark on any other record fails as well as a missing one. With
  // the index counting down from 24, record r belongs to particle 24 - r.
  EXPECT_EQ(marked, (std::set<int>{4, 14, 24}));
  // The radius is the exact distance from the centre, not an upper limit: the particles sit on a
  // sphere.
  for (int r = 0; r < 25; ++r)
    EXPECT_NEAR((pool.Record(r).m_vPosition - VisVector_cl(0, 0, 500)).GetLength(), 10.0f, 1e-3f);

  cExplosionPool plain;
  plain.SpawnBurst(VisVector_cl(0, 0, 500), 10.0f, 25, false);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(plain.Record(r).m_iCounter, 0);

  // A box spawn marks the first particle of each burst.
  cExplosionPool box;
  // Three bursts of one particle each. The sole particle of a burst has index 0, a multiple of
  // ten, so all three are marked.
  ASSERT_TRUE(box.SpawnInBox(VisBoundingBox_cl{VisVector_cl(0, 0, 0), VisVector_cl(10, 10, 10)}, 3, 1));
  EXPECT_EQ(box.GetLiveCount(), 3);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(box.Record(r).m_iCounter, 1);
}

// The 10 by 10 atlas holds four sequences of 5 by 5 cells, one per quadrant. A particle picks one
// and plays it to the last cell, and the end of that sequence, not the life value, ends the
// particle.
TEST_F(PoolTest, AnExplosionPlaysOneSequenceOfItsQuadrantWhateverItsLife) {
  CreateMissionPools();
  cExplosionPool& pool = *g_MissionPools.m_pExplosionPool;
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(pool.Spawn(VisVector_cl(0, 0, 500), run % 2 == 0));
    // The pool is empty at the start of each run, so the new particle is at position 0. The
    // reference is kept because position 0 no longer names a live entry once the particle has
    // ended.
    cParticleRecord& r = pool.Record(pool.GetSlot(0));
    const float clock0 = r.m_vAux.x;
    const int base = static_cast<int>(r.m_vAux.y);
    // The base is the top left cell of a quadrant: 5 starts the right half, 50 the lower half, and
    // 55 both.
    ASSERT_TRUE(base == 0 || base == 5 || base == 50 || base == 55);
    r.m_vNormal.x = 1000.0f;  // a long life changes nothing
    // Only the explosion pool is ticked here, so puffs from earlier runs do not age away and the
    // difference in counts is exact.
    const int puffsBefore = g_MissionPools.m_pDamageSmokePool->GetLiveCount();
    int ticks = 0;
    int lastCell = -1;
    while (pool.GetLiveCount() > 0 && ticks < 1000) {
      pool.Tick();
      ++ticks;
      // Stops before the cell check on the tick that ends the particle, so lastCell keeps the
      // value of the last tick on which it was live.
      if (pool.GetLiveCount() == 0) break;
      // Turns an atlas frame into a step of the sequence. With base 55, frame 67 gives cell 12,
      // column 2, row 1, and so step 7. A frame that runs into a neighbouring quadrant gives a
      // column or row outside 0 to 4.
      const int cell = r.m_iFrame - base;
      const int col = cell % 10, row = cell / 10;
      ASSERT_TRUE(col >= 0 && col < 5 && row >= 0 && row < 5) << static_cast<int>(r.m_iFrame);
      const int seq = row * 5 + col;
      // A cell stays for about ten ticks, so repeats are normal and only a step backwards is
      // wrong.
      EXPECT_GE(seq, lastCell);
      lastCell = seq;
    }
    // 0.1 of the 25-frame clock per tick of 0.01 s.
    const int expected = static_cast<int>((25.0f - clock0) / 0.1f);
    // A clock starting at 0 needs 250 ticks, and a later start needs fewer. The margin of 2
    // absorbs rounding in the repeated additions of 0.1.
    EXPECT_NEAR(ticks, expected, 2);
    EXPECT_EQ(lastCell, 24);
    EXPECT_EQ(r.m_bValid, 0);
    // A marked explosion leaves exactly one smoke puff, an unmarked none.
    EXPECT_EQ(g_MissionPools.m_pDamageSmokePool->GetLiveCount() - puffsBefore, run % 2 == 0 ? 1 : 0);
  }
}

// Counts the cycles by watching for the frame number to drop, which happens when the animation
// starts over.
TEST_F(PoolTest, FireBurnsThreeCyclesOrFourWithTheMark) {
  CreateMissionPools();
  cFirePool& pool = *g_MissionPools.m_pFirePool;
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark);
    ASSERT_TRUE(pool.Spawn(VisVector_cl(0, 0, 500), mark));
    cParticleRecord& r = pool.Record(pool.GetSlot(0));
    const int puffsBefore = g_MissionPools.m_pDamageSmokePool->GetLiveCount();
    int wraps = 0, ticks = 0;
    int last = r.m_iFrame;
    while (pool.GetLiveCount() > 0 && ticks < 10000) {
      pool.Tick();
      ++ticks;
      // Compared after each tick, including the one that ends the particle, so a wrap on that last
      // tick is counted too.
      if (r.m_iFrame < last) ++wraps;
      last = r.m_iFrame;
    }
    EXPECT_EQ(wraps, mark ? 4 : 3);
    EXPECT_EQ(g_MissionPools.m_pDamageSmokePool->GetLiveCount() - puffsBefore, mark ? 1 : 0);
  }
}

TEST_F(PoolTest, FlashesAndStreaksLastOneFrame) {
  cMuzzleFlashPool flash;
  ASSERT_TRUE(flash.Spawn(VisVector_cl(0, 0, 0), VisVector_cl(100, 0, 0), 0.5f, 0.0f, 3));
  // A flash spawn also fills the streak pool that belongs to the flash pool. Its streaks are live
  // in their own pool and need their own Tick.
  cGunStreakPool& streaks = *flash.GetStreakPool();
  EXPECT_EQ(flash.GetLiveCount(), 1);
  EXPECT_EQ(streaks.GetLiveCount(), 10);  // (detail + 1) x 5
  const cParticleRecord& f = flash.Record(0);
  EXPECT_FLOAT_EQ(f.m_fSize, 100.0f);
  EXPECT_NEAR(f.m_vStretch.x, 100.0f, 1e-3f);
  EXPECT_EQ(f.m_bStretch, 1);
  EXPECT_EQ(f.m_iFrame, 3);
  for (int i = 0; i < 10; ++i) {
    const cParticleRecord& s = streaks.Record(i);
    EXPECT_GE(s.m_vPosition.x, -1.0f);
    EXPECT_LE(s.m_vPosition.x, 106.0f);
    // A streak keeps the full length from the first point to the second, here 100, although its
    // position varies along the way.
    EXPECT_NEAR(s.m_vStretch.GetLength(), 100.0f, 1e-3f);
  }
  flash.Tick();
  // Freeing position i brings the last live entry into i. A loop that then went on to i + 1 would
  // pass over it, and 5 of the 10 streaks would remain.
  streaks.Tick();
  // Every one of them, not every other one as the slots swap on free.
  EXPECT_EQ(flash.GetLiveCount(), 0);
  EXPECT_EQ(streaks.GetLiveCount(), 0);
  EXPECT_TRUE(flash.GetObjectFlags() & VIS_OBJECTFLAG_PARTICLES_EMPTY);
}

// Puts at least one particle in each listed pool, copies the raw records, ticks while paused and
// compares the bytes, so a change in any field is noticed, not just in position or colour.
TEST_F(PoolTest, NothingMovesFadesOrDiesWhilePaused) {
  world.hasTerrain = true;
  CreateMissionPools();
  CreateGroundFog(30.0f);
  cMissionPools& p = g_MissionPools;
  const uint8_t grey[4] = {127, 127, 127, 255};
  p.m_pSmokePool->Spawn(VisVector_cl(0, 0, 100), VisVector_cl(1, 0, -1));
  p.m_pExplosionPool->SpawnBurst(VisVector_cl(0, 0, 100), 5.0f, 10, true);
  p.m_pDamageSmokePool->Spawn(VisVector_cl(0, 0, 100), 1.0f);
  p.m_pMuzzleFlashPool->Spawn(VisVector_cl(0, 0, 100), VisVector_cl(50, 0, 100), 1.0f, 0.0f, 0);
  p.m_pFirePool->Spawn(VisVector_cl(0, 0, 100), true);
  p.m_pSparklePool->Spawn(VisVector_cl(0, 0, 100), VisVector_cl(0, 0, 1));
  // A life of 0.005 s is shorter than one tick of 0.01 s, so the first tick after the pause must
  // end this particle.
  p.m_pRocketSmokePool->Spawn(VisVector_cl(0, 0, 100), VisVector_cl(10, 0, 100), 0.005f, grey);
  p.m_pSprayPool->Spawn(VisVector_cl(0, 0, 100), VisVector_cl(1, 0, 0), 1.0f);
  p.m_pDustPool->Spawn(VisVector_cl(0, 0, 100), 1.0f);
  cBulletPool bullets;
  bullets.Spawn(VisVector_cl(0, 0, 100), VisVector_cl(10, 0, 0));

  // Includes the puff pool inside the smoke pool and the streak pool inside the flash pool, both
  // filled by their owner's Spawn. The bullets must stay last, because the final check takes their
  // copy with before.back().
  std::vector<cParticlePool*> all = {p.m_pSmokePool,
                                     &p.m_pSmokePool->GetPuffPool(),
                                     p.m_pExplosionPool,
                                     p.m_pDamageSmokePool,
                                     p.m_pMuzzleFlashPool,
                                     p.m_pMuzzleFlashPool->GetStreakPool(),
                                     p.m_pFirePool,
                                     p.m_pSparklePool,
                                     p.m_pRocketSmokePool,
                                     p.m_pSprayPool,
                                     p.m_pDustPool,
                                     p.m_pGroundFogPool,
                                     &bullets};
  std::vector<std::vector<unsigned char>> before;
  std::vector<int> live;
  for (cParticlePool* pool : all) {
    ASSERT_GT(pool->GetLiveCount(), 0);
    const auto* bytes = static_cast<const unsigned char*>(pool->GetParticleData());
    // Copies the whole capacity, unused records included, so a stray write outside the live part
    // would show up as well.
    before.emplace_back(bytes, bytes + 64 * pool->GetCapacity());
    live.push_back(pool->GetLiveCount());
  }
  g_App.m_Timer.Pause();
  for (int frame = 0; frame < 3; ++frame) particle_groups::TickAll();
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i]->GetOrder());
    EXPECT_EQ(all[i]->GetLiveCount(), live[i]);
    EXPECT_EQ(std::memcmp(all[i]->GetParticleData(), before[i].data(), before[i].size()), 0);
  }
  // Without this second half the test would also pass if TickAll did nothing at all.
  g_App.m_Timer.Resume();
  particle_groups::TickAll();
  EXPECT_EQ(p.m_pMuzzleFlashPool->GetLiveCount(), 0);
  EXPECT_EQ(p.m_pRocketSmokePool->GetLiveCount(), 0);
  EXPECT_NE(std::memcmp(bullets.GetParticleData(), before.back().data(), before.back().size()), 0);
}

// At detail 0 the optional pools are null, while explosion, fire and damage smoke exist with
// capacity 0. Callers can therefore use those three without a null check, and their spawns simply
// return false.
TEST_F(PoolTest, DetailZeroMakesOnlyTheEmptyMandatoryPools) {
  g_App.m_iGraphicDetailObjects = 0;
  CreateMissionPools();
  CreateGroundFog(0.5f);
  // A reference to the global, so the checks further down see the new pointers after the pools are
  // made again.
  cMissionPools& p = g_MissionPools;
  EXPECT_EQ(p.m_pSmokePool, nullptr);
  EXPECT_EQ(p.m_pMuzzleFlashPool, nullptr);
  EXPECT_EQ(p.m_pSparklePool, nullptr);
  EXPECT_EQ(p.m_pRocketSmokePool, nullptr);
  EXPECT_EQ(p.m_pSprayPool, nullptr);
  EXPECT_EQ(p.m_pDustPool, nullptr);
  EXPECT_EQ(p.m_pGroundFogPool, nullptr);  // |0.5| is no fog
  ASSERT_NE(p.m_pExplosionPool, nullptr);
  ASSERT_NE(p.m_pFirePool, nullptr);
  ASSERT_NE(p.m_pDamageSmokePool, nullptr);
  EXPECT_EQ(p.m_pExplosionPool->GetCapacity(), 0);
  EXPECT_FALSE(p.m_pExplosionPool->Spawn(VisVector_cl(), false));
  EXPECT_FALSE(p.m_pExplosionPool->SpawnBurst(VisVector_cl(), 1.0f, 10, true));
  EXPECT_FALSE(p.m_pFirePool->SpawnBurst(VisVector_cl(), 1.0f, 10));
  EXPECT_FALSE(p.m_pDamageSmokePool->Spawn(VisVector_cl(), 1.0f));
  cBulletPool bullets;
  EXPECT_FALSE(bullets.Spawn(VisVector_cl(), VisVector_cl(1, 0, 0)));
  p.m_pExplosionPool->Tick();  // ticks on an empty record array are harmless

  // A new mission start replaces every pool (the fog included), and the
  // end frees them all.
  g_App.m_iGraphicDetailObjects = 1;
  CreateMissionPools();
  CreateGroundFog(-20.0f);
  ASSERT_NE(p.m_pGroundFogPool, nullptr);
  EXPECT_NE(p.m_pDustPool, nullptr);
  // Taken with a full set of pools and fog. Making the same set again must give the same number,
  // which shows that the old groups left the list.
  const int groups = particle_groups::Count();
  CreateMissionPools();
  // Creating the mission pools removes the fog but does not make it again, so CreateGroundFog has
  // to be called after it.
  EXPECT_EQ(p.m_pGroundFogPool, nullptr);
  CreateGroundFog(-20.0f);
  EXPECT_EQ(particle_groups::Count(), groups);
  DeleteMissionPools();
  EXPECT_EQ(p.m_pGroundFogPool, nullptr);
  EXPECT_EQ(p.m_pExplosionPool, nullptr);
}

// The mission's pools tick in the order they were made, and the running
// game makes them in this order: the lighter kinds first, then those every
// mission has.
TEST_F(PoolTest, TheMissionsPoolsAreMadeInTheGamesOrder) {
  CreateMissionPools();
  const cMissionPools& p = g_MissionPools;
  int previous = -1;
  for (int kind : {cMissionPools::POOL_SMOKE, cMissionPools::POOL_MUZZLE_FLASH, cMissionPools::POOL_SPARKLE,
                   cMissionPools::POOL_ROCKET_SMOKE, cMissionPools::POOL_SPRAY, cMissionPools::POOL_DUST,
                   cMissionPools::POOL_EXPLOSION, cMissionPools::POOL_FIRE, cMissionPools::POOL_DAMAGE_SMOKE}) {
    SCOPED_TRACE(kind);
    ASSERT_NE(p.Get(kind), nullptr);
    // Stays -1 if the pool is not in the group list, and then fails the comparison even for the
    // first kind.
    int at = -1;
    for (int i = 0; i < particle_groups::Count(); ++i)
      if (particle_groups::At(i) == p.Get(kind)) at = i;
    // Only the relative order counts. Other groups, such as the streak pool, may sit between two
    // of these.
    EXPECT_GT(at, previous);
    previous = at;
  }
  EXPECT_EQ(p.Get(cMissionPools::POOL_GROUND_FOG), nullptr);
  // Kinds just past either end of the range give null and do not read outside the table.
  EXPECT_EQ(p.Get(cMissionPools::POOL_KIND_COUNT), nullptr);
  EXPECT_EQ(p.Get(-1), nullptr);
}

// Ground fog needs a fog height of magnitude 1 or more, above or below.
TEST_F(PoolTest, GroundFogComesWithAFogHeightOfMagnitudeOneOrMore) {
  const struct {
    float height;
    bool fog;
  } kCases[] = {{0.0f, false}, {0.5f, false}, {-0.99f, false}, {1.0f, true}, {-1.0f, true}, {30.0f, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.height);
    // Clears the fog of the previous case, so a null pointer in a later case is not hidden by an
    // old pool. The last case leaves fog behind for DeleteMissionPools to remove.
    CreateMissionPools();
    cGroundFogPool* fog = CreateGroundFog(c.height);
    EXPECT_EQ(fog, g_MissionPools.m_pGroundFogPool);
    ASSERT_EQ(fog != nullptr, c.fog);
    if (fog) {
      EXPECT_FLOAT_EQ(fog->GetFogHeight(), c.height);
    }
  }
  DeleteMissionPools();
  EXPECT_EQ(g_MissionPools.m_pGroundFogPool, nullptr);
}

TEST_F(PoolTest, BulletsFlyOnStepsFallAndStopAtTheGround) {
  world.hasTerrain = true;
  world.ground = 0.0f;
  cBulletPool pool;
  ASSERT_TRUE(pool.Spawn(VisVector_cl(0, 0, 10), VisVector_cl(100, 0, 0)));
  cParticleRecord& r = pool.Record(0);
  EXPECT_FLOAT_EQ(r.m_vNormal.x, 0.5f);  // life: detail x 0.5 s
  pool.Tick();
  // The velocity is a distance per tick, not per second: 100 moves the bullet 100 units in one
  // tick.
  EXPECT_NEAR(r.m_vPosition.x, 100.0f, 1e-3f);
  EXPECT_NEAR(r.m_vPosition.z, 10.0f - 0.2f, 1e-3f);
  for (int i = 0; i < 10; ++i) pool.Tick();
  EXPECT_GE(r.m_vPosition.z, -2.0f - 1e-4f);  // held at ground - 2
  // Under water the flight slows by a tenth per frame.
  world.hasWater = true;
  world.water = 1000.0f;
  // The gap between m_vPosition and m_vAux is the bullet's current step, so one tick under water
  // turns a step of 100 into 90.
  const float before = r.m_vPosition.x - r.m_vAux.x;
  pool.Tick();
  EXPECT_NEAR(r.m_vPosition.x - r.m_vAux.x, before * 0.9f, 1e-2f);
  // A life of 0.5 s is about 50 ticks, of which 12 have passed. The limit of 60 leaves room and
  // still ends the loop if the bullet never goes.
  for (int i = 0; i < 60 && pool.GetLiveCount(); ++i) pool.Tick();
  EXPECT_EQ(pool.GetLiveCount(), 0);
}

// The rotor wash and the debris: spray drifts with its velocity and fades
// in its last second; dust grows by 200 to 400 units a second; sparkles
// fall; the damage smoke's drift slows by a hundredth each frame.
TEST_F(PoolTest, SprayDustSparklesAndSmokeMoveGrowAndFade) {
  const float dt = static_cast<float>(g_App.m_Timer.GetFrameTime());
  ASSERT_GT(dt, 0.0f);

  cSprayPool spray;
  ASSERT_TRUE(spray.Spawn(VisVector_cl(0, 0, 100), VisVector_cl(0, 300, 500), 1.0f));  // life under a second
  cParticleRecord& s = spray.Record(0);
  for (int i = 1; i <= 3; ++i) {
    spray.Tick();
    // Measured from the starting point each time, so the speed must stay constant: 500 a second is
    // 5 units per tick of 0.01 s.
    EXPECT_NEAR(s.m_vPosition.z, 100.0f + 500.0f * dt * static_cast<float>(i), 1e-3f);
    EXPECT_NEAR(s.m_vPosition.y, 300.0f * dt * static_cast<float>(i), 1e-3f);
    // m_vStretch.x holds the seconds left, and below one second it scales the alpha: 0.5 gives
    // 31.5, cut to 31.
    EXPECT_EQ(s.m_Color[3], static_cast<int>(std::trunc(63.0f * s.m_vStretch.x)));
  }

  // Thrown away from the camera at the rotor wash's full speed and scale,
  // a spray grows, but never past its bound: over its life it would
  // otherwise span the whole view. Thrown towards the camera it shrinks.
  for (const float away : {500.0f, -500.0f}) {
    SCOPED_TRACE(away);
    cSprayPool wash;
    ASSERT_TRUE(wash.Spawn(VisVector_cl(0, 0, 100), VisVector_cl(away, 0, 0), 2.5f));
    cParticleRecord& w = wash.Record(0);
    const float born = w.m_fSize;
    float largest = born;
    // The loop ends on m_bValid, so it relies on the pool clearing that flag when the life runs
    // out.
    for (int i = 0; i < 400 && w.m_bValid; ++i) {
      wash.Tick();
      largest = std::max(largest, w.m_fSize);
    }
    EXPECT_FALSE(w.m_bValid) << "gone within its life";
    if (away > 0.0f) {
      // The bound must be reached, not merely respected, which shows that the growth was held
      // there.
      EXPECT_FLOAT_EQ(largest, cSprayPool::kSprayMaxSize);
    } else {
      EXPECT_EQ(largest, born);
      EXPECT_LT(w.m_fSize, born);
    }
  }

  cDustPool dust;
  ASSERT_TRUE(dust.Spawn(VisVector_cl(0, 0, 0), 1.0f));
  cParticleRecord& d = dust.Record(0);
  for (int i = 0; i < 3; ++i) {
    const float before = d.m_fSize;
    dust.Tick();
    // At 0.01 s per tick, 200 to 400 units a second is a growth of 2 to 4 per tick.
    EXPECT_GE(d.m_fSize - before, 200.0f * dt - 1e-3f);
    EXPECT_LE(d.m_fSize - before, 400.0f * dt + 1e-3f);
    EXPECT_EQ(d.m_vStretch.x, d.m_fSize);
  }

  cSparklePool sparkles;
  ASSERT_TRUE(sparkles.Spawn(VisVector_cl(0, 0, 1000), VisVector_cl(0, 0, 0)));
  cParticleRecord& k = sparkles.Record(0);
  for (int i = 0; i < 20; ++i) sparkles.Tick();
  // m_vAux.z is the vertical speed. It starts at 0 and loses 2 per second, so 20 ticks of 0.01 s
  // bring it to -0.4.
  EXPECT_NEAR(k.m_vAux.z, -2.0f * dt * 20.0f, 1e-4f);
  EXPECT_LT(k.m_vPosition.z, 1000.0f);

  cSmokePool smoke;
  ASSERT_TRUE(smoke.Spawn(VisVector_cl(0, 0, 0), VisVector_cl(0, 0, 10)));
  cParticleRecord& m = smoke.Record(0);
  float last = m.m_vPosition.z;
  smoke.Tick();
  float step = m.m_vPosition.z - last;
  ASSERT_GT(step, 0.0f);
  for (int i = 0; i < 5; ++i) {
    last = m.m_vPosition.z;
    smoke.Tick();
    // Each step is compared with the measured step before it, so rounding does not build up over
    // the five ticks.
    EXPECT_NEAR(m.m_vPosition.z - last, step * 0.99f, 1e-4f);
    step = m.m_vPosition.z - last;
  }
}

TEST_F(PoolTest, RocketSmokeFadesOverItsLife) {
  cRocketSmokePool pool;
  const uint8_t grey[4] = {127, 127, 127, 200};
  ASSERT_TRUE(pool.Spawn(VisVector_cl(0, 0, 0), VisVector_cl(-10, 0, 0), 0.035f, grey));
  cParticleRecord& r = pool.Record(0);
  EXPECT_NEAR(r.m_vPosition.x, 5.0f, 1e-4f);  // pushed away from the back point
  // The back point is 10 units behind: the particle's centre moves 5 units forward, and its
  // stretch of 12 points back towards that point.
  EXPECT_NEAR(r.m_vStretch.x, -12.0f, 1e-4f);
  pool.Tick();
  // After one tick 0.025 of 0.035 s is left, so the alpha of 200 falls to 200 x 0.025 / 0.035,
  // about 142.
  EXPECT_NEAR(r.m_Color[3], 142, 1);
  pool.Tick();
  pool.Tick();
  // Three ticks leave 0.005 s, so the particle is still live, and the fourth takes the life below
  // zero.
  EXPECT_EQ(pool.GetLiveCount(), 1);
  pool.Tick();
  EXPECT_EQ(pool.GetLiveCount(), 0);
}

TEST_F(PoolTest, GroundFogNeverDiesAndFollowsThePlayer) {
  VisBaseEntity_cl player;
  player.SetPosition(0, 20000, 0);
  world.player = &player;
  world.start = VisVector_cl(0, 100, 0);
  cGroundFogPool fog(40.0f);
  // The constructor places all the fog particles itself, without a Spawn call, and centres them on
  // the world's start and not on the player.
  ASSERT_EQ(fog.GetLiveCount(), 500);
  for (int i = 0; i < 500; ++i) {
    EXPECT_NEAR(fog.Record(i).m_vPosition.y, 100.0f, 4000.0f);
    EXPECT_NEAR(fog.Record(i).m_vPosition.z, 40.0f, 20.0f);
  }
  fog.Tick();  // every particle is far from the player: placed again around it
  EXPECT_EQ(fog.GetLiveCount(), 500);
  for (int i = 0; i < 500; ++i) {
    // The first placement reaches y = 4100 at most, so all 500 were at least 15900 units from the
    // player before this tick moved them.
    EXPECT_NEAR(fog.Record(i).m_vPosition.y, 20000.0f, 4000.0f);
    EXPECT_LE(fog.Record(i).m_vPosition.z, 40.0f);
    EXPECT_EQ(fog.Record(i).m_bValid, 1);
  }
}

TEST_F(PoolTest, DamageSmokeNearThePlayerDriftsAwayFromIt) {
  VisBaseEntity_cl player;
  player.SetPosition(0, 500, 0);
  world.player = &player;
  cDamageSmokePool pool;
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(pool.Spawn(VisVector_cl(0, 0, 100), 1.0f));
  pool.Tick();
  // One tick is enough to see the drift in records 1 to 9. Nothing is asserted about records 0, 10
  // and 11.
  for (int slot = 1; slot < 10; ++slot) {
    EXPECT_LT(pool.Record(slot).m_vPosition.y, 0.0f) << slot;  // the player is at +y
    EXPECT_LT(pool.Record(slot).m_vPosition.z, 100.0f) << slot;
  }
}

TEST_F(PoolTest, TickRecordsTheDrawnGroupsForTheRenderer) {
  cSparklePool pool;
  render_journal::Clear();
  particle_groups::TickAll();
  for (const auto& e : render_journal::Entries())
    EXPECT_EQ(e.find("particles " + std::to_string(pool.GetId()) + " "), std::string::npos);
  pool.Spawn(VisVector_cl(0, 0, 0), VisVector_cl(0, 0, 1));
  pool.Spawn(VisVector_cl(0, 0, 0), VisVector_cl(0, 0, 1));
  // Drops earlier entries, so what follows comes from the single TickAll below.
  render_journal::Clear();
  particle_groups::TickAll();
  bool found = false;
  for (const auto& e : render_journal::Entries())
    if (e.rfind("particles " + std::to_string(pool.GetId()) + " order=24 ", 0) == 0) {
      found = true;
      EXPECT_NE(e.find("transp=3"), std::string::npos);
      EXPECT_NE(e.find(" count=2"), std::string::npos);
    }
  // The checks inside the loop run only on a matching entry, so without this a missing entry would
  // go unnoticed.
  EXPECT_TRUE(found);
}

}  // namespace
