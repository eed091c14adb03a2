#include "game/world/terrain_chunk_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/world/custom_terrain.h"
#include "game/world/terrain_cluster.h"
#include "game/world/terrain_brush.h"
#include "game/world/terrain_object_store.h"
#include "platform/base/byte_io.h"
#include "platform/engine/application.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "platform/win32/debug_output_testing.h"
#include "tests/game/world/memory_streams.h"
#include "tests/game/world/terrain_configs.h"

namespace {
using world_test::MemIn;
using world_test::MemOut;
using Bytes = std::vector<std::uint8_t>;

void Text(byte_io::ByteWriter& w, const std::string& s) {
  w.I32(static_cast<std::int32_t>(s.size()));
  w.Text(s);
}

Bytes Chunk(std::uint32_t id, const Bytes& payload) {
  Bytes out;
  byte_io::ByteWriter w(out);
  w.U32(id);
  w.U32(static_cast<std::uint32_t>(payload.size()));
  w.Bytes(payload.data(), payload.size());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Ints(std::initializer_list<std::int32_t> values) {
  Bytes out;
  byte_io::ByteWriter w(out);
  for (std::int32_t v : values) w.I32(v);
  return out;
}

// A small terrain: 9 x 9 samples, 2 quads per tile, 4 x 4 tiles in one cluster.
cTerrainConfig SmallConfig() { return world_test::GridConfig(9, 2, 4, 1, 800, 100); }

Bytes ConfPayload(cTerrainConfig config) {
  Bytes file;
  VChunkFile writer;
  EXPECT_TRUE(writer.Create(new MemOut(file)));
  writer.StartChunk(cTerrainChunkFile::kCONF);
  EXPECT_TRUE(config.Serialize(writer));
  writer.EndChunk();
  EXPECT_TRUE(writer.Close());
  return Bytes(file.begin() + 8, file.end());
}

Bytes Heights(int w, int h, float value) {
  Bytes out;
  byte_io::ByteWriter writer(out);
  writer.I32(w);
  writer.I32(h);
  for (int i = 0; i < w * h; ++i) writer.F32(value);
  return out;
}

// Placed objects kept as one int32 per entry, enough to see what the file
// framing hands over.
class FakeStore : public cTerrainObjectStore {
 public:
  std::map<int, std::int32_t> slots;
  std::vector<std::int32_t> unslotted;
  int replaced = 0;
  int resized = -1;
  int loadedCalls = 0;
  int releases = 0;

  bool SerializeModels(cTerrainChunkFile& file) override {
    std::int32_t count = 0;
    return file.Serialize(&count, 4, "i") == 4;
  }
  void ReleaseObjects() override {
    ++releases;
    slots.clear();
  }
  void ResizeSlots(int count) override { resized = count; }
  bool ReadSlot(cTerrainChunkFile& file, int slot) override {
    std::int32_t v = 0;
    if (file.GetRemainingChunkBytes() < 4 || file.Read(&v, 4, "i") != 4) return false;
    if (slots.count(slot)) ++replaced;
    slots[slot] = v;
    return true;
  }
  bool ReadUnslotted(cTerrainChunkFile& file) override {
    std::int32_t v = 0;
    if (file.GetRemainingChunkBytes() < 4 || file.Read(&v, 4, "i") != 4) return false;
    unslotted.push_back(v);
    return true;
  }
  void LoadedObjects() override { ++loadedCalls; }
  int GetSlotCount() const override { return slots.empty() ? 0 : slots.rbegin()->first + 1; }
  bool IsSlotInUse(int slot) const override { return slots.count(slot) != 0; }
  bool WriteSlot(cTerrainChunkFile& file, int slot) override {
    std::int32_t v = slots.at(slot);
    return file.Write(&v, 4, "i") == 4;
  }
};

Bytes SaveBytes(cCustomTerrain& terrain) {
  Bytes out;
  EXPECT_TRUE(terrain.SaveToStream(new MemOut(out))) << g_sTerrainFileError;
  return out;
}

TEST(TerrainFile, ConfBytesOfTheDefaultConfiguration) {
  Bytes expected;
  byte_io::ByteWriter w(expected);
  w.I32(3);
  w.I32(8), w.I32(8);
  w.I32(8), w.I32(8);
  w.F32(2.0f), w.F32(2.0f);
  w.F32(-32000), w.F32(-32000), w.F32(-2200), w.U32(0);
  w.F32(32000), w.F32(32000), w.F32(1800), w.U32(0);
  w.F32(-1400);
  Text(w, "heightmap.tex");
  w.I32(-1), w.I32(-1);
  w.U8(1);
  w.F32(0.3f), w.F32(0.3f), w.F32(-0.4f);
  for (const char* face : {"sky\\c2b_nos3tc_front.tex", "sky\\c2b_nos3tc_back.tex", "sky\\c2b_nos3tc_left.tex",
                           "sky\\c2b_nos3tc_right.tex", "sky\\c2b_nos3tc_top.tex", ""})
    Text(w, face);
  Text(w, "overlays\\GrasShort.tex");
  Text(w, "overlays\\sand02.dds");
  Text(w, "overlays\\ground06.dds");
  for (int i = 3; i < 16; ++i) Text(w, "");
  w.U8(180), w.U8(220), w.U8(255), w.U8(255);
  w.F32(5000), w.F32(20000), w.F32(16000);
  w.I32(8), w.I32(8);
  w.F32(320), w.F32(320);
  EXPECT_EQ(ConfPayload(g_DefaultTerrainConfig), expected);
}

TEST(TerrainFile, SaveLoadSaveGivesTheSameBytes) {
  FakeStore store;
  store.slots = {{0, 11}, {2, 22}};
  cCustomTerrain terrain;
  terrain.SetObjectStore(&store);
  const cTerrainConfig config = SmallConfig();
  ASSERT_TRUE(terrain.Setup(&config, true));
  for (int i = 0; i < 81; ++i) terrain.GetHeightData()[i] = static_cast<float>(i) / 81.0f;
  terrain.CopyHeights();
  terrain.GetTile(1, 2)->m_iFlags = 1;
  terrain.GetTile(3, 3)->m_iTextureIndex = 15;
  cTerrainCluster* cluster = terrain.GetCluster(0, 0);
  ASSERT_NE(cluster, nullptr);
  // Painted in memory: the cluster counts as resident with its map.
  cluster->FlagAsLoaded();
  cluster->GetColorMap().Allocate();
  cluster->GetColorMap().Fill(VColorRef(1, 2, 3, 4));
  cluster->GetColorMap().GetData()[1000] = 99;
  cluster->m_iLayers[2] = 7;

  const Bytes first = SaveBytes(terrain);

  FakeStore loadedStore;
  cCustomTerrain loaded;
  loaded.SetObjectStore(&loadedStore);
  ASSERT_TRUE(loaded.LoadFromStream(new MemIn(first))) << g_sTerrainFileError;
  EXPECT_EQ(loadedStore.slots, store.slots);
  EXPECT_EQ(loadedStore.resized, 3);
  EXPECT_EQ(loaded.GetTile(1, 2)->m_iFlags, 1);
  EXPECT_EQ(loaded.GetTile(3, 3)->m_iTextureIndex, 15);
  ASSERT_NE(loaded.FindCluster(0, 0), nullptr);
  EXPECT_EQ(loaded.GetCluster(0, 0)->m_iLayers[2], 7);
  EXPECT_EQ(loaded.GetCluster(0, 0)->GetColorMap().GetData()[1000], 99);
  EXPECT_FLOAT_EQ(loaded.GetSampleHeight(4, 1), 13.0f / 81.0f * 100.0f);
  EXPECT_TRUE(loaded.GetActiveConfig().m_sHeightmapFile.empty());

  EXPECT_EQ(SaveBytes(loaded), first);
}

TEST(TerrainFile, SavedDecoWritesMinusOneForUnusedSlots) {
  FakeStore store;
  store.slots = {{1, 5}};
  cCustomTerrain terrain;
  terrain.SetObjectStore(&store);
  const cTerrainConfig config = SmallConfig();
  ASSERT_TRUE(terrain.Setup(&config, true));
  const Bytes bytes = SaveBytes(terrain);
  const Bytes deco = Chunk(cTerrainChunkFile::kDECO, Ints({2, -1, 1, 5}));
  ASSERT_GE(bytes.size(), deco.size());
  EXPECT_TRUE(std::equal(deco.begin(), deco.end(), bytes.end() - static_cast<std::ptrdiff_t>(deco.size())));
}

struct LoadResult {
  bool ok;
  std::string error;
};

LoadResult LoadBytes(const Bytes& bytes, FakeStore* store = nullptr, cCustomTerrain* into = nullptr) {
  cCustomTerrain local;
  cCustomTerrain& terrain = into ? *into : local;
  terrain.SetObjectStore(store);
  const bool ok = terrain.LoadFromStream(new MemIn(bytes));
  return {ok, g_sTerrainFileError};
}

TEST(TerrainFile, LoadErrors) {
  const Bytes vers = Chunk(cTerrainChunkFile::kVERS, Ints({1}));
  const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(SmallConfig()));
  cTerrainConfig badConfig = SmallConfig();
  badConfig.m_iTilesPerCluster[0] = 0;
  Bytes shortConf = ConfPayload(SmallConfig());
  shortConf.resize(shortConf.size() - 3);
  Bytes shortHeights = Heights(9, 9, 0.1f);
  shortHeights.resize(shortHeights.size() - 4);
  auto heightsWith = [](float odd) {
    Bytes h = Heights(9, 9, 0.1f);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(odd);
    for (int i = 0; i < 4; ++i)
      h[8 + 40 * 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    return h;
  };
  auto fogConf = [](float start, float end) {
    cTerrainConfig c = SmallConfig();
    c.m_fFogStart = start;
    c.m_fFogEnd = end;
    return Chunk(cTerrainChunkFile::kCONF, ConfPayload(c));
  };
  Bytes tiles;
  for (int i = 0; i < 16; ++i) tiles.push_back(0), tiles.push_back(0);
  auto tileFile = [&](int index, std::uint8_t flags, std::uint8_t texture) {
    Bytes t = tiles;
    t[static_cast<std::size_t>(index) * 2] = flags;
    t[static_cast<std::size_t>(index) * 2 + 1] = texture;
    return Join({vers, conf, Chunk(cTerrainChunkFile::kTILE, t)});
  };
  struct Case {
    const char* name;
    Bytes file;
    const char* error;  // null: loads
  };
  const Case cases[] = {
      {"heights before the configuration", Join({vers, Chunk(cTerrainChunkFile::kHVAL, Heights(9, 9, 0.1f)), conf}),
       "Invalid Chunk. Heightfield has not been initialized."},
      {"tiles before the configuration", Join({Chunk(cTerrainChunkFile::kTILE, tiles), conf}),
       "Invalid Chunk. Heightfield has not been initialized."},
      {"short configuration", Join({vers, Chunk(cTerrainChunkFile::kCONF, shortConf)}),
       "failed to load terrain config"},
      {"configuration that cannot be built", Join({vers, Chunk(cTerrainChunkFile::kCONF, ConfPayload(badConfig))}),
       "Failed to initialize terrain"},
      {"heightfield of another size", Join({vers, conf, Chunk(cTerrainChunkFile::kHVAL, Heights(8, 9, 0.1f))}),
       "Mismatching number of heightfield values."},
      // The width alone matching is not enough: a taller field would be
      // read past the end of the heights.
      {"heightfield one row taller", Join({vers, conf, Chunk(cTerrainChunkFile::kHVAL, Heights(9, 10, 0.1f))}),
       "Mismatching number of heightfield values."},
      {"heightfield one row shorter", Join({vers, conf, Chunk(cTerrainChunkFile::kHVAL, Heights(9, 8, 0.1f))}),
       "Mismatching number of heightfield values."},
      {"too few height values", Join({vers, conf, Chunk(cTerrainChunkFile::kHVAL, shortHeights)}),
       "Mismatching number of heightfield values."},
      {"a height that is NaN", Join({vers, conf, Chunk(cTerrainChunkFile::kHVAL, heightsWith(std::nanf("")))}),
       "Invalid heightfield values."},
      {"an infinite height", Join({vers, conf, Chunk(cTerrainChunkFile::kHVAL, heightsWith(-INFINITY))}),
       "Invalid heightfield values."},
      {"fog ending at infinity", Join({vers, fogConf(5000.0f, INFINITY)}), "Failed to initialize terrain"},
      {"fog starting past any int", Join({vers, fogConf(-3.0e9f, 20000.0f)}), "Failed to initialize terrain"},
      {"fog end NaN", Join({vers, fogConf(5000.0f, std::nanf(""))}), "Failed to initialize terrain"},
      {"fog far out but inside an int", Join({vers, fogConf(0.0f, 1.0e9f)}), nullptr},
      {"tile flags 2", tileFile(3, 2, 0), "Invalid tile flags"},
      {"tile hidden, texture 15", tileFile(3, 1, 15), nullptr},
      {"tile texture 16", tileFile(15, 0, 16), "Invalid tile texture index"},
      {"too few tiles", Join({vers, conf, Chunk(cTerrainChunkFile::kTILE, Bytes(tiles.begin(), tiles.end() - 2))}),
       "Failed to load tile information."},
      {"cluster without its data", Join({vers, conf, Chunk(cTerrainChunkFile::kCLST, Bytes{1})}),
       "Failed to serialize bitmap header"},
      {"missing cluster byte", Join({vers, conf, Chunk(cTerrainChunkFile::kCLST, Bytes{})}), "Failed to load cluster."},
      {"no version: read as version 0", Join({conf, Chunk(cTerrainChunkFile::kHVAL, Heights(9, 9, 0.1f))}), nullptr},
      {"unknown chunks are skipped", Join({vers, Chunk(VChunkFile::MakeID('X', 'T', 'R', 'A'), Ints({1, 2})), conf}),
       nullptr},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoadResult result = LoadBytes(tc.file);
    if (tc.error) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, tc.error);
    } else {
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_EQ(result.error, "");
    }
  }
}

TEST(TerrainFile, ClusterLayerOutsideTheGroundTexturesFails) {
  Bytes payload{1};
  byte_io::ByteWriter w(payload);
  w.U16(256), w.U16(256), w.U8(4), w.U8(0), w.U8(1);  // a map of one colour
  w.I32(256 * 256), w.I32(0);
  w.I32(0), w.I32(1), w.I32(16);
  const Bytes file =
      Join({Chunk(cTerrainChunkFile::kCONF, ConfPayload(SmallConfig())), Chunk(cTerrainChunkFile::kCLST, payload)});
  LoadResult result = LoadBytes(file);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Failed to load cluster.");
}

TEST(TerrainFile, PlacedObjectSlots) {
  const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(SmallConfig()));
  struct Case {
    const char* name;
    Bytes deco;
    const char* error;
    std::map<int, std::int32_t> slots;
    int replaced;
  };
  const Case cases[] = {
      {"slot -1 stays empty", Ints({3, 0, 10, -1, 2, 30}), nullptr, {{0, 10}, {2, 30}}, 0},
      {"a slot past the count grows the array", Ints({1, 5, 50}), nullptr, {{5, 50}}, 0},
      {"a slot given twice replaces its record", Ints({2, 1, 10, 1, 20}), nullptr, {{1, 20}}, 1},
      {"negative count", Ints({-2}), "Failed to load decoration object.", {}, 0},
      {"count beyond the chunk", Ints({1000, 0, 1}), "Failed to load decoration object.", {}, 0},
      {"huge slot number", Ints({1, 0x7FFFFFFF, 1}), "Failed to load decoration object.", {}, 0},
      {"entry cut short", Ints({2, 0, 10, 1}), "Failed to load decoration object.", {{0, 10}}, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FakeStore store;
    LoadResult result = LoadBytes(Join({conf, Chunk(cTerrainChunkFile::kDECO, tc.deco)}), &store);
    if (tc.error) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, tc.error);
    } else {
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_EQ(store.loadedCalls, 1);
    }
    EXPECT_EQ(store.slots, tc.slots);
    EXPECT_EQ(store.replaced, tc.replaced);
  }
}

TEST(TerrainFile, LegacyListAndStorelessLoads) {
  const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(SmallConfig()));
  FakeStore store;
  LoadResult result = LoadBytes(Join({conf, Chunk(cTerrainChunkFile::kDECS, Ints({3, 7, 8, 9}))}), &store);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(store.unslotted, (std::vector<std::int32_t>{7, 8, 9}));
  EXPECT_EQ(store.releases, 1);  // the old objects went before the load

  // Without a store the object chunks are passed over.
  result = LoadBytes(
      Join({conf, Chunk(cTerrainChunkFile::kSMOD, Ints({0})), Chunk(cTerrainChunkFile::kDECO, Ints({1, 0, 4}))}));
  EXPECT_TRUE(result.ok) << result.error;
}

// A model list with an entry of another type than the one kind of model
// there is fails the load with that reason, not only with the list's.
TEST(TerrainFile, AModelOfAnotherTypeFailsTheLoadByName) {
  const Bytes vers = Chunk(cTerrainChunkFile::kVERS, Ints({1}));
  const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(SmallConfig()));
  cCustomTerrain terrain;
  terrain.GetObjects();  // the terrain's own placed objects keep the list
  EXPECT_FALSE(terrain.LoadFromStream(new MemIn(Join({vers, conf, Chunk(cTerrainChunkFile::kSMOD, Ints({1, 0, 3}))}))));
  EXPECT_EQ(g_sTerrainFileError, "Invalid model type");
}

TEST(TerrainFile, AFailedLoadLeavesNoStaleTerrain) {
  cCustomTerrain terrain;
  const cTerrainConfig config = SmallConfig();
  ASSERT_TRUE(terrain.Setup(&config, true));
  LoadResult result = LoadBytes(Bytes{1, 2, 3}, nullptr, &terrain);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(terrain.GetHeightfieldWidth(), 0);
}

TEST(TerrainFile, TileHeightRangesFollowTheHeightsOfTheFile) {
  cCustomTerrain terrain;
  const cTerrainConfig config = SmallConfig();
  ASSERT_TRUE(terrain.Setup(&config, true));
  // A ridge along the first sample row, 90 units high; the rest 10.
  for (int i = 0; i < 81; ++i) terrain.GetHeightData()[i] = i < 9 ? 0.9f : 0.1f;
  terrain.CopyHeights();
  const Bytes bytes = SaveBytes(terrain);

  cCustomTerrain loaded;
  ASSERT_TRUE(loaded.LoadFromStream(new MemIn(bytes))) << g_sTerrainFileError;
  // Rounded outwards to whole units; the water lies far below.
  EXPECT_EQ(loaded.GetTile(0, 0)->m_iMaxHeight, 90);
  EXPECT_EQ(loaded.GetTile(0, 0)->m_iMinHeight, 9);
  EXPECT_EQ(loaded.GetTile(2, 3)->m_iMaxHeight, 10);
  EXPECT_EQ(loaded.GetTile(2, 3)->m_iMinHeight, 9);
}

// A broken colour map fails the load that reads it, with the map's own
// message, although its pixels are decoded only when first asked for.
TEST(TerrainFile, BrokenClusterMapsFailTheLoad) {
  const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(SmallConfig()));
  const std::int32_t w = 0x11223344;
  constexpr std::int32_t kWords = 256 * 256;
  // The cluster byte, a map header, the compressed flag, then what follows.
  auto cluster = [](int width, int height, int bytesPerPixel, const Bytes& runs) {
    Bytes payload{1};
    byte_io::ByteWriter writer(payload);
    writer.U16(static_cast<std::uint16_t>(width)), writer.U16(static_cast<std::uint16_t>(height));
    writer.U8(static_cast<std::uint8_t>(bytesPerPixel)), writer.U8(0), writer.U8(1);
    writer.Bytes(runs.data(), runs.size());
    return Chunk(cTerrainChunkFile::kCLST, payload);
  };
  auto map = [&cluster](const Bytes& runs) { return cluster(256, 256, 4, runs); };
  const Bytes layers = Ints({0, 1, 2});
  struct Case {
    const char* name;
    Bytes file;
    const char* error;  // null: loads
  };
  const Case cases[] = {
      {"runs that stop short of the map", Join({conf, map(Join({Ints({1, w}), layers}))}),
       "Corrupted bitmap compression"},
      {"a repeat past the map", Join({conf, map(Join({Ints({kWords + 1, w}), layers}))}),
       "Corrupted bitmap compression"},
      {"a literal cut by the end of the chunk", Join({conf, map(Ints({-2, w}))}), "Corrupted bitmap compression"},
      {"a zero code", Join({conf, map(Join({Ints({0, w, w}), layers}))}), "Corrupted bitmap compression"},
      // A colour map has one size: a few bytes claiming the largest valid
      // bitmap must not make the load ask for it.
      {"a map of 2048 x 2048", Join({conf, cluster(2048, 2048, 4, Join({Ints({2048 * 2048, w}), layers}))}),
       "Bitmap of 2048 x 2048 x 4 where 256 x 256 x 4 belongs"},
      {"a map of 2 x 1", Join({conf, cluster(2, 1, 4, Join({Ints({2, w}), layers}))}),
       "Bitmap of 2 x 1 x 4 where 256 x 256 x 4 belongs"},
      {"a map of 256 x 257", Join({conf, cluster(256, 257, 4, Join({Ints({256 * 257, w}), layers}))}),
       "Bitmap of 256 x 257 x 4 where 256 x 256 x 4 belongs"},
      {"an RGB map of 256 x 255", Join({conf, cluster(256, 255, 3, Join({Ints({256 * 255 * 3 / 4, w}), layers}))}),
       "Bitmap of 256 x 255 x 3 where 256 x 256 x 3 belongs"},
      {"whole runs and layers", Join({conf, map(Join({Ints({-1, w, kWords - 1, w}), layers}))}), nullptr},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    cCustomTerrain terrain;
    LoadResult result = LoadBytes(tc.file, nullptr, &terrain);
    if (tc.error) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, tc.error);
      EXPECT_EQ(terrain.FindCluster(0, 0), nullptr) << "the broken cluster is not kept";
    } else {
      EXPECT_TRUE(result.ok) << result.error;
      ASSERT_NE(terrain.FindCluster(0, 0), nullptr);
      const cBitmap& map = terrain.FindCluster(0, 0)->GetColorMap();
      const std::uint8_t* data = map.GetData();
      ASSERT_NE(data, nullptr);
      ASSERT_EQ(map.GetDataSize(), static_cast<std::size_t>(kWords) * 4);
      for (std::int32_t i = 0; i < kWords; ++i)
        ASSERT_EQ(byte_io::LoadU32(data + static_cast<std::size_t>(i) * 4), static_cast<std::uint32_t>(w)) << i;
    }
  }
}

// The terrain format stores RGB colour maps as well as RGBA ones: an RGB
// map loads, keeps its three bytes a pixel, and reads and uploads with
// alpha 255.
TEST(TerrainFile, AnRgbClusterMapLoadsWithAlpha255) {
  const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(SmallConfig()));
  constexpr std::int32_t kWords = 256 * 256 * 3 / 4;
  Bytes payload{1};
  byte_io::ByteWriter writer(payload);
  writer.U16(256), writer.U16(256), writer.U8(3), writer.U8(0), writer.U8(1);
  const Bytes runs = Join({Ints({kWords, 0x11223344}), Ints({0, 1, 2})});
  writer.Bytes(runs.data(), runs.size());
  cCustomTerrain terrain;
  const LoadResult result = LoadBytes(Join({conf, Chunk(cTerrainChunkFile::kCLST, payload)}), nullptr, &terrain);
  ASSERT_TRUE(result.ok) << result.error;
  cTerrainCluster* cluster = terrain.FindCluster(0, 0);
  ASSERT_NE(cluster, nullptr);
  const cBitmap& map = cluster->GetColorMap();
  EXPECT_EQ(map.GetBytesPerPixel(), 3);
  // Bytes 44 33 22 11 44 33 ...: the first pixel is (44, 33, 22), the second
  // (11, 44, 33).
  for (const auto& [x, r, g, b] : {std::array<int, 4>{0, 0x44, 0x33, 0x22}, std::array<int, 4>{1, 0x11, 0x44, 0x33}}) {
    const VColorRef texel = map.LookupTexel(x, 0);
    EXPECT_EQ((std::array<int, 4>{texel.r, texel.g, texel.b, texel.a}), (std::array<int, 4>{r, g, b, 255})) << x;
  }
  VisTextureObject_cl* texture = cluster->GetMacroTexture();
  ASSERT_NE(texture, nullptr);
  const std::vector<std::uint8_t>& pixels = texture->GetPixels();
  ASSERT_EQ(pixels.size(), 256u * 256u * 4u);
  EXPECT_EQ((std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 8)),
            (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 255, 0x11, 0x44, 0x33, 255}));
}

// Whatever order the chunks come in, and whether they come at all, each
// tile's height range after a load is the one its own samples give.
TEST(TerrainFile, TileHeightRangesAfterALoadAreThoseOfTheTilesOwnSamples) {
  // 17 x 10 samples of 2 quads per tile: 8 x 4 tiles, the last sample row
  // past the tiles; a slope, a pit and a peak; water at 30.
  cTerrainConfig config = SmallConfig();
  config.m_iHeightfieldSize[0] = 17;
  config.m_iHeightfieldSize[1] = 10;
  config.m_iClusters[0] = 2;
  config.m_fWaterLevel = 30.0f;
  const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(config));
  Bytes heights;
  byte_io::ByteWriter writer(heights);
  writer.I32(17), writer.I32(10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 17; ++x)
      writer.F32(x == 5 && y == 3 ? 0.0f : x == 12 && y == 6 ? 1.0f : 0.05f * (x % 7) + 0.01f * y);
  const Bytes hval = Chunk(cTerrainChunkFile::kHVAL, heights);
  const Bytes tile = Chunk(cTerrainChunkFile::kTILE, Bytes(8 * 4 * 2, 0));
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"heights, then tiles", Join({conf, hval, tile})},
      {"tiles, then heights", Join({conf, tile, hval})},
      {"heights only", Join({conf, hval})},
      {"tiles only: the even field of a new terrain", Join({conf, tile})},
      {"configuration only", conf},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    cCustomTerrain terrain;
    LoadResult result = LoadBytes(tc.file, nullptr, &terrain);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(terrain.GetTileCountX(), 8);
    ASSERT_EQ(terrain.GetTileCountY(), 4);
    // Without the file's heights the field is a new terrain's even one.
    if (tc.file.size() < hval.size()) {
      int even = 0;
      for (int i = 0; i < 170; ++i) even += terrain.GetSampleValues()[i] == 0.5f;
      EXPECT_EQ(even, 170);
    }
    for (int ty = 0; ty < 4; ++ty)
      for (int tx = 0; tx < 8; ++tx) {
        cTerrainTile own;
        own.InitHeightRange(terrain, tx, ty);
        EXPECT_EQ(terrain.GetTile(tx, ty)->m_iMinHeight, own.m_iMinHeight) << tx << ", " << ty;
        EXPECT_EQ(terrain.GetTile(tx, ty)->m_iMaxHeight, own.m_iMaxHeight) << tx << ", " << ty;
      }
  }
  // The pit and the peak reach their tiles; the water is in every range.
  cCustomTerrain terrain;
  ASSERT_TRUE(LoadBytes(Join({conf, hval, tile}), nullptr, &terrain).ok);
  EXPECT_EQ(terrain.GetTile(2, 1)->m_iMinHeight, 0);
  EXPECT_EQ(terrain.GetTile(6, 3)->m_iMaxHeight, 100);
  EXPECT_EQ(terrain.GetTile(0, 0)->m_iMaxHeight, 30);
}

// A field with one value that is not finite is refused whole, wherever the
// value lies (in a tile row, on a tile border, in the sample row past the
// tiles): none of the file's heights is taken.
TEST(TerrainFile, ANonFiniteHeightAnywhereLeavesTheFieldUntaken) {
  cTerrainConfig config = SmallConfig();
  config.m_iHeightfieldSize[0] = 17;
  config.m_iHeightfieldSize[1] = 10;
  config.m_iClusters[0] = 2;
  const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(config));
  struct Case {
    const char* name;
    int index;
    float value;
  };
  const Case cases[] = {
      {"first value NaN", 0, std::nanf("")},
      {"tile border row, last column, +inf", 2 * 17 + 16, INFINITY},
      {"inside a tile, -inf", 3 * 17 + 5, -INFINITY},
      {"last value, past the tiles, NaN", 10 * 17 - 1, std::nanf("")},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Bytes heights;
    byte_io::ByteWriter writer(heights);
    writer.I32(17), writer.I32(10);
    for (int i = 0; i < 170; ++i) writer.F32(i == tc.index ? tc.value : 0.25f);
    cCustomTerrain terrain;
    LoadResult result = LoadBytes(Join({conf, Chunk(cTerrainChunkFile::kHVAL, heights)}), nullptr, &terrain);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Invalid heightfield values.");
    ASSERT_EQ(terrain.GetHeightfieldWidth(), 17);
    const float* values = terrain.GetSampleValues();
    int taken = 0;
    for (int i = 0; i < 170; ++i) taken += values[i] != 0.5f;  // a new field's even fill
    EXPECT_EQ(taken, 0);
  }
}

// Fields large enough that their values are read from the file straight
// into the heightfield, with tiles four and eight quads wide (folded four
// columns at a time) and six (folded one by one): every tile's range is the
// one its own samples give, and the values are the file's.
TEST(TerrainFile, LargeFieldsTakeTheFilesValuesAndEachTilesOwnRange) {
  struct Case {
    int quads, clusters, w, h;
  };
  // Above 58 KB of values each, with sample rows past the last tile row.
  for (const Case& tc : {Case{4, 8, 129, 131}, Case{8, 4, 129, 133}, Case{6, 1, 121, 125}}) {
    SCOPED_TRACE(tc.quads);
    const int w = tc.w, h = tc.h;
    cTerrainConfig config = SmallConfig();
    config.m_iHeightfieldSize[0] = w;
    config.m_iHeightfieldSize[1] = h;
    config.m_iQuadsPerTile[0] = config.m_iQuadsPerTile[1] = tc.quads;
    config.m_iTilesPerCluster[0] = config.m_iTilesPerCluster[1] = tc.quads == 6 ? 20 : 4;
    config.m_iClusters[0] = config.m_iClusters[1] = tc.clusters;
    config.m_fWaterLevel = 30.0f;
    Bytes heights;
    byte_io::ByteWriter writer(heights);
    writer.I32(w), writer.I32(h);
    std::vector<float> expected;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A slope with ridges, pits and peaks on tile borders and inside
        // tiles, a negative zero and a value past the last tile row.
        float v = 0.002f * static_cast<float>((x * 7 + y * 13) % 97) + 0.1f;
        if (x == 8 && y == 16) v = 0.0f;
        if (x == 9 && y == 17) v = -0.0f;
        if (x == w - 1 && y == 40) v = 1.0f;
        if (x == 13 && y == 0) v = -0.5f;
        if (x == 70 && y == h - 1) v = 2.0f;
        expected.push_back(v);
        writer.F32(v);
      }
    cCustomTerrain terrain;
    const LoadResult result = LoadBytes(
        Join({Chunk(cTerrainChunkFile::kCONF, ConfPayload(config)), Chunk(cTerrainChunkFile::kHVAL, heights)}), nullptr,
        &terrain);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(terrain.GetHeightfieldWidth(), w);
    const float* values = terrain.GetSampleValues();
    EXPECT_EQ(std::memcmp(values, expected.data(), expected.size() * 4), 0);
    ASSERT_GT(terrain.GetTileCountX(), 10);
    for (int ty = 0; ty < terrain.GetTileCountY(); ++ty)
      for (int tx = 0; tx < terrain.GetTileCountX(); ++tx) {
        cTerrainTile own;
        own.InitHeightRange(terrain, tx, ty);
        EXPECT_EQ(terrain.GetTile(tx, ty)->m_iMinHeight, own.m_iMinHeight) << tx << ", " << ty;
        EXPECT_EQ(terrain.GetTile(tx, ty)->m_iMaxHeight, own.m_iMaxHeight) << tx << ", " << ty;
      }
  }
}

// A large field read into the heightfield itself and refused for a value
// that is not finite (in any lane of the columns folded together, in the
// last column, in the row past the tiles) leaves the field as the
// configuration made it; a second HVAL refused leaves the first one's values.
TEST(TerrainFile, ALargeFieldWithANonFiniteValueLeavesTheFieldUntaken) {
  struct Layout {
    int w, h, quads, tilesPerCluster;
  };
  // 129 columns are folded sixteen (or eight) at a time and one by one;
  // 121 columns also eight at a time in columns 112 .. 119.
  const Layout wide{129, 131, 4, 4}, narrow{121, 125, 6, 20};
  struct Case {
    const char* name;
    Layout layout;
    int index;
    float value;
  };
  const Case cases[] = {
      {"first value NaN", wide, 0, std::nanf("")},
      {"fourth lane of a group, +inf", wide, 5 * 129 + 3, INFINITY},
      {"second half of sixteen columns, -inf", wide, 40 * 129 + 14, -INFINITY},
      {"last column on a tile border, NaN", wide, 8 * 129 + 128, std::nanf("")},
      {"last value, past the tiles, +inf", wide, 129 * 131 - 1, INFINITY},
      {"columns folded eight at a time, NaN", narrow, 30 * 121 + 117, std::nanf("")},
      {"last column, -inf", narrow, 7 * 121 + 120, -INFINITY},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const int w = tc.layout.w, h = tc.layout.h;
    cTerrainConfig config = SmallConfig();
    config.m_iHeightfieldSize[0] = w;
    config.m_iHeightfieldSize[1] = h;
    config.m_iQuadsPerTile[0] = config.m_iQuadsPerTile[1] = tc.layout.quads;
    config.m_iTilesPerCluster[0] = config.m_iTilesPerCluster[1] = tc.layout.tilesPerCluster;
    const Bytes conf = Chunk(cTerrainChunkFile::kCONF, ConfPayload(config));
    auto field = [&](int index, float value) {
      Bytes heights;
      byte_io::ByteWriter writer(heights);
      writer.I32(w), writer.I32(h);
      for (int i = 0; i < w * h; ++i) writer.F32(i == index ? value : 0.25f);
      return Chunk(cTerrainChunkFile::kHVAL, heights);
    };
    cCustomTerrain terrain;
    LoadResult result = LoadBytes(Join({conf, field(tc.index, tc.value)}), nullptr, &terrain);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Invalid heightfield values.");
    ASSERT_EQ(terrain.GetHeightfieldWidth(), w);
    const float* values = terrain.GetSampleValues();
    int taken = 0;
    for (int i = 0; i < w * h; ++i) taken += values[i] != 0.5f;  // a new field's even fill
    EXPECT_EQ(taken, 0);

    // After a field that was taken, a refused one leaves it.
    result = LoadBytes(Join({conf, field(-1, 0.0f), field(tc.index, tc.value)}), nullptr, &terrain);
    EXPECT_FALSE(result.ok);
    values = terrain.GetSampleValues();
    taken = 0;
    for (int i = 0; i < w * h; ++i) taken += values[i] == 0.25f;
    EXPECT_EQ(taken, w * h);
  }
}

// A load leaves both height arrays the same; an edit of the first, by the
// brush or through its pointer, leaves the second as the file had it until
// the heights are copied.
TEST(TerrainFile, EditsAfterALoadLeaveTheSecondHeightsUntilCopied) {
  cCustomTerrain source;
  const cTerrainConfig config = SmallConfig();
  ASSERT_TRUE(source.Setup(&config, true));
  for (int i = 0; i < 81; ++i) source.GetHeightData()[i] = 0.2f;
  source.CopyHeights();
  const Bytes bytes = SaveBytes(source);

  using Edit = void (*)(cCustomTerrain&);
  struct Case {
    const char* name;
    Edit edit;
  };
  const Case cases[] = {
      {"the brush",
       [](cCustomTerrain& t) {
         cTerrainBrush brush;
         brush.Build(2, 1.0f);
         t.ApplyBrush(brush, 4, 4, 0.5f, 0, 1);
       }},
      {"the pointer", [](cCustomTerrain& t) { t.GetHeightData()[4 * 9 + 4] = 0.7f; }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    cCustomTerrain terrain;
    ASSERT_TRUE(terrain.LoadFromStream(new MemIn(bytes))) << g_sTerrainFileError;
    EXPECT_FLOAT_EQ(terrain.GetHeightBilinear(4.0f, 4.0f, false), 20.0f);
    EXPECT_FLOAT_EQ(terrain.GetHeightBilinear(4.0f, 4.0f, true), 20.0f);
    tc.edit(terrain);
    EXPECT_GT(terrain.GetHeightBilinear(4.0f, 4.0f, false), 20.0f);
    EXPECT_FLOAT_EQ(terrain.GetHeightBilinear(4.0f, 4.0f, true), 20.0f);
    EXPECT_FLOAT_EQ(terrain.GetSampleHeight(4, 4), 20.0f);
    terrain.CopyHeights();
    EXPECT_FLOAT_EQ(terrain.GetSampleHeight(4, 4), terrain.GetHeightBilinear(4.0f, 4.0f, false));
    EXPECT_GT(terrain.GetSampleHeight(4, 4), 20.0f);
  }
}

TEST(TerrainFile, MissingFileIsNamed) {
  cCustomTerrain terrain;
  EXPECT_FALSE(terrain.Load("/nonexistent/folder/x.PCTerrain"));
  EXPECT_EQ(g_sTerrainFileError, "File '/nonexistent/folder/x.PCTerrain' not found");
  EXPECT_FALSE(terrain.Save("/nonexistent/folder/x.PCTerrain"));
  EXPECT_EQ(g_sTerrainFileError, "File '/nonexistent/folder/x.PCTerrain' could not be created");
}

}  // namespace

namespace {
class ProgressApp : public IVisApp_cl {
 public:
  int events = 0;
  void OnEngineEvent(int status, float percentage, const char* text) override {
    EXPECT_EQ(status, 256);
    EXPECT_EQ(percentage, 50.0f);
    EXPECT_EQ(text, nullptr);
    ++events;
  }
};

// A stream that counts what is asked of it and claims the size it is
// given (a file far larger than its bytes here).
class CountingIn final : public IVFileInStream {
 public:
  CountingIn(Bytes bytes, int64_t claimed, int* read) : m_Bytes(std::move(bytes)), m_Claimed(claimed), m_Read(read) {}
  size_t Read(void* buffer, size_t size) override {
    const size_t n = std::min(size, m_Bytes.size() - m_Pos);
    if (n) std::memcpy(buffer, m_Bytes.data() + m_Pos, n);
    m_Pos += n;
    *m_Read += static_cast<int>(n);
    return n;
  }
  int64_t GetSize() override { return m_Claimed; }
  bool SetPos(int64_t) override { return false; }
  int64_t GetPos() override { return static_cast<int64_t>(m_Pos); }
  void Close() override { delete this; }
  const char* GetFileName() override { return "big.PCTerrain"; }

 private:
  Bytes m_Bytes;
  int64_t m_Claimed;
  int* m_Read;
  size_t m_Pos = 0;
};

// Zeros after the terrain's chunks (a copy or a disk that left them) are
// no chunks: the terrain loads from what came before, the zeros are named
// and not walked as empty chunks, one progress report each.
TEST(TerrainFile, ZerosAfterTheChunksAreNamedAndNotWalked) {
  ProgressApp app;
  IVisApp_cl* before = Vision::GetApplication();
  Vision::SetApplication(&app);
  cCustomTerrain made;
  const cTerrainConfig config = SmallConfig();
  ASSERT_TRUE(made.Setup(&config, true));
  Bytes bytes = SaveBytes(made);
  const size_t terrainBytes = bytes.size();
  bytes.resize(terrainBytes + (8u << 20), 0);
  debug_output::Clear();
  int read = 0;
  cCustomTerrain terrain;
  const bool ok = terrain.LoadFromStream(new CountingIn(bytes, static_cast<int64_t>(bytes.size()), &read));
  Vision::SetApplication(before);
  EXPECT_TRUE(ok) << g_sTerrainFileError;
  EXPECT_EQ(terrain.GetHeightfieldWidth(), made.GetHeightfieldWidth());
  EXPECT_LE(app.events, 9);
  // At most one read-ahead past the chunks.
  EXPECT_LE(static_cast<size_t>(read), terrainBytes + (64u << 10));
  const std::string said = "Terrain file 'big.PCTerrain': its last " + std::to_string(8u << 20) +
                           " bytes are no chunk of a terrain and are not read";
  const std::vector<std::string> lines = debug_output::Captured();
  EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end());
}

// A file larger than any terrain is refused by its size, unread.
TEST(TerrainFile, AFileLargerThanAnyTerrainIsRefusedUnread) {
  int read = 0;
  cCustomTerrain terrain;
  EXPECT_FALSE(terrain.LoadFromStream(new CountingIn(Bytes(16, 0), cCustomTerrain::kMaxFileBytes + 1, &read)));
  EXPECT_EQ(read, 0);
  EXPECT_EQ(g_sTerrainFileError, "The file is " + std::to_string(cCustomTerrain::kMaxFileBytes + 1) +
                                     " bytes, more than the " + std::to_string(cCustomTerrain::kMaxFileBytes) +
                                     " a terrain file may have.");
}

TEST(TerrainFile, LoadReportsProgressPerChunk) {
  ProgressApp app;
  IVisApp_cl* before = Vision::GetApplication();
  Vision::SetApplication(&app);
  cCustomTerrain terrain;
  const cTerrainConfig config = SmallConfig();
  ASSERT_TRUE(terrain.Setup(&config, true));
  const Bytes bytes = SaveBytes(terrain);
  ASSERT_TRUE(terrain.LoadFromStream(new MemIn(bytes))) << g_sTerrainFileError;
  Vision::SetApplication(before);
  // One forced report for each of the seven chunks; the per-entry reports
  // within a second of those add none.
  EXPECT_GE(app.events, 7);
  EXPECT_LE(app.events, 8);
  EXPECT_TRUE(ReportLoadingProgress(true));
  EXPECT_FALSE(ReportLoadingProgress(false));
}
}  // namespace
