#pragma once
// The in-game screen's test fixtures over the staged demo data: a mission
// entered on a world manager whose terrain load the test stands in, the
// recording doubles of the screen's services, and the rules fixture that
// writes its own small missions. Each test file of the screen includes it.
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
#include "game/app/game_app.h"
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
#include "game/world/custom_terrain.h"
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
#include "tests/game/world/terrain_configs.h"
#include "tests/support/temp_dir.h"

using namespace audio_fixtures;

// The fixtures are one class each for every file of the screen's tests.
namespace ingame_screen_test {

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

inline InstallTree g_Install;

inline std::string Stage(const char* relative) { return (g_Install.Root() / (relative ? relative : "")).string(); }

// What the tests record of the screen's world steps, in order.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

inline std::vector<std::string> Entries(const char* prefix) {
  std::vector<std::string> out;
  for (const std::string& e : Journal())
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}
// How many effect pools the running mission has (the ground fog apart),
// counting only those the entities reach as well.
inline int MissionPools() {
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
inline std::vector<VisVector_cl> SmokePuffs() {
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
inline int At(const char* prefix) {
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
  inline static int s_iPlaced = 0;
};

// The rack rockets the helicopter shows, which are the ones it can fire.
inline int ShownRackRockets(VisBaseEntity_cl* player) {
  const auto* heli = dynamic_cast<const cPlayerHelicopterEntity*>(player);
  int shown = 0;
  for (int i = 0; heli && i < cPlayerHelicopterEntity::kRocketPairs; ++i)
    if (const VisBaseEntity_cl* rack = heli->GetRackRocket(i); rack && rack->GetVisibleBitmask() != 0) ++shown;
  return shown;
}

// The live entities of a class made since the entity table held from
// entries.
template <typename T>
inline std::vector<T*> EntitiesSince(std::size_t from) {
  std::vector<T*> out;
  const auto& entities = Vision::Game.GetEntities();
  for (std::size_t i = from; i < entities.size(); ++i)
    if (auto* e = dynamic_cast<T*>(entities[i]); e && !e->IsRemoved()) out.push_back(e);
  return out;
}

// Flat ground at 0 with the water far below, in a world box from -1000 to
// 4000 along the playfield; the playfield's limits are the borders the
// mission places (the world box while it places none), as the running
// game answers them.
inline void InstallFlatWorld() {
  cRecordingWorldQueries& world = WorldQueries::InstallRecording();
  world.m_bWorld = true;
  world.SetWorldBoxY(-1000.0f, 4000.0f);
  world.m_Borders = cBorderEntity::GetBorderLimits;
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
    MissionEnv::Reset();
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
    // The mission's terrain is a small flat one of the test's own (or
    // bytes that are none), loaded by the world manager itself; the game's
    // application passes its progress on to the running screen.
    WriteTerrain();
    previousApp = Vision::GetApplication();
    Vision::SetApplication(&app);
  }

  void TearDown() override {
    if (screen && screen->IsEntered()) screen->Leave();
    if (screen) {
      if (ActiveScreen == screen) ActiveScreen = nullptr;
      delete screen;
      screen = nullptr;
    }
    ActiveScreen = nullptr;
    Vision::SetApplication(previousApp);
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
    MissionEnv::Reset();
    g_App.m_pCamera = nullptr;
    g_App.m_pLanguage = nullptr;
    g_App.m_SaveGame->Clear();
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    Journal().clear();
    AudioRig::TearDown();
  }

  // The demo terrain as the mission finds it in the install tree: 9 x 9
  // samples over 800 x 800 units.
  void WriteTerrain() {
    const cTerrainConfig config = world_test::GridConfig(9, 2, 4, 1, 800, 100);
    cCustomTerrain terrain;
    ASSERT_TRUE(terrain.Setup(&config, true));
    g_Install.Write("gfx/terrain/demo.PCTerrain", std::string());  // the tree's own file, not the stage's
    ASSERT_TRUE(terrain.Save(Stage("gfx/terrain/demo.PCTerrain").c_str())) << g_sTerrainFileError;
  }

  // The game's application object while a mission loads: it passes the
  // world manager's progress to the running screen, as in the game, and
  // notes where the load starts with the world as the steps before it left
  // it, and whether the loading overlay is up then. Once a load has
  // succeeded it sets out the demo terrain's objects, which in the game
  // join the lists as their tiles are realised.
  class cLoadWatch : public cGameApp {
   public:
    explicit cLoadWatch(GameScreenTest& test) : cGameApp(&ActiveScreen), m_Test(test) {}
    void OnEngineEvent(int status, float percentage, const char* text) override {
      if (status == kLoadStarts) {
        Journal().push_back(std::string("terrain.load:") + (text ? text : ""));
        Journal().push_back(m_Test.WorldState());
        if (auto* screen = dynamic_cast<cGameScreen*>(ActiveScreen))
          m_Test.overlayDuringLoad = screen->GetLoadingOverlay() != nullptr;
      }
      cGameApp::OnEngineEvent(status, percentage, text);
      if (status == kLoadEnds && m_Test.worldManager.IsTerrainLoaded()) m_Test.PlaceDemoObjects();
    }

   private:
    static constexpr int kLoadStarts = 128, kLoadEnds = 512;
    GameScreenTest& m_Test;
  };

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
  bool withStartPlatform = true;
  bool overlayDuringLoad = false;
  cLoadWatch app{*this};
  IVisApp_cl* previousApp = nullptr;
};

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


}  // namespace ingame_screen_test
