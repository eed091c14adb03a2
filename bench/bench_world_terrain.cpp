// The demo terrain: how loading it compares with only reading its bytes
// (the ratio is reported as a counter of one run), and trace queries over
// it with segments of mixed length.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/app/hook_defaults.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_classes.h"
#include "game/world/custom_terrain.h"
#include "game/world/directional_light.h"
#include "game/world/terrain_collision.h"
#include "game/world/terrain_object_lists.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"
#include "plugins/file/canopy_file_system.h"

namespace {
const std::string kDir = VELMORA_STAGE_DIR "/gfx/terrain/";
const std::string kFile = kDir + "demo.PCTerrain";

// The placed objects' entities look for their damage models below the
// install folder through the file system and ask for the light's effects as
// they are made, as in a mission, where the light is set up before the
// terrain loads. The same hooks here, so the load is timed with the work the
// game does, not with the unconnected defaults (which find no file and
// count their calls). False when the light's effects could not be made.
bool Prepare() {
  static bool done = false, lit = false;
  if (done) return lit;
  done = true;
  RegisterEntityClasses();
  Vision::File.AddDataDirectory(kDir.c_str());
  static cCanopyFileSystem files;
  EntitiesEnv::cTestServices& entities = EntitiesEnv::InstallTesting();
  entities.installPath = [](const char* relative) { return std::string(VELMORA_STAGE_DIR "/") + relative; };
  entities.fileExists = [](const char* path) { return files.FileExists(path); };
  entities.lightEffect = &cDirectionalLight::GetEffect;
  lit = cDirectionalLight::Init(VELMORA_STAGE_DIR "/gfx/shader/directional");
  return lit;
}

// Every hook a load called at its unconnected default, or empty.
std::string UnconnectedHooks() {
  std::string names;
  for (const std::string& name : HookDefaults::CalledHooks()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// The baseline: the file's bytes with one read into a buffer of its size,
// which is all a load has to take from the disk.
std::vector<char> ReadWhole(const std::string& path) {
  std::vector<char> data;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return data;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    data.resize(static_cast<std::size_t>(info.st_size));
    const ssize_t got = ::read(fd, data.data(), data.size());
    data.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return data;
}

// The terrain file without its top-level chunks of those ids, written into
// a folder of its own; its path, or empty.
std::string WriteWithout(const std::vector<char>& file, const std::vector<std::string>& ids) {
  std::vector<char> out;
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    std::uint32_t length = 0;
    std::memcpy(&length, file.data() + at + 4, 4);  // little-endian, as is the host
    const std::size_t end = at + 8 + length;
    if (end > file.size()) return "";
    // Ids are stored as a little-endian word of the four letters, first
    // letter highest: the letters come last to first.
    const std::string id{file[at + 3], file[at + 2], file[at + 1], file[at]};
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  char folder[] = "/tmp/bench_terrain_XXXXXX";
  if (!::mkdtemp(folder)) return "";
  const std::string path = std::string(folder) + "/part.PCTerrain";
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
  return path;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}
}  // namespace

// The payload of the file's first top-level chunk of that id; empty when
// there is none.
std::vector<char> ChunkPayload(const std::vector<char>& file, const char* id) {
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    std::uint32_t length = 0;
    std::memcpy(&length, file.data() + at + 4, 4);
    if (at + 8 + length > file.size()) break;
    if (std::string{file[at + 3], file[at + 2], file[at + 1], file[at]} == id)
      return std::vector<char>(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += 8 + length;
  }
  return {};
}

// Loading against reading the same bytes, in pairs, with the medians of
// the pairs reported (a busy machine moves single runs a lot). A load does
// more than take the bytes in: it reads the heights straight into the
// heightfield and checks them there, takes every tile's height range from
// them, reads the tiles and the model list, and makes the placed objects
// into entities.
// The colour maps are only checked: their pixels are decoded when first
// asked for. The same file is loaded again without its cluster chunk
// ("no_maps"), without that and its object chunks ("core": configuration,
// heights, tiles, model list) and with its configuration and heights only
// ("heights"), each against a read of its own bytes, so the report splits
// the load into its parts: maps_us, objects_us and tiles_models_us are the
// differences. heights_copy_us is what copying the heights' bytes out of a
// read buffer alone takes (a load that reads them into the field itself
// saves it).
static void BM_DemoTerrainLoadAgainstRead(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("cannot make the light's effects");
    return;
  }
  const std::vector<char> whole = ReadWhole(kFile);
  struct Variant {
    const char* name;
    std::string path;
    std::vector<double> reads, loads;
  };
  std::vector<Variant> variants = {{"load", kFile, {}, {}},
                                   {"no_maps", WriteWithout(whole, {"CLST"}), {}, {}},
                                   {"core", WriteWithout(whole, {"CLST", "DECO", "DECS"}), {}, {}},
                                   {"heights", WriteWithout(whole, {"CLST", "DECO", "DECS", "SMOD", "TILE"}), {}, {}}};
  for (const Variant& v : variants)
    if (whole.empty() || v.path.empty()) {
      state.SkipWithError(("cannot read " + kFile).c_str());
      return;
    }
  const std::vector<char> heights = ChunkPayload(whole, "HVAL");
  std::vector<double> copies;
  cCustomTerrain terrain;
  terrain.GetObjects();
  for (auto _ : state) {
    for (Variant& v : variants) {
      auto t0 = std::chrono::steady_clock::now();
      const std::vector<char> data = ReadWhole(v.path);
      benchmark::DoNotOptimize(data.data());
      v.reads.push_back(Seconds(t0));
      t0 = std::chrono::steady_clock::now();
      const bool loaded = terrain.Load(v.path.c_str());
      v.loads.push_back(Seconds(t0));
      state.PauseTiming();
      terrain.Clear();
      state.ResumeTiming();
      if (!loaded) {
        state.SkipWithError(("cannot load " + v.path + ": " + g_sTerrainFileError).c_str());
        break;
      }
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<float> field(heights.size() / 4);
    std::memcpy(field.data(), heights.data(), field.size() * 4);
    benchmark::DoNotOptimize(field.data());
    copies.push_back(Seconds(t0));
  }
  std::map<std::string, double> medians;
  for (const Variant& v : variants) {
    if (v.path != kFile) std::filesystem::remove_all(std::filesystem::path(v.path).parent_path());
    if (v.loads.empty()) continue;
    const double read = Median(v.reads), load = Median(v.loads);
    medians[v.name] = load;
    state.counters[std::string(v.name) + "_us"] = load * 1e6;
    state.counters[std::string(v.name) + "_over_read"] = load / read;
    if (v.path == kFile) state.counters["read_us"] = read * 1e6;
  }
  if (medians.size() == variants.size()) {
    state.counters["maps_us"] = (medians["load"] - medians["no_maps"]) * 1e6;
    state.counters["objects_us"] = (medians["no_maps"] - medians["core"]) * 1e6;
    state.counters["tiles_models_us"] = (medians["core"] - medians["heights"]) * 1e6;
  }
  if (!copies.empty()) state.counters["heights_copy_us"] = Median(copies) * 1e6;
  state.counters["file_bytes"] = static_cast<double>(whole.size());
  if (const std::string hooks = UnconnectedHooks(); !hooks.empty())
    state.SkipWithError(("the load called unconnected hooks: " + hooks).c_str());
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
