#include "game/world/terrain_object_lists.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/entities/decoration_entity.h"
#include "game/entities/decoration_model.h"
#include "game/world/active_instance_set.h"
#include "game/world/terrain_chunk_file.h"
#include "platform/engine/archive.h"
#include "platform/engine/render_calls.h"
#include "platform/base/byte_io.h"
#include "tests/game/world/memory_streams.h"
#include "tests/game/world/terrain_world_support.h"
#include "tests/support/engine_log_file.h"

namespace {
using world_test::CountingEntity;
using world_test::kCrate;
using world_test::MemIn;
using world_test::MemOut;
using Bytes = std::vector<std::uint8_t>;
using Chunks = std::vector<std::pair<std::uint32_t, Bytes>>;

Chunks Split(const Bytes& file) {
  Chunks out;
  byte_io::ByteReader r(file);
  std::uint32_t id = 0, len = 0;
  while (r.U32(id) && r.U32(len)) {
    Bytes payload(len);
    EXPECT_TRUE(r.Bytes(payload.data(), len));
    out.emplace_back(id, std::move(payload));
  }
  return out;
}

Bytes JoinChunks(const Chunks& chunks) {
  Bytes out;
  byte_io::ByteWriter w(out);
  for (const auto& [id, payload] : chunks) {
    w.U32(id);
    w.U32(static_cast<std::uint32_t>(payload.size()));
    w.Bytes(payload.data(), payload.size());
  }
  return out;
}

// The file with one chunk's id and payload replaced.
Bytes Replace(const Bytes& file, std::uint32_t id, std::uint32_t newId, const Bytes& payload) {
  Chunks chunks = Split(file);
  for (auto& c : chunks)
    if (c.first == id) c = {newId, payload};
  return JoinChunks(chunks);
}

// One placed-object entry as the records write it: model index, class,
// flags, parameters, position, orientation, scale.
Bytes Entry(std::int32_t model, const char* cls, float x, float y) {
  Bytes out;
  byte_io::ByteWriter w(out);
  auto text = [&w](const std::string& t) {
    w.I32(static_cast<std::int32_t>(t.size()));
    w.Text(t);
  };
  w.I32(model);
  text(cls);
  w.U32(0);
  text("");
  for (float f : {x, y, 50.0f, 0.0f, 0.0f, 0.0f, 1.0f}) w.F32(f);
  return out;
}

class TerrainObjects : public world_test::TerrainFixture {
 protected:
  Bytes Save(cCustomTerrain& t) {
    Bytes out;
    EXPECT_TRUE(t.SaveToStream(new MemOut(out))) << g_sTerrainFileError;
    return out;
  }
  bool Load(cCustomTerrain& t, const Bytes& file) {
    t.GetObjects();
    return t.LoadFromStream(new MemIn(file));
  }
  static int ListedIn(cTerrainObjects& objects, const cTerrainObjectInstance* r) {
    int n = 0;
    for (int ty = 0; ty < objects.GetRowCount(); ++ty)
      for (int tx = 0; tx < objects.GetColumnCount(); ++tx) n += objects.GetTileList(tx, ty)->IndexOf(r) >= 0;
    return n;
  }
};

TEST_F(TerrainObjects, ListHoldsARecordOnceAndFillsHolesFromTheEnd) {
  cTerrainObjectInstance* a = Put(0, 100, 100);
  cTerrainObjectInstance* b = Put(1, 100, 100);
  cTerrainObjectInstance* c = Put(2, 100, 100);
  cTerrainTileObjectList list;
  EXPECT_TRUE(list.Add(a));
  EXPECT_FALSE(list.Add(a));
  EXPECT_EQ(a->GetTileCount(), 1);
  list.Add(b);
  list.Add(c);
  EXPECT_TRUE(list.IsValid());
  EXPECT_TRUE(list.Remove(a, false));
  EXPECT_EQ(a->GetTileCount(), 0);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Get(0), c);  // the last entry moved into the hole
  EXPECT_EQ(list.Get(1), b);
  EXPECT_FALSE(list.Remove(a, false));
  cTerrainObjectInstance* dup[2] = {b, b};
  list.SetAll(2, dup);
  EXPECT_FALSE(list.IsValid());
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(TerrainObjects, RebuildListsARecordInEveryTileOfItsSquareOnce) {
  // Half-diagonal of the crate box is 86.6: x 23..197 spans columns 0-1,
  // y 163..337 rows 1-3.
  cTerrainObjectInstance* r = Put(0, 110, 250);
  Put(1, 0, 0, "Decoration_cl", nullptr);  // no model: in no list
  Objects().RebuildTileObjectLists();
  EXPECT_EQ(r->GetTileCount(), 6);
  EXPECT_EQ(ListedIn(Objects(), r), 6);
  for (int ty = 1; ty <= 3; ++ty)
    for (int tx = 0; tx <= 1; ++tx) EXPECT_GE(Objects().GetTileList(tx, ty)->IndexOf(r), 0) << tx << "," << ty;
  // A second rebuild starts the counts over rather than adding to them.
  Objects().RebuildTileObjectLists();
  EXPECT_EQ(r->GetTileCount(), 6);
  EXPECT_EQ(Objects().GetInstance(1)->GetTileCount(), 0);
}

TEST_F(TerrainObjects, AllocateInstanceSlotTakesTheFirstFreeSlot) {
  cTerrainObjectInstance* a = Put(0, 100, 100);
  cTerrainObjectInstance* c = Put(2, 500, 500);
  Objects().RebuildTileObjectLists();
  int index = -1;
  cTerrainObjectInstance* got = Objects().AllocateInstanceSlot(&index);
  EXPECT_EQ(index, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(Objects().GetInstance(1), got);
  EXPECT_NE(got, a);
  EXPECT_NE(got, c);
  // Slot 1 now holds a record in no list: it is handed back again.
  EXPECT_EQ(Objects().AllocateInstanceSlot(&index), got);
  EXPECT_EQ(index, 1);
  // With every slot in use a new one is added at the end.
  got->SetModel(g_TerrainModels.FindModelByName(kCrate));
  Objects().RebuildTileObjectLists();
  Objects().AllocateInstanceSlot(&index);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(Objects().GetCount(), 4);
  EXPECT_EQ(Objects().CompactInstances(), 1);
  EXPECT_EQ(Objects().GetCount(), 3);
}

TEST_F(TerrainObjects, ReleaseInstancesTearsDownOnlyRecordsWithAnEntityClass) {
  Put(0, 100, 100, "cCountingEntity");
  Put(1, 300, 100, "Decoration_cl");
  Put(2, 500, 100, "");
  Objects().RebuildTileObjectLists();
  EXPECT_EQ(Objects().ReleaseInstances(), 3);
  EXPECT_EQ(CountingEntity::DeInits(), 1);
  EXPECT_EQ(CountingEntity::Frees(), 1);
  // Only the counting record's entity went to its model's cache: the plain
  // and the class-less decorations were never realised.
  EXPECT_EQ(cTerrainObjectInstance::CachedEntityCount(), 1);
  EXPECT_EQ(Objects().GetCount(), 0);
  EXPECT_EQ(Objects().GetTileList(1, 1)->GetCount(), 0);
}

TEST_F(TerrainObjects, FileCarriesThePlacedObjects) {
  Put(0, 100, 100, "cCountingEntity")->SetScale(2.0f);
  Put(1, 0, 0, "Decoration_cl", nullptr);  // in no tile: written as -1
  Put(2, 420, 380, "Decoration_cl")->SetOrientation(90, 0, 0);
  Put(3, 700, 700, "cNoSuchClass");
  Put(4, 600, 200, "cWindEntity");
  Put(5, 200, 600, "");
  Objects().RebuildTileObjectLists();
  const Bytes first = Save(*terrain);

  cCustomTerrain loaded;
  ASSERT_TRUE(Load(loaded, first)) << g_sTerrainFileError;
  cTerrainObjects& objects = loaded.GetObjects();
  ASSERT_EQ(objects.GetCount(), 6);
  EXPECT_EQ(objects.GetInstance(1), nullptr);
  ASSERT_NE(objects.GetInstance(0), nullptr);
  EXPECT_EQ(objects.GetInstance(0)->GetClassName(), "cCountingEntity");
  EXPECT_EQ(objects.GetInstance(0)->GetScale(), 2.0f);
  EXPECT_EQ(objects.GetInstance(2)->GetPosition().x, 420.0f);
  EXPECT_EQ(objects.GetInstance(2)->GetOrientation().x, 90.0f);
  EXPECT_STREQ(objects.GetInstance(2)->GetModelName(), kCrate);
  // Unknown and retired classes load as the base entity; a class-less
  // record keeps its empty name.
  EXPECT_EQ(objects.GetInstance(3)->GetClassName(), "cBaseEntity");
  EXPECT_EQ(objects.GetInstance(4)->GetClassName(), "cBaseEntity");
  EXPECT_EQ(objects.GetInstance(5)->GetClassName(), "");
  // Records with an entity class were set up once; plain ones were not.
  EXPECT_EQ(CountingEntity::Allocs(), 1);
  EXPECT_NE(objects.GetInstance(0)->GetEntityState(), nullptr);
  EXPECT_NE(objects.GetInstance(3)->GetEntityState(), nullptr);
  EXPECT_EQ(objects.GetInstance(2)->GetEntityState(), nullptr);
  EXPECT_EQ(objects.GetInstance(0)->GetRealizeCount(), 0);
  // And they are in their tiles again.
  EXPECT_GT(objects.GetInstance(2)->GetTileCount(), 0);
  EXPECT_EQ(ListedIn(objects, objects.GetInstance(2)), objects.GetInstance(2)->GetTileCount());

  // Save, load, save gives the same bytes; a second load into the same
  // terrain replaces the objects instead of adding to them.
  const Bytes second = Save(loaded);
  cCustomTerrain again;
  ASSERT_TRUE(Load(again, second));
  ASSERT_TRUE(Load(again, second));
  EXPECT_EQ(again.GetObjects().GetCount(), 6);
  // The tiles list the second load's records only, each in its own tiles.
  int listed = 0, counted = 0;
  for (int ty = 0; ty < again.GetObjects().GetRowCount(); ++ty)
    for (int tx = 0; tx < again.GetObjects().GetColumnCount(); ++tx)
      listed += again.GetObjects().GetTileList(tx, ty)->GetCount();
  for (int i = 0; i < 6; ++i)
    if (const cTerrainObjectInstance* r = again.GetObjects().GetInstance(i)) {
      counted += r->GetTileCount();
      EXPECT_EQ(ListedIn(again.GetObjects(), r), r->GetTileCount()) << i;
    }
  EXPECT_GT(counted, 0);
  EXPECT_EQ(listed, counted);
  EXPECT_EQ(Save(again), second);
  loaded.Clear();
  again.Clear();
}

TEST_F(TerrainObjects, ModelsKeptFromAnEarlierTerrainDoNotTakeTheFileIndices) {
  g_TerrainModels.Clear();
  Put(0, 100, 100, "", "gfx/terrain/models/house.v3o");
  Objects().RebuildTileObjectLists();
  const Bytes withHouse = Save(*terrain);  // its model list: the house alone
  terrain->Clear();
  g_TerrainModels.Clear();
  const cTerrainConfig config = world_test::FlatConfig();
  ASSERT_TRUE(terrain->Setup(&config, true));
  Put(0, 100, 100);
  Objects().RebuildTileObjectLists();
  Save(*terrain);  // the crate is model 0 now
  cCustomTerrain loaded;
  ASSERT_TRUE(Load(loaded, withHouse)) << g_sTerrainFileError;
  ASSERT_NE(loaded.GetObjects().GetInstance(0), nullptr);
  EXPECT_STREQ(loaded.GetObjects().GetInstance(0)->GetModelName(), "gfx/terrain/models/house.v3o");
  // Once the file is read the models count from 0 again, without holes.
  ASSERT_EQ(g_TerrainModels.GetModelCount(), 2);
  for (int i = 0; i < g_TerrainModels.GetModelCount(); ++i) EXPECT_EQ(g_TerrainModels.GetModelAt(i)->GetIndex(), i);
  loaded.Clear();
}

TEST_F(TerrainObjects, ASlotNamedTwiceKeepsTheLaterEntry) {
  Put(0, 100, 100);
  Objects().RebuildTileObjectLists();
  const Bytes file = Save(*terrain);
  Bytes deco;
  byte_io::ByteWriter w(deco);
  w.I32(2);
  w.I32(0);
  const Bytes a = Entry(0, "Decoration_cl", 100, 100);
  w.Bytes(a.data(), a.size());
  w.I32(0);
  const Bytes b = Entry(0, "Decoration_cl", 650, 650);
  w.Bytes(b.data(), b.size());
  cCustomTerrain loaded;
  ASSERT_TRUE(Load(loaded, Replace(file, cTerrainChunkFile::kDECO, cTerrainChunkFile::kDECO, deco)))
      << g_sTerrainFileError;
  cTerrainObjects& objects = loaded.GetObjects();
  ASSERT_NE(objects.GetInstance(0), nullptr);
  EXPECT_EQ(objects.GetInstance(0)->GetPosition().x, 650.0f);
  EXPECT_EQ(objects.GetTileList(1, 1)->GetCount(), 0);
  EXPECT_EQ(objects.GetTileList(6, 6)->GetCount(), 1);
  loaded.Clear();
}

TEST_F(TerrainObjects, ObjectChunkErrors) {
  Put(0, 100, 100);
  Objects().RebuildTileObjectLists();
  const Bytes file = Save(*terrain);
  auto deco = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto ints = [](std::initializer_list<std::int32_t> v) {
    Bytes out;
    byte_io::ByteWriter w(out);
    for (std::int32_t i : v) w.I32(i);
    return out;
  };
  const Bytes entry = Entry(0, "Decoration_cl", 100, 100);
  const Bytes badModel = Entry(7, "Decoration_cl", 100, 100);
  const Bytes shortEntry(entry.begin(), entry.end() - 3);
  constexpr const char* kFailed = "Failed to load decoration object.";
  struct Case {
    const char* what;
    Bytes payload;
    const char* error;  // the first error the load reports
  } cases[] = {
      {"model index naming no model", deco({ints({1, 0}), badModel}), "Invalid object model"},
      {"entry cut short", deco({ints({1, 0}), shortEntry}), kFailed},
      {"count past the chunk", deco({ints({1000}), ints({0}), entry}), kFailed},
      {"negative count", deco({ints({-1})}), kFailed},
      {"position off every axis (NaN)", deco({ints({1, 0}), Entry(0, "Decoration_cl", std::nanf(""), 100)}), kFailed},
      {"position at infinity", deco({ints({1, 0}), Entry(0, "cBaseEntity", 100, -INFINITY)}), kFailed},
  };
  for (const Case& c : cases) {
    cCustomTerrain loaded;
    EXPECT_FALSE(Load(loaded, Replace(file, cTerrainChunkFile::kDECO, cTerrainChunkFile::kDECO, c.payload))) << c.what;
    EXPECT_EQ(g_sTerrainFileError, c.error) << c.what;
    loaded.Clear();
  }
}

TEST_F(TerrainObjects, LegacyListFillsSlotsInOrderAndEntersTheirTiles) {
  Put(0, 100, 100);
  Objects().RebuildTileObjectLists();
  const Bytes file = Save(*terrain);
  Bytes decs;
  byte_io::ByteWriter w(decs);
  w.I32(3);
  const float xs[3] = {110, 400, 690};
  for (float x : xs) {
    const Bytes e = Entry(0, "Decoration_cl", x, 250);
    w.Bytes(e.data(), e.size());
  }
  cCustomTerrain loaded;
  ASSERT_TRUE(Load(loaded, Replace(file, cTerrainChunkFile::kDECO, cTerrainChunkFile::kDECS, decs)))
      << g_sTerrainFileError;
  cTerrainObjects& objects = loaded.GetObjects();
  ASSERT_EQ(objects.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(objects.GetInstance(i), nullptr);
    EXPECT_EQ(objects.GetInstance(i)->GetPosition().x, xs[i]);
    EXPECT_GT(objects.GetInstance(i)->GetTileCount(), 0);
    EXPECT_EQ(ListedIn(objects, objects.GetInstance(i)), objects.GetInstance(i)->GetTileCount());
  }
  loaded.Clear();
}

TEST_F(TerrainObjects, PlaceOnGroundStandsTheScaledModelOnTheTerrain) {
  // The tower's box starts at z = -2: scaled by 3 its bottom is 6 below its
  // origin, so on ground at 50 the origin goes to 56.
  cTerrainObjectInstance* r = Put(0, 333, 444, "Decoration_cl", "gfx/terrain/models/tower.v3o");
  r->SetScale(3.0f);
  r->SetPosition(333, 444, 900);
  ASSERT_TRUE(r->PlaceOnGround(Objects().GetGround(), false));
  EXPECT_NEAR(r->GetPosition().z, 56.0f, 1e-3f);
  // Off the terrain there is no ground to stand on.
  r->SetPosition(5000, 5000, 900);
  EXPECT_FALSE(r->PlaceOnGround(Objects().GetGround(), false));
  EXPECT_EQ(r->GetPosition().z, 900.0f);
}

// The effect assigned to the whole of the record's live entity; none when
// it has no entity or no such effect.
const VisEffect_cl* WholeEntityEffect(const cTerrainObjectInstance* r) {
  auto* entity = dynamic_cast<VisBaseEntity_cl*>(r->GetEntity());
  if (!entity) return nullptr;
  for (const auto& a : Vision::Shaders.GetAssignedEffects(entity))
    if (a.surface.empty()) return a.effect;
  return nullptr;
}

TEST_F(TerrainObjects, TheActiveSetHighlightsTogglesAndExcludes) {
  cTerrainObjectInstance* a = Put(0, 110, 250, "cCountingEntity");
  cTerrainObjectInstance* b = Put(1, 400, 250, "Decoration_cl", "gfx/terrain/models/tower.v3o");
  cTerrainObjectInstance* c = Put(2, 690, 250, "cCountingEntity");
  Objects().RebuildTileObjectLists();
  cActiveInstanceSet set(*terrain);
  for (cTerrainObjectInstance* r : {a, b, c}) set.Add(r, true, false);
  ASSERT_EQ(set.GetCount(), 3);
  EXPECT_EQ(a->GetRealizeCount(), 1);
  VisEffect_cl* highlight = g_TerrainModels.GetHighlightEffect();
  ASSERT_NE(highlight, nullptr);
  EXPECT_EQ(a->GetDecorationModel()->ApplyHighlight(), highlight);
  for (cTerrainObjectInstance* r : {a, b, c}) EXPECT_EQ(WholeEntityEffect(r), highlight);

  set.Add(a, false, false);  // no toggle: nothing
  EXPECT_EQ(set.GetCount(), 3);
  // Held by a tile as well, a's entity outlives its leaving the set, so
  // the highlight is seen to go.
  a->Realize(false);
  set.Add(a, true, false);  // toggle: out, the last one in its place
  EXPECT_EQ(set.GetCount(), 2);
  EXPECT_EQ(a->GetRealizeCount(), 1);
  EXPECT_EQ(WholeEntityEffect(a), nullptr);
  EXPECT_EQ(set.Get(0), c);
  EXPECT_EQ(set.Get(1), b);
  a->Release();

  set.Add(a, true, true);  // exclusive: only a
  EXPECT_EQ(set.GetCount(), 1);
  EXPECT_EQ(b->GetRealizeCount(), 0);
  EXPECT_EQ(c->GetRealizeCount(), 0);
  set.Clear();
  EXPECT_EQ(a->GetRealizeCount(), 0);
}

TEST_F(TerrainObjects, TheActiveSetsFileBringsItsRecordsIntoTheTerrain) {
  Put(0, 110, 250, "cCountingEntity");
  cTerrainObjectInstance* b = Put(1, 400, 250, "Decoration_cl", "gfx/terrain/models/tower.v3o");
  cTerrainObjectInstance* c = Put(2, 690, 250, "cCountingEntity");
  Objects().RebuildTileObjectLists();
  Bytes file;
  {
    cActiveInstanceSet set(*terrain);
    set.Add(c, true, false);
    set.Add(b, true, false);
    VArchive out(new MemOut(file));
    ASSERT_TRUE(set.Serialize(out));
    ASSERT_TRUE(out.Close());
  }
  // One DECS chunk: the count, then the entries in the set's order.
  const Chunks chunks = Split(file);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].first, cActiveInstanceSet::kChunkId);
  std::int32_t count = 0;
  byte_io::ByteReader(chunks[0].second).I32(count);
  EXPECT_EQ(count, 2);

  // Read back into the same terrain: two new records in the next free
  // slots, entered in their tiles, realised and highlighted by the set.
  cActiveInstanceSet back(*terrain);
  {
    VArchive in(new MemIn(file));
    ASSERT_TRUE(back.Serialize(in));
  }
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(Objects().GetCount(), 5);
  EXPECT_EQ(back.Get(0), Objects().GetInstance(3));
  EXPECT_EQ(back.Get(0)->GetClassName(), "cCountingEntity");
  EXPECT_EQ(back.Get(0)->GetPosition().x, 690.0f);
  EXPECT_EQ(back.Get(1)->GetDecorationModel(), b->GetDecorationModel());
  for (int i = 0; i < 2; ++i) {
    const cTerrainObjectInstance* r = back.Get(i);
    EXPECT_EQ(r->GetRealizeCount(), 1);
    EXPECT_EQ(WholeEntityEffect(r), g_TerrainModels.GetHighlightEffect());
    EXPECT_GT(r->GetTileCount(), 0);
    EXPECT_EQ(ListedIn(Objects(), r), r->GetTileCount());
  }
  back.Clear();

  // A terrain chunk in a set's file is passed over: it would set the
  // terrain up anew under the records.
  cTerrainConfig other = world_test::FlatConfig();
  other.m_iHeightfieldSize[0] = other.m_iHeightfieldSize[1] = 65;
  other.m_iClusters[0] = other.m_iClusters[1] = 4;
  cCustomTerrain scratch;
  ASSERT_TRUE(scratch.Setup(&other, true));
  Chunks mixed = Split(Save(scratch));
  mixed.resize(2);  // VERS and CONF
  mixed.push_back(chunks[0]);
  const int tilesBefore = terrain->GetTileCountX();
  cActiveInstanceSet third(*terrain);
  {
    VArchive in(new MemIn(JoinChunks(mixed)));
    ASSERT_TRUE(third.Serialize(in));
  }
  EXPECT_EQ(third.GetCount(), 2);
  EXPECT_EQ(terrain->GetTileCountX(), tilesBefore);
  third.Clear();

  // A file cut short fails.
  Bytes cut(file.begin(), file.end() - 6);
  cActiveInstanceSet fourth(*terrain);
  VArchive in(new MemIn(cut));
  EXPECT_FALSE(fourth.Serialize(in));
  fourth.Clear();
}

// A terrain's names that lead outside the install and data folders (a
// model of its table, a ground picture, a sky picture given twice) are named
// with the terrain file, each once per load, however many placed objects ask
// for the model and however often; the next load of the file names them
// once again.
TEST_F(TerrainObjects, ARefusedNameIsNamedWithTheTerrainFileOncePerLoad) {
  cTerrainConfig config = world_test::FlatConfig();
  config.m_sGroundTextures[0] = "/etc/ground.dds";
  config.m_sSkyFaces[0] = config.m_sSkyFaces[1] = "../../../sky.bmp";
  ASSERT_TRUE(terrain->Setup(&config, true));
  // A model that is there, but outside the folder the program names.
  TempDir elsewhere{"velmora-elsewhere"};
  const std::string outside = (elsewhere.path / "evil.v3o").string();
  std::ofstream(outside) << entity_test::kBoxModel;
  for (int i = 0; i < 8; ++i)
    Put(i, 50.0f + 100.0f * i, 50.0f + 100.0f * i, i % 2 ? "cCountingEntity" : "", outside.c_str());
  Put(8, 400, 400, "", kCrate);
  Objects().RebuildTileObjectLists();
  const Bytes file = Save(*terrain);
  const std::filesystem::path path = dir.path / "gfx/terrain/hostile.PCTerrain";
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  // As in a new run: no model of the table is loaded yet.
  for (int i = 0; i < g_TerrainModels.GetModelCount(); ++i) g_TerrainModels.GetModelAt(i)->Unload();
  Vision::ModelManager.EvictAll();
  Vision::File.AddRootDirectory(dir.path.c_str());
  struct Roots {
    ~Roots() { Vision::File.RemoveAllRootDirectories(); }
  } roots;
  const std::string in = " in \"" + path.string() + "\" is refused: it leads outside the install and data folders";
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    EngineLogFile log;
    cCustomTerrain loaded;
    loaded.GetObjects();  // the terrain's own placed objects keep the file's
    ASSERT_TRUE(loaded.Load(path.string().c_str())) << g_sTerrainFileError;
    ASSERT_EQ(loaded.GetObjects().GetCount(), 9);
    // Every object comes into view, twice, as the tiles shown bring them.
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 9; ++i)
        if (cTerrainObjectInstance* r = loaded.GetObjects().GetInstance(i)) {
          r->Realize();
          r->Release();
        }
    EXPECT_EQ(log.Count("Name \"" + outside + "\"" + in), 1) << log.Text();
    EXPECT_EQ(log.Count("Name \"/etc/ground.dds\"" + in), 1) << log.Text();
    EXPECT_EQ(log.Count("Name \"../../../sky.bmp\"" + in), 1) << log.Text();
    EXPECT_EQ(log.Count("is refused"), 3) << log.Text();
    loaded.Clear();
  }
}

TEST_F(TerrainObjects, ShownTilesRealiseWhatJoinsAndReleaseWhatLeaves) {
  ShowTiles([](int tx, int ty) { return tx <= 1 && ty <= 1; });
  cTerrainObjectInstance* r = Put(0, 650, 650, "");
  Objects().RebuildTileObjectLists();
  EXPECT_EQ(r->GetTileCount(), 9);  // tiles 5..7 x 5..7, none shown
  // The bulk registration stored the range it entered the record in: an
  // update without a move changes nothing, and the first move leaves those
  // tiles.
  EXPECT_EQ(r->GetTileRange()[0], 5);
  EXPECT_EQ(r->GetTileRange()[3], 7);
  EXPECT_EQ(r->UpdateTileRegistration(Objects()), 0);
  EXPECT_EQ(r->GetTileCount(), 9);
  // Into the shown corner: realised once per shown tile it joins.
  r->SetPosition(100, 100, 50);
  EXPECT_EQ(r->UpdateTileRegistration(Objects()), 4);
  EXPECT_EQ(r->GetTileCount(), 4);
  EXPECT_EQ(r->GetRealizeCount(), 4);
  EXPECT_NE(r->GetEntity(), nullptr);
  // And released by each shown tile it leaves.
  r->SetPosition(650, 650, 50);
  r->UpdateTileRegistration(Objects());
  EXPECT_EQ(r->GetRealizeCount(), 0);
  EXPECT_EQ(r->GetEntity(), nullptr);
  EXPECT_EQ(r->GetTileCount(), 9);
}

}  // namespace
