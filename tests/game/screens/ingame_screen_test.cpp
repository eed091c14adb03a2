// The in-game screen's mission lifecycle over the staged demo data: Enter's
// steps in order on a world manager whose terrain load the test stands in,
// the entities and masks it makes,
// Leave's teardown, a second mission on the same data, and the failure
// paths (no description, no world manager, a terrain that does not load)
// after which the screen keeps running without a mission.
#include "game/entities/world_queries_testing.h"
#include "game/actors/combat_log.h"
#include "game/screens/ingame_screen.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/player_helicopter.h"
#include "game/player/player_env_testing.h"
#include "game/player/particle_pools.h"
#include "game/player/player_weapon_classes.h"
#include "game/player/rocket_entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "game/actors/actors_env.h"
#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/music_player.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/paths.h"
#include "game/entities/decoration_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "game/entities/world_queries.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_label.h"
#include "game/gui/text_object.h"
#include "game/gui/gui_listener.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_slider.h"
#include "game/gui/sprite_sheet.h"
#include "game/world/depth_shadow_pass.h"
#include "game/world/directional_light.h"
#include "game/world/glow_render_loop.h"
#include "game/world/scene_view.h"
#include "game/world/time_of_day.h"
#include "game/world/world_manager.h"
#include "game/screens/ingame_testing.h"
#include "game/screens/ingame_world.h"
#include "game/screens/menu_screen.h"
#include "game/screens/result_screen.h"
#include "game/screens/mission_description.h"
#include "game/screens/save_game_record.h"
#include "platform/engine/context.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/model.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/texture.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/keys.h"
#include "platform/win32/system_testing.h"
#include "tests/game/app/audio/audio_rig.h"
#include "tests/game/gui/toolkit_rig.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

using namespace audio_fixtures;

namespace {

namespace fs = std::filesystem;

// An install tree of the test's own over the staged one: each top-level
// entry of the stage linked, except the campaign folder (a folder of links
// to the staged missions that a test adds its own to) and the sounds (only
// those a test writes).
class InstallTree {
 public:
  void Build(const fs::path& root) {
    m_Root = root;
    fs::create_directories(m_Root / "bin");
    fs::create_directories(m_Root / "sfx");
    for (const fs::directory_entry& e : fs::directory_iterator(VELMORA_STAGE_DIR)) {
      const std::string name = e.path().filename().string();
      if (name != "bin" && name != "sfx") fs::create_symlink(e.path(), m_Root / name);
    }
    Unfold("campaign");
  }
  const fs::path& Root() const { return m_Root; }
  // Writes a file of the tree, in place of a staged one of that name.
  void Write(const std::string& relative, const std::string& bytes) {
    Unfold(fs::path(relative).parent_path().string());
    const fs::path path = m_Root / relative;
    fs::remove(path);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  // The staged file or folder is missing from the tree.
  void Hide(const std::string& relative) {
    Unfold(fs::path(relative).parent_path().string());
    fs::remove(m_Root / relative);
  }

 private:
  // Each linked folder on the way becomes a folder of links to its staged
  // entries.
  void Unfold(const std::string& relative) {
    fs::path at = m_Root, staged = VELMORA_STAGE_DIR;
    for (const fs::path& part : fs::path(relative)) {
      at /= part;
      staged /= part;
      if (!fs::is_symlink(at)) continue;
      fs::remove(at);
      fs::create_directory(at);
      for (const fs::directory_entry& e : fs::directory_iterator(staged))
        fs::create_symlink(e.path(), at / e.path().filename());
    }
  }

  fs::path m_Root;
};

InstallTree g_Install;

std::string Stage(const char* relative) { return (g_Install.Root() / (relative ? relative : "")).string(); }

// What the tests record of the screen's world steps, in order.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

std::vector<std::string> Entries(const char* prefix) {
  std::vector<std::string> out;
  for (const std::string& e : Journal())
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}
// How many effect pools the running mission has (the ground fog apart),
// counting only those the entities reach as well.
int MissionPools() {
  const auto* screen = dynamic_cast<cGameScreen*>(ActiveScreen);
  const cMissionPools& p = g_MissionPools;
  const cParticlePool* const named[] = {p.m_pSmokePool, p.m_pMuzzleFlashPool, p.m_pExplosionPool,
                                         p.m_pDamageSmokePool, p.m_pFirePool, p.m_pSparklePool,
                                         p.m_pRocketSmokePool, p.m_pSprayPool, p.m_pDustPool};
  int n = 0;
  for (int kind = 0; kind < cGameScreen::kPools; ++kind) {
    if (!named[kind]) continue;
    EXPECT_TRUE(screen && screen->GetPool(kind) == named[kind]) << kind;
    ++n;
  }
  return n;
}

// Where the live puffs of the mission's smoke pool are.
std::vector<VisVector_cl> SmokePuffs() {
  std::vector<VisVector_cl> out;
  if (cSmokePool* pool = g_MissionPools.m_pSmokePool)
    for (int32_t i = 0; i < pool->GetLiveCount(); ++i) {
      const cParticleVec& at = pool->Record(pool->GetSlot(i)).m_vPosition;
      out.emplace_back(at.x, at.y, at.z);
    }
  return out;
}

// The position of the first journal entry that begins with prefix, -1 when
// there is none.
int At(const char* prefix) {
  const auto& j = Journal();
  for (size_t i = 0; i < j.size(); ++i)
    if (j[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

// An entity that counts the times it is told it was set down.
class cPlacedProbe : public VisBaseEntity_cl {
 public:
  void MessageFunction(int id, intptr_t, intptr_t) override {
    if (id == OBJ_MSG_PLACED) ++s_iPlaced;
  }
  static int s_iPlaced;
};
int cPlacedProbe::s_iPlaced = 0;

// The rack rockets the helicopter shows, which are the ones it can fire.
int ShownRackRockets(VisBaseEntity_cl* player) {
  const auto* heli = dynamic_cast<const cPlayerHelicopterEntity*>(player);
  int shown = 0;
  for (int i = 0; heli && i < cPlayerHelicopterEntity::kRocketPairs; ++i)
    if (const VisBaseEntity_cl* rack = heli->GetRackRocket(i); rack && rack->GetVisibleBitmask() != 0) ++shown;
  return shown;
}

// The live entities of a class made since the entity table held from
// entries.
template <typename T>
std::vector<T*> EntitiesSince(std::size_t from) {
  std::vector<T*> out;
  const auto& entities = Vision::Game.GetEntities();
  for (std::size_t i = from; i < entities.size(); ++i)
    if (auto* e = dynamic_cast<T*>(entities[i]); e && !e->IsRemoved()) out.push_back(e);
  return out;
}

// Flat ground at 0 with the water far below, in a world box from -1000 to
// 4000 along the playfield.
void InstallFlatWorld() {
  cRecordingWorldQueries& world = WorldQueries::InstallRecording();
  world.m_bWorld = true;
  world.SetWorldBoxY(-1000.0f, 4000.0f);
}

class GameScreenTest : public AudioRig {
 protected:
  void SetUp() override {
    AudioRig::SetUp();
    g_Install.Build(dir.path / "install");
    rig = std::make_unique<ToolkitRig>(g_Install.Root().string(), &hostFiles);
    g_Install.Write("sfx/music/theme.wav", Wav(1, 22050, 16, Ramp(2000)));
    for (const char* n : {"mission_start_01", "mission_start_02", "mission_start_03"})
      g_Install.Write(std::string("sfx/effects/radio/") + n + ".wav", Wav(1, 22050, 16, Ramp(500)));
    Journal().clear();
    language = std::make_unique<cLanguageTable>(nullptr, 4, 256);
    g_App.m_pLanguage = language.get();

    // The game provides the player classes before any mission starts.
    ProvidePlayerClasses();
    RegisterPlayerWeaponClasses();
    RegisterEntityClasses();
    EntitiesEnv::InstallTesting().installPath = &Stage;
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(VELMORA_STAGE_DIR);
    Vision::Game.RemoveAllEntities();
    ActorsEnv::Reset();
    InstallFlatWorld();

    g_App.m_iDisplayWidth = 1024;
    g_App.m_iDisplayHeight = 768;
    g_App.m_iGraphicDetailObjects = 1;
    g_App.m_bGraphicUseBloom = false;
    g_App.m_iGraphicShadowType = 1;
    g_App.m_iGraphicShadowDetail = 2;
    g_App.m_fGraphicGamma = 1.0f;
    g_App.m_pCamera = &camera;
    g_App.m_SaveGame->Clear();
    g_App.m_SaveGame->State().m_iScore = 120;
    g_App.m_SaveGame->State().m_iLives = 2;
    g_App.m_SaveGame->State().m_iCredits = 3;
    g_App.m_EntityLists.ClearAll();
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    crt_srand(1);
    ingame_testing::ResetHudTimers();

    // The world manager without a terrain file: the load records what the
    // screen set up before it and places the test's objects, the unload is
    // the world manager's own.
    timeOfDay.SetSpeed(0.25f);  // the screen stops it
    worldManager.SetTimeOfDay(&timeOfDay);
    g_App.m_pWorldManager = &worldManager;
    // The world steps the screen asks for go into the journal among the
    // services' calls, so a test reads their order.
    IngameWorld::InstallStepObserver([](const char* step) { Journal().emplace_back(step); });
    IngameWorld::InstallTerrainLoad([this](const std::string& path, std::string& error) {
      Journal().push_back("terrain.load:" + path);
      Journal().push_back(WorldState());
      if (auto* screen = dynamic_cast<cGameScreen*>(ActiveScreen)) {
        overlayDuringLoad = screen->GetLoadingOverlay() != nullptr;
        screen->OnEngineEvent(1, 50.0f);
      }
      if (terrainFails) {
        error = "gfx/terrain/demo.PCTerrain: not a terrain file";
        return false;
      }
      // Ground for the unload to clear.
      worldManager.GetTerrain().CreateHeightfield(4, 4, true);
      PlaceDemoObjects();
      return true;
    });
  }

  void TearDown() override {
    if (screen && screen->IsEntered()) screen->Leave();
    if (screen) {
      if (ActiveScreen == screen) ActiveScreen = nullptr;
      delete screen;
      screen = nullptr;
    }
    ActiveScreen = nullptr;
    IngameWorld::Reset();
    g_App.m_pWorldManager = nullptr;
    worldManager.UnloadTerrain();
    worldManager.GetTerrain().SetDepthShadowEnabled(false, nullptr);
    timeOfDay.DeInit();
    cDirectionalLight::DeInit();
    delete g_App.m_pSceneView;
    g_App.m_pSceneView = nullptr;
    Vision::Game.FreeRemovedEntities();
    Vision::Game.RemoveAllEntities();
    g_App.m_EntityLists.ClearAll();
    records.clear();
    g_TerrainModels.Clear();
    Vision::ModelManager.EvictAll();
    Vision::File.RemoveAllDataDirectories();
    delete g_App.m_GameState->m_pMissionDescription;
    g_App.m_GameState->m_pMissionDescription = nullptr;
    g_MusicPlayer.ReleaseAll();
    g_EffectLibrary.ReleaseAll();
    g_App.m_SoundBank->ReleaseAll();
    rig.reset();
    EntitiesEnv::Reset();
    ActorsEnv::Reset();
    g_App.m_pCamera = nullptr;
    g_App.m_pLanguage = nullptr;
    g_App.m_SaveGame->Clear();
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    Journal().clear();
    AudioRig::TearDown();
  }

  // The world as the screen's steps leave it, in one line: the sun's light
  // effects, the depth shadow pass (texture size, update interval, whether
  // it draws the world's geometry), the terrain's ground fog flag, the time
  // of day's sky and speed, and the terrain's ground.
  std::string WorldState() {
    std::ostringstream out;
    out << "world light:" << (cDirectionalLight::GetEffect(false, false) != nullptr) << " shadows:";
    if (g_pDepthShadowPass) {
      const VisTextureObject_cl* texture = g_pDepthShadowPass->GetTexture();
      out << (texture ? texture->GetTextureWidth() : 0) << "," << g_pDepthShadowPass->GetInterval() << ","
          << g_pDepthShadowPass->DrawsWorldGeometry();
    } else {
      out << "none";
    }
    cCustomTerrain& terrain = worldManager.GetTerrain();
    out << " noGroundFog:" << terrain.HasNoGroundFog() << " sky:" << (timeOfDay.GetSky() != nullptr)
        << " speed:" << timeOfDay.GetSpeed() << " ground:" << terrain.GetHeightfieldWidth();
    return out.str();
  }

  cTerrainObjectInstance* Place(uint32_t flags, float x, float y, float z, const char* model) {
    records.push_back(std::make_unique<cTerrainObjectInstance>());
    cTerrainObjectInstance* r = records.back().get();
    r->SetFlags(flags);
    if (model) {
      EXPECT_TRUE(r->SetModel(model)) << model;
    }
    r->SetPosition(x, y, z);
    return r;
  }

  // What the demo terrain's placed objects put into the lists: a truck
  // carrying a crate on its roof, a crate elsewhere, hostages on both
  // sides of the playfield's far end, a primary target and a friend.
  void PlaceDemoObjects() {
    cEntityLists& l = g_App.m_EntityLists;
    carrier = Place(0x40, 1000, 500, 0, "gfx/terrain/models/crate.v3o");
    l.m_CarrierList.Add(carrier);
    carried = Place(0x80, 1000, 500, 100, "gfx/terrain/models/crate.v3o");  // touches the top face
    l.m_CarriedList.Add(carried);
    apart = Place(0x80, 3000, 500, 0, "gfx/terrain/models/crate.v3o");
    l.m_CarriedList.Add(apart);
    for (float y : {0.0f, 2000.0f, 5000.0f}) l.m_HostageList.Add(Place(0, 0, y, 0, nullptr));
    l.m_PrimaryTargetList.Add(Place(1, 0, 100, 0, nullptr));
    l.m_FriendList.Add(Place(8, 0, 300, 0, nullptr));
    if (withStartPlatform) g_StartPlatformPosition = VisVector_cl(0, 1500, 300);
  }

  cGameScreen* Start(const char* name = "demo_start") {
    screen = new cGameScreen(name);
    ActiveScreen = screen;
    return screen;
  }

  void WriteCampaign(const char* name, const std::string& submission) {
    std::ostringstream text;
    text << "<mission><country>Demoland</country><id>9</id><map>demo</map><theme>theme</theme>"
           "<groundfog>-25</groundfog><sky><background>sky</background></sky><submissions>"
        << submission << "</submissions></mission>";
    g_Install.Write(std::string("campaign/") + name + ".xml", text.str());
  }

  cWorldManager worldManager;
  cTimeOfDay timeOfDay;
  cHostFiles hostFiles;
  std::unique_ptr<ToolkitRig> rig;
  std::unique_ptr<cLanguageTable> language;
  VisContextCamera_cl camera;
  ::TempDir dir;
  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
  cTerrainObjectInstance* carrier = nullptr;
  cTerrainObjectInstance* carried = nullptr;
  cTerrainObjectInstance* apart = nullptr;
  cGameScreen* screen = nullptr;
  bool terrainFails = false;
  bool withStartPlatform = true;
  bool overlayDuringLoad = false;
};

TEST_F(GameScreenTest, TheDemoMissionEntersInOrderAndBuildsItsWorld) {
  Start();
  ASSERT_NE(g_App.m_GameState->m_pMissionDescription, nullptr);
  ASSERT_FALSE(g_App.m_GameState->m_pMissionDescription->IsEmpty());
  EXPECT_STREQ(screen->GetMissionFileName(), "demo_start.xml");
  ASSERT_TRUE(screen->Enter());
  EXPECT_TRUE(screen->IsEntered());

  // The world's steps, in order: the sun's light, the depth shadows (full
  // size, every frame, with the world's geometry) and the ground fog flag
  // before the terrain loads, the time of day's sky after it, stopped.
  const std::string stage = g_Install.Root().string();
  const std::vector<std::string> expected = {
      "StartLight",
      "SetDepthShadowEnabled",
      "SetTerrainNoGroundFog",
      "LoadTerrain",
      "terrain.load:" + stage + "/gfx/terrain/demo",
      "world light:1 shadows:512,0,1 noGroundFog:1 sky:0 speed:0.25 ground:0",
      "TimeOfDayInit",
      "SetTimeOfDaySpeed",
  };
  EXPECT_EQ(Journal(), expected);
  // Every effect pool of the mission, each the one the entities reach, and
  // the sky backdrop on the engine's render hooks.
  EXPECT_EQ(MissionPools(), cGameScreen::kPools);
  EXPECT_TRUE(screen->GetSky().IsRegistered());
  EXPECT_EQ(WorldState(), "world light:1 shadows:512,0,1 noGroundFog:1 sky:1 speed:0 ground:4");
  // The helicopter faces the mission's start direction, its racks filled.
  const auto* heli = dynamic_cast<const cPlayerHelicopterEntity*>(screen->GetPlayer());
  ASSERT_NE(heli, nullptr);
  EXPECT_FLOAT_EQ(heli->GetFacing(), 1.0f);
  EXPECT_EQ(ShownRackRockets(screen->GetPlayer()), 8);
  EXPECT_TRUE(overlayDuringLoad);
  EXPECT_EQ(screen->GetLoadingOverlay(), nullptr);

  // Carriers take what touches their box, faces included.
  ASSERT_EQ(carrier->GetLinkedInstances().size(), 1u);
  EXPECT_EQ(carrier->GetLinkedInstances()[0], carried);
  EXPECT_EQ(carried->GetCarrier(), carrier);
  EXPECT_EQ(apart->GetCarrier(), nullptr);

  // The hostage beyond the world's end moves to the other half.
  const cEntityLists& l = g_App.m_EntityLists;
  EXPECT_EQ(l.m_HostageList.m_List.GetSize(), 2);
  EXPECT_EQ(l.m_HostageList.m_Companion.GetSize(), 1);
  EXPECT_EQ(screen->m_iHostageCount[0], 2);
  EXPECT_EQ(screen->m_iHostageCount[1], 1);
  EXPECT_EQ(screen->m_iHostagesRequired[0], 2u);  // the demo asks for all of them
  EXPECT_FALSE(screen->m_bPrimaryDone);           // a primary target stands
  EXPECT_TRUE(screen->m_bSecondaryDone);
  EXPECT_TRUE(screen->m_bObjectivesPending);
  EXPECT_EQ(screen->m_iTargetCount, 1);
  EXPECT_EQ(screen->m_iFriendCount, 1);
  EXPECT_EQ(screen->m_iScore, 120);

  // Markers, radar sprites, cursor, pools and the player.
  const cMissionObjects& objects = *g_App.m_MissionState;
  for (VisScreenMask_cl* marker : objects.m_pMarkers) {
    ASSERT_NE(marker, nullptr);
    EXPECT_FALSE(marker->IsVisible());
  }
  ASSERT_NE(screen->GetCursor(), nullptr);
  EXPECT_FALSE(screen->GetCursor()->IsVisible());
  for (int i = 0; i < cGameScreen::kRadarSprites; ++i) ASSERT_NE(screen->GetRadarSprite(i), nullptr);
  ASSERT_NE(screen->GetRadarSprite(0)->GetMask(), nullptr);
  EXPECT_EQ(screen->GetRadarSprite(1)->GetMask()->GetOrder(), screen->GetRadarSprite(0)->GetMask()->GetOrder() - 1);
  EXPECT_NE(objects.m_pSmokePool, nullptr);
  EXPECT_EQ(objects.m_pSmokePool, screen->GetPool(cMissionPools::POOL_SMOKE));
  EXPECT_EQ(objects.m_pDustPool, screen->GetPool(cMissionPools::POOL_DUST));
  EXPECT_EQ(objects.m_pDamageSmokePool, screen->GetPool(cMissionPools::POOL_DAMAGE_SMOKE));
  EXPECT_EQ(screen->GetGroundFogPool(), nullptr);
  ASSERT_NE(screen->GetPlayer(), nullptr);
  EXPECT_EQ(objects.m_pPlayer, screen->GetPlayer());
  const VisVector_cl& at = screen->GetPlayer()->GetPosition();
  EXPECT_FLOAT_EQ(at.x, 0.0f);
  EXPECT_FLOAT_EQ(at.y, 1500.0f);
  EXPECT_FLOAT_EQ(at.z, 500.0f);
  EXPECT_FLOAT_EQ(screen->GetPlayer()->GetOrientation().x, -90.0f);
  EXPECT_FLOAT_EQ(camera.GetPosition().x, -5250.0f);
  EXPECT_FLOAT_EQ(camera.GetPosition().y, 1500.0f);
  EXPECT_FLOAT_EQ(camera.GetPosition().z, 450.0f);

  // The HUD page is up; the GUI holds the three files' pages.
  ASSERT_NE(screen->GetGui(), nullptr);
  EXPECT_NE(screen->GetGui()->Find("hud"), nullptr);
  EXPECT_NE(screen->GetGui()->Find("menu"), nullptr);
  EXPECT_NE(screen->GetGui()->Find("missionBriefing"), nullptr);
  ASSERT_NE(screen->m_pRocketIcon, nullptr);
  EXPECT_TRUE(screen->m_pRocketIcon->IsVisible());  // the blackhawk carries rockets
  ASSERT_NE(screen->m_pCrewIcon, nullptr);
  EXPECT_FALSE(screen->m_pCrewIcon->IsVisible());  // hostages to rescue
  ASSERT_NE(screen->m_pCrewWarnIcon, nullptr);
  EXPECT_TRUE(screen->m_pCrewWarnIcon->IsVisible());

  // Gauges of the demo's equipment, the day and the time limit.
  const cMissionState& state = *g_App.m_GameState;
  EXPECT_EQ(state.m_iWeaponKind, 1);
  EXPECT_EQ(state.m_PlayerEnergy.m_Value.Get(), kArmorMaxBlackhawk);
  EXPECT_EQ(state.m_Ammo.m_Value.Get(), 64800.00390625);
  EXPECT_EQ(state.m_Fuel.m_Value.Get(), 100.0);
  EXPECT_EQ(state.m_Rockets.m_Max.Get(), 8.0);
  EXPECT_FLOAT_EQ(screen->m_fMissionTimeLeft, 480.0f);
  EXPECT_FLOAT_EQ(screen->m_fDayStart, 570.0f / 1440.0f);
  EXPECT_FLOAT_EQ(screen->m_fDayNow, screen->m_fDayStart);
  EXPECT_NEAR(screen->m_fDayRate, (30.0f / 1440.0f) / 480.0f, 1e-9);

  // Sounds: the theme plays, the radio holds a mission-start call.
  ASSERT_GE(g_MusicPlayer.GetCurrentSlot(), 0);
  EXPECT_NE(std::string(g_App.m_SoundBank->FileName(g_MusicPlayer.GetCurrentSlot())).find("theme.wav"),
            std::string::npos);
  const cRadioMessages& radio = objects.m_Radio;
  EXPECT_GE(radio.m_iPendingSlot, 0);
  EXPECT_EQ(radio.m_iPendingPriority, 0);
  EXPECT_FLOAT_EQ(radio.m_fPendingDelay, 1.0f);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  // The atmosphere loop is sfx/music followed by the mission's atmo text.
  ASSERT_GE(screen->GetAtmosphereSlot(), 0);
  const std::string atmo = g_App.m_SoundBank->FileName(screen->GetAtmosphereSlot());
  EXPECT_NE(atmo.find("sfx/effects/../music/atmo_jungle"), std::string::npos) << atmo;

  // Frames run with the 3-D view on.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(screen->Update(1.0f / 30.0f));
}

TEST_F(GameScreenTest, LeaveTearsDownInOrderAndASecondMissionStartsClean) {
  Start();
  ASSERT_TRUE(screen->Enter());
  for (int i = 0; i < 3; ++i) screen->Update(0.02f);
  // The pause menu is open when the mission is left.
  screen->OpenMenu("menu");
  EXPECT_FALSE(screen->Update(0.02f));
  EXPECT_TRUE(g_App.m_Timer.IsPaused());
  VisBaseEntity_cl* firstPlayer = screen->GetPlayer();
  Journal().clear();
  EXPECT_TRUE(screen->Leave());
  // The world goes first: shadows, the sky, the terrain's ground, then
  // the light, all before the sky overlay and the pools.
  EXPECT_EQ(WorldState(), "world light:0 shadows:none noGroundFog:1 sky:0 speed:0 ground:0");
  const std::vector<std::string> teardown = {
      "SetDepthShadowEnabled",
      "TimeOfDayDeInit",
      "UnloadTerrain",
      "StopLight",
  };
  EXPECT_EQ(Journal(), teardown);
  EXPECT_FALSE(screen->GetSky().IsRegistered());
  EXPECT_EQ(MissionPools(), 0);
  EXPECT_TRUE(firstPlayer->IsRemoved());
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  EXPECT_EQ(screen->GetGui(), nullptr);
  EXPECT_EQ(g_App.m_GameState->m_pMissionDescription, nullptr);
  const cMissionObjects& objects = *g_App.m_MissionState;
  EXPECT_EQ(objects.m_pPlayer, nullptr);
  EXPECT_EQ(objects.m_pSmokePool, nullptr);
  for (VisScreenMask_cl* marker : objects.m_pMarkers) EXPECT_EQ(marker, nullptr);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iCredits, 3);  // lives were left
  delete screen;
  screen = nullptr;
  ActiveScreen = nullptr;
  Vision::Game.FreeRemovedEntities();

  // The same mission again, now on a terrain without a start platform:
  // the first mission's platform position is still the one the helicopter
  // starts over.
  withStartPlatform = false;
  Journal().clear();
  Start();
  ASSERT_TRUE(screen->Enter());
  // The terrain loads on the world the first mission left, and the sky
  // comes after it.
  EXPECT_EQ(Entries("world "),
            std::vector<std::string>{"world light:1 shadows:512,0,1 noGroundFog:1 sky:0 speed:0 ground:0"});
  EXPECT_EQ(WorldState(), "world light:1 shadows:512,0,1 noGroundFog:1 sky:1 speed:0 ground:4");
  ASSERT_NE(screen->GetPlayer(), nullptr);
  EXPECT_FLOAT_EQ(screen->GetPlayer()->GetPosition().y, 1500.0f);
  EXPECT_FLOAT_EQ(screen->GetPlayer()->GetPosition().z, 500.0f);
  EXPECT_EQ(carrier->GetLinkedInstances().size(), 1u);
  EXPECT_EQ(g_App.m_EntityLists.m_HostageList.m_List.GetSize(), 2);
  EXPECT_EQ(MissionPools(), cGameScreen::kPools);
  EXPECT_TRUE(screen->Update(0.02f));
  EXPECT_TRUE(screen->Leave());
}

// After the mission is left, nothing it made is left for the renderer to
// draw behind the result page or the menu (the frame loop frees what was
// removed with the next 3-D frame): every entry past the table's first
// three is removed, the player's rockets and the mission's effects too.
TEST_F(GameScreenTest, LeavingAMissionLeavesNothingOfItToDraw) {
  // The first three entries stay, as the menu keeps them.
  std::vector<VisBaseEntity_cl*> kept;
  for (int i = 0; i < 3; ++i) kept.push_back(Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 0, 0)));
  Start();
  ASSERT_TRUE(screen->Enter());
  for (int i = 0; i < 3; ++i) screen->Update(0.02f);
  // Something in flight when the mission ends, made after the player.
  VisBaseEntity_cl* stray = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 1500, 400));
  std::vector<VisBaseEntity_cl*> made;
  const auto& table = Vision::Game.GetEntities();
  for (std::size_t i = 3; i < table.size(); ++i)
    if (table[i] && !table[i]->IsRemoved()) made.push_back(table[i]);
  ASSERT_GT(made.size(), 2u) << "the player and what the mission placed";
  ASSERT_NE(std::find(made.begin(), made.end(), stray), made.end());

  EXPECT_TRUE(screen->Leave());
  for (VisBaseEntity_cl* e : made) EXPECT_TRUE(e->IsRemoved()) << typeid(*e).name();
  for (VisBaseEntity_cl* e : kept) EXPECT_FALSE(e->IsRemoved());
  // What a frame after leaving draws of the scene: nothing but the kept.
  for (const VisBaseEntity_cl* e : Vision::Game.GetEntities()) {
    if (!e || e->IsRemoved()) continue;
    EXPECT_NE(std::find(kept.begin(), kept.end(), e), kept.end()) << typeid(*e).name();
  }
}

TEST_F(GameScreenTest, ATerrainThatDoesNotLoadStopsTheMissionWithAClearErrorAndGoesBackToTheMap) {
  terrainFails = true;
  cCampaignState& campaign = g_App.m_SaveGame->State();
  campaign.m_iLives = 2;
  campaign.m_iCredits = 1;
  campaign.m_iScore = 4321;
  campaign.m_iPlayTime = 99;
  const int livesBefore = 2, creditsBefore = 1, scoreBefore = 4321, playTimeBefore = 99;
  Start();
  win32_system::ClearMessageBoxes();
  EXPECT_FALSE(screen->Enter());
  EXPECT_FALSE(screen->IsEntered());
  const auto boxes = win32_system::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("demo_start.xml"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("\"demo\""), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("not a terrain file"), std::string::npos) << boxes[0].text;
  // Nothing of the mission was built on the empty world.
  EXPECT_EQ(At("TimeOfDayInit"), -1);
  EXPECT_EQ(timeOfDay.GetSky(), nullptr);
  EXPECT_EQ(MissionPools(), 0);
  EXPECT_EQ(screen->GetPlayer(), nullptr);
  EXPECT_EQ(screen->GetGui(), nullptr);
  EXPECT_EQ(screen->GetLoadingOverlay(), nullptr);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  EXPECT_EQ(Vision::Game.GetEntityCount(), 0);

  // The player is sent back to the mission map (not left on a screen with
  // nothing to run), with the campaign as it was.
  auto* next = dynamic_cast<cMenuScreen*>(screen->GetNext());
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->IsContinue());
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, livesBefore);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iScore, scoreBefore);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iPlayTime, playTimeBefore);
  // Until the frame loop takes it, the screen runs without a mission.
  EXPECT_FALSE(screen->Update(0.02f));
  screen->OnEngineEvent(0, 0.0f);
  screen->ActivatePowerUp(1);
  screen->OpenMenu("menu");
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_TRUE(screen->Leave());
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, livesBefore);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iCredits, creditsBefore);
  EXPECT_FALSE(screen->Update(0.02f));
}

TEST_F(GameScreenTest, RefusalsBeforeTheWorldIsBuilt) {
  // No description: nothing at all happens but the way back to the map.
  Start("no_such_mission");
  EXPECT_TRUE(g_App.m_GameState->m_pMissionDescription->IsEmpty());
  EXPECT_FALSE(screen->Enter());
  EXPECT_TRUE(Journal().empty());
  EXPECT_NE(dynamic_cast<cMenuScreen*>(screen->GetNext()), nullptr);
  EXPECT_FALSE(screen->Update(0.1f));
  EXPECT_TRUE(screen->Leave());
  delete screen;
  screen = nullptr;

  // A name that leaves the campaign folder is never opened.
  for (const char* name : {"../options", "sub/demo_start", "..\\demo_start", "demo..start"}) {
    Journal().clear();
    Start(name);
    EXPECT_TRUE(g_App.m_GameState->m_pMissionDescription->IsEmpty()) << name;
    EXPECT_FALSE(screen->Enter()) << name;
    delete screen;
    screen = nullptr;
  }

  // No world manager: the set-up before it runs, the world is not touched.
  Journal().clear();
  g_App.m_pWorldManager = nullptr;
  Start();
  EXPECT_FALSE(screen->Enter());
  EXPECT_EQ(WorldState(), "world light:1 shadows:none noGroundFog:0 sky:0 speed:0.25 ground:0");
  EXPECT_EQ(At("terrain."), -1);
  EXPECT_GE(At("StartLight"), 0);
  EXPECT_EQ(At("SetDepthShadowEnabled"), -1);
  EXPECT_EQ(At("LoadTerrain"), -1);
  EXPECT_FALSE(screen->Update(0.1f));
  EXPECT_TRUE(screen->Leave());
}

// The world steps ask the world manager start-up made; without one (before
// start-up, after shut-down) they leave the world alone, and the terrain
// load says why it failed.
TEST_F(GameScreenTest, WithoutAWorldManagerTheWorldStepsDoNothing) {
  g_App.m_pWorldManager = nullptr;
  const std::string before = WorldState();
  std::string error;
  EXPECT_FALSE(IngameWorld::HasWorldManager());
  EXPECT_FALSE(IngameWorld::LoadTerrain(Stage("gfx/terrain/demo"), error));
  EXPECT_EQ(error, "No world manager.");
  EXPECT_EQ(At("terrain.load:"), -1);
  IngameWorld::SetTerrainNoGroundFog(true);
  IngameWorld::SetDepthShadowEnabled(true, false, false, true);
  IngameWorld::TimeOfDayInit();
  IngameWorld::SetTimeOfDaySpeed(0.0f);
  IngameWorld::ApplyDayTime(0.5f);
  IngameWorld::TimeOfDayDeInit();
  IngameWorld::UnloadTerrain();
  EXPECT_EQ(WorldState(), before);
}

// The gun fires from the player helicopter's own barrel pairs, which take
// turns; anything else has no barrels.
TEST_F(GameScreenTest, TheGunFiresFromTheHelicoptersBarrelPairs) {
  Start();
  ASSERT_TRUE(screen->Enter());
  auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(screen->GetPlayer());
  ASSERT_NE(heli, nullptr);
  ASSERT_GT(heli->GetBarrelCount(), 0);
  for (int n = 0; n < 4; ++n) {
    VisVector_cl muzzle, direction, wantMuzzle, wantDirection;
    ASSERT_TRUE(IngameWorld::GunBarrel(heli, n, muzzle, direction)) << n;
    ASSERT_TRUE(heli->GetBonePairMatrices(n, wantMuzzle, wantDirection));
    EXPECT_EQ((muzzle - wantMuzzle).GetLength(), 0.0f) << n;
    EXPECT_EQ((direction - wantDirection).GetLength(), 0.0f) << n;
    EXPECT_NEAR(direction.GetLength(), 1.0f, 1e-4f) << n;
  }
  VisVector_cl muzzle, direction;
  EXPECT_FALSE(IngameWorld::GunBarrel(nullptr, 1, muzzle, direction));
  VisBaseEntity_cl* other = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 0, 0));
  EXPECT_FALSE(IngameWorld::GunBarrel(other, 1, muzzle, direction));
}

TEST_F(GameScreenTest, MissingScreenFilesLeaveAMissionWithoutHud) {
  g_Install.Hide("gfx/screens");
  Start();
  ASSERT_TRUE(screen->Enter());
  ASSERT_NE(screen->GetGui(), nullptr);
  EXPECT_EQ(screen->GetGui()->Find("hud"), nullptr);
  EXPECT_EQ(screen->m_pRocketIcon, nullptr);
  EXPECT_EQ(screen->m_pCrewWarnIcon, nullptr);
  EXPECT_TRUE(screen->Update(0.02f));
  EXPECT_TRUE(screen->Leave());
}

TEST_F(GameScreenTest, BloomGroundFogAndLowDetail) {
  g_App.m_bGraphicUseBloom = true;
  g_App.m_iGraphicDetailObjects = 0;
  WriteCampaign("fog",
                "<mission><name>x</name><border>0</border><rescue>50</rescue><helicopter>BlackHawk</helicopter>"
                "<equipment><fuel>70</fuel><swat>0</swat><weapon>mg</weapon><armor>50</armor></equipment>"
                "<time><mission>01:00:00</mission><day><start>22:00:00</start><end>02:00:00</end></day></time>"
                "</mission>");
  Start("fog");
  ASSERT_TRUE(screen->Enter());
  // The glow view, made once: four blur passes of 0.3, glow 0.25, 5, 4.
  EXPECT_EQ(Entries("CreateSceneView").size(), 1u);
  ASSERT_NE(g_App.m_pSceneView, nullptr);
  const cGlowRenderLoop* glow = g_App.m_pSceneView->GetRenderLoop();
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->GetBlurPasses(), 4);
  EXPECT_FLOAT_EQ(glow->GetBlurStep(), 0.3f);
  float glowA = 0, glowB = 0, glowC = 0;
  glow->GetGlowParams(glowA, glowB, glowC);
  EXPECT_FLOAT_EQ(glowA, 0.25f);
  EXPECT_FLOAT_EQ(glowB, 5.0f);
  EXPECT_FLOAT_EQ(glowC, 4.0f);
  EXPECT_FALSE(worldManager.GetTerrain().HasNoGroundFog());
  // Low detail: the explosion, fire and damage-smoke pools only, and the
  // ground fog.
  EXPECT_EQ(MissionPools(), 3);
  for (int kind : {cMissionPools::POOL_EXPLOSION, cMissionPools::POOL_FIRE, cMissionPools::POOL_DAMAGE_SMOKE})
    EXPECT_NE(screen->GetPool(kind), nullptr) << kind;
  EXPECT_EQ(g_MissionPools.m_pGroundFogPool, screen->GetGroundFogPool());
  EXPECT_EQ(g_App.m_MissionState->m_pSmokePool, nullptr);
  EXPECT_NE(screen->GetGroundFogPool(), nullptr);
  // Half of the two hostages in play are to be rescued.
  EXPECT_EQ(screen->m_iHostagesRequired[0], 1u);
  EXPECT_FALSE(screen->m_bPrimaryDone);
  ASSERT_NE(screen->m_pCrewWarnIcon, nullptr);
  EXPECT_TRUE(screen->m_pCrewWarnIcon->IsVisible());
  ASSERT_NE(screen->m_pRocketIcon, nullptr);
  EXPECT_TRUE(screen->m_pRocketIcon->IsVisible());
  EXPECT_EQ(ShownRackRockets(screen->GetPlayer()), 8);
  EXPECT_EQ(g_App.m_GameState->m_PlayerEnergy.m_Value.Get(), 50 * static_cast<double>(7799.99951171875f) / 100);
  // The day wraps over midnight.
  EXPECT_NEAR(screen->m_fDayStart, 0.9166667f, 1e-6);
  EXPECT_NEAR(screen->m_fDayEnd, 0.0833333f, 1e-6);
  EXPECT_NEAR(screen->m_fDayRate, (0.0833333f - 0.9166667f + 1.0f) / 3600.0f, 1e-9);

  Journal().clear();
  EXPECT_TRUE(screen->Leave());
  EXPECT_EQ(g_App.m_pSceneView, nullptr);
  // The glow view goes before anything else of the world.
  EXPECT_EQ(At("DeleteSceneView"), 0);
  EXPECT_EQ(g_MissionPools.m_pGroundFogPool, nullptr);
}

TEST_F(GameScreenTest, TheDisplayModeSwitchesOnlyAwayFromTheMenuMode) {
  Start();
  Vision::Video.ChangeScreenResolution(1024, 768);
  ASSERT_TRUE(screen->Enter());
  EXPECT_EQ(g_App.m_iDisplayWidth, 1024);
  EXPECT_TRUE(screen->Leave());
  delete screen;
  screen = nullptr;

  // Without an open video mode the engine reports no size, and the options
  // keep theirs.
  g_App.m_iDisplayWidth = 1280;
  g_App.m_iDisplayHeight = 960;
  Start();
  ASSERT_TRUE(screen->Enter());
  EXPECT_EQ(g_App.m_iDisplayWidth, 1280);
  EXPECT_EQ(g_App.m_iDisplayHeight, 960);
  EXPECT_TRUE(screen->Leave());
}

TEST_F(GameScreenTest, LeaveAppliesTheGameOverContinue) {
  struct Case {
    int lives, credits, score;
    int livesAfter, creditsAfter, scoreAfter;
  };
  for (const Case& c : {Case{1, 2, 500, 1, 2, 500}, Case{0, 2, 500, 3, 1, 0}, Case{-1, 0, 10, 3, 0, 0}}) {
    cCampaignState& s = g_App.m_SaveGame->State();
    s.m_iLives = c.lives;
    s.m_iCredits = c.credits;
    s.m_iScore = c.score;
    cGameScreen leaving("no_such_mission");
    EXPECT_TRUE(leaving.Leave());
    EXPECT_EQ(s.m_iLives, c.livesAfter);
    EXPECT_EQ(s.m_iCredits, c.creditsAfter);
    EXPECT_EQ(s.m_iScore, c.scoreAfter);
  }
}

TEST_F(GameScreenTest, SubmissionGaugesAtStartAndOnASwitch) {
  cGameScreen s("no_such_mission");
  cSubMission sub;
  std::strcpy(sub.m_szHelicopter, "huey");
  sub.m_Armor.Set(50);
  sub.m_Ammo.Set(100);
  sub.m_Fuel.Set(80);
  s.SetupSubmissionGauges(sub, false);
  cMissionState& st = *g_App.m_GameState;
  EXPECT_EQ(st.m_PlayerEnergy.m_Value.Get(), 2600.0);
  EXPECT_EQ(st.m_PlayerEnergy.m_Max.Get(), 5200.0);
  EXPECT_EQ(st.m_Ammo.m_Value.Get(), 64800.00390625);  // a little above the maximum
  EXPECT_EQ(st.m_Ammo.m_Max.Get(), 64800.002574920654);
  EXPECT_EQ(st.m_VulcanAmmo.m_Max.Get(), 64800.002574920654);
  EXPECT_EQ(st.m_Fuel.m_Value.Get(), 80.0);
  EXPECT_EQ(st.m_Fuel.m_Max.Get(), 100.0);
  for (int i = 0; i < cMissionState::kGaugeCount; ++i) EXPECT_EQ(st.Gauge(i).m_fShown, -1.0);

  // A switch with negative amounts keeps armour, ammunition and fuel.
  st.m_PlayerEnergy.m_Value.Set(100.0);
  st.m_Fuel.m_Value.Set(12.0);
  std::strcpy(sub.m_szHelicopter, "BLACKHAWK");
  sub.m_Armor.Set(-1);
  sub.m_Ammo.Set(-1);
  sub.m_Fuel.Set(-1);
  s.SetupSubmissionGauges(sub, true);
  EXPECT_EQ(st.m_PlayerEnergy.m_Value.Get(), 100.0);
  EXPECT_EQ(st.m_Fuel.m_Value.Get(), 12.0);
  EXPECT_EQ(st.m_Rockets.m_Value.Get(), 8.0);
  EXPECT_EQ(st.m_Rockets.m_Max.Get(), 8.0);

  // Times: out-of-range clocks keep the old day value; a switch without a
  // time keeps the limit and the day as they run; no limit gives a still
  // day.
  auto set = [](cMissionClock& c, int h, int m, int sec) {
    c.m_Hours.Set(h);
    c.m_Minutes.Set(m);
    c.m_Seconds.Set(sec);
  };
  set(sub.m_DayStart, 9, 30, 0);
  set(sub.m_DayEnd, 24, 0, 0);
  set(sub.m_MissionTime, 0, 10, 0);
  s.m_fDayEnd = 0.5f;
  s.SetupSubmissionTime(sub, false);
  EXPECT_FLOAT_EQ(s.m_fDayStart, 570.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fDayEnd, 0.5f);
  EXPECT_FLOAT_EQ(s.m_fMissionTimeLeft, 600.0f);
  set(sub.m_DayStart, 20, 0, 0);
  set(sub.m_DayEnd, 12, 60, 0);
  set(sub.m_MissionTime, 0, 0, 0);
  s.m_fDayNow = 0.45f;
  const float rate = s.m_fDayRate;
  s.SetupSubmissionTime(sub, true);
  EXPECT_FLOAT_EQ(s.m_fDayStart, 570.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fDayEnd, 0.5f);
  EXPECT_FLOAT_EQ(s.m_fDayNow, 0.45f);
  EXPECT_FLOAT_EQ(s.m_fDayRate, rate);
  EXPECT_FLOAT_EQ(s.m_fMissionTimeLeft, 600.0f);
  // With a time of its own the second part sets the day anew.
  set(sub.m_MissionTime, 0, 0, 30);
  s.SetupSubmissionTime(sub, true);
  EXPECT_FLOAT_EQ(s.m_fDayStart, 1200.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fDayEnd, 780.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fDayNow, 1200.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fMissionTimeLeft, 30.0f);
  set(sub.m_MissionTime, 0, 0, 0);
  s.SetupSubmissionTime(sub, false);
  EXPECT_FLOAT_EQ(s.m_fMissionTimeLeft, 0.0f);
  EXPECT_EQ(s.m_fDayRate, 0.0f);
}

TEST_F(GameScreenTest, PowerUpTable) {
  cGameScreen s("no_such_mission");
  struct Case {
    int kind, kindAfter;
    float seconds;
    int multiplier;
  };
  for (const Case& c : {Case{1, 1, 30.0f, 3}, Case{2, 2, 15.0f, 6}, Case{3, 3, 5.0f, 0}, Case{4, 4, 5.0f, 0},
                        Case{7, 0, 0.01f, 0}, Case{0, 0, 0.01f, 0}}) {
    s.ActivatePowerUp(c.kind);
    EXPECT_EQ(s.m_iPowerUpKind, c.kindAfter);
    EXPECT_FLOAT_EQ(s.m_fPowerUpTimeLeft, c.seconds);
    EXPECT_FLOAT_EQ(s.m_fPowerUpDuration, c.seconds);
    EXPECT_EQ(s.m_iDamageMultiplier, c.multiplier);
  }
}

// The staged screen files hold every element the in-game screen, its HUD
// and its pages look up, where they look them up.
TEST_F(GameScreenTest, TheScreenFilesHoldEveryElementByItsPath) {
  cGuiManager gui;
  for (const char* file :
       {"gfx/screens/ingame/screen.xml", "gfx/screens/ingame/hud.xml", "gfx/screens/menu/briefing.xml"})
    ASSERT_TRUE(gui.Load(Stage(file).c_str())) << file;
  const char* const paths[] = {
      "hud/rocket",
      "hud/mg",
      "hud/crew",
      "hud/crewWarn",
      "hud/bossenergy",
      "hud/powerup/back_left",
      "hud/powerup/back_right",
      "hud/powerup/display",
      "hud/top/lblCrew",
      "hud/top/lblScore",
      "hud/top/lblTime",
      "hud/top/truck/background",
      "hud/top/truck/truckNormal",
      "hud/top/truck/truckHurry",
      "hud/top/bossenergy/background",
      "hud/top/bossenergy/energy",
      "hud/top/icons/fuelICO",
      "hud/radarblip",
      "hud/radarwarning",
      "hud/bottom/back",
      "hud/bottom/life_1",
      "hud/bottom/life_2",
      "hud/bottom/life_3",
      "hud/bottom/radar",
      "hud/bottom/icons/helicopter/huey",
      "hud/bottom/icons/helicopter/hueyHIT",
      "hud/bottom/icons/helicopter/MediHuey",
      "hud/bottom/icons/helicopter/MediHueyHIT",
      "hud/bottom/icons/helicopter/blackhawk",
      "hud/bottom/icons/helicopter/blackhawkHIT",
      "hud/fuel/energy_00",
      "hud/poweruptime/energy_00",
      "hud/armor/energy_00",
      "hud/ammunition/energy_00",
      "hud/rockets/energy_00",
      "menu/btnMenuContinue",
      "menu/btnMenuOptions",
      "menu/btnMenuCancel",
      "options/lblOptions",
      "options/lblOptionsAudioVolumeEffects",
      "options/lblOptionsAudioVolumeEffectsMax",
      "options/lblOptionsAudioVolumeEffectsMin",
      "options/lblOptionsAudioVolumeMusic",
      "options/lblOptionsAudioVolumeMusicMax",
      "options/lblOptionsAudioVolumeMusicMin",
      "options/lblOptionsControlControllerSensitivity",
      "options/lblOptionsControlMouseSensitivity",
      "options/lblOptionsControlForceFeedback",
      "options/lblOptionsControlForceFeedbackNo",
      "options/lblOptionsControlForceFeedbackYes",
      "options/lblOptionsVideoAnisotropicFiltering",
      "options/lblOptionsVideoFullScreenEffects",
      "options/lblOptionsVideoFullScreenEffectsNo",
      "options/lblOptionsVideoFullScreenEffectsYes",
      "options/lblOptionsVideoGamma",
      "options/btnOptionsBack",
      "options/btnOptionsStandard",
      "options/btnOptionsApply",
      "options/chkOptionsControlForceFeedbackNo",
      "options/chkOptionsControlForceFeedbackYes",
      "options/chkOptionsVideoFullScreenEffectsNo",
      "options/chkOptionsVideoFullScreenEffectsYes",
      "options/sldOptionsAudioVolumeEffects",
      "options/sldOptionsAudioVolumeMusic",
      "options/sldOptionsControlControllerSensitivity",
      "options/sldOptionsControlMouseSensitivity",
      "options/sldOptionsVideoGamma",
      "options/sldOptionsVideoAnisotropicFiltering",
      "missionBriefing/btnMissionBriefingBack",
      "missionBriefing/btnMissionBriefingAccept",
      "missionBriefing/background",
      "missionBriefing/lblMissionCountry",
  };
  for (const char* path : paths) {
    std::string rest = path;
    const size_t slash = rest.find('/');
    cGuiElement* e = gui.Find(rest.substr(0, slash).c_str());
    rest = rest.substr(slash + 1);
    while (e && !rest.empty()) {
      const size_t next = rest.find('/');
      e = e->FindChild(rest.substr(0, next).c_str());
      rest = next == std::string::npos ? "" : rest.substr(next + 1);
    }
    EXPECT_NE(e, nullptr) << path;
  }
}

// ---- HUD, messages and the pages over the frozen scene ----------------------

std::string LabelText(cGuiElement* hud, const char* name) {
  auto* label = dynamic_cast<cGuiLabel*>(hud ? hud->FindChild(name) : nullptr);
  return label && label->GetTextObject() ? label->GetTextObject()->GetText() : std::string("<none>");
}

TEST_F(GameScreenTest, ScoreLabelClosesOnTheScoreByTenthsAndTheLastTenPointsAtOnce) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* hud = screen->GetGui()->Find("hud");
  screen->m_iScore = 1000;
  screen->m_iShownScore = 0;
  std::vector<std::string> shown;
  for (int i = 0; i < 60 && screen->m_iShownScore != 1000; ++i) {
    screen->UpdateHudAt(100.0, 0.02f);
    shown.push_back(LabelText(hud, "lblScore"));
  }
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0], "00100");
  EXPECT_EQ(shown[1], "00190");
  EXPECT_EQ(shown[2], "00271");
  EXPECT_EQ(shown.back(), "01000");
  // The step before the end is at most ten points away.
  EXPECT_GE(std::stoi(shown[shown.size() - 2]), 990);
}

TEST_F(GameScreenTest, TimeLabelBlinksRedAndGreenInTheLastMinuteAndEmptiesOnceThePrimaryIsDone) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* hud = screen->GetGui()->Find("hud");
  cGuiElement* time = hud->FindChild("lblTime");
  ASSERT_NE(time, nullptr);
  struct Case {
    float left;
    const char* text;
    float red, green;  // colour in the last minute
  };
  screen->m_bPrimaryDone = false;
  for (const Case& c : {Case{59.7f, "00:59", 0, 1}, Case{59.4f, "00:59", 1, 0}, Case{59.0f, "00:59", 1, 0},
                        Case{0.6f, "00:00", 0, 1}, Case{125.0f, "02:05", -1, -1}}) {
    time->SetColor(0.5f, 0.5f, 0.5f, 1);
    screen->m_fMissionTimeLeft = c.left;
    screen->UpdateHudAt(10.0, 0.02f);
    EXPECT_EQ(LabelText(hud, "lblTime"), c.text) << c.left;
    float r, g, b, a;
    time->GetColor(r, g, b, a);
    if (c.red < 0) {
      EXPECT_FLOAT_EQ(r, 0.5f) << "no blinking with a minute or more left";
    } else {
      EXPECT_FLOAT_EQ(r, c.red) << c.left;
      EXPECT_FLOAT_EQ(g, c.green) << c.left;
    }
  }
  screen->m_bPrimaryDone = true;
  screen->UpdateHudAt(10.0, 0.02f);
  EXPECT_EQ(LabelText(hud, "lblTime"), "");
}

TEST_F(GameScreenTest, GaugesDrawTheirBarsWhenTheyChangeAndLowFuelPulsesTheIcon) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cMissionState& state = *g_App.m_GameState;
  const auto& fuelBars = screen->GetBars(cGameScreen::BARS_FUEL);
  ASSERT_FALSE(fuelBars.empty());
  state.m_Fuel.m_Max.Set(100);
  state.m_Fuel.m_Value.Set(100);
  screen->UpdateHudAt(1.0, 0.02f);
  for (cGuiElement* bar : fuelBars) EXPECT_TRUE(bar->IsVisible());
  // 13 of 100 is under two fifteenths: the icon pulses, the bars follow.
  state.m_Fuel.m_Value.Set(13);
  screen->UpdateHudAt(1.0, 0.02f);
  EXPECT_FALSE(fuelBars.back()->IsVisible());
  cGuiElement* fuelIcon = screen->GetGui()->Find("hud")->FindChild("fuelICO");
  ASSERT_NE(fuelIcon, nullptr);
  EXPECT_NEAR(fuelIcon->GetAlpha(), std::fabs(std::sin(1.0f)), 1e-4);
  screen->UpdateHudAt(2.4, 0.02f);
  state.m_Fuel.m_Value.Set(50);
  screen->UpdateHudAt(3.0, 0.02f);
  EXPECT_FLOAT_EQ(fuelIcon->GetAlpha(), 1.0f);
}

TEST_F(GameScreenTest, AboveTheRadarCeilingTheAlarmSoundsAndAfterSixSecondsARocketComes) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* hud = screen->GetGui()->Find("hud");
  cGuiElement* blip = hud->FindChild("radarblip");
  cGuiElement* warning = hud->FindChild("radarwarning");
  ASSERT_NE(screen->GetPlayer(), nullptr);
  // No radar stations: no meter, no warning.
  g_App.m_EntityLists.m_RadarList.m_List.Clear();
  screen->UpdateHudAt(1.0, 0.5f);
  EXPECT_FALSE(blip->IsVisible());
  EXPECT_FALSE(warning->IsVisible());

  // Two stations: the lower one sets the ceiling at 1000 + 200.
  cTerrainObjectInstance* high = Place(0, 0, 0, 1500, nullptr);
  cTerrainObjectInstance* low = Place(0, 0, 0, 1000, nullptr);
  high->SetClassName("cHighRadar");
  low->SetClassName("cLowRadar");
  g_App.m_EntityLists.m_RadarList.m_List.Add(high);
  g_App.m_EntityLists.m_RadarList.m_List.Add(low);
  screen->GetPlayer()->SetPosition(0, 0, 1200);
  const std::size_t before = Vision::Game.GetEntities().size();
  for (int i = 0; i < 20; ++i) screen->UpdateHudAt(1.0 + i, 0.5f);
  EXPECT_TRUE(EntitiesSince<cRocketEntity>(before).empty()) << "exactly at the ceiling is not above it";
  EXPECT_FLOAT_EQ(warning->GetAlpha(), 0.0f);
  float x, y;
  blip->GetPosition(x, y);
  EXPECT_FLOAT_EQ(x, 43.0f);
  EXPECT_FLOAT_EQ(y, 53.0f);

  screen->GetPlayer()->SetPosition(0, 0, 1200.01f);
  for (int i = 0; i < 11; ++i) screen->UpdateHudAt(30.0 + i, 0.5f);
  EXPECT_TRUE(EntitiesSince<cRocketEntity>(before).empty());
  screen->UpdateHudAt(41.0, 0.5f);
  const std::vector<cRocketEntity*> rockets = EntitiesSince<cRocketEntity>(before);
  ASSERT_EQ(rockets.size(), 1u);
  EXPECT_FLOAT_EQ(rockets[0]->GetDamageScale(), 4.5f);
  // It starts 4500 along the strip from the helicopter and flies at it.
  EXPECT_FLOAT_EQ(std::fabs(rockets[0]->GetPosition().y), 4500.0f);
  EXPECT_LT(rockets[0]->GetFlightVector().Dot(rockets[0]->GetPosition()), 0.0f);
  // The rocket is the watching station's in the fight's tally.
  EXPECT_EQ(CombatLog::Summary(), "cLowRadar:0/1/0");
  // Far below the ceiling the meter stops at its end.
  screen->GetPlayer()->SetPosition(0, 0, -5000);
  screen->UpdateHudAt(42.0, 0.5f);
  blip->GetPosition(x, y);
  EXPECT_FLOAT_EQ(y, 53.0f + 38.0f);
  EXPECT_FLOAT_EQ(warning->GetAlpha(), 0.0f);
}

TEST_F(GameScreenTest, TheLargeEnergyBarShowsTheChosenRecordsHealthAndHidesWithoutOne) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* boss = screen->GetGui()->Find("hud")->FindChild("bossenergy");
  ASSERT_NE(boss, nullptr);
  cGuiElement* background = boss->FindChild("background");
  cGuiElement* energy = boss->FindChild("energy");
  ASSERT_TRUE(background && energy);
  float fullW = 0, fullH = 0;
  energy->GetSize(fullW, fullH);
  ASSERT_GT(fullW, 0.0f);
  auto width = [&] {
    float w = 0, h = 0;
    energy->GetSize(w, h);
    EXPECT_FLOAT_EQ(h, fullH);
    return w;
  };

  // Nothing chosen: the group stays out of sight.
  g_App.m_pLargeEnergyRecord = nullptr;
  screen->UpdateHudAt(1.0, 0.02f);
  EXPECT_FALSE(background->IsShown());
  EXPECT_FALSE(energy->IsShown());

  // A boss already down to three quarters before it was chosen: the bar
  // starts from its state, not from a full bar.
  cTerrainObjectInstance* bossRecord = Place(0, 0, 2000, 0, nullptr);
  auto* block = new cEntityState();
  block->m_fHealth = 150.0f;
  block->m_fMaxHealth = 200.0f;
  bossRecord->SetEntityState(block);
  g_App.m_pLargeEnergyRecord = bossRecord;
  struct Step {
    int handedOver;  // -1: no change since the last frame
    float fraction;
    bool energyShown;
  };
  for (const Step& s : {Step{-1, 0.75f, true}, Step{40, 0.4f, true}, Step{-1, 0.4f, true}, Step{100, 1.0f, true},
                        Step{0, 0.0f, false}}) {
    if (s.handedOver >= 0) bossRecord->SetHealthPercent(s.handedOver);
    screen->UpdateHudAt(2.0, 0.02f);
    EXPECT_TRUE(background->IsShown()) << s.handedOver;
    EXPECT_EQ(energy->IsShown(), s.energyShown) << s.handedOver;
    EXPECT_NEAR(width(), fullW * s.fraction, 1e-3) << s.handedOver;
  }
  // The HUD took the handed-over value: it is not read twice.
  EXPECT_EQ(bossRecord->TakeHealthPercent(), -1);

  // Another record (a convoy) replaces the first; then none again.
  cTerrainObjectInstance* convoy = Place(0, 0, 3000, 0, nullptr);
  convoy->SetHealthPercent(20);
  g_App.m_pLargeEnergyRecord = convoy;
  screen->UpdateHudAt(3.0, 0.02f);
  EXPECT_NEAR(width(), fullW * 0.2f, 1e-3);
  EXPECT_TRUE(energy->IsShown());
  g_App.m_pLargeEnergyRecord = nullptr;
  screen->UpdateHudAt(4.0, 0.02f);
  EXPECT_FALSE(background->IsShown());
  EXPECT_FALSE(energy->IsShown());
}

TEST_F(GameScreenTest, LifeIconsFollowTheCampaignsLives) {
  g_App.m_SaveGame->State().m_iLives = 2;
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* bottom = screen->GetGui()->Find("hud")->FindChild("bottom");
  EXPECT_TRUE(bottom->FindChild("life_1")->IsVisible());
  EXPECT_TRUE(bottom->FindChild("life_2")->IsVisible());
  EXPECT_FALSE(bottom->FindChild("life_3")->IsVisible());
  // The running submission's helicopter is the one shown.
  cGuiElement* icons = bottom->FindChild("helicopter");
  EXPECT_TRUE(icons->FindChild("blackhawk")->IsVisible());
  EXPECT_FALSE(icons->FindChild("huey")->IsVisible());
}

TEST_F(GameScreenTest, MessagesShowOneAfterAnotherFadingInAndOutOverASecond) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(screen->ShowMessage(text, 5.0f));
  EXPECT_EQ(screen->GetMessageCount(), 3u);
  cTextObject* first = screen->GetFrontMessage();
  EXPECT_FALSE(first->IsVisible());
  screen->UpdateMessages(0.25f);
  EXPECT_TRUE(first->IsVisible());
  EXPECT_EQ(first->GetColor().a, 0);
  screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 63);
  screen->UpdateMessages(0.25f);
  screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 255) << "faded in after one second";
  // Five seconds on screen, then one second of fading out.
  for (int i = 4; i < 20; ++i) screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 255);
  screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 255);
  screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 191);
  for (int i = 0; i < 3; ++i) screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 0);
  EXPECT_EQ(screen->GetMessageCount(), 3u);
  screen->UpdateMessages(0.25f);
  ASSERT_EQ(screen->GetMessageCount(), 2u);
  EXPECT_STREQ(screen->GetFrontMessage()->GetText(), "two");
  EXPECT_TRUE(screen->GetFrontMessage()->IsVisible());
  EXPECT_EQ(screen->GetFrontMessage()->GetColor().a, 0);
}

TEST_F(GameScreenTest, MessagesBeyondTheFontsSixteenTextsAreRefused) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  int shown = 0;
  for (int i = 0; i < 20; ++i) shown += screen->ShowMessage("busy", 5.0f) ? 1 : 0;
  EXPECT_GT(shown, 0);
  EXPECT_LE(shown, 16);
  EXPECT_FALSE(screen->ShowMessage("one more", 5.0f));
  EXPECT_FALSE(screen->ShowMessage(nullptr, 5.0f));
}

TEST_F(GameScreenTest, PauseMenuStopsTheClockMutesTheMissionAndCloseGivesASecondWithoutSteering) {
  g_App.m_fMediaEffectVolume = 0.8f;
  g_Install.Write("sfx/effects/fuel.wav", Wav(1, 22050, 16, Ramp(500)));
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  // A display of 1024 x 768, for where the page puts the cursor.
  Vision::Video.SetBackend(CreateNullVideoBackend(-1));
  ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
  ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(1024, 768)));
  const int missionSlot = screen->GetSoundSlot(cGameScreen::SND_FUEL);
  ASSERT_GE(missionSlot, 0);
  screen->OpenMenu("menu");
  EXPECT_TRUE(screen->m_bMenuOpen);
  EXPECT_TRUE(g_App.m_Timer.IsPaused());
  EXPECT_FLOAT_EQ(g_App.m_SoundBank->GetVolume(missionSlot), 0.0f);
  EXPECT_FALSE(screen->GetRadarSprite(0)->IsVisible());
  // The cursor shows in the middle, where a click before any mouse move
  // acts.
  auto cursorAt = [&](float x, float y) {
    float cx = -1, cy = -1;
    screen->GetCursor()->GetPos(cx, cy);
    EXPECT_TRUE(screen->GetCursor()->IsVisible());
    EXPECT_FLOAT_EQ(cx, x);
    EXPECT_FLOAT_EQ(cy, y);
  };
  const float midX = 512.0f, midY = 384.0f;
  cursorAt(midX, midY);
  EXPECT_EQ(screen->GetGui()->GetActive(), screen->GetGui()->Find("menu"));
  EXPECT_FALSE(screen->Update(0.1f)) << "the mission does not run under the page";
  // A second open does nothing; the page stays.
  screen->OpenMenu("options");
  EXPECT_EQ(screen->GetGui()->GetActive(), screen->GetGui()->Find("menu"));

  // Continue closes the page.
  cGuiElement* cont = screen->GetGui()->Find("menu")->FindChild("btnMenuContinue");
  ASSERT_NE(cont, nullptr);
  EXPECT_TRUE(screen->OnMouseDown(cont, 0, 0, 1));
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  EXPECT_FLOAT_EQ(g_App.m_SoundBank->GetVolume(missionSlot), 0.8f);
  EXPECT_FLOAT_EQ(screen->m_fInputDelay, 1.0f);
  EXPECT_FALSE(screen->GetCursor()->IsVisible());
  EXPECT_EQ(screen->GetMenuBackground(), nullptr);
  EXPECT_EQ(screen->GetGui()->GetActive(), screen->GetGui()->Find("hud"));
  // The HUD fades in over a third of a second of frame time in seconds,
  // not in one frame.
  EXPECT_TRUE(screen->Update(0.1f));
  EXPECT_NE(screen->GetGui()->GetIncoming(), nullptr);
  EXPECT_TRUE(screen->Update(0.3f));
  EXPECT_TRUE(screen->Update(0.1f));
  EXPECT_EQ(screen->GetGui()->GetIncoming(), nullptr);
  // The controls stay still for one second of frames after the page, so
  // half a second in, half of it is left.
  EXPECT_NEAR(screen->m_fInputDelay, 0.5f, 1e-5f);
  // A second close does nothing.
  screen->m_fInputDelay = 0.0f;
  screen->CloseMenu();
  EXPECT_FLOAT_EQ(screen->m_fInputDelay, 0.0f);
  // Opened again, the page shows the cursor in the middle once more, not
  // where the close put it away.
  screen->OpenMenu("menu");
  cursorAt(midX, midY);
  Vision::Video.DeInit();
  Vision::Video.SetBackend(nullptr);
}

TEST_F(GameScreenTest, OptionsBackReturnsToTheStoredValuesAndApplyKeepsTheNewOnes) {
  g_App.m_fMediaMusicVolume = 0.6f;
  g_App.m_fGraphicGamma = 1.0f;
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  screen->OpenMenu("menu");
  cGuiManager* gui = screen->GetGui();
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("menu")->FindChild("btnMenuOptions"), 0, 0, 1));
  EXPECT_EQ(gui->GetActive(), gui->Find("options"));
  auto* music = dynamic_cast<cGuiSlider*>(gui->Find("options")->FindChild("sldOptionsAudioVolumeMusic"));
  auto* gamma = dynamic_cast<cGuiSlider*>(gui->Find("options")->FindChild("sldOptionsVideoGamma"));
  ASSERT_NE(music, nullptr);
  ASSERT_NE(gamma, nullptr);
  EXPECT_NEAR(music->GetValue(), 0.6f, 1e-4);
  gamma->SetValue(1.75f);
  EXPECT_NEAR(gamma->GetValue(), 1.75f, 1e-4);

  // Back: the stored value stays.
  music->SetValue(0.2f);
  screen->OnCommand(music, GUI_CMD_SLIDER_CHANGED, nullptr, 0);
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("btnOptionsBack"), 0, 0, 1));
  EXPECT_FLOAT_EQ(g_App.m_fMediaMusicVolume, 0.6f);
  EXPECT_EQ(gui->GetActive(), gui->Find("menu"));

  // Apply: the new value is stored, the bloom toggle makes the glow view.
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("menu")->FindChild("btnMenuOptions"), 0, 0, 1));
  music->SetValue(0.2f);
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("chkOptionsVideoFullScreenEffectsYes"), 0, 0, 1));
  Journal().clear();
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("btnOptionsApply"), 0, 0, 1));
  EXPECT_NEAR(g_App.m_fMediaMusicVolume, 0.2f, 1e-4);
  EXPECT_TRUE(g_App.m_bGraphicUseBloom);
  EXPECT_NE(g_App.m_pSceneView, nullptr);
  EXPECT_EQ(Entries("CreateSceneView").size(), 1u);
  EXPECT_EQ(At("DeleteSceneView"), -1);
  EXPECT_EQ(gui->GetActive(), gui->Find("options"));
  // Applied again with the glow still on, the view stays the one made.
  const cSceneView* glowView = g_App.m_pSceneView;
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("btnOptionsApply"), 0, 0, 1));
  EXPECT_EQ(g_App.m_pSceneView, glowView);
  EXPECT_EQ(Entries("CreateSceneView").size(), 1u);
  EXPECT_EQ(At("DeleteSceneView"), -1);
  // A label is not a control: the click sound only.
  EXPECT_FALSE(screen->OnMouseDown(gui->Find("options")->FindChild("lblOptions"), 0, 0, 1));
  screen->CloseMenu();
}

TEST_F(GameScreenTest, AcceptingTheSecondBriefingJoinsTheSecondAreaAndCountsItsObjectives) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cEntityLists& l = g_App.m_EntityLists;
  cTerrainObjectInstance* firstTarget = Place(0x01, 0, 0, 0, nullptr);
  cTerrainObjectInstance* secondTarget = Place(0x01, 0, 9000, 0, nullptr);
  cTerrainObjectInstance* enemy = Place(0, 0, 9000, 0, nullptr);
  l.m_PrimaryTargetList.m_List.Clear();
  l.m_PrimaryTargetList.m_List.Add(firstTarget);
  l.m_PrimaryTargetList.m_Companion.Add(secondTarget);
  l.m_EnemyList.m_List.Clear();
  l.m_EnemyList.m_Companion.Add(enemy);
  l.m_SecondaryTargetList.m_List.Clear();
  l.m_SecondaryTargetList.m_Companion.Clear();
  screen->m_iHostagesRequired[1] = 0;
  g_App.m_GameState->m_iCurrentSubMission = 1;
  screen->m_fPowerUpTimeLeft = 3.0f;
  screen->m_iPowerUpKind = 2;

  screen->OpenMenu("missionBriefing");
  ASSERT_EQ(screen->GetGui()->GetActive(), screen->GetGui()->Find("missionBriefing"));
  EXPECT_TRUE(screen->GetGui()->GetActive()->FindChild("background")->IsVisible());
  cGuiElement* accept = screen->GetGui()->Find("missionBriefing")->FindChild("btnMissionBriefingAccept");
  ASSERT_TRUE(screen->OnMouseDown(accept, 0, 0, 1));
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_EQ(l.m_PrimaryTargetList.m_List.Items(), std::vector<cTerrainObjectInstance*>{secondTarget});
  EXPECT_EQ(firstTarget->GetFlags() & 3u, 0u);
  EXPECT_TRUE(l.m_EnemyList.m_List.Contains(enemy));
  EXPECT_EQ(l.m_EnemyList.m_Companion.GetSize(), 0);
  EXPECT_FALSE(screen->m_bPrimaryDone);
  EXPECT_TRUE(screen->m_bSecondaryDone);
  EXPECT_TRUE(screen->m_bObjectivesPending);
  EXPECT_EQ(screen->m_iTargetCount, 1);
  EXPECT_EQ(screen->m_iPowerUpKind, 0);
  EXPECT_FLOAT_EQ(screen->m_fPowerUpTimeLeft, 0.0f);
  g_App.m_GameState->m_iCurrentSubMission = 0;
}

static uint8_t g_TestBorderFlags[cWorldQueries::kBorderFlagCount];

TEST_F(GameScreenTest, AcceptingTheSecondBriefingPlaysBetweenTheSecondSubmissionsBorders) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  ProvidePlayfieldClasses();
  WorldQueries::Recording().m_pBorderFlags = g_TestBorderFlags;
  std::fill(std::begin(g_TestBorderFlags), std::end(g_TestBorderFlags), 0);
  g_TestBorderFlags[0] = 1;
  cBorderEntity::ClearBorders();
  // Two borders for each submission, placed as the terrain places them.
  const struct {
    float y;
    uint32_t id;
  } kBorders[] = {{-3700, 0}, {650, 0}, {850, 1}, {3700, 1}};
  for (const auto& b : kBorders) {
    cTerrainObjectInstance* r = Place(0, 0, b.y, 0, "gfx/terrain/models/crate.v3o");
    r->SetClassName("cBorderEntity");
    r->SetBorderId(b.id);
    ASSERT_TRUE(r->Realize(true));
    r->GetEntity()->AllocState();
    r->GetEntity()->Init();
    r->Release();
  }
  float minY = 0, maxY = 0;
  cBorderEntity::GetBorderLimits(minY, maxY);
  EXPECT_FLOAT_EQ(minY, -3700.0f);
  EXPECT_FLOAT_EQ(maxY, 650.0f);

  // The second submission names border 1 only: after its briefing the
  // strip is its own part, even with the border records released.
  std::fill(std::begin(g_TestBorderFlags), std::end(g_TestBorderFlags), 0);
  g_TestBorderFlags[1] = 1;
  g_App.m_GameState->m_iCurrentSubMission = 1;
  screen->OpenMenu("missionBriefing");
  cGuiElement* accept = screen->GetGui()->Find("missionBriefing")->FindChild("btnMissionBriefingAccept");
  ASSERT_TRUE(screen->OnMouseDown(accept, 0, 0, 1));
  cBorderEntity::GetBorderLimits(minY, maxY);
  EXPECT_FLOAT_EQ(minY, 850.0f);
  EXPECT_FLOAT_EQ(maxY, 3700.0f);
  EXPECT_EQ(cBorderEntity::GetBorders().size(), 2u);
  for (cTerrainObjectInstance* r : g_App.m_EntityLists.m_BorderList.Items()) EXPECT_EQ(r->GetEntity(), nullptr);
  g_App.m_GameState->m_iCurrentSubMission = 0;
  cBorderEntity::ClearBorders();
}

TEST_F(GameScreenTest, TheCancelButtonsLeaveForTheCampaignMap) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  screen->OpenMenu("menu");
  ASSERT_TRUE(screen->OnMouseDown(screen->GetGui()->Find("menu")->FindChild("btnMenuCancel"), 0, 0, 1));
  EXPECT_NE(dynamic_cast<cMenuScreen*>(screen->GetNext()), nullptr);
}

TEST_F(GameScreenTest, TheTestEntryPointStartsAMissionDirectly) {
  screen = ingame_testing::StartMission("demo_start");
  EXPECT_EQ(ActiveScreen, screen);
  EXPECT_TRUE(screen->IsEntered());
  EXPECT_TRUE(screen->Leave());
}

// ---- Mission rules in the running screen ------------------------------------

const char* const kRulesSub =
    "<mission><name>x</name><border>0</border><rescue>0</rescue><helicopter>huey</helicopter>"
    "<equipment><fuel>100</fuel><swat>0</swat><weapon>mg</weapon></equipment>"
    "<time><mission>04:00:00</mission><day><start>22:00:00</start><end>02:00:00</end></day></time></mission>";

class GameScreenRulesTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    ingame_testing::ResetRuleStatics();
  }
  void TearDown() override {
    SetAsyncKeyStateSource(nullptr);
    g_App.m_bCheatMode = false;
    ingame_testing::ResetRuleStatics();
    GameScreenTest::TearDown();
  }
  // A mission file with follow missions, in the test's campaign folder.
  void WriteMission(const char* name, const std::vector<std::string>& follows) {
    std::ostringstream out;
    out << "<mission><country>Demoland</country><id>9</id><map>demo</map><followmissions>";
    for (const std::string& f : follows) out << "<mission>" << f << "</mission>";
    out << "</followmissions><theme>theme</theme><groundfog>0</groundfog><sky><background>sky</background></sky>"
           "<submissions>"
        << kRulesSub << "</submissions></mission>";
    g_Install.Write(std::string("campaign/") + name, out.str());
  }
  // Everything the first submission asks for is done.
  void ClearObjectives() {
    g_App.m_EntityLists.m_PrimaryTargetList.Clear();
    g_App.m_EntityLists.m_SecondaryTargetList.Clear();
    g_App.m_EntityLists.m_HostageList.Clear();
    screen->m_bObjectivesPending = true;
  }
  bool Accomplished(const char* mission, bool* open = nullptr) {
    const char *name, *text;
    bool o = false, accomplished = false, third = false;
    for (int i = 0; i < 256; ++i)
      if (g_App.m_SaveGame->GetEntry(i, &name, &text, &o, &accomplished, &third) && std::string(name) == mission) {
        if (open) *open = o;
        return accomplished;
      }
    if (open) *open = false;
    return false;
  }
};

TEST_F(GameScreenRulesTest, EndMissionRunsOnceAndNamesTheResultScreen) {
  Start();
  ASSERT_TRUE(screen->Enter());
  // Time runs out in this frame; later frames and a second end change
  // nothing more.
  screen->m_fMissionTimeLeft = 0.01f;
  EXPECT_TRUE(screen->Update(0.02f));
  EXPECT_TRUE(screen->HasMissionEnded());
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, 1);
  cScreen* next = screen->GetNext();
  EXPECT_NE(dynamic_cast<cResultScreen*>(next), nullptr);
  screen->EndMission(false);
  screen->m_bPrimaryFailed = true;
  for (int i = 0; i < 3; ++i) screen->Update(0.02f);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, 1);
  EXPECT_EQ(screen->GetNext(), next);
}

TEST_F(GameScreenRulesTest, ThePrimaryObjectiveStopsTheTimeLimitAndTheSecondaryAddsItsScore) {
  Start();
  ASSERT_TRUE(screen->Enter());
  ClearObjectives();
  screen->m_iHostagesRequired[0] = 0;
  screen->m_bSecondaryDone = false;
  const int score = screen->m_iScore;
  Journal().clear();
  screen->Update(0.02f);
  ASSERT_TRUE(screen->m_bPrimaryDone);
  EXPECT_TRUE(screen->m_bSecondaryDone);
  EXPECT_EQ(screen->m_iScore, score + 100 + 250);
  // Each objective's text joins the HUD's message line.
  ASSERT_EQ(screen->GetMessageCount(), 2u);
  EXPECT_STREQ(screen->GetFrontMessage()->GetText(), "secondary objective accomplished");
  // With the work done, the clock no longer runs out on the player.
  screen->m_fMissionTimeLeft = 0.01f;
  for (int i = 0; i < 10; ++i) screen->Update(0.02f);
  EXPECT_FALSE(screen->HasMissionEnded());
  EXPECT_FLOAT_EQ(screen->m_fMissionTimeLeft, 0.01f);
  EXPECT_EQ(screen->m_iScore, score + 100 + 250) << "each objective scores once";
}

TEST_F(GameScreenRulesTest, AReturnHomeMissionIsCompleteOnlyWithin500OfTheStart) {
  std::string sub = kRulesSub;
  sub.replace(sub.find("<helicopter>"), 0, "<tags>returnhome</tags>");
  WriteCampaign("home", sub);
  const struct {
    float distance;
    bool complete;
  } cases[] = {{0.0f, true}, {499.0f, true}, {501.0f, false}, {1000.0f, false}, {4900.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    Start("home");
    ASSERT_TRUE(screen->Enter());
    ClearObjectives();
    const VisVector_cl home = g_StartPlatformPosition;
    screen->GetPlayer()->SetPosition(home.x, home.y + c.distance, home.z);
    for (int i = 0; i < 400 && screen->GetMessageCount() + (i < 2 ? 1 : 0) > 0; ++i) screen->Update(0.05f);
    for (int i = 0; i < 2; ++i) screen->Update(0.02f);
    EXPECT_TRUE(screen->m_bPrimaryDone);
    EXPECT_EQ(screen->m_bMissionAccomplished, c.complete);
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
}

// Sent home while right over the start platform: fuel alone leaves the
// mission running there, where the platform fills the helicopter up; what
// the platform cannot mend (armour, a lost friend) and the work done end it
// there at once.
TEST_F(GameScreenRulesTest, OverTheStartPlatformOnlyAShortTankLeavesTheMissionRunning) {
  const struct {
    const char* what;
    bool fuelLow, armourLow, friendLost, accomplished, ends;
  } cases[] = {
      {"nothing", false, false, false, false, false},     {"fuel", true, false, false, false, false},
      {"armour", false, true, false, false, true},        {"fuel and armour", true, true, false, false, true},
      {"a lost friend", false, false, true, false, true}, {"fuel and a lost friend", true, false, true, false, true},
      {"the work done", false, false, false, true, true}, {"fuel with the work done", true, false, false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ASSERT_TRUE(screen->Enter());
    cMissionState& s = *g_App.m_GameState;
    if (c.fuelLow) s.m_Fuel.m_Value.Set(s.m_Fuel.m_Max.Get() / 16.0);
    if (c.armourLow) s.m_PlayerEnergy.m_Value.Set(s.m_PlayerEnergy.m_Max.Get() / 16.0);
    if (c.friendLost) screen->m_iFriendCount = g_App.m_EntityLists.m_FriendList.m_List.GetSize() + 1;
    screen->m_bMissionAccomplished = c.accomplished;
    // 60 along the strip and 200 above the platform: within 100 in y.
    const VisVector_cl home = g_StartPlatformPosition;
    screen->GetPlayer()->SetPosition(home.x, home.y + 60.0f, home.z + 200.0f);
    for (int i = 0; i < 3; ++i) screen->Update(0.02f);
    EXPECT_EQ(screen->HasMissionEnded(), c.ends);
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
}

TEST_F(GameScreenRulesTest, HostageShortfallAndFailedPrimaryEndTheMission) {
  for (int variant = 0; variant < 2; ++variant) {
    Start();
    ASSERT_TRUE(screen->Enter());
    if (variant == 0) {
      screen->m_iHostagesRequired[0] = 5;  // three waiting, none rescued
    } else {
      screen->m_bObjectivesPending = true;
      screen->m_bPrimaryFailed = true;
    }
    screen->Update(0.02f);
    EXPECT_TRUE(screen->HasMissionEnded()) << variant;
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
  // The second loss took the last life; leaving gave the game-over continue.
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, 3);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iCredits, 2);
}

TEST_F(GameScreenRulesTest, TheFrozenClockNeverRunsOutAndTheDayCrossesMidnight) {
  WriteCampaign("night", kRulesSub);
  Start("night");
  ASSERT_TRUE(screen->Enter());
  EXPECT_FLOAT_EQ(screen->m_fMissionTimeLeft, 14400.0f);
  // The fuel runs out within the first hour and sends the helicopter home:
  // its platform lies far off, so the flight home does not end the mission
  // while the hours pass.
  const VisVector_cl home = g_StartPlatformPosition;
  g_StartPlatformPosition = VisVector_cl(0, 50000, 0);
  // Three hours of a four-hour mission between 22:00 and 02:00: each
  // frame sets the time of day once, to that frame's hour.
  std::vector<float> days;
  for (int hour = 0; hour < 3; ++hour) {
    Journal().clear();
    screen->Update(3600.0f);
    EXPECT_EQ(Entries("ApplyDayTime").size(), 1u) << hour;
    days.push_back(cTimeOfDay::GetDayTime());
  }
  EXPECT_FALSE(screen->HasMissionEnded());
  const float expected[] = {23.0f / 24.0f, 0.0f, 1.0f / 24.0f};
  for (int i = 0; i < 3; ++i) {
    const float day = days[static_cast<size_t>(i)];
    float distance = std::fabs(day - expected[i]);
    distance = std::min(distance, 1.0f - distance);
    EXPECT_LT(distance, 1e-3f) << day;
  }
  // The fuel ran out long ago and the low warning was asked for once.
  EXPECT_EQ(g_App.m_GameState->m_Fuel.m_Value.Get(), 0.0);
  EXPECT_FALSE(ingame_testing::WarningLatch());

  // F8 in cheat mode freezes the mission time: a whole day passes.
  g_App.m_bCheatMode = true;
  bool pressed = true;
  SetAsyncKeyStateSource([&pressed](int vk) -> int16_t {
    if (vk != 0x77 || !pressed) return 0;
    pressed = false;
    return 1;
  });
  for (int hour = 0; hour < 24; ++hour) screen->Update(3600.0f);
  EXPECT_FALSE(screen->HasMissionEnded());
  EXPECT_FLOAT_EQ(screen->m_fMissionTimeLeft, 5999.89990234375f - 3600.0f);
  g_StartPlatformPosition = home;
}

TEST_F(GameScreenRulesTest, CompletionWritesTheCampaignOnceAndKeepsWonFollowMissions) {
  WriteMission("rules_a.xml", {"rules_b.xml", "missing.xml"});
  WriteMission("rules_b.xml", {});
  for (int run = 0; run < 2; ++run) {
    WriteMission("rules_b.xml", {});
    Start("rules_a");
    ASSERT_TRUE(screen->Enter());
    ClearObjectives();
    Journal().clear();
    for (int i = 0; i < 4; ++i) screen->Update(0.02f);
    // The objective's text shows on the HUD first; the mission is complete
    // once the message line is empty again.
    ASSERT_EQ(screen->GetMessageCount(), 1u);
    EXPECT_STREQ(screen->GetFrontMessage()->GetText(), "mission objective accomplished");
    EXPECT_FALSE(screen->m_bMissionAccomplished);
    for (int i = 0; i < 200 && screen->GetMessageCount() > 0; ++i) screen->Update(0.05f);
    EXPECT_EQ(screen->GetMessageCount(), 0u);
    for (int i = 0; i < 2; ++i) screen->Update(0.02f);
    EXPECT_TRUE(screen->m_bMissionAccomplished);
    EXPECT_EQ(screen->GetCompletionCount(), 1);
    // Written once: with the follow mission gone, later frames would open
    // none if they read it again.
    g_Install.Hide("campaign/rules_b.xml");
    for (int i = 0; i < 4; ++i) screen->Update(0.02f);
    EXPECT_EQ(screen->GetCompletionCount(), 1) << "run " << run;
    bool open = false;
    EXPECT_TRUE(Accomplished("rules_a.xml", &open));
    EXPECT_TRUE(open);
    // The first run opens the follow mission; the player then wins it, and
    // winning the first mission again must not take that back.
    EXPECT_EQ(Accomplished("rules_b.xml", &open), run == 1);
    EXPECT_TRUE(open);
    if (run == 0) g_App.m_SaveGame->SetEntry("rules_b.xml", "Demoland", true, true, false);
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
}

TEST_F(GameScreenRulesTest, PowerUpsShowOnTheHudAndRunOut) {
  Start();
  ASSERT_TRUE(screen->Enter());
  cGuiElement* group = screen->GetGui()->Find("hud")->FindChild("powerup");
  ASSERT_NE(group, nullptr);
  cGuiElement* left = group->FindChild("back_left");
  cGuiElement* right = group->FindChild("back_right");
  cGuiElement* display = group->FindChild("display");
  ASSERT_TRUE(left && right && display);

  for (int i = 0; i < 5; ++i) screen->Update(0.5f);  // the HUD has faded in
  screen->ActivatePowerUp(2);                        // 15 s
  EXPECT_TRUE(left->IsVisible() && right->IsVisible() && display->IsVisible());
  float x = 0, y = 0, w = 0, h = 0;
  right->GetPosition(x, y);
  right->GetSize(w, h);
  const float s = 1024.0f / 600.0f;
  EXPECT_FLOAT_EQ(x, 1024.0f - 70 * s);
  EXPECT_FLOAT_EQ(y, 30 * s);
  EXPECT_FLOAT_EQ(w, -70 * s);
  EXPECT_FLOAT_EQ(h, 433 * s);
  cGuiElement* back = screen->GetGui()->Find("hud")->FindChild("bottom")->FindChild("back");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsVisible());
  // The time bars show the time left: all of them at the start, fewer as
  // it runs out, none at the end.
  const std::vector<cGuiElement*>& bars = screen->GetBars(cGameScreen::BARS_POWERUP_TIME);
  ASSERT_GT(bars.size(), 4u);
  const auto shown = [&bars] {
    return std::count_if(bars.begin(), bars.end(), [](cGuiElement* b) { return b->IsVisible(); });
  };
  EXPECT_EQ(shown(), static_cast<long>(bars.size()));
  screen->Update(1.0f);
  EXPECT_NEAR(left->GetAlpha(), 0.5f, 1e-5);
  EXPECT_NEAR(back->GetAlpha(), 0.5f, 1e-5);
  const long afterOne = shown();
  EXPECT_GT(afterOne, 0);
  EXPECT_EQ(afterOne, static_cast<long>(std::ceil(bars.size() * 14.0 / 15.0)));
  for (int i = 0; i < 7; ++i) screen->Update(1.0f);
  EXPECT_LT(shown(), afterOne);
  EXPECT_GT(shown(), 0);
  // The power-up's gun is firing as it runs out.
  auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(screen->GetPlayer());
  ASSERT_NE(heli, nullptr);
  heli->SetMachineGun(true);
  ASSERT_TRUE(heli->IsFiring());
  for (int i = 0; i < 7; ++i) screen->Update(1.0f);
  EXPECT_EQ(screen->m_iPowerUpKind, 0);
  EXPECT_EQ(screen->m_iDamageMultiplier, 0);
  EXPECT_FALSE(left->IsVisible() || right->IsVisible() || display->IsVisible() || back->IsVisible());
  EXPECT_EQ(shown(), 0);
  // The power-up's gun stops with it.
  EXPECT_FALSE(heli->IsFiring());

  // An unknown kind touches nothing on the HUD and is over the next frame.
  screen->ActivatePowerUp(7);
  EXPECT_FALSE(left->IsVisible());
  EXPECT_FLOAT_EQ(screen->m_fPowerUpTimeLeft, 0.01f);
  screen->Update(0.02f);
  EXPECT_EQ(screen->m_fPowerUpTimeLeft, 0.0f);
}

TEST_F(GameScreenRulesTest, ASecondSubmissionSwitchesAfterItsCountdown) {
  WriteCampaign("twice", std::string(kRulesSub) +
                             "<mission><name>y</name><border>0</border><rescue>0</rescue>"
                             "<helicopter>blackhawk</helicopter><equipment><fuel>-1</fuel><swat>0</swat>"
                             "<weapon>mg</weapon></equipment><time><mission>00:00:00</mission>"
                             "<day><start>22:00:00</start><end>02:00:00</end></day></time></mission>");
  Start("twice");
  ASSERT_TRUE(screen->Enter());
  ClearObjectives();
  // A target beyond the first submission's borders.
  g_App.m_EntityLists.m_PrimaryTargetList.m_Companion.Add(Place(1, 0, 90000, 0, nullptr));
  g_App.m_GameState->m_Fuel.m_Value.Set(40.0);
  const int score = screen->m_iScore;
  VisBaseEntity_cl* oldPlayer = screen->GetPlayer();
  const VisVector_cl at = oldPlayer->GetPosition();
  // Something hangs on the old helicopter's winch.
  VisGame_cl::RegisterEntityClass("cPlacedProbe", [] { return new cPlacedProbe(); });
  cPlacedProbe::s_iPlaced = 0;
  auto* oldHeli = dynamic_cast<cPlayerHelicopterEntity*>(oldPlayer);
  ASSERT_NE(oldHeli, nullptr);
  ASSERT_NE(oldHeli->GetWinch(), nullptr);
  oldHeli->SetWinchTarget(Vision::Game.CreateEntity("cPlacedProbe", VisVector_cl(0, 0, 0)));
  ASSERT_NE(oldHeli->GetWinchTarget(), nullptr);

  screen->Update(0.02f);
  EXPECT_EQ(screen->m_iScore, score + 250 + 500);  // primary done, then the switch
  EXPECT_EQ(g_App.m_GameState->m_iCurrentSubMission, 1);
  EXPECT_STREQ(screen->m_pPendingPage, "missionbriefing");
  EXPECT_FALSE(screen->m_bMenuOpen);
  // The countdown starts once the objective's message has left the HUD.
  ASSERT_EQ(screen->GetMessageCount(), 1u);
  for (int i = 0; i < 1000 && screen->GetMessageCount() > 0; ++i) screen->Update(0.02f);
  EXPECT_FALSE(screen->m_bMenuOpen);
  // A power-up still running when the submissions switch.
  screen->ActivatePowerUp(1);
  cGuiElement* hud = screen->GetGui()->Find("hud");
  const std::vector<cGuiElement*> panels = {
      hud->FindChild("powerup")->FindChild("back_left"), hud->FindChild("powerup")->FindChild("back_right"),
      hud->FindChild("powerup")->FindChild("display"), hud->FindChild("bottom")->FindChild("back")};
  for (cGuiElement* panel : panels) ASSERT_TRUE(panel && panel->IsVisible());
  const double fuel = g_App.m_GameState->m_Fuel.m_Value.Get();
  Journal().clear();
  for (int i = 0; i < 99; ++i) screen->Update(0.02f);  // 1.98 s: still waiting
  EXPECT_FALSE(screen->m_bMenuOpen);
  screen->Update(0.05f);
  EXPECT_TRUE(screen->m_bMenuOpen);
  // The first submission's power-up ends with it, panels and time bars too.
  EXPECT_EQ(screen->m_iPowerUpKind, 0);
  for (cGuiElement* panel : panels) EXPECT_FALSE(panel->IsVisible()) << panel->GetName();
  for (cGuiElement* bar : screen->GetBars(cGameScreen::BARS_POWERUP_TIME)) EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(screen->m_pPendingPage, nullptr);
  EXPECT_FALSE(screen->m_bMissionAccomplished);
  // The second submission's helicopter in place of the first, the fuel kept.
  EXPECT_EQ(cPlacedProbe::s_iPlaced, 1) << "what hung on the old winch is set down";
  EXPECT_EQ(ShownRackRockets(screen->GetPlayer()), 8);
  ASSERT_NE(screen->GetPlayer(), nullptr);
  EXPECT_NE(screen->GetPlayer(), oldPlayer);
  EXPECT_EQ(screen->GetPlayer()->GetPosition().y, at.y);
  EXPECT_NEAR(g_App.m_GameState->m_Fuel.m_Value.Get(), fuel - 2.03 * 100 / 330, 0.02);
  EXPECT_EQ(g_App.m_GameState->m_Rockets.m_Value.Get(), 8.0);
  // The HUD shows the new helicopter's icon under the briefing already.
  cGuiElement* icons = hud->FindChild("bottom")->FindChild("icons")->FindChild("helicopter");
  ASSERT_NE(icons, nullptr);
  EXPECT_TRUE(icons->FindChild("blackhawk")->IsVisible());
  EXPECT_FALSE(icons->FindChild("huey")->IsVisible());
}

// A shake shows the camera off its place for a while and leaves it where
// it follows to: its height is back to the start once the shake is over.
TEST_F(GameScreenRulesTest, ACameraShakeLeavesTheCameraWhereItWas) {
  Start();
  ASSERT_TRUE(screen->Enter());
  const float z = g_App.m_pCamera->GetPosition().z;
  g_App.m_MissionState->m_fCameraShake = 2.0f;
  float farthest = 0.0f;
  for (int frame = 0; frame < 180; ++frame) {
    screen->Update(1.0f / 60.0f);
    const float off = std::fabs(g_App.m_pCamera->GetPosition().z - z);
    EXPECT_LE(off, 20.0f) << frame;
    farthest = std::max(farthest, off);
  }
  EXPECT_GT(farthest, 1.0f);
  EXPECT_LE(g_App.m_MissionState->m_fCameraShake, 0.0f);
  EXPECT_EQ(g_App.m_pCamera->GetPosition().z, z);
}

TEST_F(GameScreenRulesTest, TheRadarDropsVanishedEnemiesButKeepsHostages) {
  Start();
  ASSERT_TRUE(screen->Enter());
  cEntityLists& l = g_App.m_EntityLists;
  const float y = g_App.m_pCamera->GetPosition().y;
  cTerrainObjectInstance* enemy = Place(0, 0, y + 100, 0, nullptr);
  l.m_EnemyList.Add(enemy);
  const int hostages = l.m_HostageList.m_List.GetSize();
  ASSERT_GT(hostages, 0);
  screen->Update(0.02f);
  EXPECT_FALSE(l.m_EnemyList.m_List.Contains(enemy));
  EXPECT_EQ(l.m_HostageList.m_List.GetSize(), hostages);
  EXPECT_FALSE(screen->HasMissionEnded());
  // Player, 81 relief samples and the hostages within range.
  EXPECT_GE(screen->GetRadarBlips().size(), 82u + static_cast<size_t>(hostages) - 1);
  EXPECT_EQ(screen->GetRadarBlips()[0].kind, IngameRules::BLIP_PLAYER);
}

// A placed object's entity that keeps the messages it gets.
class cHitProbe : public DecorationEntity_cl {
 public:
  struct Hit {
    int id, damage, y;
  };
  void MessageFunction(int id, intptr_t a, intptr_t b) override {
    s_Hits.push_back({id, static_cast<int>(a), static_cast<int>(b)});
  }
  static std::vector<Hit> s_Hits;
};
std::vector<cHitProbe::Hit> cHitProbe::s_Hits;

// A world whose traces a test answers: everything else is an empty world's
// answer, as with no terrain loaded.
class cTracedWorld : public cEmptyWorldQueries {
 public:
  std::function<cTerrainObjectInstance*(const VisVector_cl&, const VisVector_cl&, VisTraceLineInfo_t&, int)> trace;
  bool HasWorld() const override { return true; }
  bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                 cTerrainObjectInstance** object) override {
    // The helicopter's own ground-only traces find nothing here; the gun's
    // sweeps, which test the placed objects too, get the test's answer.
    if (!(flags & kTraceObjects)) return false;
    VisTraceLineInfo_t info;
    cTerrainObjectInstance* found = trace ? trace(start, end, info, flags) : nullptr;
    if (hit) *hit = info;
    if (object) *object = found;
    return info.detected;
  }
};

// The clicks of a trigger pulled with nothing to fire, as the player's
// sound service heard them.
int GunReleaseClicks() {
  const cRecordingPlayerSound& sound = PlayerEnv::Defaults().m_Sound;
  int clicks = 0;
  for (const char* heli : {"huey", "blackhawk"})
    for (int i = 0; i < 3; ++i) {
      const int slot = sound.SlotOf(std::string("helicopter/") + heli + "_mg_" + std::to_string(i) + "_release");
      if (slot >= 0) clicks += sound.Count("play " + std::to_string(slot) + " once");
    }
  return clicks;
}

class GameScreenGunTest : public GameScreenRulesTest {
 protected:
  void SetUp() override {
    GameScreenRulesTest::SetUp();
    VisGame_cl::RegisterEntityClass("cHitProbe", [] { return new cHitProbe(); });
    cHitProbe::s_Hits.clear();
    Vision::Game.ClearPendingLines();
    Start();
    ASSERT_TRUE(screen->Enter());
    Journal().clear();
    // One barrel pair, firing towards smaller y along the strip.
    IngameWorld::InstallGunBarrels([this](int n, VisVector_cl& m, VisVector_cl& d) {
      barrels.push_back(n);
      m = kMuzzle;
      d = VisVector_cl(0, -1, 0);
      return true;
    });
  }
  void TearDown() override {
    WorldQueries::Reset();
    GameScreenRulesTest::TearDown();
  }
  // Traces answered by where they start: the sweep's far half hits the
  // target, its near half the ground in front of it, which is nearer; the
  // one trace from the muzzle itself hits the ground further on.
  void AimAt(cTerrainObjectInstance* target) {
    world.trace = [this, target](const VisVector_cl& a, const VisVector_cl& b, VisTraceLineInfo_t& hit,
                                 int flags) -> cTerrainObjectInstance* {
      EXPECT_EQ(flags, 0x300);
      traces.push_back({a, b});
      hit.detected = true;
      hit.normal = VisVector_cl(0, 0, 1);
      if (a.x == kMuzzle.x) {
        hit.distance = 0.4f;
        hit.touchPoint = VisVector_cl(0, 1300, 450);
        return nullptr;
      }
      if (target && a.x < -500.0f) {
        hit.distance = 0.6f;
        hit.touchPoint = VisVector_cl(a.x, 1000.7f, 500);
        return target;
      }
      hit.distance = 0.2f;
      hit.touchPoint = VisVector_cl(a.x, 1400, 480);
      return nullptr;
    };
    WorldQueries::Install(&world);
  }
  cPlayerHelicopterEntity* Heli() { return dynamic_cast<cPlayerHelicopterEntity*>(screen->GetPlayer()); }
  cTerrainObjectInstance* Target() {
    cTerrainObjectInstance* target = Place(0, 0, 1000, 500, "gfx/terrain/models/crate.v3o");
    target->SetClassName("cHitProbe");
    EXPECT_TRUE(target->Realize());
    return target;
  }
  const VisVector_cl kMuzzle{0, 1500, 500};
  cTracedWorld world;
  std::vector<int> barrels;
  std::vector<std::pair<VisVector_cl, VisVector_cl>> traces;
};

TEST_F(GameScreenGunTest, ABulletEverySecondFrameSweepsTheStripAndHitsTheNearestObject) {
  cTerrainObjectInstance* target = Target();
  AimAt(target);
  const double ammo = g_App.m_GameState->m_Ammo.m_Value.Get();
  screen->RunMachineGun(0.1f, true, true);
  for (int i = 0; i < 3; ++i) screen->RunMachineGun(0.1f, true, false);

  // Four frames of fire: two bullets, the barrel pairs taking turns.
  EXPECT_EQ(barrels, (std::vector<int>{1, 2}));
  EXPECT_TRUE(Heli()->IsFiring());
  EXPECT_NEAR(g_App.m_GameState->m_Ammo.m_Value.Get(), ammo - 0.4 * 792, 0.01);
  // Each bullet sweeps the depth from -1000 towards 0 in steps of 20 to 30,
  // along the strip to 5000 ahead less 1000; the muzzle's own trace is only
  // for a bullet that found no object.
  ASSERT_GE(traces.size(), 2u * 34);
  ASSERT_LE(traces.size(), 2u * 50);
  EXPECT_EQ(traces[0].first.x, -1000.0f);
  for (const auto& [a, b] : traces) {
    EXPECT_TRUE(a.x >= -1000.0f && a.x < 0.0f) << a.x;
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, 1500.0f);
    EXPECT_EQ(b.y, 1500.0f - 5000.0f + 1000.0f);
    EXPECT_EQ(a.z, 500.0f);
    EXPECT_EQ(b.z, 500.0f);
  }
  // The object is hit, not the nearer ground found after it: a message per
  // bullet with the damage of the gun and the impact's y.
  ASSERT_EQ(cHitProbe::s_Hits.size(), 2u);
  for (const cHitProbe::Hit& hit : cHitProbe::s_Hits) {
    EXPECT_EQ(hit.id, 998);
    EXPECT_TRUE(hit.damage == 1 || hit.damage == 2) << hit.damage;
    EXPECT_EQ(hit.y, 1000);
  }
  const VisVector_cl& impact = g_App.m_MissionState->m_vBulletImpactPos;
  EXPECT_EQ(impact.x, -1000.0f);
  EXPECT_FLOAT_EQ(impact.y, 1000.7f);
  EXPECT_TRUE(SmokePuffs().empty());
  // The bullets draw nothing of their own: the muzzle flash and its gun
  // streaks are what the player sees of them.
  EXPECT_TRUE(Vision::Game.GetPendingLines().empty());

  // Letting go stops the gun once.
  screen->RunMachineGun(0.1f, false, false);
  EXPECT_FALSE(Heli()->IsFiring());
  Heli()->SetMachineGun(true);
  screen->RunMachineGun(0.1f, false, false);
  EXPECT_TRUE(Heli()->IsFiring()) << "the gun is told once";
  EXPECT_EQ(barrels.size(), 2u);
}

TEST_F(GameScreenGunTest, PowerUpsMultiplyTheDamageWhileTheyRun) {
  AimAt(Target());
  struct Case {
    int kind;
    int low, high;  // the damage range
  } cases[] = {{1, 3, 6}, {2, 6, 12}, {4, 0, 0}};
  for (const Case& c : cases) {
    screen->ActivatePowerUp(c.kind);
    cHitProbe::s_Hits.clear();
    for (int i = 0; i < 4; ++i) screen->RunMachineGun(0.02f, true, i == 0);
    ASSERT_EQ(cHitProbe::s_Hits.size(), 2u) << c.kind;
    for (const cHitProbe::Hit& hit : cHitProbe::s_Hits)
      EXPECT_TRUE(hit.damage == c.low || hit.damage == c.high) << c.kind << ": " << hit.damage;
    screen->RunMachineGun(0.02f, false, false);
  }
}

TEST_F(GameScreenGunTest, GroundHitsSmokeAndShotsIntoNothingLeaveTheLastImpact) {
  AimAt(nullptr);
  for (int i = 0; i < 2; ++i) screen->RunMachineGun(0.02f, true, i == 0);
  // No object in the sweep: the muzzle's own trace decides the impact.
  EXPECT_EQ(std::count_if(traces.begin(), traces.end(), [](const auto& t) { return t.first.x == 0.0f; }), 1);
  const VisVector_cl impact = g_App.m_MissionState->m_vBulletImpactPos;
  EXPECT_EQ(impact.y, 1300.0f);
  EXPECT_EQ(impact.z, 450.0f);
  const std::vector<VisVector_cl> smoke = SmokePuffs();
  ASSERT_EQ(smoke.size(), 1u);
  const float x = smoke[0].x, y = smoke[0].y, z = smoke[0].z;
  EXPECT_NEAR(std::sqrt(x * x + (y - 1300) * (y - 1300) + (z - 450) * (z - 450)), 5.0f, 0.01f);

  // Traces that hit nothing: no smoke, the impact stays; the bullet was
  // traced to the end of its reach.
  static float reach;
  reach = 0.0f;
  world.trace = [](const VisVector_cl&, const VisVector_cl& end, VisTraceLineInfo_t&, int) -> cTerrainObjectInstance* {
    reach = std::min(reach, end.y);
    return nullptr;
  };
  for (int i = 0; i < 2; ++i) screen->RunMachineGun(0.02f, true, false);
  EXPECT_EQ(SmokePuffs().size(), 1u);
  EXPECT_EQ(g_App.m_MissionState->m_vBulletImpactPos.y, 1300.0f);
  EXPECT_EQ(reach, 1500.0f - 4000.0f);
}

TEST_F(GameScreenGunTest, AnEmptyOrSilencedGunClicksOnceAndAVulcanRunDryFallsBackToTheGun) {
  AimAt(nullptr);
  cMissionState& s = *g_App.m_GameState;
  // No ammunition: one click per press, none while held, no fire.
  s.m_Ammo.m_Value.Set(0.0);
  // The helicopter loads its sounds on its first think.
  Heli()->ThinkFunction();
  const int clicks = GunReleaseClicks();
  for (int i = 0; i < 4; ++i) screen->RunMachineGun(0.02f, true, i == 0);
  EXPECT_EQ(GunReleaseClicks(), clicks + 1);
  EXPECT_FALSE(Heli()->IsFiring());
  EXPECT_TRUE(barrels.empty());

  // An empty Vulcan turns back into the gun on the same shot.
  screen->RunMachineGun(0.02f, false, false);
  s.m_Ammo.m_Value.Set(1000.0);
  s.m_iWeaponKind = WEAPON_VULCAN;
  screen->RunMachineGun(0.1f, true, true);
  EXPECT_EQ(s.m_iWeaponKind, WEAPON_MACHINE_GUN);
  EXPECT_NEAR(s.m_Ammo.m_Value.Get(), 1000.0 - 79.2, 1e-3);
  EXPECT_TRUE(Heli()->IsFiring());
  screen->RunMachineGun(0.02f, false, false);

  // Low fuel silences the gun, though the trigger still uses ammunition.
  ASSERT_FALSE(Heli()->IsFiring());
  const int silenced = GunReleaseClicks();
  s.m_Fuel.m_Value.Set(5.0);
  screen->RunMachineGun(0.1f, true, true);
  EXPECT_FALSE(Heli()->IsFiring());
  EXPECT_EQ(GunReleaseClicks(), silenced + 1);
  EXPECT_NEAR(s.m_Ammo.m_Value.Get(), 1000.0 - 2 * 79.2, 1e-3);
}

TEST_F(GameScreenGunTest, TheAirStrikeTakesThePlaceOfTheFirstShot) {
  AimAt(nullptr);
  screen->ActivatePowerUp(3);
  const float y = screen->GetPlayer()->GetPosition().y;
  const std::size_t before = Vision::Game.GetEntities().size();
  Heli()->SetMachineGun(true);
  screen->RunMachineGun(0.02f, true, true);
  EXPECT_EQ(screen->m_iPowerUpKind, 0);
  EXPECT_FALSE(Heli()->IsFiring());
  EXPECT_TRUE(barrels.empty());
  const std::vector<cHelicopterRocketEntity*> rockets = EntitiesSince<cHelicopterRocketEntity>(before);
  // Rockets 200 to 300 apart over 6000 along the strip, from 3000 up,
  // falling nearly straight down.
  ASSERT_GE(rockets.size(), 20u);
  ASSERT_LE(rockets.size(), 30u);
  float last = -1e9f;
  for (const cHelicopterRocketEntity* r : rockets) {
    const VisVector_cl& p = r->GetPosition();
    const VisVector_cl& d = r->GetDirection();
    EXPECT_TRUE(r->IsFlying());
    EXPECT_TRUE(p.x >= -750.0f && p.x <= -250.0f) << p.x;
    EXPECT_TRUE(p.y >= y - 3000.0f && p.y < y + 3000.0f) << p.y;
    EXPECT_GT(p.y, last);
    last = p.y;
    EXPECT_EQ(p.z, 3000.0f);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-4f);
    EXPECT_LT(d.z, -0.98f);
  }
  // Still held: the gun itself starts on the next frame.
  screen->RunMachineGun(0.02f, true, false);
  EXPECT_TRUE(Heli()->IsFiring());
  EXPECT_EQ(EntitiesSince<cHelicopterRocketEntity>(before).size(), rockets.size());
}

// A friendly convoy's entity that counts the times it is sent out of play.
class cConvoyProbe : public DecorationEntity_cl {
 public:
  void MessageFunction(int id, intptr_t, intptr_t) override {
    if (id == OBJ_MSG_DEACTIVATE) ++s_Deactivations;
  }
  static int s_Deactivations;
};
int cConvoyProbe::s_Deactivations = 0;

// A friendly convoy that arrives within reach of two bridges at once
// leaves play once: the friend count drops by one, not two (a count one too
// low would keep a later lost friend from sending the helicopter home).
TEST_F(GameScreenRulesTest, AFriendlyConvoyBetweenTwoBridgesArrivesOnce) {
  Start();
  ASSERT_TRUE(screen->Enter());
  VisGame_cl::RegisterEntityClass("cFriendConvoyEntity", [] { return new cConvoyProbe(); });
  cConvoyProbe::s_Deactivations = 0;
  cEntityLists& l = g_App.m_EntityLists;
  cTerrainObjectInstance* convoy = Place(0, 0, 0, 0, "gfx/terrain/models/crate.v3o");
  convoy->SetClassName("cFriendConvoyEntity");
  ASSERT_TRUE(convoy->Realize());
  l.m_ConvoyList.Add(convoy);
  l.m_FriendList.Add(convoy);
  for (float y : {600.0f, -600.0f}) l.m_BridgeList.Add(Place(0, 0, y, 0, nullptr));
  const int friends = l.m_FriendList.m_List.GetSize();
  screen->m_iFriendCount = friends;

  screen->Update(0.02f);
  EXPECT_EQ(cConvoyProbe::s_Deactivations, 1);
  EXPECT_EQ(screen->m_iFriendCount, friends - 1);
  EXPECT_TRUE(screen->m_bObjectivesPending);
  RegisterEntityClasses();
}

TEST_F(GameScreenRulesTest, TheDebugOverlayPrintsWhileTabIsHeldInDebugMode) {
  Start();
  ASSERT_TRUE(screen->Enter());
  g_App.m_EntityLists.m_PrimaryTargetList.m_List.Items()[0]->SetName("Truck");
  cTerrainObjectInstance* bunker = Place(2, 0, 1800, 0, nullptr);
  bunker->SetName("Bunker");
  g_App.m_EntityLists.m_SecondaryTargetList.Add(bunker);
  bool tab = false;
  SetAsyncKeyStateSource([&tab](int vk) -> int16_t { return vk == 0x09 && tab ? static_cast<int16_t>(0x8000) : 0; });
  struct Case {
    bool debug, tab;
  } off[] = {{false, true}, {true, false}};
  for (const Case& c : off) {
    g_App.m_bDebugMode = c.debug;
    tab = c.tab;
    Vision::Message.ClearPendingTexts2D();
    screen->Update(0.02f);
    EXPECT_TRUE(Vision::Message.GetPendingTexts2D().empty());
  }
  g_App.m_bDebugMode = true;
  tab = true;
  screen->Update(0.02f);
  Vision::Message.ClearPendingTexts2D();
  screen->Update(0.04f);
  g_App.m_bDebugMode = false;
  std::vector<std::pair<int, std::string>> printed;
  for (const auto& t : Vision::Message.GetPendingTexts2D()) {
    EXPECT_EQ(t.x, 0);
    printed.push_back({t.y, t.text});
  }
  ASSERT_EQ(printed.size(), 9u);
  EXPECT_EQ(printed[0].first, 0);
  EXPECT_EQ(printed[0].second.rfind("TIME   ~ ", 0), 0u);
  const float py = screen->GetPlayer()->GetPosition().y;
  const std::vector<std::pair<int, std::string>> rest(printed.begin() + 1, printed.end());
  EXPECT_EQ(rest, (std::vector<std::pair<int, std::string>>{
                      {16, "DIFF   ~ 0.040"},
                      {32, "FPS    ~ 25.000"},
                      {48, "AVGFPS - 33.333"},
                      {96, "POLY   - 0"},
                      {128, "<primary objectives>"},
                      {144, "Truck - " + std::to_string(static_cast<int>(py - 100.0f))},
                      {176, "<secondary objectives>"},
                      {192, "Bunker - " + std::to_string(static_cast<int>(py - 1800.0f))},
                  }));
  Vision::Message.ClearPendingTexts2D();
}

}  // namespace

namespace {

// Every text the in-game screen and its pages show, by id, as the game's
// own table holds it (Windows-1252).
TEST(InGameTexts, EveryIdHasItsText) {
  struct Text {
    int id;
    const char* text;
  };
  const Text texts[] = {
      {1023,
       "Zur\xFC"
       "ck"},
      {1024, "Optionen"},
      {1025, "Standard"},
      {1026, "Anwenden"},
      {1050, "Bloom"},
      {1054, "An"},
      {1055, "Aus"},
      {1056, "Anisotropischer Filter"},
      {1057, "Gamma"},
      {1075, "Musik"},
      {1076, "100%"},
      {1077, "Effekte"},
      {1078, "100%"},
      {1079, "0%"},
      {1080, "0%"},
      {1081, "Controller Sensitivity"},
      {1082, "Mouse Sensitivity"},
      {1083, "Force Feedback aktiv"},
      {1084, "Ja"},
      {1085, "Nein"},
      {1086, "Hoch"},
      {1087, "Runter"},
      {1088, "Links"},
      {1089, "Rechts"},
      {1090,
       "Schie\xDF"
       "en / Best\xE4tigen"},
      {1091, "Pause / Men\xFC"},
      {1092, "Seil ausklinken"},
      {1114, "Weiter"},
      {1115, "Men\xFC"},
      {1119, "Weiter"},
      {1120, "Optionen"},
      {1121, "Men\xFC"},
      {1122, "mission objective accomplished"},
      {1123, "secondary objective accomplished"},
      {1133, "Seil hoch"},
      {1134, "Seil runter"},
      {1135, "Rakete"},
      {1142,
       "Zur\xFC"
       "ck zur Basis"},
  };
  cLanguageTable table(nullptr, 4, 256);
  for (const Text& t : texts) EXPECT_STREQ(table.GetString(t.id), t.text) << t.id;
}

}  // namespace
