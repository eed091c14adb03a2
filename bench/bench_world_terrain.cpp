// The demo terrain: how loading it compares with only reading its bytes
// (the ratio is reported as a counter of one run), and trace queries over
// it with segments of mixed length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/entities/entity_classes.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_collision.h"
#include "game/world/terrain_object_lists.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"

namespace {
const std::string kDir = VELMORA_STAGE_DIR "/gfx/terrain/";
const std::string kFile = kDir + "demo.PCTerrain";

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterEntityClasses();
  Vision::File.AddDataDirectory(kDir.c_str());
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}
}  // namespace

static void BM_DemoTerrainLoadAgainstRead(benchmark::State& state) {
  Prepare();
  cCustomTerrain terrain;
  terrain.GetObjects();
  double readTime = 0, loadTime = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::ifstream in(kFile, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(data.data());
    readTime += Seconds(t0);
    bytes = data.size();
    t0 = std::chrono::steady_clock::now();
    if (!terrain.Load(kFile.c_str())) {
      state.SkipWithError(("cannot load " + kFile + ": " + g_sTerrainFileError).c_str());
      break;
    }
    loadTime += Seconds(t0);
  }
  state.counters["load_over_read"] = readTime > 0 ? loadTime / readTime : 0;
  state.counters["file_bytes"] = static_cast<double>(bytes);
  terrain.Clear();
}
BENCHMARK(BM_DemoTerrainLoadAgainstRead)->Unit(benchmark::kMillisecond);

static void BM_DemoTerrainTraces(benchmark::State& state) {
  Prepare();
  cCustomTerrain terrain;
  terrain.GetObjects();
  if (!terrain.Load(kFile.c_str())) {
    state.SkipWithError(("cannot load " + kFile).c_str());
    return;
  }
  // Short drops onto the ground, medium slants and long flights across the
  // map, from a fixed pseudo-random sequence.
  std::vector<std::pair<VisVector_cl, VisVector_cl>> segments;
  unsigned seed = 12345;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int i = 0; i < 1024; ++i) {
    const VisVector_cl a(next(-3900, 3900), next(-3900, 3900), next(100, 700));
    const float reach = i % 3 == 0 ? 50.0f : i % 3 == 1 ? 600.0f : 5000.0f;
    const VisVector_cl b(a.x + next(-reach, reach), a.y + next(-reach, reach), next(-200, 300));
    segments.emplace_back(a, b);
  }
  std::size_t i = 0;
  VisTraceLineInfo_t hit;
  for (auto _ : state) {
    const auto& s = segments[i++ & 1023];
    benchmark::DoNotOptimize(terrain.TraceLineWithObjects(s.first, s.second, &hit, 0x300));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  terrain.Clear();
}
BENCHMARK(BM_DemoTerrainTraces);
