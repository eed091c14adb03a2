#pragma once
// A small terrain with placed objects for the world tests: 33 x 33 samples
// over 800 x 800 units, 4 quads per tile (8 x 8 tiles of 100 units), flat
// ground at height 50, on the entity fixture's models and classes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/entities/decoration_entity.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_object_lists.h"
#include "platform/engine/game.h"
#include "tests/game/entities/entity_test_support.h"
#include "tests/game/world/terrain_configs.h"

namespace world_test {

inline constexpr const char* kCrate = "gfx/terrain/models/crate.v3o";  // box -50..50, z 0..100

inline cTerrainConfig FlatConfig() { return GridConfig(33, 4, 4, 2, 800, 100); }

// Counts the state calls a placed object's entity gets.
class CountingEntity : public cBaseEntity {
 public:
  static int& Allocs() {
    static int n = 0;
    return n;
  }
  static int& DeInits() {
    static int n = 0;
    return n;
  }
  static int& Frees() {
    static int n = 0;
    return n;
  }
  bool AllocState() override {
    ++Allocs();
    return cBaseEntity::AllocState();
  }
  void DeInit() override {
    ++DeInits();
    cBaseEntity::DeInit();
  }
  bool FreeState() override {
    ++Frees();
    return cBaseEntity::FreeState();
  }
};

class TerrainFixture : public entity_test::EntityFixture {
 protected:
  void SetUp() override {
    EntityFixture::SetUp();
    VisGame_cl::RegisterEntityClass("cCountingEntity", [] { return new CountingEntity(); });
    CountingEntity::Allocs() = CountingEntity::DeInits() = CountingEntity::Frees() = 0;
    terrain = std::make_unique<TestTerrain>();
    const cTerrainConfig config = FlatConfig();
    ASSERT_TRUE(terrain->Setup(&config, true));
  }
  void TearDown() override {
    // The records use the models, which the base fixture forgets.
    terrain.reset();
    EntityFixture::TearDown();
  }

  cTerrainObjects& Objects() { return terrain->GetObjects(); }

  // A record in the slot, on the crate model unless told otherwise.
  cTerrainObjectInstance* Put(int slot, float x, float y, const char* cls = "Decoration_cl",
                              const char* model = kCrate) {
    cTerrainObjectInstance* r = Objects().CreateInstanceAt(slot);
    EXPECT_NE(r, nullptr);
    if (model) {
      EXPECT_TRUE(r->SetModel(model));
    }
    r->SetClassName(cls);
    r->SetPosition(x, y, 50.0f);
    return r;
  }

  // The tiles whose objects the test has realised (none unless it says).
  void ShowTiles(std::function<bool(int tx, int ty)> shown) {
    static_cast<TestTerrain&>(*terrain).m_Shown = std::move(shown);
  }

  std::unique_ptr<cCustomTerrain> terrain;

 private:
  struct TestTerrain : cCustomTerrain {
    bool TileObjectsShown(int tx, int ty) override { return m_Shown && m_Shown(tx, ty); }
    std::function<bool(int, int)> m_Shown;
  };
};

}  // namespace world_test
