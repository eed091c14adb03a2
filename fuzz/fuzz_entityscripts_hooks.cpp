// Entity scripts as a mission's data carries them, compiled and run through
// the Object interface on a stub entity: the input is the script's source.
// The record is set up (init), realised and thought for a few frames
// (update), hit and messaged (onmessage) and torn down (deinit). Scripts
// that loop, recurse or grow strings without end are stopped by the host's
// line budget, call depth and memory limit.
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
#include "game/app/scripts/script_api.h"
#include "game/app/scripts/script_host.h"
#include "game/entities/base_entity.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_script_host.h"
#include "game/entities/script_object_world.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/diagnostics_testing.h"
#include "plugins/file/canopy_file_system.h"

namespace {

constexpr const char* kModel = R"(<model version="1">
  <box min="-50 -50 0" max="50 50 100"/>
  <sequence name="walk" length="1" kind="2"/>
</model>)";
constexpr const char* kModelName = "models/beacon.v3o";

std::string g_Root;
std::string g_ScriptPath;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  g_Root = ScratchRoot("entityscripts");
  std::filesystem::create_directories(g_Root + "data/Velmora/cache");
  std::filesystem::create_directories(g_Root + "models");
  std::ofstream(g_Root + kModelName) << kModel;
  Vision::File.AddDataDirectory(g_Root.c_str());
  // The byte-code cache goes to the data folder, here inside the root.
  setenv("XDG_DATA_HOME", (g_Root + "data").c_str(), 1);
  g_ScriptPath = g_Root + "entity.script";
  static cCanopyFileSystem files;
  g_App.m_pFileInterface = &files;
  AcquireScriptEngine();
  RegisterScriptApi();
  RegisterScriptObjectWorld(GetScriptEngine());
  RegisterEntityClasses();
  EntitiesEnv::InstallTesting().scriptFactory = CreateHostedEntityScript;
  g_App.m_Timer.SetFixedFrameTime(0.05);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup();
  {
    std::ofstream out(g_ScriptPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto record = std::make_unique<cTerrainObjectInstance>();
  cTerrainObjectInstance* r = record.get();
  r->SetClassName("cBaseEntity");
  r->SetModel(kModelName);
  r->SetParameters(("health=100;name=fuzzed;script=" + g_ScriptPath + ";").c_str());
  // As the terrain's load does: realised once to make the state and run
  // init, released, then realised for play.
  if (r->Realize(true)) {
    if (cEntityInterface* e = r->GetEntity()) {
      e->AllocState();
      e->Init();
    }
    r->Release();
  }
  if (r->Realize(true)) {
    for (int frame = 0; frame < 3; ++frame) {
      g_App.m_Timer.Tick();
      if (auto* e = dynamic_cast<cBaseEntity*>(r->GetEntity())) e->PreThinkFunction();
      SendMessageToRecord(r, 998, 10 * frame, 0);
    }
    SendMessageToRecord(r, 997, 0, 0);
    if (cEntityInterface* e = r->GetEntity()) {
      e->DeInit();
      e->FreeState();
    }
    r->Release();
  }
  record.reset();
  g_App.m_EntityLists.ClearAll();
  Vision::Game.RemoveAllEntities();
  // The engine stays for the next input, but nothing of this one's script
  // does: its discarded module and the objects it left for the collector
  // go now. An input that ends holding what it allocated would make the
  // fuzzer suspect a leak and run it again under the leak checker.
  GetScriptEngine()->GarbageCollect(AngelScript::asGC_FULL_CYCLE);
  // What the script and the entity logged (read by nobody here).
  diagnostics::ClearJournal();
  debug_output::Clear();
  return 0;
}
