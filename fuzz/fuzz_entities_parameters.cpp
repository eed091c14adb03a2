// Placed objects' parameter strings, as a mission's terrain file carries
// them, through the base entity's life: two records (the input split at its
// first NUL, so one can name the other) are realised, make their state and
// initialise from their parameters and flags, take hits (small ones, then
// one past any health), are destroyed (their "ondestroy" and "destroyed"
// entries acted on) and are torn down again. Models named by a parameter
// resolve in a data folder of the fuzzer's own that holds one model.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/scratch_folder.h"
#include "game/app/app_globals.h"
#include "game/entities/base_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entities_env_testing.h"
#include "tests/game/entities/player_only_world.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/vision.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/diagnostics_testing.h"

namespace {

constexpr const char* kModel = R"(<model version="1">
  <box min="-50 -50 0" max="50 50 100"/>
  <surface name="wall" texture=""/>
  <sequence name="walk" length="1" kind="2"/>
</model>)";
constexpr const char* kModelName = "models/house.v3o";

std::string g_Root;

std::string InRoot(const char* relative) { return g_Root + (relative ? relative : ""); }
bool PlayerAt(VisVector_cl& out) {
  out = VisVector_cl(100.0f, 50.0f, 200.0f);
  return true;
}
cPlayerOnlyWorld g_World;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  g_Root = ScratchRoot("entities");
  std::filesystem::create_directories(g_Root + "models");
  std::ofstream(g_Root + kModelName) << kModel;
  RegisterEntityClasses();
  Vision::File.AddDataDirectory(g_Root.c_str());
  EntitiesEnv::InstallTesting().installPath = &InRoot;
  g_World.playerPosition = &PlayerAt;
  WorldQueries::Install(&g_World);
}

cBaseEntity* Entity(cTerrainObjectInstance* r) { return dynamic_cast<cBaseEntity*>(r->GetEntity()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup();
  // Each input scores from nothing, so no run of inputs adds up past the
  // score's range.
  EntitiesEnv::Testing().score = 0;
  if (size < 3) return 0;
  // Two bytes of record flags, one of damage, then the parameter texts.
  const std::uint32_t flags = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8);
  const int damage = data[2];
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t nul = text.find('\0');
  const std::string params[2] = {text.substr(0, nul), nul == std::string::npos ? "" : text.substr(nul + 1)};

  std::unique_ptr<cTerrainObjectInstance> records[2];
  for (int i = 0; i < 2; ++i) {
    records[i] = std::make_unique<cTerrainObjectInstance>();
    cTerrainObjectInstance* r = records[i].get();
    r->SetClassName("cBaseEntity");
    r->SetParameters(params[i].c_str());
    r->SetFlags(i == 0 ? flags : flags >> 3);
    r->SetModel(kModelName);
    r->SetPosition(100.0f * static_cast<float>(i), 0.0f, 0.0f);
    // As the terrain's load does: realised once to make the state and
    // initialise, then released.
    if (r->Realize(true)) {
      if (cEntityInterface* e = r->GetEntity()) {
        e->AllocState();
        e->Init();
      }
      r->Release();
    }
  }
  for (auto& record : records) {
    cTerrainObjectInstance* r = record.get();
    if (!r->Realize(true)) continue;
    for (int hit = 0; hit < 3; ++hit) SendMessageToRecord(r, 998, damage, 0);
    if (cBaseEntity* e = Entity(r)) e->PreThinkFunction();
    SendMessageToRecord(r, 998, 1 << 20, 0);
    if (cBaseEntity* e = Entity(r)) e->OnDestroyed();
    if (cEntityInterface* e = r->GetEntity()) {
      e->DeInit();
      e->FreeState();
    }
    r->Release();
  }
  for (auto& record : records) record.reset();
  g_App.m_EntityLists.ClearAll();
  Vision::Game.RemoveAllEntities();
  g_TerrainModels.Clear();
  // What the records logged (read by nobody here): an input that ends
  // holding what it allocated is run again under the leak checker.
  diagnostics::ClearJournal();
  debug_output::Clear();
  return 0;
}
