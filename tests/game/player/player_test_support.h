#pragma once
// A fixture for the player's helicopter and winch: a temporary data folder
// with helicopter models made to order (which bones, which damage
// textures), the entity classes registered with the player's factories, a
// fixed frame time, and the player's stand-alone services and recording
// effects installed over the recording world's flat terrain.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_classes.h"
#include "game/entities/world_queries_testing.h"
#include "game/player/cable_winch.h"
#include "game/player/player_effects.h"
#include "game/player/player_env.h"
#include "game/player/player_helicopter.h"
#include "game/player/player_env_testing.h"
#include "game/player/player_effects_testing.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "tests/support/temp_dir.h"

namespace player_test {

// An entity that keeps the messages it hears.
class cListener : public VisBaseEntity_cl {
 public:
  void MessageFunction(int id, intptr_t a, intptr_t b) override { heard.push_back({id, a, b}); }
  struct Msg {
    int id;
    intptr_t a, b;
  };
  std::vector<Msg> heard;
  int Count(int id) const {
    int n = 0;
    for (const Msg& m : heard)
      if (m.id == id) ++n;
    return n;
  }
};

// A solid box that blocks moves.
class cBlock : public VisBaseEntity_cl {
 public:
  void InitFunction() override { CreatePhysicsObject(true)->SetCollision(0, 7, 0); }
};

struct HeliSpec {
  bool root = true;
  bool rotors = true;
  bool cable = true;
  int rockets = 8;
  int barrels = 1;  // 0..3: barrel / gunbarrel1 / gunbarrel2 with their muzzles
  int skinFrames = 4;  // damage frames on disk; 0: a plain skin
};

inline std::string& Root() {
  static std::string root;
  return root;
}
inline std::string InstallInRoot(const char* relative) { return Root() + relative; }

class PlayerFixture : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.05f;

  void SetUp() override {
    RegisterEntityClasses();
    ProvidePlayerClasses();
    VisGame_cl::RegisterEntityClass("TestListener", [] { return static_cast<VisBaseEntity_cl*>(new cListener()); });
    VisGame_cl::RegisterEntityClass("TestBlock", [] { return static_cast<VisBaseEntity_cl*>(new cBlock()); });
    Root() = dir.path.string() + "/";
    Write("gfx/terrain/models/crate.v3o",
          R"(<model version="1"><box min="-50 -50 -50" max="50 50 50"/></model>)");
    Write("gfx/helicopter/rocket.v3o", R"(<model version="1"><box min="-20 -3 -3" max="20 3 3"/></model>)");
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(dir.path.c_str());
    Vision::ModelManager.EvictAll();
    Vision::Game.RemoveAllEntities();
    EntitiesEnv::InstallTesting().installPath = InstallInRoot;
    PlayerEffects::InstallRecording();
    // The player's stand-alone services answer the mission's services too.
    MissionEnv::Install(&PlayerEnv::InstallStandalone());
    // A flat world: the ground at 0, the water far below it.
    WorldQueries::InstallRecording().m_bWorld = true;
    cPlayerHelicopterEntity::ResetClassState();
    cCableWinchEntity::ResetClassState();
    g_App.m_EntityLists.ClearAll();
    g_App.m_Random.SetSeed(12345);
    g_App.m_iGraphicDetailWorld = 1;
    g_App.m_fMediaEffectVolume = 0.8f;
    g_App.m_fMediaMusicVolume = 0.6f;
    crt_srand(1);
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    g_App.m_Timer.SetFixedFrameTime(kDt);
    render_journal::Clear();
  }
  void TearDown() override {
    Vision::Game.RemoveAllEntities();
    EntitiesEnv::Reset();
    PlayerEnv::Reset();
    PlayerEffects::Reset();
    MissionEnv::Reset();
    WorldQueries::Reset();
    g_App.m_EntityLists.ClearAll();
    g_App.m_Timer.SetFixedFrameTime(0.0);
    Vision::File.RemoveAllDataDirectories();
    Vision::ModelManager.EvictAll();
  }

  void Write(const std::string& relative, const std::string& text) {
    const auto path = dir.path / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  // Writes a helicopter model (and its damage textures) and returns its name.
  std::string Model(const HeliSpec& s, const std::string& name = "testheli") {
    std::string x = "<model version=\"1\">\n<box min=\"-100 -100 -50\" max=\"100 100 100\"/>\n";
    if (s.skinFrames > 0) {
      x += "<surface name=\"skin01\" texture=\"gfx/helicopter/" + name + "_skin01.png\"/>\n";
      for (int i = 1; i <= s.skinFrames; ++i) {
        char t[64];
        std::snprintf(t, sizeof t, "gfx/helicopter/%s_skin%02d.png", name.c_str(), i);
        Write(t, "not a picture");
      }
    } else {
      x += "<surface name=\"plain\" texture=\"gfx/helicopter/plain.png\"/>\n";
    }
    x += "<surface name=\"glass\" texture=\"\"/>\n";
    const std::string parent = s.root ? "root" : "";
    if (s.root) x += "<bone name=\"root\" parent=\"\" pos=\"0 0 0\"/>\n";
    if (s.rotors) {
      x += "<bone name=\"rotor\" parent=\"" + parent + "\" pos=\"0 0 100\"/>\n";
      x += "<bone name=\"rotor_rear\" parent=\"" + parent + "\" pos=\"-200 0 50\"/>\n";
    }
    const char* barrels[3] = {"barrel", "gunbarrel1", "gunbarrel2"};
    const char* muzzles[3] = {"muzzle", "l_vulcan_fire_end", "r_vulcan_fire_end"};
    for (int i = 0; i < s.barrels; ++i) {
      x += "<bone name=\"" + std::string(barrels[i]) + "\" parent=\"" + parent + "\" pos=\"50 " +
           std::to_string(i * 20) + " -20\"/>\n";
      // The muzzle sits ahead and a little below: the direction keeps y and z.
      x += "<bone name=\"" + std::string(muzzles[i]) + "\" parent=\"" + barrels[i] + "\" pos=\"40 30 -40\"/>\n";
    }
    if (s.cable) x += "<bone name=\"cable\" parent=\"" + parent + "\" pos=\"0 0 -50\"/>\n";
    for (int i = 1; i <= s.rockets; ++i) {
      char b[128];
      std::snprintf(b, sizeof b, "<bone name=\"rocket%02d\" parent=\"%s\" pos=\"0 %d -30\"/>\n", i, parent.c_str(),
                    (i % 2 ? -1 : 1) * (100 + 10 * i));
      x += b;
    }
    x += "</model>\n";
    const std::string file = "gfx/helicopter/" + name + ".v3o";
    Write(file, x);
    Vision::ModelManager.EvictModel(file.c_str());
    return file;
  }

  cPlayerHelicopterEntity* Heli(const HeliSpec& s = HeliSpec(), const VisVector_cl& at = VisVector_cl(-500, 0, 500)) {
    const std::string file = Model(s);
    auto* h = dynamic_cast<cPlayerHelicopterEntity*>(
        Vision::Game.CreateEntity("cPlayerHelicopterEntity", VisVector_cl(0, 0, 0), nullptr, file.c_str()));
    EXPECT_NE(h, nullptr);
    if (h) h->SetPosition(at);
    return h;
  }

  // One frame of the helicopter and then its winch, as the engine's pass runs them.
  static void Frame(cPlayerHelicopterEntity* h, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      h->ThinkFunction();
      if (cCableWinchEntity* w = h->GetWinch()) w->ThinkFunction();
    }
  }

  // Fills the speed history so the flight step runs at full speed.
  static void Settle(cPlayerHelicopterEntity* h) {
    h->PlayerArmorScale(0, 0);
    Frame(h, cPlayerHelicopterEntity::kFrameHistory + 1);
  }

  static cRecordingPlayerEffects& Fx() { return PlayerEffects::Recording(); }
  static cRecordingPlayerSound& Snd() { return PlayerEnv::Standalone().m_Sound; }
  static cRecordingWorldQueries& World() { return WorldQueries::Recording(); }
  static cPlayerMission& Mission() { return PlayerEnv::Standalone().m_Mission; }

  TempDir dir;
};

}  // namespace player_test
