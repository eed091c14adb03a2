#include "game/app/plugin_host.h"

#include "game/app/app_globals.h"
#include "plugins/api/file_interface.h"
#include "game/app/paths.h"
#include "platform/engine/vision.h"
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
}  // namespace

bool LoadPlugins() {
  HWND window = Vision::Video.GetWindowHandle();

  auto* sound = static_cast<cSoundInterface*>(LoadInterface("bin/s_Marimba.dll", PLUGIN_SOUND));
  if (sound && !sound->Init(window, g_App.m_bSoundMultithread)) {
    sound->Shutdown();
    sound = nullptr;
  }
  g_App.m_pSoundInterface = sound;

  g_App.m_pFileInterface = static_cast<cFileInterface*>(LoadInterface("bin/f_Canopy.dll", PLUGIN_FILE));

  auto* input = static_cast<cInputInterface*>(LoadInterface("bin/i_Tessel.dll", PLUGIN_INPUT));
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
