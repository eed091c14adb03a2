/*
 * Drives particle groups through their set-up, their record storage and the global tick, and reads
 * the render journal to see what would be drawn. A group gets its order and capacity from Init,
 * hands out zeroed records and stays out of the journal while its empty flag is set. TickAll then
 * ticks the live groups and writes an entry for those not flagged empty, sorted by order. Groups
 * and journal are global, so the journal is cleared before a tick whose entries are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/engine/game.h"
#include "platform/engine/particle_group.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/vision.h"

namespace {

// Counts its ticks and can delete another group from inside Tick, which changes the set of groups
// while TickAll is walking it. The pointer is cleared after the delete, so a later tick cannot
// free the same group twice.
struct CountingGroup : VisParticleGroup_cl {
  int ticks = 0;
  VisParticleGroup_cl* deleteInTick = nullptr;
  void Tick() override {
    ++ticks;
    if (deleteInTick) {
      delete deleteInTick;
      deleteInTick = nullptr;
    }
  }
};

std::vector<std::string> EntriesStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : render_journal::Entries())
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

TEST(ParticleGroup, InitAllocatesZeroedRecordsAndConnectsToTheContainer) {
  VisParticleGroup_cl g;
  EXPECT_TRUE(g.GetObjectFlags() & VIS_OBJECTFLAG_PARTICLES_EMPTY);
  g.Init(Vision::Game.GetContainerEntity(), 17, 5);
  EXPECT_EQ(g.ModSysGetParent(), Vision::Game.GetContainerEntity());
  EXPECT_EQ(Vision::Game.GetContainerEntity(), Vision::Game.GetContainerEntity());
  EXPECT_EQ(g.GetOrder(), 17);
  EXPECT_EQ(g.GetCapacity(), 5);
  ASSERT_TRUE(g.SetParticleStride(64, 0));
  const auto* bytes = static_cast<const unsigned char*>(g.GetParticleData());
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 5 * 64; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // A stride must be positive and the offset must lie inside it, so 64 in 64 fails. A refused call
  // leaves the earlier stride of 64 in force.
  EXPECT_FALSE(g.SetParticleStride(0, 0));
  EXPECT_FALSE(g.SetParticleStride(64, 64));
  EXPECT_EQ(g.GetParticleStride(), 64);

  VisParticleGroup_cl none;
  // A negative capacity counts as zero, and no array is handed out.
  none.Init(nullptr, 3, -4);
  EXPECT_EQ(none.GetCapacity(), 0);
  EXPECT_EQ(none.GetParticleData(), nullptr);
}

// A new stride hands out a fresh, zeroed array even where the old one held
// live particles of the same size (a small pool and one as large as the
// biggest mission pool).
TEST(ParticleGroup, NewStrideClearsRecordsThatWereWritten) {
  struct Case {
    int capacity, stride, offset;
  };
  for (const Case c : {Case{5, 64, 0}, Case{7, 80, 16}, Case{200000, 64, 0}}) {
    SCOPED_TRACE(c.capacity);
    VisParticleGroup_cl g;
    g.Init(nullptr, 1, c.capacity);
    const size_t bytes = static_cast<size_t>(c.capacity) * static_cast<size_t>(c.stride);
    // The second round finds the array filled with 0xAB by the first. Setting the same stride and
    // offset again must still yield zeros, so an unchanged size is no reason to skip the clearing.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(g.SetParticleStride(c.stride, c.offset));
      // Fetched anew in each round, because SetParticleStride may have replaced the array.
      auto* data = static_cast<unsigned char*>(g.GetParticleData());
      ASSERT_NE(data, nullptr);
      for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(data[i], 0) << "round " << round << " byte " << i;
      std::fill(data, data + bytes, static_cast<unsigned char>(0xAB));
    }
  }
}

TEST(ParticleGroup, TickAllTicksLiveGroupsAndRecordsTheNonEmptyOnesInRenderOrder) {
  render_journal::Clear();
  // On the heap because killer deletes it at the end. It is created first but has order 30, so the
  // journal order cannot simply be creation order.
  auto* late = new CountingGroup;
  late->Init(nullptr, 30, 2);
  late->SetTransparency(VIS_TRANSP_ADDITIVE);
  late->SetAnimationSubdivisions(5, 5);
  CountingGroup early;
  early.Init(nullptr, 10, 3);
  CountingGroup empty;
  empty.Init(nullptr, 5, 3);
  CountingGroup killer;
  killer.Init(nullptr, 1, 1);

  // Two of the early group's records are live.
  auto* rec = static_cast<unsigned char*>(early.GetParticleData());
  // Byte 60 of a 64-byte record marks it live when non-zero. Offsets 60 and 128 + 60 fall in
  // records 0 and 2, hence count=2 below; late has no live record and is still journalled, with
  // count=0.
  rec[60] = 1;
  rec[128 + 60] = 1;
  early.SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);
  late->SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);

  particle_groups::TickAll();
  EXPECT_EQ(early.ticks, 1);
  EXPECT_EQ(empty.ticks, 1);
  EXPECT_EQ(late->ticks, 1);
  const auto drawn = EntriesStartingWith("particles ");
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], "particles " + std::to_string(early.GetId()) +
                          " order=10 texture=none transp=0 atlas=1x1 stride=64 count=2");
  EXPECT_EQ(drawn[1], "particles " + std::to_string(late->GetId()) +
                          " order=30 texture=none transp=3 atlas=5x5 stride=64 count=0");

  // Records placed at an offset are read there; records that would run
  // past their stride (and the last one past the array) are not read.
  early.SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, true);
  late->SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, true);
  CountingGroup shifted;
  shifted.Init(nullptr, 2, 3);
  ASSERT_TRUE(shifted.SetParticleStride(80, 16));
  // Record 1 starts at 80, its data 16 further on, and the live mark 60 into that.
  static_cast<unsigned char*>(shifted.GetParticleData())[80 + 16 + 60] = 1;
  shifted.SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);
  CountingGroup misfit;
  misfit.Init(nullptr, 3, 3);
  // 8 + 64 runs past the stride of 64, so the records are not examined and the count is the full
  // capacity of 3.
  ASSERT_TRUE(misfit.SetParticleStride(64, 8));
  misfit.SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);
  render_journal::Clear();
  particle_groups::TickAll();
  const auto offsets = EntriesStartingWith("particles ");
  ASSERT_GE(offsets.size(), 2u);
  EXPECT_NE(offsets[0].find("stride=80 count=1"), std::string::npos) << offsets[0];
  EXPECT_NE(offsets[1].find("stride=64 count=3"), std::string::npos) << offsets[1];
  shifted.SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, true);
  misfit.SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, true);

  // A group deleted by an earlier group's Tick is not ticked.
  killer.deleteInTick = late;
  const int before = particle_groups::Count();
  particle_groups::TickAll();
  EXPECT_EQ(particle_groups::Count(), before - 1);
  // Three TickAll calls, three ticks: early was flagged empty for the last two, and the flag stops
  // drawing, not ticking.
  EXPECT_EQ(early.ticks, 3);
}

}  // namespace
