// The cost of a frame of the busiest effect pools: full explosion and
// damage-smoke pools ticking, and burst spawns into a pool near its limit.
#include <benchmark/benchmark.h>

#include "game/app/app_globals.h"
#include "game/entities/world_queries_testing.h"
#include "game/player/particle_pools.h"
#include "game/player/player_env_testing.h"

namespace {

// The pools ask the world queries for the ground and water under their
// particles, and the player services for the rest. A mission connects the
// game's own; here stand-ins answer (flat ground at 0, water far below),
// connected so that the unconnected default's counting is not what the
// loops time.
void ConnectServices() {
  static cStandalonePlayerServices services;
  PlayerEnv::Install(&services);
  WorldQueries::InstallRecording().m_bWorld = true;
}

void BM_ExplosionTickFull(benchmark::State& state) {
  ConnectServices();
  g_App.m_iGraphicDetailObjects = 2;
  g_App.m_Timer.SetFixedFrameTime(0.001);
  cExplosionPool pool;
  for (auto _ : state) {
    state.PauseTiming();
    while (pool.SpawnBurst(VisVector_cl(0, 0, 100), 50.0f, 100, false) && pool.GetLiveCount() < pool.GetCapacity()) {
    }
    state.ResumeTiming();
    pool.Tick();
  }
  state.SetItemsProcessed(state.iterations() * pool.GetCapacity());
}
BENCHMARK(BM_ExplosionTickFull);

void BM_DamageSmokeSpawnAndTick(benchmark::State& state) {
  ConnectServices();
  g_App.m_iGraphicDetailObjects = 2;
  g_App.m_Timer.SetFixedFrameTime(0.01);
  cDamageSmokePool pool;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) pool.Spawn(VisVector_cl(0, 0, 100), 1.0f);
    pool.Tick();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DamageSmokeSpawnAndTick);

}  // namespace

BENCHMARK_MAIN();
