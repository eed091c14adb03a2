#include "game/app/plugin_host.h"

#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "plugins/api/file_interface.h"
#include "game/app/paths.h"
#include "platform/engine/vision.h"
#include "platform/win32/name_gate.h"
#include "platform/win32/name_roots.h"
#include "platform/win32/system.h"
#include "plugins/api/input_interface.h"
#include "plugins/api/plugin_entry.h"
#include "plugins/api/sound_interface.h"

namespace {
// Loads a library into its module slot and asks it once for its interface.
void* LoadInterface(const char* library, ePluginModule slot) {
  HMODULE module = LoadLibraryA(InstallPath(library));
  g_App.m_hPluginModules[slot] = module;
  if (!module) return nullptr;
  auto getInterface = reinterpret_cast<GetInterfaceFn>(GetProcAddress(module, "GetInterface"));
  return getInterface ? getInterface() : nullptr;
}

// The file plug-in holds the names it is handed to the same roots as the
// engine's lookup: it gets them from the host's registry.
bool HandRootsTo(HMODULE module) {
  auto setRoots = reinterpret_cast<SetNameRootsFn>(GetProcAddress(module, "SetNameRoots"));
  if (!setRoots) return false;
  const std::vector<std::string> roots = name_roots::List();
  std::vector<const char*> names;
  for (const std::string& root : roots) names.push_back(root.c_str());
  setRoots(names.data(), static_cast<int>(names.size()));
  // What the plug-in refuses for its kind is said through the host's gate,
  // once for both.
  if (auto setReporter = reinterpret_cast<SetNameReporterFn>(GetProcAddress(module, "SetNameReporter")))
    setReporter(&name_gate::Say);
  return true;
}
}  // namespace

bool LoadPlugins() {
  HWND window = Vision::Video.GetWindowHandle();

  auto* sound = static_cast<cSoundInterface*>(LoadInterface("bin/s_Marimba.dll", PLUGIN_SOUND));
  if (sound && !sound->Init(window, g_App.m_bSoundMultithread)) {
    sound->Shutdown();
    sound = nullptr;
  }
  g_App.m_pSoundInterface = sound;

  auto* files = static_cast<cFileInterface*>(LoadInterface("bin/f_Canopy.dll", PLUGIN_FILE));
  if (files && !HandRootsTo(g_App.m_hPluginModules[PLUGIN_FILE])) files = nullptr;
  g_App.m_pFileInterface = files;

  auto* input = static_cast<cInputInterface*>(LoadInterface("bin/i_Tessel.dll", PLUGIN_INPUT));
  // The input plug-in loads the device library by name as it starts; what
  // it refuses there is said through the host's gate.
  if (input) {
    if (auto setReporter = reinterpret_cast<SetNameReporterFn>(
            GetProcAddress(g_App.m_hPluginModules[PLUGIN_INPUT], "SetNameReporter")))
      setReporter(&name_gate::Say);
  }
  if (input && !input->Init(GetModuleHandleA(nullptr), window)) {
    input->Shutdown();
    input = nullptr;
  }
  g_App.m_pInputInterface = input;

  return g_App.m_pInputInterface && g_App.m_pFileInterface && g_App.m_pSoundInterface;
}

bool UnloadPlugins() {
  if (g_App.m_pInputInterface) g_App.m_pInputInterface->Shutdown();
  if (g_App.m_hPluginModules[PLUGIN_INPUT]) FreeLibrary(g_App.m_hPluginModules[PLUGIN_INPUT]);
  if (g_App.m_hPluginModules[PLUGIN_FILE]) FreeLibrary(g_App.m_hPluginModules[PLUGIN_FILE]);
  if (g_App.m_pSoundInterface) g_App.m_pSoundInterface->Shutdown();
  if (g_App.m_hPluginModules[PLUGIN_SOUND]) FreeLibrary(g_App.m_hPluginModules[PLUGIN_SOUND]);
  return true;
}
