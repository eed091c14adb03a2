#pragma once
// The entity framework's fixture with the player library's services and
// classes, and a probe class that logs the hits its records receive.
#include <string>
#include <vector>

#include "game/entities/entity_messages.h"
#include "game/player/player_weapon_classes.h"
#include "tests/game/entities/entity_test_support.h"
#include "tests/game/player/player_fakes.h"

struct HitLog {
  const cTerrainObjectInstance* record;
  intptr_t a, b;
};
inline std::vector<HitLog>& Hits() {
  static std::vector<HitLog> hits;
  return hits;
}

class cHitProbeEntity : public cBaseEntity {
 public:
  void MessageFunction(int id, intptr_t a, intptr_t b) override {
    if (id == OBJ_MSG_HIT) Hits().push_back({GetInstance(), a, b});
  }
};

class WeaponTest : public entity_test::EntityFixture {
 protected:
  void SetUp() override {
    EntityFixture::SetUp();
    RegisterPlayerWeaponClasses();
    VisGame_cl::RegisterEntityClass("cHitProbeEntity", [] { return static_cast<VisBaseEntity_cl*>(new cHitProbeEntity); });
    Hits().clear();
    scope = std::make_unique<PlayerEnvScope>(world);
  }
  void TearDown() override {
    Vision::Game.RemoveAllEntities();
    scope.reset();
    EntityFixture::TearDown();
  }
  // A probe record at a place, in a list.
  cTerrainObjectInstance* Probe(float x, float y, float z, cEntityList& list) {
    cTerrainObjectInstance* r = Place("cHitProbeEntity", "", 0, "gfx/terrain/models/crate.v3o");
    r->SetPosition(x, y, z);
    list.Add(r);
    return r;
  }
  std::vector<HitLog> HitsOf(const cTerrainObjectInstance* r) const {
    std::vector<HitLog> out;
    for (const HitLog& h : Hits())
      if (h.record == r) out.push_back(h);
    return out;
  }

  FakeWorld world;
  std::unique_ptr<PlayerEnvScope> scope;
};
