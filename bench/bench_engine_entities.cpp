// The cost of one frame of entity functions as the table grows: with the
// lookup by number no longer scanning the table, the cost per entity stays
// flat from a few hundred entities to several thousand.
#include <benchmark/benchmark.h>

#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/math.h"

namespace {

struct Ticker : VisBaseEntity_cl {
  static inline int64_t ticks = 0;
  void PreThinkFunction() override { ++ticks; }
  void ThinkFunction() override { ++ticks; }
};

void BM_ThinkPass(benchmark::State& state) {
  VisGame_cl::RegisterEntityClass("cBenchTicker", [] { return new Ticker; });
  VisGame_cl game;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) game.CreateEntity("cBenchTicker", VisVector_cl(), nullptr, nullptr, "");
  for (auto _ : state) {
    game.RunThinkFunctions();
    benchmark::DoNotOptimize(Ticker::ticks);
  }
  // Per entity and pass: the figure that must stay flat across the arguments.
  state.counters["per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  game.RemoveAllEntities();
}

}  // namespace

BENCHMARK(BM_ThinkPass)->Arg(500)->Arg(2000)->Arg(8000);
