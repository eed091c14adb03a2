/*
 * Tests the list of terrain models in g_TerrainModels: how a model is found or made, saved and
 * loaded in two formats, and purged, and how it gives out collision meshes and entities. Records
 * realise an entity from their model and release it into that model's cache, which Unload and
 * ReleaseEffects empty. The list outlives a test, so the fixture clears it before and after each
 * one; the effects test resets the shader state itself.
 */
#include "game/entities/decoration_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/byte_io.h"
#include "platform/engine/archive.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/shader_effects_testing.h"
#include "tests/game/entities/entity_test_support.h"
#include "tests/support/memory_streams.h"

using entity_test::EntityFixture;

namespace {
class DecorationModels : public EntityFixture {};

// The box runs from the origin to the given corner, while the mesh is a single triangle, so a
// count of 12 or 1 tells which of them a collision mesh came from. to_string writes six decimals:
// 149.9f goes into the file as 149.899994, still below 150.
std::string ModelOfSize(float x, float y, float z) {
  return "<model version=\"1\"><box min=\"0 0 0\" max=\"" + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(z) + "\"/><vertices>0 0 0  1 0 0  0 1 0</vertices><triangles>0 1 2</triangles></model>";
}
}  // namespace

TEST_F(DecorationModels, ModelsAreFoundByTypeNameAndFlags) {
  cDecorationModel* a = g_TerrainModels.GetModel(0, "gfx/terrain/models/crate.v3o", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(g_TerrainModels.GetModel(0, "GFX/Terrain/Models/Crate.v3o", 0), a);
  // Flags are part of the key: the same file with flags 4 is a second model beside the first.
  cDecorationModel* b = g_TerrainModels.GetModel(0, "gfx/terrain/models/crate.v3o", 4);
  EXPECT_NE(b, a);
  EXPECT_EQ(g_TerrainModels.GetModel(1, "gfx/terrain/models/crate.v3o", 0), nullptr);
  EXPECT_EQ(g_TerrainModels.GetModel(-1, "gfx/terrain/models/crate.v3o", 0), nullptr);
  EXPECT_EQ(g_TerrainModels.GetModel(0, nullptr, 0), nullptr);
  EXPECT_EQ(g_TerrainModels.FindModelByIndex(1), b);
  EXPECT_EQ(a->GetShortFileName(), "crate.v3o");
  EXPECT_EQ(a->GetStatsText(), "'gfx/terrain/models/crate.v3o' : 0 cached");
}

// Names match in any case, the single-byte accented letters too, and the
// lookups stay right when the list loses models and gains new ones.
TEST_F(DecorationModels, ModelsAreFoundByNameInAnyCaseAcrossPurges) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A hex escape takes in every hex digit that follows. Here the next letter is t or T, so it
    // ends after two digits; a name going on with a letter from a to f would need the literal
    // split.
    cDecorationModel* hut = g_TerrainModels.GetModel(0, "gfx/H\xFCtte.v3o", 0);
    cDecorationModel* hutFlagged = g_TerrainModels.GetModel(0, "GFX/h\xDCTTE.V3O", 1);
    ASSERT_NE(hut, nullptr);
    ASSERT_NE(hutFlagged, nullptr);
    EXPECT_NE(hutFlagged, hut);
    const struct {
      const char* name;
      int flags;
      cDecorationModel* found;
    } cases[] = {
        {"GFX/H\xDCTTE.v3o", 0, hut},    {"gfx/h\xfctte.V3O", 1, hutFlagged}, {"gfx/hutte.v3o", 0, nullptr},
        {"gfx/H\xFCtte.v3", 0, nullptr}, {"gfx/H\xFCtte.v3o", 2, nullptr},
    };
    for (const auto& tc : cases) {
      SCOPED_TRACE(tc.name);
      EXPECT_EQ(g_TerrainModels.FindModel(0, tc.name, tc.flags), tc.found);
    }
    EXPECT_EQ(g_TerrainModels.FindModelByName("GFX/H\xDCTTE.V3O"), hut) << "the first in the list";
    // No record uses them: both go, and the next round makes them anew.
    EXPECT_EQ(g_TerrainModels.PurgeUnused(), 2);
    EXPECT_EQ(g_TerrainModels.FindModel(0, "gfx/H\xFCtte.v3o", 0), nullptr);
    EXPECT_EQ(g_TerrainModels.FindModelByName("gfx/H\xFCtte.v3o"), nullptr);
  }
}

TEST_F(DecorationModels, TheModelChunkRoundTripsAndRejectsBadEntries) {
  g_TerrainModels.GetModel(0, "gfx/terrain/models/crate.v3o", 0)->m_vStored = VisVector_cl(1, 2, 3);
  g_TerrainModels.GetModel(0, "gfx/terrain/models/tower.v3o", 2)->m_LoadClass = "cBaseEntity";
  std::vector<uint8_t> bytes;
  byte_io::ByteWriter w(bytes);
  g_TerrainModels.WriteChunk(w);
  g_TerrainModels.Clear();
  byte_io::ByteReader in(bytes);
  std::string error;
  // True reads back what WriteChunk wrote, stored vector included; the hand-built chunks below
  // carry no vector and are read with false.
  ASSERT_TRUE(g_TerrainModels.ReadChunk(in, true, &error));
  ASSERT_EQ(g_TerrainModels.GetModelCount(), 2);
  EXPECT_EQ(g_TerrainModels.FindModelByIndex(0)->m_vStored.y, 2.0f);
  EXPECT_EQ(g_TerrainModels.FindModelByIndex(1)->GetFlags(), 2);
  EXPECT_EQ(g_TerrainModels.FindModelByIndex(1)->m_LoadClass, "cBaseEntity");

  // Count 3 with indices 0, -1, 2 loads two; 0, 2, 1 fails at the second.
  auto chunk = [](std::initializer_list<int32_t> indices, int32_t type) {
    std::vector<uint8_t> b;
    byte_io::ByteWriter out(b);
    out.I32(static_cast<int32_t>(indices.size()));
    for (int32_t i : indices) {
      out.I32(i);
      // A negative index stands alone, though the count includes it; writing a type or name after
      // it would shift all that follows.
      if (i < 0) continue;
      out.I32(type);
      const std::string name = "m" + std::to_string(i);
      out.I32(static_cast<int32_t>(name.size()));
      out.Text(name);
      out.I32(0);
      out.I32(0);  // no class text
    }
    return b;
  };
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    // Models read before a failure stay in the list. In 0, 2, 1 the first index matches its place
    // and is loaded, then 2 stands in place 1 and the read stops, leaving one. In 0, -1, 2 the 2
    // stands in place 2 and is taken.
    int models;
    // Of the failures here only the wrong type gives a text, so an empty error does not mean
    // success.
    const char* error;
  };
  // The last two rows are raw bytes: four that hold a count with no entry behind it, and two that
  // are too few for the count itself.
  const Case cases[] = {
      {chunk({0, -1, 2}, 0), true, 2, ""},
      {chunk({0, 2, 1}, 0), false, 1, ""},
      {chunk({0}, 3), false, 0, "Invalid model type"},
      {{0xFF, 0xFF, 0xFF, 0x7F}, false, 0, ""},
      {{1, 0}, false, 0, ""},
  };
  for (const Case& c : cases) {
    g_TerrainModels.Clear();
    byte_io::ByteReader rin(c.bytes);
    std::string err;
    EXPECT_EQ(g_TerrainModels.ReadChunk(rin, false, &err), c.ok);
    EXPECT_EQ(g_TerrainModels.GetModelCount(), c.models);
    EXPECT_EQ(err, c.error);
  }
}

TEST_F(DecorationModels, CollisionMeshesAreBoxesBelow150Cubed) {
  struct Case {
    float x, y, z;
    bool box;
  };
  // The product of the sides decides, against 150 * 150 * 150 = 3375000. 100 * 100 * 300 is
  // 3000000 and gives a box despite the long side; 150 * 150 * 149.9 is 3372750, just below; 400 *
  // 10 * 1000 is 4000000 and keeps its mesh despite the thin side.
  const Case cases[] = {
      {100, 100, 300, true}, {150, 150, 149.9f, true}, {150, 150, 150, false}, {400, 10, 1000, false}};
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs a file name of its own, or GetModel would return the model of the case
    // before.
    const std::string name = "gfx/terrain/models/size" + std::to_string(n++) + ".v3o";
    Write(name, ModelOfSize(c.x, c.y, c.z));
    cDecorationModel* m = g_TerrainModels.GetModel(0, name.c_str(), 0);
    cModelCollisionMesh* mesh = m->GetCollisionMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_bIsBox, c.box) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(mesh->GetTriangleCount(), c.box ? 12 : 1);
    EXPECT_EQ(m->GetCollisionMesh(), mesh);
    // A box mesh answers traces on the model's box.
    if (c.box) {
      // The line runs along x at y = 1, z = 1 and enters the box at x = 0. The file's only
      // triangle lies flat at z = 0, so a hit can come from the box alone.
      VisTraceLineInfo_t hit;
      EXPECT_TRUE(mesh->GetTraceIntersection(VisVector_cl(-10, 1, 1), VisVector_cl(10, 1, 1), 0, &hit));
    }
  }
}

// The cache hands out the entity returned last: the one most recently in
// use comes back first.
TEST_F(DecorationModels, TheCacheHandsOutTheMostRecentlyReturnedEntityFirst) {
  std::vector<cTerrainObjectInstance*> rs;
  for (int i = 0; i < 4; ++i) rs.push_back(NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o"));
  ASSERT_TRUE(rs[0]->Realize());
  ASSERT_TRUE(rs[1]->Realize());
  cEntityInterface* first = rs[0]->GetEntity();
  cEntityInterface* second = rs[1]->GetEntity();
  ASSERT_NE(first, second);
  rs[0]->Release();
  rs[1]->Release();
  ASSERT_TRUE(rs[2]->Realize());
  EXPECT_EQ(rs[2]->GetEntity(), second);
  ASSERT_TRUE(rs[3]->Realize());
  EXPECT_EQ(rs[3]->GetEntity(), first);
  rs[2]->Release();
  rs[3]->Release();
}

TEST_F(DecorationModels, UnloadRemovesEveryCachedEntity) {
  cDecorationModel* m = g_TerrainModels.GetModel(0, "gfx/terrain/models/crate.v3o", 0);
  std::vector<cTerrainObjectInstance*> rs;
  // All five are held at once, so each Realize has to make a new entity. Releasing inside this
  // loop would pass one entity round and leave a single one cached.
  for (int i = 0; i < 5; ++i) {
    rs.push_back(NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o"));
    ASSERT_TRUE(rs.back()->Realize());
  }
  for (cTerrainObjectInstance* r : rs) r->Release();
  EXPECT_EQ(m->GetCachedCount(), 5);
  EXPECT_EQ(cDecorationModel::GetGlobalCachedCount(), 5);
  m->Unload();
  EXPECT_EQ(m->GetCachedCount(), 0);
  EXPECT_EQ(cDecorationModel::GetGlobalCachedCount(), 0);
  // Unload takes the entities out of the cache but leaves the freeing to this call, which returns
  // how many it freed.
  EXPECT_EQ(Vision::Game.FreeRemovedEntities(), 5);
}

// Letting go of the effects after a terrain is cleared also frees the
// models no placed object uses any more, with their cached entities, so
// the models of one mission do not stay for all that follow.
TEST_F(DecorationModels, ReleasingTheEffectsPurgesTheUnusedModels) {
  // Never realised, yet its model survives the purge: a record that holds the model is enough to
  // count as use.
  cTerrainObjectInstance* kept = NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/house.v3o");
  cTerrainObjectInstance* gone = NewRecord("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o");
  g_TerrainModels.GetModel(0, "gfx/terrain/models/tower.v3o", 0);  // used by nobody
  ASSERT_TRUE(gone->Realize());
  gone->Release();
  ASSERT_EQ(cDecorationModel::GetGlobalCachedCount(), 1);
  // This relies on the crate's record being made last. The record is destroyed, so gone must not
  // be used from here on.
  records.pop_back();  // the crate's record goes with its terrain
  ASSERT_EQ(g_TerrainModels.GetModelCount(), 3);
  g_TerrainModels.ReleaseEffects();
  ASSERT_EQ(g_TerrainModels.GetModelCount(), 1);
  EXPECT_EQ(g_TerrainModels.GetModelAt(0), kept->GetDecorationModel());
  EXPECT_EQ(g_TerrainModels.FindModelByName("gfx/terrain/models/crate.v3o"), nullptr);
  EXPECT_EQ(cDecorationModel::GetGlobalCachedCount(), 0);
  EXPECT_EQ(Vision::Game.FreeRemovedEntities(), 1);
}

TEST_F(DecorationModels, TheMarkingEffectsAreMadeOnceAndRetriedAfterAFailure) {
  // Effects kept from before would be returned as they are and the failure set below would never
  // be met, so both the shaders and the kept effects are dropped first.
  shader_faults::ResetShaders();
  g_TerrainModels.ReleaseEffects();
  shader_faults::FailEffect("ObjectHighlight");
  VisEffect_cl* transparency = g_TerrainModels.GetTransparencyEffect();
  ASSERT_NE(transparency, nullptr);
  EXPECT_STREQ(transparency->GetName(), "ObjectTransparency");
  EXPECT_EQ(g_TerrainModels.GetTransparencyEffect(), transparency);
  // A failed effect gives null and the failure is not remembered: once the fault is cleared, the
  // same getter makes the effect.
  EXPECT_EQ(g_TerrainModels.GetHighlightEffect(), nullptr);
  shader_faults::ClearEffectFailures();
  VisEffect_cl* highlight = g_TerrainModels.GetHighlightEffect();
  ASSERT_NE(highlight, nullptr);
  EXPECT_STREQ(highlight->GetName(), "ObjectHighlight");
  EXPECT_EQ(Vision::Shaders.GetEffectCount(), 2);

  // The kept effects outlive the shader system's own references.
  Vision::Shaders.DeleteAllEffects();
  EXPECT_STREQ(g_TerrainModels.GetHighlightEffect()->GetName(), "ObjectHighlight");
  const int live = VisEffect_cl::GetLiveCount();
  g_TerrainModels.ReleaseEffects();
  EXPECT_EQ(VisEffect_cl::GetLiveCount(), live - 2);
  shader_faults::ResetShaders();
}

TEST_F(DecorationModels, TheArchiveVariantRoundTripsAndKeepsStoredIndices) {
  g_TerrainModels.GetModel(0, "gfx/terrain/models/crate.v3o", 0)->m_vStored = VisVector_cl(1, 2, 3);
  cDecorationModel* tower = g_TerrainModels.GetModel(0, "gfx/terrain/models/tower.v3o", 2);
  tower->m_LoadClass = "cBaseEntity";
  // By its place this model would have index 1. Finding it under 7 after loading shows that the
  // stored number is used, even beyond the number of models.
  tower->SetIndex(7);
  std::vector<uint8_t> bytes;
  {
    VArchive out(new test_streams::MemoryOut<std::vector<uint8_t>>(bytes));
    std::string error;
    ASSERT_TRUE(g_TerrainModels.SerializeArchive(out, error));
    ASSERT_TRUE(out.Close());
  }
  g_TerrainModels.Clear();
  {
    VArchive in(new test_streams::MemoryIn<std::vector<uint8_t>>(bytes));
    std::string error;
    ASSERT_TRUE(g_TerrainModels.SerializeArchive(in, error)) << error;
  }
  ASSERT_EQ(g_TerrainModels.GetModelCount(), 2);
  EXPECT_EQ(g_TerrainModels.FindModelByIndex(0)->m_vStored.z, 3.0f);
  ASSERT_NE(g_TerrainModels.FindModelByIndex(7), nullptr) << "the index is taken as stored";
  EXPECT_EQ(g_TerrainModels.FindModelByIndex(7)->GetFlags(), 2);
  EXPECT_EQ(g_TerrainModels.FindModelByIndex(7)->m_LoadClass, "cBaseEntity");

  // A stored type other than 0, a negative count and a cut-off record fail.
  auto archive = [](int32_t count, int32_t type, bool complete) {
    // One record holds an index, a type, a name after its length, flags, three floats for the
    // stored vector and the length of an empty class text.
    std::vector<uint8_t> b;
    byte_io::ByteWriter out(b);
    // The count is independent of the single record written below, so a count of 2 promises a
    // record that never comes.
    out.I32(count);
    out.I32(0);
    out.I32(type);
    if (complete) {
      out.I32(1);
      out.Text("m");
      out.I32(0);
      for (int i = 0; i < 3; ++i) out.F32(0.0f);
      out.I32(0);
    }
    return b;
  };
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {archive(1, 0, true), true, ""},   {archive(1, 3, true), false, "Invalid model type"},
      {archive(-1, 0, true), false, ""}, {archive(1, 0, false), false, ""},
      {archive(2, 0, true), false, ""},
  };
  for (const Case& c : cases) {
    g_TerrainModels.Clear();
    VArchive in(new test_streams::MemoryIn<std::vector<uint8_t>>(c.bytes));
    std::string error;
    EXPECT_EQ(g_TerrainModels.SerializeArchive(in, error), c.ok) << c.error;
    EXPECT_EQ(error, c.error);
  }
}
