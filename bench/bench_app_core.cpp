// The application core's hot calls: the clock (read many times a frame),
// typed settings, the path builders and one headless frame of the loop.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/frame_loop.h"
#include "game/app/paths.h"
#include "game/app/placeholder_screen.h"
#include "game/app/screen.h"
#include "game/app/settings_store.h"
#include "platform/engine/render_journal_testing.h"

static void BM_TimerGetTime(benchmark::State& state) {
  cGameTimer timer;
  for (auto _ : state) benchmark::DoNotOptimize(timer.GetTime());
}
BENCHMARK(BM_TimerGetTime);

static void BM_RandomNext(benchmark::State& state) {
  cRandomGenerator random(1);
  for (auto _ : state) benchmark::DoNotOptimize(random.Next());
}
BENCHMARK(BM_RandomNext);

static void BM_SettingsGetFloat(benchmark::State& state) {
  cXmlSettingsStore store;
  for (int i = 0; i < 40; ++i) store.SetInt(("Key" + std::to_string(i)).c_str(), i, false);
  store.SetFloat("MediaMusicVolume", 0.5f, false);
  float v = 0;
  for (auto _ : state) {
    store.GetFloat("mediamusicvolume", &v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_SettingsGetFloat);

static void BM_DataPath(benchmark::State& state) {
  // The first call makes the data folder: keep it out of the user's home.
  setenv("XDG_DATA_HOME", "/tmp/velmora-bench-data", 1);
  for (auto _ : state) benchmark::DoNotOptimize(DataPath("slots/autosave.savegame"));
}
BENCHMARK(BM_DataPath);

// One pass over a screen that draws only its 2-D overlays.
static void BM_FramePass(benchmark::State& state) {
  cFrameLoop loop;
  ActiveScreen = new cPlaceholderScreen();
  // As in the running game: no journal.
  render_journal::StopRecording();
  for (auto _ : state) loop.RunPass();
  ActiveScreen = nullptr;
  loop.RunPass();
}
BENCHMARK(BM_FramePass);
