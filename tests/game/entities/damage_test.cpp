#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/shader_effects.h"
#include "tests/game/entities/entity_test_support.h"
#include "tests/support/bait_watch.h"
#include "tests/support/engine_log_file.h"

using entity_test::EntityFixture;

namespace {

// A base entity that also writes down every message it is sent.
struct Received {
  std::string name;
  int id;
};
std::vector<Received>& Inbox() {
  static std::vector<Received> inbox;
  return inbox;
}
class cProbeEntity : public cBaseEntity {
 public:
  // A derived class makes its own set-up from the base operations.
  void Init() override {
    cBaseEntity::Init();
    if (GetInstance()) ReadProperties(GetInstance()->GetEntityState());
  }
  void MessageFunction(int id, intptr_t a, intptr_t b) override {
    if (GetInstance()) Inbox().push_back({GetInstance()->GetName(), id});
    cBaseEntity::MessageFunction(id, a, b);
  }
};

class Damage : public EntityFixture {
 protected:
  void SetUp() override {
    EntityFixture::SetUp();
    VisGame_cl::RegisterEntityClass("cProbeEntity", [] { return static_cast<VisBaseEntity_cl*>(new cProbeEntity); });
    Inbox().clear();
  }
  static cEntityState* S(cTerrainObjectInstance* r) { return r->GetEntityState(); }
};

}  // namespace

TEST_F(Damage, ModelVariantsFollowHealth) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x4);
  cEntityState* s = S(r);
  ASSERT_EQ(s->m_iDamageModelCount, 3);
  // The intact variant is the model as it was loaded.
  EXPECT_NE(s->m_DamageModels[0].find("models/house.v3o"), std::string::npos) << s->m_DamageModels[0];
  EXPECT_NE(s->m_DamageModels[2].find("house_broken02.v3o"), std::string::npos);
  r->SetScale(2.5f);
  struct Step {
    int hit;
    int variant;
  };
  const Step steps[] = {{0, 0}, {50, 1}, {25, 1}, {25, 2}};
  for (const Step& st : steps) {
    Hit(r, st.hit);
    EXPECT_EQ(s->m_iModelVariant, st.variant) << "after a hit of " << st.hit;
  }
  // The placed scale survives the model changes.
  EXPECT_EQ(r->GetScale(), 2.5f);
  ASSERT_TRUE(r->Realize());
  EXPECT_EQ(r->GetEntity()->GetEngineEntity()->GetScaling().x, 2.5f);
  EXPECT_NE(std::string(r->GetEntity()->GetEngineEntity()->GetModel()->GetModelFileName()).find("broken02"),
            std::string::npos);
  // Repaired to full health: the intact model comes back, on the entity and
  // on the record.
  dynamic_cast<cBaseEntity*>(r->GetEntity())->SetHealth(100.0f, 100.0f);
  EXPECT_EQ(s->m_iModelVariant, 0);
  const VisModelInterface_cl* model = r->GetEntity()->GetEngineEntity()->GetModel();
  ASSERT_NE(model, nullptr);
  EXPECT_NE(std::string(model->GetModelFileName()).find("models/house.v3o"), std::string::npos);
  EXPECT_NE(r->GetModel(), nullptr);
  r->Release();
}

TEST_F(Damage, BrokenModelProbesStopAtSevenAndASingleBrokenModelWins) {
  for (int i = 3; i <= 9; ++i)
    Write("gfx/terrain/models/house_broken0" + std::to_string(i) + ".v3o", entity_test::kBoxModel);
  cTerrainObjectInstance* many = Place("cBaseEntity", "", 0x4);
  EXPECT_EQ(S(many)->m_iDamageModelCount, 8);
  EXPECT_NE(S(many)->m_DamageModels[7].find("_broken07.v3o"), std::string::npos);

  Write("gfx/terrain/models/house_broken.v3o", entity_test::kBoxModel);
  cTerrainObjectInstance* single = Place("cBaseEntity", "", 0x4);
  EXPECT_EQ(S(single)->m_iDamageModelCount, 2);
  EXPECT_NE(S(single)->m_DamageModels[1].find("house_broken.v3o"), std::string::npos);

  // Without flag 4 nothing is probed.
  EXPECT_EQ(S(Place("cBaseEntity", "health=5;", 0))->m_iDamageModelCount, 0);
}

TEST_F(Damage, AMaximumOfZeroGivesTheLastModelVariant) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "", 0x4);
  ASSERT_TRUE(r->Realize());
  auto* e = dynamic_cast<cBaseEntity*>(r->GetEntity());
  e->SetHealth(0.0f, 0.0f);
  EXPECT_EQ(S(r)->m_iModelVariant, 2);
  EXPECT_EQ(r->TakeHealthPercent(), 0);
  r->Release();
}

// A picture of one pixel, of its own shade (an uncompressed TGA, which the
// texture loader recognises by its content).
static std::string OnePixel(int shade) {
  std::string tga(18, '\0');
  tga[2] = 2;    // true colour
  tga[12] = 1;   // width
  tga[14] = 1;   // height
  tga[16] = 24;  // bits per pixel
  tga += std::string{'\0', '\0', static_cast<char>(shade)};
  return tga;
}

TEST_F(Damage, TextureVariantsFollowHealthAndStopAtEight) {
  for (int i = 1; i <= 9; ++i) Write("gfx/terrain/models/tower0" + std::to_string(i) + ".png", OnePixel(20 * i));
  cTerrainObjectInstance* nine = Place("cBaseEntity", "health=100;", 0x4, "gfx/terrain/models/tower.v3o");
  EXPECT_EQ(S(nine)->m_iDamageTextureCount, 8);
  EXPECT_EQ(S(nine)->m_DamageTextureSurface, "skin");
  for (int i = 5; i <= 9; ++i)
    std::filesystem::remove(dir.path / ("gfx/terrain/models/tower0" + std::to_string(i) + ".png"));

  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x4, "gfx/terrain/models/tower.v3o");
  ASSERT_EQ(S(r)->m_iDamageTextureCount, 4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(S(r)->m_DamageTextures[i].Get(), nullptr) << i;
    for (int j = 0; j < i; ++j) ASSERT_NE(S(r)->m_DamageTextures[i].Get(), S(r)->m_DamageTextures[j].Get());
  }
  ASSERT_TRUE(r->Realize());
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  struct Case {
    float health, max;
    int texture;
  };
  // The choice runs a hundredth ahead of the health: 75.5 of 100 already
  // shows the second texture.
  const Case cases[] = {{100, 100, 0}, {75.5f, 100, 1}, {75, 100, 1}, {50, 100, 2},
                        {25, 100, 3},  {0, 100, 3},     {-1, -1, 3}};
  for (const Case& c : cases) {
    S(r)->m_fHealth = c.health;
    S(r)->m_fMaxHealth = c.max;
    cShaderPassTexture pass;
    e->MessageFunction(OBJ_MSG_LIGHTING, reinterpret_cast<intptr_t>(&pass), 0);
    EXPECT_EQ(pass.m_iTextureType, 5);
    EXPECT_EQ(pass.m_pTexture, S(r)->m_DamageTextures[c.texture].Get());
  }
  r->Release();

  // A destroyable object with textures but no health: no division by zero.
  cTerrainObjectInstance* noHealth = Place("cBaseEntity", "", 0x4, "gfx/terrain/models/tower.v3o");
  ASSERT_TRUE(noHealth->Realize());
  cShaderPassTexture pass;
  noHealth->GetEntity()->GetEngineEntity()->MessageFunction(OBJ_MSG_LIGHTING, reinterpret_cast<intptr_t>(&pass), 0);
  EXPECT_EQ(pass.m_iTextureType, 5);
  EXPECT_EQ(S(noHealth)->m_iTextureVariant, 0);
  noHealth->Release();

  // Objects with damage models, or without textures, get type 1 and none.
  cTerrainObjectInstance* house = Place("cBaseEntity", "health=100;", 0x4);
  ASSERT_TRUE(house->Realize());
  cShaderPassTexture plain{9, reinterpret_cast<VisTextureObject_cl*>(&pass)};
  house->GetEntity()->GetEngineEntity()->MessageFunction(OBJ_MSG_LIGHTING, reinterpret_cast<intptr_t>(&plain), 0);
  EXPECT_EQ(plain.m_iTextureType, 1);
  EXPECT_EQ(plain.m_pTexture, nullptr);
  house->Release();
}

TEST_F(Damage, HitsBurnSubtractAndDestroyOnce) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x4 | 0x10, "gfx/terrain/models/crate.v3o");
  Hit(r, 10);
  EXPECT_EQ(S(r)->m_fHealth, 90.0f);
  EXPECT_FALSE(S(r)->m_bBurning);
  Hit(r, 30);
  EXPECT_EQ(S(r)->m_fHealth, 60.0f);
  EXPECT_TRUE(S(r)->m_bBurning);
  EXPECT_EQ(S(r)->m_fFireTimer, -1.0f);
  EXPECT_EQ(r->TakeHealthPercent(), 60);
  EXPECT_EQ(r->TakeHealthPercent(), -1);
  Hit(r, 65);
  EXPECT_EQ(S(r)->m_fHealth, -1.0f);
  EXPECT_EQ(S(r)->m_fMaxHealth, -1.0f);
  EXPECT_EQ(S(r)->m_iDyingState, 2);
  EXPECT_EQ(entities.score, 10);
  EXPECT_FALSE(r->IsTraceable());
  // Only the entry of flag 4 goes; the one of the "health" key stays.
  EXPECT_EQ(g_App.m_EntityLists.m_DestroyableList.m_List.CountOf(r), 1);
  // Destroyed for good: further hits change nothing.
  Hit(r, 50);
  EXPECT_EQ(S(r)->m_fHealth, -1.0f);
  EXPECT_EQ(entities.score, 10);

  // No damage to an object without a maximum.
  cTerrainObjectInstance* solid = Place("cBaseEntity", "", 0, "gfx/terrain/models/crate.v3o");
  Hit(solid, 500);
  EXPECT_EQ(S(solid)->m_fHealth, 0.0f);
  EXPECT_EQ(entities.score, 10);
}

// A kill scores a tenth of the object's maximum health; a placed health
// far past any mission's must not turn that into a wrapped score.
TEST_F(Damage, AKillOfAnObjectWithHugeHealthScoresATenthOfTheMostAllowed) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100000000000000000000000;", 0x4);
  Hit(r, 2000000);
  EXPECT_EQ(S(r)->m_fMaxHealth, -1.0f) << "destroyed";
  EXPECT_EQ(entities.score, cBaseEntity::kMaxHealth / 10);
}

TEST_F(Damage, OnDestroyActionsReachEveryNamedRecord) {
  // Three unscripted records share a name: deactivate takes each out of its
  // lists, none is skipped.
  std::vector<cTerrainObjectInstance*> gates;
  for (int i = 0; i < 3; ++i) gates.push_back(Place("cBaseEntity", "name=Gate;", 0x4, "gfx/terrain/models/crate.v3o"));
  cTerrainObjectInstance* other = Place("cBaseEntity", "name=Other;", 0x4, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* key =
      Place("cBaseEntity", "health=1;ondestroy=DeActivate:GATE;", 0, "gfx/terrain/models/crate.v3o");
  Hit(key, 5);
  auto& l = g_App.m_EntityLists;
  for (cTerrainObjectInstance* g : gates) {
    EXPECT_FALSE(l.m_NamedList.m_List.Contains(g));
    EXPECT_FALSE(l.m_DestroyableList.m_List.Contains(g));
    EXPECT_FALSE(g->IsTraceable());
    EXPECT_EQ(g->GetRealizeCount(), 0);  // realised for the call only
  }
  EXPECT_TRUE(l.m_NamedList.m_List.Contains(other));

  // Activate in any case reaches every spelling of the name.
  Place("cProbeEntity", "name=BRIDGE1;", 0, "gfx/terrain/models/crate.v3o");
  Place("cProbeEntity", "name=bridge1;", 0, "gfx/terrain/models/crate.v3o");
  Place("cProbeEntity", "name=bridge2;", 0, "gfx/terrain/models/crate.v3o");
  struct Case {
    const char* ondestroy;
    int messages;
  };
  // The action ends at the first colon; the name may hold further ones.
  Place("cProbeEntity", "name=gate:north;", 0, "gfx/terrain/models/crate.v3o");
  const Case cases[] = {{"Activate:bridge1", 2},
                        {"explode:bridge1", 0},
                        {"activate", 0},
                        {"activate:nobody", 0},
                        {"activate:gate:north", 1}};
  for (const Case& c : cases) {
    Inbox().clear();
    cTerrainObjectInstance* t = Place("cBaseEntity", (std::string("health=1;ondestroy=") + c.ondestroy + ";").c_str(),
                                      0, "gfx/terrain/models/crate.v3o");
    Hit(t, 1);
    int activates = 0;
    for (const Received& m : Inbox()) activates += m.id == OBJ_MSG_ACTIVATE;
    EXPECT_EQ(activates, c.messages) << c.ondestroy;
  }
}

// Destruction takes a record out of the lists its flags made it join (not
// the named one) and shows its "destroyed" model on record and entity.
TEST_F(Damage, DestructionLeavesTheFlagListsAndShowsTheDestroyedModel) {
  auto& l = g_App.m_EntityLists;
  cTerrainObjectInstance* r = Place("cBaseEntity", "name=Depot;health=10;destroyed=gfx/terrain/models/tower.v3o;",
                                    0x1 | 0x2 | 0x4 | 0x8, "gfx/terrain/models/crate.v3o");
  struct Case {
    const char* name;
    const cEntityList* list;
    int before, after;
  };
  const Case cases[] = {
      {"primary", &l.m_PrimaryTargetList.m_List, 1, 0},
      {"secondary", &l.m_SecondaryTargetList.m_List, 1, 0},
      {"destroyable", &l.m_DestroyableList.m_List, 2, 1},
      {"friend", &l.m_FriendList.m_List, 1, 0},
      {"named", &l.m_NamedList.m_List, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.list->CountOf(r), c.before) << c.name;
  ASSERT_TRUE(r->Realize());
  Hit(r, 10);
  for (const Case& c : cases) EXPECT_EQ(c.list->CountOf(r), c.after) << c.name;
  EXPECT_NE(std::string(r->GetModelName()).find("tower"), std::string::npos);
  EXPECT_NE(std::string(r->GetEntity()->GetEngineEntity()->GetModel()->GetModelFileName()).find("tower"),
            std::string::npos);
  r->Release();
}

// A plain object named as a target reports its destruction once, by its
// class, for the fight's tally; enemies report their own dead, and an
// object that is no target is not reported.
TEST_F(Damage, ADestroyedPlainTargetIsReportedOnce) {
  struct Case {
    const char* cls;
    uint32_t flags;
    size_t reported;
  };
  const Case cases[] = {{"cBaseEntity", 0x1, 1},
                        {"cBaseEntity", 0x2, 1},
                        {"cBaseEntity", 0x1 | 0x2 | 0x4, 1},
                        {"cBaseEntity", 0x4, 0},
                        {"cBaseEnemyEntity", 0x1, 0}};
  for (const Case& c : cases) {
    entities.destroyed.clear();
    cTerrainObjectInstance* r = Place(c.cls, "health=10;", c.flags, "gfx/terrain/models/crate.v3o");
    // The bare enemy class reads no parameters and joins no list by itself.
    auto& primary = g_App.m_EntityLists.m_PrimaryTargetList;
    if ((c.flags & 0x1) && !primary.m_List.Contains(r)) primary.Add(r);
    ASSERT_TRUE(r->Realize());
    Hit(r, 10);
    Hit(r, 10);  // already destroyed
    if (auto* e = dynamic_cast<cBaseEntity*>(r->GetEntity())) e->SetHealth(0.0f, 10.0f);
    EXPECT_EQ(entities.destroyed.size(), c.reported) << c.cls << " " << c.flags;
    for (const std::string& name : entities.destroyed) EXPECT_EQ(name, c.cls);
    r->Release();
  }
}

// A blast reaches what its box grown by the radius holds, the boundary
// included.
TEST_F(Damage, ABlastReachesTheEdgeOfItsRadius) {
  // The crate's box: x and y from -50 to 50, z from 0 to 100.
  struct Case {
    VisVector_cl at;
    bool reached;
  };
  const Case cases[] = {{VisVector_cl(150, 0, 50), true},  {VisVector_cl(-150, 0, 50), true},
                        {VisVector_cl(0, 150, 200), true}, {VisVector_cl(0, 0, -100), true},
                        {VisVector_cl(151, 0, 50), false}, {VisVector_cl(0, 0, 201), false}};
  for (const Case& c : cases) {
    cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x4, "gfx/terrain/models/crate.v3o");
    cEntityList one;
    one.Add(r);
    SendMessageInRadius(one, c.at, 100.0f, OBJ_MSG_HIT, 5, 0);
    EXPECT_EQ(S(r)->m_fHealth, c.reached ? 95.0f : 100.0f) << c.at.x << " " << c.at.y << " " << c.at.z;
  }
}

TEST_F(Damage, ADestroyedCarrierHitsItsCarriedObjects) {
  cTerrainObjectInstance* carrier = Place("cBaseEntity", "health=100;", 0x4 | 0x40, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* carried = Place("cBaseEntity", "health=500;", 0x4 | 0x80, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* sturdy = Place("cBaseEntity", "health=5000;", 0x4 | 0x80, "gfx/terrain/models/crate.v3o");
  carrier->LinkCarried(carried);
  carrier->LinkCarried(sturdy);
  Hit(carrier, 100);
  EXPECT_EQ(S(carried)->m_fMaxHealth, -1.0f);
  EXPECT_EQ(S(sturdy)->m_fHealth, 4000.0f);
  EXPECT_EQ(entities.score, 10 + 50);
}

TEST_F(Damage, SelfDestructNearThePlayerHappensOnce) {
  cTerrainObjectInstance* watcher = Place("cProbeEntity", "name=W;", 0, "gfx/terrain/models/crate.v3o");
  cTerrainObjectInstance* mine =
      Place("cBaseEntity", "health=100;ondestroy=activate:W;", 0x100 | 0x4, "gfx/terrain/models/crate.v3o");
  mine->SetPosition(1000, 0, 0);
  ASSERT_TRUE(mine->Realize());
  entity_test::Player() = VisVector_cl(1500, 0, 0);
  entity_test::HasPlayer() = true;
  g_App.m_Timer.SetFixedFrameTime(0.02);
  for (int frame = 0; frame < 4; ++frame) Vision::Game.RunThinkFunctions();
  int activates = 0;
  for (const Received& m : Inbox()) activates += m.name == "W" && m.id == OBJ_MSG_ACTIVATE;
  EXPECT_EQ(activates, 1);
  EXPECT_EQ(entities.score, 10);
  EXPECT_EQ(S(mine)->m_fHealth, -1.0f);
  mine->Release();
  (void)watcher;
}

TEST_F(Damage, HealthBarsAreDrawnIntoTheJournal) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x4 | 0x400, "gfx/terrain/models/crate.v3o");
  Hit(r, 50);
  ASSERT_TRUE(r->Realize());
  render_journal::Clear();
  Vision::Game.RunThinkFunctions();
  std::vector<std::string> lines;
  for (const std::string& e : render_journal::Entries())
    if (e.rfind("line3d", 0) == 0) lines.push_back(e);
  ASSERT_EQ(lines.size(), 2u);
  // Background full length, fill half of it (the box is 100 deep: L = 50).
  EXPECT_EQ(lines[0], "line3d 0 50 100 0 0 100 color=FF0000FF width=2.5");
  EXPECT_EQ(lines[1], "line3d 0 50 100 0 25 100 color=FF00FF00 width=2.5");
  r->Release();
}

namespace {
VisEffect_cl* g_lightEffects[2] = {nullptr, nullptr};  // plain, object variant
VisEffect_cl* TestLightEffect(bool withoutAlpha, bool objectVariant) {
  return withoutAlpha ? nullptr : g_lightEffects[objectVariant ? 1 : 0];
}
std::string EffectOn(const VisBaseEntity_cl* e, const std::string& surface) {
  for (const VisShaders_cl::Assignment& a : Vision::Shaders.GetAssignedEffects(e))
    if (a.surface == surface) return a.effect ? a.effect->GetName() : "";
  return "-";
}
}  // namespace

// Placed objects shade their models with the directional light's effect,
// and a damage-texture surface with its object variant, whenever they are
// activated or change their model with their health; without the light's
// effects they carry none.
TEST_F(Damage, ActivatedObjectsCarryTheLightsEffects) {
  VSmartPtr<VisEffect_cl> plain(new VisEffect_cl("Directional Lighting", "", 1));
  VSmartPtr<VisEffect_cl> object(new VisEffect_cl("Directional Lighting O", "", 1));
  g_lightEffects[0] = plain.Get();
  g_lightEffects[1] = object.Get();
  entities.lightEffect = &TestLightEffect;
  Write("gfx/terrain/models/tower01.png", "x");
  struct Case {
    const char* name;
    const char* cls;
    const char* model;
    const char* whole;
    const char* skin;
  };
  const Case cases[] = {
      {"a plain decoration", "", "gfx/terrain/models/house.v3o", "Directional Lighting", "-"},
      {"an object with a damage texture", "cBaseEntity", "gfx/terrain/models/tower.v3o", "Directional Lighting",
       "Directional Lighting O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cTerrainObjectInstance* r = Place(c.cls, "health=100;", 0x4, c.model);
    ASSERT_TRUE(r->Realize());
    const VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
    EXPECT_EQ(EffectOn(e, ""), c.whole);
    EXPECT_EQ(EffectOn(e, "skin"), c.skin);
    r->Release();
  }
  // Without the light's effects the models carry none.
  entities.lightEffect = nullptr;
  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x4, "gfx/terrain/models/tower.v3o");
  ASSERT_TRUE(r->Realize());
  EXPECT_EQ(EffectOn(r->GetEntity()->GetEngineEntity(), ""), "-");
  EXPECT_EQ(EffectOn(r->GetEntity()->GetEngineEntity(), "skin"), "-");
  r->Release();
}

// A model's damage texture names are probed only inside the install: a
// name leading out (climbing, with '\', into a device) is refused before
// any probe and named with the model that holds it.
TEST_F(Damage, ATextureNameLeadingOutOfTheInstallIsNamedWithItsModelAndNeverProbed) {
  TempDir outside("velmora-bait");
  std::ofstream(outside.path / "evil01.png") << OnePixel(40);
  Vision::File.AddRootDirectory(dir.path.c_str());
  std::string up14;
  for (int i = 0; i < 14; ++i) up14 += "../";
  const std::string climb = up14 + outside.path.relative_path().string() + "/evil01.png";
  std::string back = climb;
  std::replace(back.begin(), back.end(), '/', '\\');
  const struct Case { std::string texture; } cases[] = {{climb}, {back}, {up14 + "dev/null01.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    Write("gfx/terrain/models/evil.v3o", std::string(R"(<model version="1">
  <box min="-10 -10 -2" max="10 10 200"/>
  <surface name="skin" texture=")") + c.texture +
                                             R"("/>
</model>)");
    Vision::ModelManager.EvictAll();
    g_TerrainModels.Clear();
    int probes = 0;
    EntitiesEnv::InstallTesting().fileExists = [&](const char* path) {
      ++probes;
      return EntitiesEnv::HostFileExists(path);
    };
    EngineLogFile log;
    BaitWatch watch({outside.path});
    cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x4, "gfx/terrain/models/evil.v3o");
    cEntityState* s = S(r);
    for (int i = 0; i < s->m_iDamageTextureCount; ++i) EXPECT_EQ(s->m_DamageTextures[i].Get(), nullptr) << i;
    EXPECT_EQ(watch.Events(), 0);
    std::string slashed = c.texture;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::string tp = EntitiesEnv::Get().InstallPath("gfx/terrain/") + slashed;
    EXPECT_EQ(log.Count("Name \"" + tp +
                        "\" in \"gfx/terrain/models/evil.v3o\" is refused: it leads outside the "
                        "install and data folders"),
              1)
        << log.Text();
    EXPECT_EQ(log.Count("is refused"), 1) << log.Text();
    EXPECT_EQ(probes, 2) << "only the two broken-model probes";  // house_broken.v3o, house_broken01.v3o
  }
}
